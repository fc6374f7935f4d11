#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "components/json/JsonObject.h"

using Varnok::Components::JsonObject;
using Varnok::Components::JsonRules;
using Varnok::Components::JsonWriter;
using Fault = JsonObject::Fault;

namespace {

// An object nested `levels` deep, itself the first level: {"a":[[...]],"v":"x"}.
std::string Nested(int levels) {
    return R"({"a":)" + std::string(levels - 1, '[') + std::string(levels - 1, ']') + R"(,"v":"x"})";
}

// A string member's escapes decoded to UTF-8; a member that is no string has no text.
TEST(JsonObject, ReadsStringMembersWithTheirEscapes) {
    struct Case {
        std::string json;
        std::optional<std::string> text;
    };
    for (const auto& c : std::vector<Case>{
             {R"({"v":"a\"b\\c\/d"})", "a\"b\\c/d"},
             {R"({"v":"\b\f\n\r\t"})", "\b\f\n\r\t"},
             {R"({"v":"\u0041\u00e4\u20AC"})", "Aä€"},
             {R"({"v":"\ud834\uDD1E"})", "𝄞"},
             {R"({"v":"\u0000"})", std::string(1, '\0')},
             {"{\"v\":\"ä\x7f\xff\"}", "ä\x7f\xff"},  // bytes beyond ASCII as they stand
             {R"({"v":""})", ""},
             {R"( { "w" : 1 , "v" : "x" } )", "x"},
             {R"({"v":1})", std::nullopt},
             {R"({"v":null})", std::nullopt},
             {R"({"v":["x"]})", std::nullopt},
             {R"({"w":"x"})", std::nullopt},
             // A name inside another value or in a nested object is no member.
             {R"({"a":{"v":"y"},"b":[{"v":"z"}],"c":"\"v\":\"w\""})", std::nullopt},
             {R"({"a":{"v":"y"},"v":"x"})", "x"},
         }) {
        const JsonObject json(c.json);
        EXPECT_EQ(json.Problem(), Fault::None) << c.json << ": " << json.Why();
        EXPECT_EQ(json.Text("v"), c.text) << c.json;
    }
}

// Only a whole number within 64 bits is a number; a fraction, an exponent or more digits is absent.
TEST(JsonObject, ReadsWholeNumbersWithin64Bits) {
    struct Case {
        std::string value;
        std::optional<std::int64_t> number;
    };
    for (const auto& c : std::vector<Case>{
             {"0", 0},
             {"-0", 0},
             {"42", 42},
             {"-7", -7},
             {"9223372036854775807", INT64_MAX},
             {"-9223372036854775808", INT64_MIN},
             {"9223372036854775808", std::nullopt},
             {"-9223372036854775809", std::nullopt},
             {"1.0", std::nullopt},
             {"1.5", std::nullopt},
             {"1e3", std::nullopt},
             {"-2E+2", std::nullopt},
             {"\"5\"", std::nullopt},
             {"true", std::nullopt},
         }) {
        const JsonObject json(R"({"n":)" + c.value + "}");
        EXPECT_EQ(json.Problem(), Fault::None) << c.value << ": " << json.Why();
        EXPECT_EQ(json.Number("n"), c.number) << c.value;
    }
}

// What is not one whole JSON text is refused with a German reason and keeps no member. A member named twice
// is refused too: which of the two was meant is not ours to guess.
TEST(JsonObject, RefusesWhatIsNoJsonSayingWhy) {
    struct Case {
        std::string json;
        std::string why;
    };
    for (const auto& c : std::vector<Case>{
             {"", "kein Inhalt"},
             {" \r\n", "kein Inhalt"},
             {R"({"v":"a)", "unerwartetes Ende"},
             {R"({"v":"a",)", "unerwartetes Ende"},
             {R"({"v":"a\)", "unerwartetes Ende"},
             {R"({"v":"\u00)", "unerwartetes Ende"},
             {R"({"v":"\ud834)", "unerwartetes Ende"},
             {R"({"v":12)", "unerwartetes Ende"},
             {R"({"v":tr)", "unerwartetes Ende"},
             {R"({"v":"a"} x)", "weiterer Text nach dem Ende bei Byte 11"},
             {R"({"v":"a"}{})", "weiterer Text nach dem Ende bei Byte 10"},
             {R"({"v":"a",})", "unerwartetes Zeichen \"}\" bei Byte 10"},
             {R"({"v":"a" "w":1})", R"(unerwartetes Zeichen """ bei Byte 10)"},
             {R"({v:1})", "unerwartetes Zeichen \"v\" bei Byte 2"},
             {R"({"v" 1})", "unerwartetes Zeichen \"1\" bei Byte 6"},
             {R"({"v":[1,]})", "unerwartetes Zeichen \"]\" bei Byte 9"},
             {R"({"v":[1 2]})", "unerwartetes Zeichen \"2\" bei Byte 9"},
             {R"({"v":01})", "unerwartetes Zeichen \"1\" bei Byte 7"},
             {R"({"v":1.})", "unerwartetes Zeichen \"}\" bei Byte 8"},
             {R"({"v":-})", "unerwartetes Zeichen \"}\" bei Byte 7"},
             {R"({"v":1e})", "unerwartetes Zeichen \"}\" bei Byte 8"},
             {R"({"v":+1})", "unerwartetes Zeichen \"+\" bei Byte 6"},
             {R"({"v":nul})", "unerwartetes Zeichen \"n\" bei Byte 6"},
             {R"({"v":truex})", "unerwartetes Zeichen \"x\" bei Byte 10"},
             {"{\"v\":\"a\x01\"}", "Steuerzeichen in einer Zeichenkette bei Byte 8"},
             {"{\"v\":\"a\nb\"}", "Steuerzeichen in einer Zeichenkette bei Byte 8"},
             {"{\x1b}", "unerwartetes Zeichen bei Byte 2"},
             {R"({"v":"\x41"})", "ungültige Escape-Sequenz bei Byte 7"},
             {R"({"v":"\u12G4"})", "ungültige Escape-Sequenz bei Byte 7"},
             {R"({"v":"\ud800"})", "ein einzelnes Surrogat bei Byte 7"},
             {R"({"v":"\udc00\ud800"})", "ein einzelnes Surrogat bei Byte 7"},
             {R"({"v":"\ud800\u0041"})", "ein einzelnes Surrogat bei Byte 7"},
             {R"({"v":"\ud800\ud800\udc00"})", "ein einzelnes Surrogat bei Byte 7"},
             {R"({"v":"\ud800x"})", "ein einzelnes Surrogat bei Byte 7"},
             {R"({"v":"a","v":"b"})", "ein Mitglied steht zweimal im Objekt (bei Byte 10)"},
             {R"({"v":1,"v":1})", "ein Mitglied steht zweimal im Objekt (bei Byte 8)"},
             {Nested(33), "mehr als 32 Ebenen verschachtelt"},
             {std::string(100000, '['), "mehr als 32 Ebenen verschachtelt"},
         }) {
        const JsonObject json(c.json);
        EXPECT_EQ(json.Problem(), Fault::NotJson) << c.json;
        EXPECT_EQ(json.Why(), c.why) << c.json;
        EXPECT_EQ(json.Text("v"), std::nullopt) << c.json;
    }
    EXPECT_EQ(JsonObject(Nested(32)).Text("v"), "x");
    // A twice-named member of a nested object is passed over with the rest of it.
    EXPECT_EQ(JsonObject(R"({"a":{"v":1,"v":2},"v":"x"})").Text("v"), "x");
    const JsonObject deeper(Nested(5), {.DepthLimit = 4});
    EXPECT_EQ(deeper.Why(), "mehr als 4 Ebenen verschachtelt");
}

// A whole JSON text that is no object is told apart from one that is no JSON.
TEST(JsonObject, TellsAValueThatIsNoObject) {
    for (const std::string text : {"[]", R"(["v","x"])", R"("v")", "5", "null", " true "}) {
        const JsonObject json(text);
        EXPECT_EQ(json.Problem(), Fault::NotObject) << text;
        EXPECT_EQ(json.Why(), "") << text;
    }
    EXPECT_EQ(JsonObject("{}").Problem(), Fault::None);
}

// Where asked for, data that ends early keeps the members read before the end, and a raw control byte, a lone
// surrogate and a second member of the same name are passed over; anything else that is no object keeps
// nothing.
TEST(JsonObject, LenientReadingKeepsWhatCameBeforeACut) {
    constexpr JsonRules Lenient{.DepthLimit = 4, .Lenient = true};
    struct Case {
        std::string json;
        std::optional<std::string> v;
        std::optional<std::string> w;
    };
    for (const auto& c : std::vector<Case>{
             {R"({"v":"x","w":"y"})", "x", "y"},
             {R"({"v":"x","w":"y)", "x", "y"},
             {R"({"v":"x","w":"y\)", "x", "y"},
             {R"({"v":"x","w":"y\u00)", "x", "y"},
             {R"({"v":"x","w":"y\ud83d)", "x", "y"},
             {R"({"v":"x","w":"y\ud83d\)", "x", "y"},
             {R"({"v":"x","w":"y\ud83d\ude0)", "x", "y"},
             {R"({"v":"x","w":)", "x", std::nullopt},
             {R"({"v":"x","w)", "x", std::nullopt},
             {R"({"v":"x","n":12)", "x", std::nullopt},
             {R"({"v":"x","n":fals)", "x", std::nullopt},
             {R"({"v":"x","n":[1,{"w":"y)", "x", std::nullopt},
             {R"({"v":"x")", "x", std::nullopt},
             {"{\"v\":\"a\x01\x1f" + std::string(R"(b","w":"\ud800y"})"), "ab", "y"},
             {R"({"v":"x","v":"z","w":"\udc00\ud83d\ude00"})", "x", "😀"},
             {R"({"v":"x","w":"\ud83d\ud83d\ude00"})", "x", "😀"},
             {R"({"v":"x","n":[[[1]]]})", "x", std::nullopt},
             // No cut: nothing.
             {R"({"v":"x","n":[[[[1]]]]})", std::nullopt, std::nullopt},
             {R"({"v":"x"} y)", std::nullopt, std::nullopt},
             {R"({"v":"x",})", std::nullopt, std::nullopt},
             {R"({"v":"x","n":bogus})", std::nullopt, std::nullopt},
             {R"({"v":"x","n":bogus)", std::nullopt, std::nullopt},
             {R"({"v":"x","w":"\q)", std::nullopt, std::nullopt},
             {R"(["v","x"])", std::nullopt, std::nullopt},
         }) {
        const JsonObject json(c.json, Lenient);
        EXPECT_EQ(json.Text("v"), c.v) << c.json;
        EXPECT_EQ(json.Text("w"), c.w) << c.json;
        EXPECT_EQ(json.Number("n"), std::nullopt) << c.json;
    }
    EXPECT_EQ(JsonObject(R"({"n":12,"v":"x)", Lenient).Number("n"), 12);
}

// The writer escapes what JSON requires and every control character, one member a line; the reader gives back
// each value as it was written.
TEST(JsonWriter, WritesWhatTheReaderGivesBack) {
    JsonWriter empty;
    EXPECT_EQ(empty.Finish(), "{}\n");
    JsonWriter small;
    small.Text("a", "b\"\\\n\t\x01\x7f/ä");
    small.Number("n", -5);
    EXPECT_EQ(small.Finish(), "{\n  \"a\": \"b\\\"\\\\\\n\\t\\u0001\\u007f/ä\",\n  \"n\": -5\n}\n");

    std::string every;
    for (int byte = 0; byte < 256; ++byte) every += static_cast<char>(byte);
    const std::vector<std::string> values = {
        "", "plain", every, "\\u0041", "\"}", "𝄞", std::string(5000, '\\')};
    JsonWriter writer;
    for (std::size_t i = 0; i < values.size(); ++i) writer.Text("t" + std::to_string(i), values[i]);
    writer.Number("max", INT64_MAX);
    writer.Number("min", INT64_MIN);
    writer.Text("n\"ame\n", "x");
    const std::string text = writer.Finish();
    for (const char c : text) EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 && c != '\n') << text;
    const JsonObject json(text);
    ASSERT_EQ(json.Problem(), Fault::None) << json.Why();
    for (std::size_t i = 0; i < values.size(); ++i) EXPECT_EQ(json.Text("t" + std::to_string(i)), values[i]);
    EXPECT_EQ(json.Number("max"), INT64_MAX);
    EXPECT_EQ(json.Number("min"), INT64_MIN);
    EXPECT_EQ(json.Text("n\"ame\n"), "x");
}

}  // namespace
