#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include <skribol/skribol.h>
#include <varnok/records/SendMail.h>

// What one editor window takes of its prefill, and how much of a text a box shows: the header states the
// bounds. Beyond them a window would take minutes to open or gigabytes to draw.
namespace Skribol::Protocol {

inline constexpr std::size_t MaxSubjectBytes = SKRIBOL_MAX_SUBJECT_BYTES;
inline constexpr std::size_t MaxAddressBytes = SKRIBOL_MAX_ADDRESS_BYTES;
inline constexpr std::size_t MaxBoxTextBytes = SKRIBOL_MAX_BOX_TEXT_BYTES;

// The German text that names the first field beyond its bound, or nothing when the content fits.
std::optional<std::string> PrefillBeyondBounds(const Varnok::SendMail::MailContentInfo& content);

// A box's text: whole when it fits, else its start, cut between characters, and a German note.
std::string BoxText(const std::string& text);

}  // namespace Skribol::Protocol
