#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Varnok::Components {

// One untagged IMAP response as it came: its lines joined without their ends, each literal left as its
// "{n}" marker where it stood, and the literals themselves in order.
struct ImapResponse {
    std::string Text;
    std::vector<std::string> Literals;
};

// What a FETCH response carries of what the session asks: the UID and a body section (BODY[HEADER], BODY[]).
struct ImapFetch {
    std::string Uid;                  // empty: the response names none
    std::optional<std::string> Body;  // absent: no body section in it; NIL reads as empty
    std::string Section;              // of that body, in capitals: "HEADER", "" for the whole message
    std::int64_t Size = 0;            // RFC822.SIZE; 0 where the response states none
};

// The items of "* n FETCH (...)"; nothing when the response is no FETCH or does not parse.
std::optional<ImapFetch> ParseImapFetch(const ImapResponse& response);

// The UIDVALIDITY an untagged OK states ("* OK [UIDVALIDITY 3857529045] UIDs valid"), if it states one.
std::optional<std::uint32_t> ParseImapUidValidity(std::string_view text);

// The literal a line announces at its end ("... {123}"), if any.
std::optional<std::size_t> AnnouncedLiteral(std::string_view line);

}  // namespace Varnok::Components
