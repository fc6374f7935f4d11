#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/BearerLogin.h"

using Varnok::Components::Base64Decode;
using Varnok::Components::RefusedTokenText;

namespace {

// A server's challenge is base64 as it sends it: padded or not, broken into lines, with what is no base64
// passed over.
TEST(Base64Decode, ReadsWhatAServerSends) {
    struct Case {
        std::string text;
        std::string bytes;
    };
    for (const auto& c : std::vector<Case>{
             {"", ""},
             {"Zg==", "f"},
             {"Zm8=", "fo"},
             {"Zm9v", "foo"},
             {"Zm9vYg", "foob"},  // without its padding
             {"AHUAcA==", std::string("\0u\0p", 4)},
             {"eyJzdGF0dXMiOiI0MDEifQ==", R"({"status":"401"})"},
             {"Zm9v\r\nYmFy", "foobar"},
             {" Zm9v!YmFy ", "foobar"},
             {"+/+/", "\xfb\xff\xbf"},
             {"Zg==Zm9v", "f"},  // the padding ends the data
         }) {
        EXPECT_EQ(Base64Decode(c.text), c.bytes) << c.text;
    }
}

std::string Base64(const std::string& bytes) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        unsigned value = static_cast<unsigned char>(bytes[i]) << 16U;
        if (i + 1 < bytes.size()) value |= static_cast<unsigned char>(bytes[i + 1]) << 8U;
        if (i + 2 < bytes.size()) value |= static_cast<unsigned char>(bytes[i + 2]);
        text += alphabet[(value >> 18U) & 63U];
        text += alphabet[(value >> 12U) & 63U];
        text += i + 1 < bytes.size() ? alphabet[(value >> 6U) & 63U] : '=';
        text += i + 2 < bytes.size() ? alphabet[value & 63U] : '=';
    }
    return text;
}

// The status and scope shown are the members of the error object the server sent, read as JSON: a name
// inside another value or a nested object is not a member, and what is no such object shows nothing.
TEST(RefusedTokenText, ShowsTheMembersOfTheServersErrorObject) {
    struct Case {
        std::string json;
        std::string details;
    };
    for (const auto& c : std::vector<Case>{
             {R"({"status":"401","scope":"https://mail.google.com/","schemes":"bearer"})",
              ": Status 401, Geltungsbereich https://mail.google.com/"},
             {"{ \"status\" :\t\"invalid_token\" }", ": Status invalid_token"},
             {R"({"scope":"a \"status\":\"200\" b"})", R"(: Geltungsbereich a "status":"200" b)"},
             {R"({"error":{"status":"500"},"list":[{"scope":"x"},1,true,null],"status":"401"})",
              ": Status 401"},
             {R"({"status":"4\u0030\u00011"})", ": Status 401"},
             {R"({"status":401})", ""},
             // Cut by our bound: what was read counts.
             {R"({"status":"401")", ": Status 401"},
             {R"({"status":"401","scope":"mail.rea)", ": Status 401, Geltungsbereich mail.rea"},
             // A raw control byte is no JSON, but passed over it keeps the text on its line.
             {"{\"status\":\"4\r\n01\x07\"}", ": Status 401"},
             {"{\"status\":\"40\t1\x01\"}", ": Status 401"},
             // A value is shown to 200 characters, however long the server made it.
             {R"({"status":")" + std::string(300, 'a') + R"(","scope":"s"})",
              ": Status " + std::string(200, 'a') + ", Geltungsbereich s"},
             {R"({"status":"401"} trailing)", ""},
             {R"(["status","401"])", ""},
             {R"({"status":"401",})", ""},
             {"status=401", ""},
             {"", ""},
             {R"({"a":[[[[[[[[[[[[1]]]]]]]]]]]],"status":"401"})", ""},
         }) {
        const std::string text = RefusedTokenText("IMAP-Server h", Base64(c.json), "NO refused");
        EXPECT_EQ(text,
                  "Der IMAP-Server h hat das Zugriffstoken abgelehnt (abgelaufen, falscher Geltungsbereich "
                  "oder falscher Benutzer)" +
                      c.details +
                      ". Antwort des Servers: NO refused. Der Host muss ein neues Zugriffstoken holen und "
                      "es erneut versuchen.")
            << c.json;
    }
}

}  // namespace
