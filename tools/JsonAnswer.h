#pragma once

#include <string>
#include <string_view>

#include "components/json/JsonObject.h"

namespace VarnokCli {

// A JSON object as an issuer or our own token file holds it: one whole object, nested no deeper than 32
// levels. Throws InputError naming `source` when the text is anything else.
Varnok::Components::JsonObject JsonAnswer(std::string_view text, const std::string& source);

}  // namespace VarnokCli
