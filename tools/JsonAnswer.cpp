/*
 * Turns the problem that JsonObject records while parsing into an InputError, so that a caller
 * gets either a usable object or an exception naming its source.
 */
#include "JsonAnswer.h"

#include "Options.h"

namespace VarnokCli {

namespace Components = Varnok::Components;

Components::JsonObject JsonAnswer(std::string_view text, const std::string& source) {
    Components::JsonObject json(text);
    if (json.Problem() == Components::JsonObject::Fault::NotJson)
        throw InputError(source + " ist kein gültiges JSON: " + json.Why());
    if (json.Problem() == Components::JsonObject::Fault::NotObject)
        throw InputError(source + " ist kein JSON-Objekt");
    return json;
}

}  // namespace VarnokCli
