#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "operations/SubjectText.h"
#include "records/GetMail.h"

namespace Varnok {
namespace {

constexpr std::string_view Tag = "id:";

bool IsAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool TagAt(std::string_view subject, std::size_t at) {
    if (subject.size() - at < Tag.size()) return false;
    for (std::size_t i = 0; i < Tag.size(); ++i) {
        if (LowerAscii(subject[at + i]) != Tag[i]) return false;
    }
    return true;
}

// After the tag: digits (maybe none) that run to the end or to a white space. A white space right after the
// tag counts as well, since the spaces may then stand on their own.
bool TagEndsWell(std::string_view subject, std::size_t afterTag) {
    std::size_t at = afterTag;
    while (at < subject.size() && IsAsciiDigit(subject[at])) ++at;
    return at == subject.size() || SubjectText::WhiteSpaceLength(subject, at) > 0;
}

}  // namespace

bool GetMail::IsInfoMail(const std::optional<std::string>& MailHeader) {
    if (!MailHeader || SubjectText::IsBlank(*MailHeader)) return false;
    const std::string_view subject = *MailHeader;
    bool atWordStart = true;
    std::size_t at = 0;
    while (at < subject.size()) {
        if (atWordStart && TagAt(subject, at) && TagEndsWell(subject, at + Tag.size())) return true;
        const std::size_t space = SubjectText::WhiteSpaceLength(subject, at);
        atWordStart = space > 0;
        at += space > 0 ? space : SubjectText::CharacterLength(subject, at);
    }
    return false;
}

}  // namespace Varnok
