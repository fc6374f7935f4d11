#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <json-glib/json-glib.h>

#include "components/mime/GObjectPtr.h"

namespace VarnokCli {

// A JSON object as an issuer or our own token file holds it, parsed by json-glib.
class JsonAnswer {
  public:
    // Throws InputError naming `source` when the text is no JSON object.
    JsonAnswer(std::string_view text, const std::string& source);

    // A member's string, absent where it is missing or not a string.
    [[nodiscard]] std::optional<std::string> Text(const char* name) const;
    // A member's whole number, absent where it is missing or not an integer.
    [[nodiscard]] std::optional<std::int64_t> Number(const char* name) const;

  private:
    [[nodiscard]] JsonNode* Member(const char* name) const;

    Varnok::Components::GObjectPtr<JsonParser> parser_;
    JsonObject* object_ = nullptr;  // owned by parser_
};

// Fields written as one JSON object, in order.
class JsonWriter {
  public:
    JsonWriter();
    void Text(const char* name, const std::string& value);
    void Number(const char* name, std::int64_t value);
    [[nodiscard]] std::string Finish();

  private:
    Varnok::Components::GObjectPtr<JsonBuilder> builder_;
};

}  // namespace VarnokCli
