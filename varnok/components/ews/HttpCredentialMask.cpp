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
    : quoted_(user, password) {}

std::string HttpCredentialMask::Request(std::string_view headers) {
    ForEachLine(headers, [&](std::string_view line) {
        if (const auto credential = ParseCredentialLine(line); credential && !credential->Token.empty()) {
            // An NTLM or Negotiate token proves the login as the password does: quoted back, it is masked.
            quoted_.Remember(credential->Token);
        }
    });
    return MaskAuthorization(headers);
}

std::string HttpCredentialMask::ResponseHeader(std::string_view block) const {
    return quoted_.MaskQuoted(MaskAuthorization(block));
}

std::string HttpCredentialMask::Body(std::string_view piece) {
    std::string shown;
    while (!piece.empty()) {
        if (longLine_) {
            const auto newline = piece.find('\n');
            const std::size_t size = newline == std::string_view::npos ? piece.size() : newline + 1;
            if (!credentialLine_) {
                shown += body_.Push(quoted_, piece.substr(0, size));
            } else if (newline != std::string_view::npos) {
                // A credential line is masked to its end: of its rest only the line end shows.
                const bool cr = newline > 0 ? piece[newline - 1] == '\r' : lastCr_;
                shown += body_.Push(quoted_, cr ? "\r\n" : "\n");
            } else {
                lastCr_ = piece.back() == '\r';
            }
            longLine_ = newline == std::string_view::npos;
            piece.remove_prefix(size);
            continue;
        }
        // The head of a long line is always the same 16 KiB and a byte, wherever the pieces end.
        const std::string_view room = piece.substr(0, MostHeld + 1 - line_.size());
        const auto newline = room.find('\n');
        const std::size_t size = newline == std::string_view::npos ? room.size() : newline + 1;
        line_.append(piece.substr(0, size));
        piece.remove_prefix(size);
        if (newline == std::string_view::npos && line_.size() <= MostHeld) break;
        longLine_ = newline == std::string_view::npos;
        credentialLine_ = longLine_ && ParseCredentialLine(line_).has_value();
        lastCr_ = line_.back() == '\r';
        shown += body_.Push(quoted_, MaskAuthorization(line_));
        line_.clear();
    }
    return shown;
}

std::string HttpCredentialMask::EndBody() {
    std::string shown = body_.Push(quoted_, MaskAuthorization(line_));
    shown += body_.Finish(quoted_);
    line_.clear();
    longLine_ = credentialLine_ = lastCr_ = false;
    return shown;
}

}  // namespace Varnok::Components::Ews
