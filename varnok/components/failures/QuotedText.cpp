/*
 * Shortens a long text for an error message; the limit bounds the quoted start alone, and the note
 * is added on top.
 */
#include "components/failures/QuotedText.h"

namespace Varnok::Components {

std::string Quoted(std::string_view text, std::size_t most) {
    if (text.size() <= most) return std::string(text);
    // The text is longer than most here, so text[cut] exists.
    std::size_t cut = most;
    // Not inside a UTF-8 sequence.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0U) == 0x80U) --cut;
    return std::string(text.substr(0, cut)) + CutNote(cut, text.size());
}

std::string CutNote(std::size_t shown, std::size_t total) {
    return " [… gekürzt: " + std::to_string(shown) + " von " + std::to_string(total) + " Bytes gezeigt]";
}

}  // namespace Varnok::Components
