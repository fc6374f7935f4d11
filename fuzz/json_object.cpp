// A JSON object as an issuer answers, as our token file holds it and as a server's error after a refused
// token carries it (`JsonObject` strict and lenient, `RefusedTokenText`), on a small stack.
#include <array>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "components/BearerLogin.h"
#include "components/json/JsonObject.h"

namespace {

using namespace Varnok;
using Components::JsonObject;

constexpr std::array<std::string_view, 5> Names = {"a", "status", "access_token", "expires_in", ""};

void Check(std::string_view text) {
    const JsonObject strict(text);
    const JsonObject lenient(text, {.DepthLimit = 32, .Lenient = true});
    Fuzz::Require((strict.Problem() == JsonObject::Fault::NotJson) == !strict.Why().empty(),
                  "a text that is no JSON says why, and only such a text");
    for (const auto name : Names) {
        if (strict.Problem() != JsonObject::Fault::None) {
            Fuzz::Require(!strict.Text(name) && !strict.Number(name), "a refused text keeps no member");
        } else {
            // What the strict reading takes, the lenient one reads alike.
            Fuzz::Require(lenient.Problem() == JsonObject::Fault::None, "lenient where strict is whole");
            Fuzz::Require(
                lenient.Text(name) == strict.Text(name) && lenient.Number(name) == strict.Number(name),
                "members read alike");
        }
    }
    (void)Components::RefusedTokenText("IMAP-Server h", text, "NO refused");

    // Any bytes as a name and as a value read back as written.
    Components::JsonWriter writer;
    const std::string name(text.substr(0, text.size() / 2));
    writer.Text(name, text);
    writer.Number(name + "n", static_cast<std::int64_t>(text.size()));
    const JsonObject back(writer.Finish());
    Fuzz::Require(back.Problem() == JsonObject::Fault::None, "what we write is JSON");
    Fuzz::Require(back.Text(name) == std::string(text), "a value reads back as written");
    Fuzz::Require(back.Number(name + "n") == static_cast<std::int64_t>(text.size()), "a number reads back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = Fuzz::Text(data, size);
    Fuzz::OnSmallStack([&] { Check(text); });
    return 0;
}
