#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/BearerLogin.h"

using Varnok::Components::Base64Decode;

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

}  // namespace
