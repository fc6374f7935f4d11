/*
 * Keeps texts within the protocol's byte limits in two ways: an oversized prefill is refused with
 * a German message, an oversized box text is shortened. Sizes are counted in UTF-8 bytes, not
 * characters.
 */
#include "protocol/Bounds.h"

#include <array>
#include <utility>

namespace Skribol::Protocol {

std::optional<std::string> PrefillBeyondBounds(const Varnok::SendMail::MailContentInfo& content) {
    const std::array<std::pair<const char*, const std::optional<std::string>*>, 3> addresses{
        {{"An", &content.To}, {"CC", &content.CC}, {"BCC", &content.BCC}}};
    for (const auto& [name, text] : addresses) {
        // An absent field passes, and so does one of exactly the limit; the first field beyond it
        // ends the check.
        if (*text && (*text)->size() > MaxAddressBytes)
            return std::string("Die Empfängerliste \"") + name +
                   "\" ist zu lang: " + std::to_string((*text)->size()) + " Bytes, höchstens " +
                   std::to_string(MaxAddressBytes);
    }
    if (content.Subject && content.Subject->size() > MaxSubjectBytes)
        return "Der Betreff ist zu lang: " + std::to_string(content.Subject->size()) + " Bytes, höchstens " +
               std::to_string(MaxSubjectBytes);
    return std::nullopt;
}

std::string BoxText(const std::string& text) {
    if (text.size() <= MaxBoxTextBytes) return text;
    // text[cut] is the first byte left out, so a three-byte character starting at cut - 1 is
    // dropped whole.
    std::size_t cut = MaxBoxTextBytes;
    // Not inside a UTF-8 sequence.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0U) == 0x80U) --cut;
    return text.substr(0, cut) + "\n[… gekürzt: " + std::to_string(cut) + " von " +
           std::to_string(text.size()) + " Bytes gezeigt]";
}

}  // namespace Skribol::Protocol
