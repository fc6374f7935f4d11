/*
 * Turns the editor's result into text and gives its memory back. PrintRecord writes the string
 * fields through Quoted and the numbers as they are. ReleaseRecord ends the life of the record and
 * its strings, so it has to come last and once per record.
 */
#include "EditorOutput.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace VarnokCli {

std::string ResultName(std::int32_t code) {
    switch (code) {
        case FEHLER: return "FEHLER";
        case GESENDET: return "GESENDET";
        case SPAETER_SENDEN: return "SPAETER_SENDEN";
        case ABGEBROCHEN: return "ABGEBROCHEN";
        case ALLE_ABGEBROCHEN: return "ALLE_ABGEBROCHEN";
        default: return "UNBEKANNT (" + std::to_string(code) + ")";
    }
}

std::string Quoted(const char* text) {
    if (text == nullptr) return "null";
    std::string out = "\"";
    for (const char* p = text; *p != '\0'; ++p) {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative and fall under the
        // control character test below.
        const auto c = static_cast<unsigned char>(*p);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    std::array<char, 8> escape{};
                    std::snprintf(escape.data(), escape.size(), "\\u%04x", c);
                    out += escape.data();
                } else {
                    out += static_cast<char>(c);  // UTF-8 as it came
                }
        }
    }
    return out + "\"";
}

void PrintRecord(std::ostream& out, const VarnokMailContentInfo& record) {
    const std::array<std::pair<const char*, const char*>, 9> strings{{
        {"From", record.From},
        {"To", record.To},
        {"CC", record.CC},
        {"BCC", record.BCC},
        {"Subject", record.Subject},
        {"Attachments", record.Attachments},
        {"AttachmentsPath", record.AttachmentsPath},
        {"TextBody", record.TextBody},
        {"HTMLBody", record.HTMLBody},
    }};
    for (const auto& [name, value] : strings) out << name << ": " << Quoted(value) << "\n";
    out << "Emfangsbestaetigung: " << record.Emfangsbestaetigung << "\n";
    out << "Wichtigkeit: " << record.Wichtigkeit << "\n";
    out << "HtmlMail: " << record.HtmlMail << "\n";
}

void ReleaseRecord(VarnokMailContentInfo* record) {
    if (record == nullptr) return;
    // Task memory of the library: each string, then the block.
    for (const char* text :
         {record->From, record->To, record->CC, record->BCC, record->Subject, record->Attachments,
          record->AttachmentsPath, record->TextBody, record->HTMLBody})
        // NOLINTNEXTLINE(cppcoreguidelines-no-malloc,cppcoreguidelines-owning-memory)
        std::free(const_cast<char*>(text));
    std::free(record);  // NOLINT(cppcoreguidelines-no-malloc,cppcoreguidelines-owning-memory)
}

}  // namespace VarnokCli
