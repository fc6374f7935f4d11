/*
 * Masks a text that arrives in pieces, following each form through it byte by byte. Push queues
 * whole matches, Decide settles whether one stands apart from its neighbours and records the range
 * to mask, and Show gives out what no form can claim any longer. Finish settles the rest and
 * resets the stream. bytes_ and maskedUntil_ are both indexed by position minus base_, so they
 * must grow and shrink together.
 */
#include "components/PasswordMaskStream.h"

#include <algorithm>

#include "components/WordCharacter.h"

namespace Varnok::Components {
namespace {

// What stands before a form is kept this long after it was shown: one UTF-8 character.
constexpr std::size_t Context = 4;

bool IsBase64Char(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

}  // namespace

unsigned char PasswordMaskStream::At(std::size_t position) const noexcept {
    return static_cast<unsigned char>(bytes_[position - base_]);
}

std::string PasswordMaskStream::Push(const PasswordMask& mask, std::string_view piece) {
    const auto& forms = mask.Forms();
    // The mask may have gained forms since the last piece; they start unmatched, and the older
    // indexes keep their meaning.
    if (matched_.size() < forms.size()) matched_.resize(forms.size(), 0);
    bytes_.append(piece);
    maskedUntil_.resize(bytes_.size(), 0);
    for (const char c : piece) {
        for (std::size_t f = 0; f < forms.size(); ++f) {
            const auto& form = forms[f];
            std::size_t& k = matched_[f];
            while (k > 0 && form.Bytes[k] != c) k = form.Border[k - 1];
            if (form.Bytes[k] == c) ++k;
            if (k == form.Bytes.size()) {
                found_.push_back({f, received_ + 1});
                // Going on from the border finds overlapping matches too, and keeps k below the
                // form's length for the next read.
                k = form.Border[k - 1];
            }
        }
        ++received_;
        while (!found_.empty() && Decide(mask, found_.front(), false)) found_.pop_front();
    }
    // What a form found or begun may still claim waits.
    std::size_t until = received_;
    // With the form "geheim" and the text "x gehe", four of six bytes match, so only "x " may be
    // shown.
    for (const std::size_t k : matched_) until = std::min(until, received_ - k);
    for (const auto& found : found_) until = std::min(until, found.End - forms[found.Form].Bytes.size());
    return Show(until);
}

std::string PasswordMaskStream::Finish(const PasswordMask& mask) {
    for (const auto& found : found_) (void)Decide(mask, found, true);
    std::string shown = Show(received_);
    *this = PasswordMaskStream();
    return shown;
}

bool PasswordMaskStream::Decide(const PasswordMask& mask, const Found& found, bool ended) {
    const auto& form = mask.Forms()[found.Form];
    const std::size_t start = found.End - form.Bytes.size();
    std::size_t end = found.End;
    bool apart = true;
    if (form.Encoded) {
        // Padding ends a base64 word, whatever follows it.
        std::size_t padding = 0;
        while (padding < 2 && end + padding < received_ && At(end + padding) == '=') ++padding;
        // While the text ends right after the form or after one "=", more padding may follow, so
        // the match waits; two settle it at once.
        if (padding < 2 && end + padding == received_ && !ended) return false;
        if (padding == 0) apart = end == received_ || !IsBase64Char(At(end));
        end += padding;
        if (start > 0 && IsBase64Char(At(start - 1))) apart = false;
    } else {
        if (form.JoinsAfter && end < received_) {
            const std::string_view after = std::string_view(bytes_).substr(end - base_);
            // A UTF-8 character cut between two pieces cannot be judged yet.
            if (after.size() < SequenceLength(At(end)) && !ended) return false;
            apart = !IsWordCharacter(FirstCharacter(after));
        } else if (form.JoinsAfter && !ended) {
            return false;
        }
        if (form.JoinsBefore && start > 0) {
            const std::string_view before = std::string_view(bytes_).substr(0, start - base_);
            if (IsWordCharacter(LastCharacter(before))) apart = false;
        }
    }
    if (apart) {
        // Where two forms start at the same byte, the longer one counts.
        std::size_t& until = maskedUntil_[start - base_];
        until = std::max(until, end);
    }
    return true;
}

std::string PasswordMaskStream::Show(std::size_t until) {
    std::string shown;
    for (std::size_t at = shown_; at < until; ++at) {
        // Overlapping or adjoining forms share one mask: for "!a!" in "!a!a!" reach_ goes from 3
        // to 5 without a gap.
        reach_ = std::max(reach_, maskedUntil_[at - base_]);
        if (at < reach_) {
            if (!masking_) shown += PasswordMask::Text;
            masking_ = true;
        } else {
            masking_ = false;
            shown += bytes_[at - base_];
        }
    }
    shown_ = std::max(shown_, until);
    // Decide looks at the character before a later form, so the last few shown bytes stay.
    const std::size_t keep = shown_ > Context ? shown_ - Context : 0;
    if (keep > base_) {
        bytes_.erase(0, keep - base_);
        maskedUntil_.erase(maskedUntil_.begin(),
                           maskedUntil_.begin() + static_cast<std::ptrdiff_t>(keep - base_));
        base_ = keep;
    }
    return shown;
}

}  // namespace Varnok::Components
