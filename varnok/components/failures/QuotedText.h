#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace Varnok::Components {

// What an error text may quote of a text from outside (a server's words, a name the host gave): a few pages.
constexpr std::size_t MostQuoted = 4 * 1024;

// The text as an error text quotes it: whole when it is short, else its start (cut between characters) and a
// note in German how much of it was left out. A text for a person stays readable whatever a server sends.
std::string Quoted(std::string_view text, std::size_t most = MostQuoted);
// The note that follows a quoted start: " [… gekürzt: 4096 von 20971520 Bytes gezeigt]".
std::string CutNote(std::size_t shown, std::size_t total);

}  // namespace Varnok::Components
