#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "components/mime/AttachmentType.h"

using Varnok::Components::GuessAttachmentType;

namespace {

TEST(AttachmentType, FollowsNameAndContentAndNamesTheCharsetOfText) {
    struct Case {
        std::string name;
        std::string head;
        bool whole;
        std::string type;
        std::optional<std::string> charset;
    };
    const std::string pdf = "%PDF-1.4\n1 0 obj\n<<>>\nendobj\n";
    for (const auto& c : std::vector<Case>{
             {"bericht.pdf", pdf, true, "application/pdf", std::nullopt},
             {"", pdf, true, "application/pdf", std::nullopt},  // an inline attachment without a name
             {"notiz.txt",
              "Gr\xc3\xbc\xc3\x9f"
              "e\n",
              true, "text/plain", "utf-8"},
             {"notiz.txt",
              "Gr\xfc\xdf"
              "e\n",
              true, "text/plain", "windows-1252"},
             // A head that ends inside a character is still UTF-8; a whole file that ends so is not.
             {"notiz.txt", "Gr\xc3", false, "text/plain", "utf-8"},
             {"notiz.txt", "Gr\xc3", true, "text/plain", "windows-1252"},
             {"notiz.txt", std::string("\xff\xfeG\0r\0", 6), true, "text/plain", "utf-16"},
             // Past a long run of ASCII too.
             {"notiz.txt",
              "Zeile eins: Gr\xc3\xbc\xc3\x9f"
              "e\n",
              true, "text/plain", "utf-8"},
             {"notiz.txt",
              "Zeile eins: Gr\xfc\xdf"
              "e\n",
              true, "text/plain", "windows-1252"},
             {"notiz.txt", std::string("Zeile eins\0zwei\n", 16), true, "text/plain", "windows-1252"},
             {"notiz.txt", "Zeile eins: Gr\xc3", false, "text/plain", "utf-8"},
             {"leer.txt", "", true, "text/plain", "utf-8"},
             {"leer", "", true, "application/octet-stream", std::nullopt},
             {"daten.xyz", std::string("\0\x01\x02\xff\xfe\x80", 6), true, "application/octet-stream",
              std::nullopt},
             // A type seen in the content alone (GIO's magic takes a leading "%" for MATLAB) holds only where
             // the bytes are text in the charset named for them.
             {"skript.bin", "% Messwerte\nx = [1 2 3];\n", true, "text/x-matlab", "utf-8"},
             {"skript.bin",
              "% Gr\xfc\xdf"
              "e\n",
              true, "text/x-matlab", "windows-1252"},
             {"zufall.bin", std::string("%\x9c\x00\x17\xe4 x\n", 8), true, "application/octet-stream",
              std::nullopt},
             {"zufall.bin", "%\xe4\x81 x\n", true, "application/octet-stream", std::nullopt},  // unassigned
             {"zufall.bin", "%\xe4\x01\x02 x\n", true, "application/octet-stream", std::nullopt},
             {"zufall.bin", "\xef\xbb\xbf%\xc3 x\n", true, "application/octet-stream", std::nullopt},
             {"notiz.bin", "\xef\xbb\xbf% x\xc3", false, "text/plain", "utf-8"},  // cut inside a character
             // Terminal colours, a DOS end of file.
             {"skript.bin", "% \x1b[1mfett\x1b[0m\r\n\x1a", true, "text/x-matlab", "utf-8"},
             // Binary data that a rule of the magic names keeps that type where the name says nothing.
             {"bild.bin", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\x9c\x01\xe4", 19), true, "image/png",
              std::nullopt},
             {"archiv", std::string("\x1f\x8b\x08\0\x9c\x01\xe4\x81", 8), true, "application/gzip",
              std::nullopt},
             {"daten.bin", std::string("PK\x03\x04\x14\0\0\0\x9c\x01\xe4\x81", 12), true, "application/zip",
              std::nullopt},
             // A name that names a type, if not for certain, keeps it for binary data too.
             {"daten.json", std::string("\0\x01\x02\xff\xfe\x80", 6), true, "application/json", std::nullopt},
             // A name that says text is taken at its word.
             {"roh.txt", std::string("%\x00\x01", 3), true, "text/plain", "windows-1252"},
         }) {
        const auto type = GuessAttachmentType(c.name, c.head, c.whole);
        EXPECT_EQ(type.Type + "/" + type.Subtype, c.type) << c.name << " " << c.head;
        EXPECT_EQ(type.Charset, c.charset) << c.name << " " << c.head;
    }
}

// Looking into the content costs far more than the name: the head is read only where the name says nothing
// certain, and for the charset of text.
TEST(AttachmentType, ReadsTheContentOnlyWhereTheNameSaysNothing) {
    struct Case {
        std::string name;
        std::string type;
        bool headRead;
    };
    const std::string pdf = "%PDF-1.4\n1 0 obj\n<<>>\nendobj\n";
    for (const auto& c : std::vector<Case>{
             {"bild.png", "image/png", false},  // the name wins over the content
             {"bericht.pdf", "application/pdf", false},
             {"tabelle.CSV", "text/csv", true},  // text: the charset comes from the bytes
             {"ohne-endung", "application/pdf", true},
             {"", "application/pdf", true},
         }) {
        int reads = 0;
        const auto type = Varnok::Components::GuessAttachmentType(c.name, [&] {
            ++reads;
            return Varnok::Components::AttachmentHead{pdf, true};
        });
        EXPECT_EQ(type.Type + "/" + type.Subtype, c.type) << c.name;
        EXPECT_EQ(reads, c.headRead ? 1 : 0) << c.name;
    }
}

}  // namespace
