#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/failures/QuotedText.h"

using Varnok::Components::CutNote;
using Varnok::Components::Quoted;

namespace {

// Whether the bytes are well-formed UTF-8 (RFC 3629 structure: lead byte, then its continuation bytes).
bool WholeUtf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80           ? 1
                                   : (lead >> 5) == 0x6  ? 2
                                   : (lead >> 4) == 0xE  ? 3
                                   : (lead >> 3) == 0x1E ? 4
                                                         : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0U) != 0x80U) return false;
        i += length;
    }
    return true;
}

// A server's text cut at the bound keeps whole characters: the cut moves back to before the sequence it would
// split, and the note counts the bytes shown.
TEST(QuotedText, ACutFallsBeforeTheCharacterItWouldSplit) {
    constexpr std::size_t Most = 16;
    for (const std::string character : {"ä", "€", "𝄞"}) {
        for (std::size_t lead = 0; lead < Most; ++lead) {
            SCOPED_TRACE("\"" + character + "\" after " + std::to_string(lead) + " bytes");
            std::string text(lead, 'a');
            while (text.size() <= Most + 8) text += character;
            const std::size_t whole = lead + (Most - lead) / character.size() * character.size();

            const std::string quoted = Quoted(text, Most);

            EXPECT_EQ(quoted, text.substr(0, whole) + CutNote(whole, text.size()));
            EXPECT_TRUE(WholeUtf8(quoted));
        }
    }
}

TEST(QuotedText, AShortTextStandsWhole) {
    for (const std::string& text : std::vector<std::string>{"", "550 abgelehnt", std::string(16, 'x')})
        EXPECT_EQ(Quoted(text, 16), text);
}

}  // namespace
