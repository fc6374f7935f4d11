// The readers of single IMAP responses: the literal a line announces, the UIDVALIDITY of an untagged OK, the
// words of a CAPABILITY line, and the items of a FETCH response with its literals. The input is the
// response's text, then its literals, each after the byte 0x1E.
#include <cctype>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "components/imap/ImapResponse.h"
#include "components/mailbox/MailboxTransfer.h"

namespace {

using Varnok::Fuzz::Require;

bool AllDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The number the digits say, as the reader must have read it: leading zeros aside, the same digits.
bool SameNumber(std::string_view digits, unsigned long long value) {
    const std::size_t first = std::min(digits.find_first_not_of('0'), digits.size() - 1);
    return digits.substr(first) == std::to_string(value);
}

void CheckLine(std::string_view line) {
    using namespace Varnok::Components;
    if (const auto literal = AnnouncedLiteral(line)) {
        const std::size_t open = line.rfind('{');
        Require(open != std::string_view::npos && line.back() == '}', "a literal announced at the end");
        const std::string_view digits = line.substr(open + 1, line.size() - open - 2);
        Require(AllDigits(digits) && SameNumber(digits, *literal), "the announced size read as written");
    }
    if (const auto validity = ParseImapUidValidity(line)) {
        constexpr std::string_view prefix = "* OK [UIDVALIDITY ";
        Require(line.size() > prefix.size(), "a UIDVALIDITY after its prefix");
        const std::string_view rest = line.substr(prefix.size());
        const std::string_view digits = rest.substr(0, rest.find(']'));
        Require(AllDigits(digits) && SameNumber(digits, *validity), "the UIDVALIDITY read as written");
    }
    for (const std::string& word : ImapCapabilities(line)) {
        Require(!word.empty() && word.find(' ') == std::string::npos, "a capability is one word");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace Varnok;
    using namespace Varnok::Components;
    const std::string_view input = Fuzz::Text(data, size);
    ImapResponse response;
    const std::size_t textEnd = std::min(input.find('\x1e'), input.size());
    response.Text = std::string(input.substr(0, textEnd));
    for (std::size_t at = textEnd + 1; at <= input.size();) {
        const std::size_t end = std::min(input.find('\x1e', at), input.size());
        response.Literals.emplace_back(input.substr(at, end - at));
        at = end + 1;
    }
    CheckLine(response.Text);
    // A FETCH response nests lists: the reader must not use up a host thread's stack however deep they go.
    Fuzz::OnSmallStack([&] {
        const auto fetch = ParseImapFetch(response);
        if (!fetch) return;
        for (const char c : fetch->Section)
            Require(!std::islower(static_cast<unsigned char>(c)), "a section in capitals");
        if (fetch->Body) Require(fetch->Body->size() <= size, "a body made of the response");
    });
    return 0;
}
