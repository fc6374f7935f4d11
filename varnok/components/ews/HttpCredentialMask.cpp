/*
 * Keeps credentials out of the HTTP traffic shown to an observer. Request masks the authorization
 * headers and remembers their tokens, so it has to see a request before the answer that may quote
 * them. Answer text then passes through Masked, which covers header lines and quoted credentials
 * alike. Body pieces arrive cut at arbitrary places, so held_ collects them until a line is
 * complete, and EndBody releases what is left.
 */
#include "components/ews/HttpCredentialMask.h"

#include <algorithm>
#include <array>
#include <optional>

#include "components/WireText.h"

namespace Varnok::Components::Ews {
namespace {

// A body line longer than this is shown in pieces; only the tail that could hold a credential waits.
constexpr std::size_t MostHeld = 16 * 1024;

// The colon belongs to the match, so a longer header name with the same beginning is not taken for
// a credential line.
constexpr std::array<std::string_view, 2> CredentialHeaders = {"Authorization:", "Proxy-Authorization:"};

// The scheme and its token in a credential line; the token is empty where the line carries none.
struct CredentialLine {
    std::string_view Name;
    std::string_view Scheme;
    std::string_view Token;
    std::string_view Ending;
};

// "Authorization: NTLM abc" splits into the name with its colon, scheme NTLM and token abc. Name,
// scheme and token are views into the line and must not outlive it.
std::optional<CredentialLine> ParseCredentialLine(std::string_view line) {
    for (const std::string_view name : CredentialHeaders) {
        if (!StartsWithNoCase(line, name)) continue;
        CredentialLine parsed{line.substr(0, name.size()), {}, {}, {}};
        // CRLF is tested first, because such a line also ends with a bare newline.
        parsed.Ending = line.ends_with("\r\n") ? "\r\n" : (line.ends_with('\n') ? "\n" : "");
        std::string_view value = line.substr(name.size(), line.size() - name.size() - parsed.Ending.size());
        const auto start = value.find_first_not_of(' ');
        value = start == std::string_view::npos ? std::string_view{} : value.substr(start);
        const auto schemeEnd = std::min(value.find(' '), value.size());
        parsed.Scheme = value.substr(0, schemeEnd);
        parsed.Token = value.substr(schemeEnd);
        const auto tokenStart = parsed.Token.find_first_not_of(' ');
        parsed.Token =
            tokenStart == std::string_view::npos ? std::string_view{} : parsed.Token.substr(tokenStart);
        return parsed;
    }
    return std::nullopt;
}

// Each line keeps its newline, and an unterminated last line is passed on too; an empty block
// yields no call.
template <class EachLine>
void ForEachLine(std::string_view block, EachLine each) {
    for (std::size_t at = 0; at < block.size();) {
        const auto end = block.find('\n', at);
        const std::size_t next = end == std::string_view::npos ? block.size() : end + 1;
        each(block.substr(at, next - at));
        at = next;
    }
}

}  // namespace

std::string MaskAuthorization(std::string_view headerBlock) {
    std::string masked;
    masked.reserve(headerBlock.size());
    ForEachLine(headerBlock, [&](std::string_view line) {
        const auto credential = ParseCredentialLine(line);
        if (!credential) {
            masked += line;
            return;
        }
        masked += std::string(credential->Name) + " " + std::string(credential->Scheme) + " " +
                  PasswordMask::Text + std::string(credential->Ending);
    });
    return masked;
}

HttpCredentialMask::HttpCredentialMask(std::string_view user, std::string_view password)
    : quoted_(user, password), longest_(quoted_.LongestForm()) {}

std::string HttpCredentialMask::Request(std::string_view headers) {
    ForEachLine(headers, [&](std::string_view line) {
        if (const auto credential = ParseCredentialLine(line); credential && !credential->Token.empty()) {
            // An NTLM or Negotiate token proves the login as the password does: quoted back, it is masked.
            quoted_.Remember(credential->Token);
            // Body holds back a tail of this length, so it must grow with the longest token.
            longest_ = std::max(longest_, credential->Token.size());
        }
    });
    return MaskAuthorization(headers);
}

std::string HttpCredentialMask::Masked(std::string_view text) const {
    return quoted_.MaskQuoted(MaskAuthorization(text));
}

std::string HttpCredentialMask::ResponseHeader(std::string_view block) const {
    return Masked(block);
}

std::size_t HttpCredentialMask::SafeCut(std::size_t wanted) const {
    return quoted_.SplitPoint(held_, wanted);
}

std::string HttpCredentialMask::Body(std::string_view piece) {
    held_.append(piece);
    std::string shown;
    // Complete lines are masked and shown at once; only the unfinished last line waits for the
    // next piece.
    if (const auto newline = held_.rfind('\n'); newline != std::string::npos) {
        shown = Masked(std::string_view(held_).substr(0, newline + 1));
        held_.erase(0, newline + 1);
    }
    // With 20000 bytes held and a longest form of 100, the wanted cut is 19900. The second test
    // keeps the subtraction from wrapping below zero when the longest form exceeds what is held.
    if (held_.size() > MostHeld && held_.size() > longest_) {
        const std::size_t cut = SafeCut(held_.size() - longest_);
        shown += Masked(std::string_view(held_).substr(0, cut));
        held_.erase(0, cut);
    }
    return shown;
}

// Must run when an answer ends; otherwise its unfinished last line would be joined to the next
// body.
std::string HttpCredentialMask::EndBody() {
    std::string shown = Masked(held_);
    held_.clear();
    return shown;
}

}  // namespace Varnok::Components::Ews
