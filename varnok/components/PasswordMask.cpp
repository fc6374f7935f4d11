/*
 * Finds the shapes a login password takes on the wire inside a text and replaces them with a fixed
 * mark. The constructor and Remember fill two lists of search forms, base64 ones without padding
 * and plain ones; the const methods only read them. MaskQuoted gathers the places where a form
 * stands as its own word, then rewrites the line in one pass. SplitPoint lets a text be cut in
 * pieces without dividing a form.
 */
#include "components/PasswordMask.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace Varnok::Components {

std::string Base64Encode(std::string_view bytes) {
    static constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned n = (static_cast<unsigned char>(bytes[i]) << 16U) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8U) |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += alphabet[(n >> 18U) & 63U];
        out += alphabet[(n >> 12U) & 63U];
        out += alphabet[(n >> 6U) & 63U];
        out += alphabet[n & 63U];
    }
    // One or two bytes are left over: the missing ones count as zero bits, and "=" fills the group
    // up to four characters. "M" (0x4D) gives the indexes 19 and 16, thus "TQ==".
    if (const std::size_t rest = bytes.size() - i; rest > 0) {
        unsigned n = static_cast<unsigned char>(bytes[i]) << 16U;
        if (rest == 2) n |= static_cast<unsigned char>(bytes[i + 1]) << 8U;
        out += alphabet[(n >> 18U) & 63U];
        out += alphabet[(n >> 12U) & 63U];
        out += rest == 2 ? alphabet[(n >> 6U) & 63U] : '=';
        out += '=';
    }
    return out;
}

namespace {

bool IsBase64Char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Letters, digits, "-" and "_", and every byte of a UTF-8 sequence: what a word is made of.
bool IsWordChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

// Forms are stored without "=" so that they match a quote with or without it; FindBounded takes
// the padding back into the range.
std::string WithoutPadding(std::string encoded) {
    while (!encoded.empty() && encoded.back() == '=') encoded.pop_back();
    return encoded;
}

std::string ImapQuoted(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// An empty form would match at every position of a line, and a duplicate would only repeat the
// search.
void AddForm(std::vector<std::string>& forms, std::string form) {
    if (form.empty() || std::find(forms.begin(), forms.end(), form) != forms.end()) return;
    forms.push_back(std::move(form));
}

using Range = std::pair<std::size_t, std::size_t>;  // [first, second)

// Where form stands as a word of its own; a base64 form may carry its padding.
void FindBounded(std::string_view line, std::string_view form, bool encoded, std::vector<Range>& found) {
    // The alphabets differ at the edges: "-" ends a base64 form but continues a plain word, while
    // "+" does the reverse.
    const auto partOfWord = encoded ? IsBase64Char : IsWordChar;
    // The search resumes one byte further on, not behind the match, so a bounded occurrence
    // overlapping a rejected one is still found.
    for (std::size_t at = line.find(form); at != std::string_view::npos; at = line.find(form, at + 1)) {
        std::size_t end = at + form.size();
        if (encoded) {
            while (end < line.size() && line[end] == '=') ++end;
        }
        // Password "e" in "Server" is dropped here, since a word character stands before it.
        if (at > 0 && partOfWord(line[at - 1])) continue;
        if (end < line.size() && partOfWord(line[end])) continue;
        found.emplace_back(at, end);
    }
}

}  // namespace

PasswordMask::PasswordMask(std::string_view user, std::string_view password) {
    // Without a password both lists stay empty, and MaskQuoted returns its lines unchanged.
    if (password.empty()) return;
    const std::string u(user);
    const std::string p(password);
    // The length is spelled out because a constructor reading a C string would stop at the NUL and
    // give an empty string.
    const std::string nul("\0", 1);
    const auto joined = [](std::initializer_list<std::string_view> parts) {
        std::string out;
        for (const auto part : parts) out.append(part);
        return out;
    };
    for (const std::string& clear :
         {joined({nul, u, nul, p}), joined({u, nul, u, nul, p}), joined({u, ":", p}), p}) {
        AddForm(encoded_, WithoutPadding(Base64Encode(clear)));
    }
    AddForm(plain_, p);
    // Equals the plain form unless the password holds a quote or backslash; AddForm then drops it.
    AddForm(plain_, ImapQuoted(p));
}

void PasswordMask::Remember(std::string_view token) {
    // "=" (an empty response) and "*" (a cancel) are no credential.
    std::string stem = WithoutPadding(std::string(token));
    // The length counts without padding, so "YQ==" is too short with its two characters. Forms
    // added by the constructor have no such minimum.
    if (stem.size() >= 4) AddForm(encoded_, std::move(stem));
}

std::string PasswordMask::MaskQuoted(std::string_view line) const {
    std::vector<Range> found;
    for (const auto& form : encoded_) FindBounded(line, form, true, found);
    for (const auto& form : plain_) FindBounded(line, form, false, found);
    if (found.empty()) return std::string(line);
    // Sorting by start lets the loop below merge overlaps in one pass: [3, 9) and [5, 12) become
    // [3, 12) under a single mark. Ranges that merely touch get a mark each.
    std::sort(found.begin(), found.end());
    std::string out;
    std::size_t copied = 0;
    for (std::size_t i = 0; i < found.size();) {
        std::size_t end = found[i].second;
        const std::size_t start = found[i].first;
        for (++i; i < found.size() && found[i].first < end; ++i) end = std::max(end, found[i].second);
        out.append(line.substr(copied, start - copied));
        out += Text;
        copied = end;
    }
    out.append(line.substr(copied));
    return out;
}

std::size_t PasswordMask::SplitPoint(std::string_view text, std::size_t cut) const {
    cut = std::min(cut, text.size());
    // Moving the cut back to the start of one form may put it inside another, so all forms are
    // tried again until a round moves nothing. The cut only ever shrinks, which ends the loop.
    for (bool moved = true; moved;) {
        moved = false;
        for (const auto* forms : {&encoded_, &plain_}) {
            for (const auto& form : *forms) {
                if (form.size() < 2 || cut == 0) continue;
                // The earliest start from which the form still reaches past the cut: with cut 10
                // and four characters that is 7, covering 7 to 10, and the cut moves to 7. A match
                // at 6 ends exactly at the cut and is left whole.
                const std::size_t from = cut >= form.size() ? cut - form.size() + 1 : 0;
                for (auto at = text.find(form, from); at != std::string_view::npos && at < cut;
                     at = text.find(form, at + 1)) {
                    if (at + form.size() > cut) {
                        cut = at;
                        moved = true;
                        break;
                    }
                }
            }
        }
    }
    return cut;
}

std::size_t PasswordMask::LongestForm() const noexcept {
    std::size_t longest = 0;
    for (const auto* forms : {&encoded_, &plain_}) {
        for (const auto& form : *forms) longest = std::max(longest, form.size());
    }
    return longest;
}

}  // namespace Varnok::Components
