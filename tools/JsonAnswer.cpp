#include "JsonAnswer.h"

#include <memory>

#include "Options.h"

namespace VarnokCli {
namespace {

// json-glib descends recursively: a few hundred kilobytes of "[" exhaust the stack. Our objects are flat.
constexpr int DepthLimit = 32;

bool WithinDepth(std::string_view text) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > DepthLimit) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

}  // namespace

JsonAnswer::JsonAnswer(std::string_view text, const std::string& source) : parser_(json_parser_new()) {
    if (!WithinDepth(text))
        throw InputError(source + " ist kein gültiges JSON: mehr als " + std::to_string(DepthLimit) +
                         " Ebenen verschachtelt");
    GError* error = nullptr;
    if (json_parser_load_from_data(parser_.get(), text.data(), static_cast<gssize>(text.size()), &error) ==
        0) {
        const std::string why = error != nullptr ? OneLineShown(error->message) : std::string("unlesbar");
        g_clear_error(&error);
        throw InputError(source + " ist kein gültiges JSON: " + why);
    }
    JsonNode* root = json_parser_get_root(parser_.get());
    if (root == nullptr || !JSON_NODE_HOLDS_OBJECT(root)) throw InputError(source + " ist kein JSON-Objekt");
    object_ = json_node_get_object(root);
}

JsonNode* JsonAnswer::Member(const char* name) const {
    if (json_object_has_member(object_, name) == 0) return nullptr;
    JsonNode* node = json_object_get_member(object_, name);
    return node != nullptr && JSON_NODE_HOLDS_VALUE(node) ? node : nullptr;
}

std::optional<std::string> JsonAnswer::Text(const char* name) const {
    JsonNode* node = Member(name);
    if (node == nullptr || json_node_get_value_type(node) != G_TYPE_STRING) return std::nullopt;
    return std::string(json_node_get_string(node));
}

std::optional<std::int64_t> JsonAnswer::Number(const char* name) const {
    JsonNode* node = Member(name);
    if (node == nullptr || json_node_get_value_type(node) != G_TYPE_INT64) return std::nullopt;
    return json_node_get_int(node);
}

JsonWriter::JsonWriter() : builder_(json_builder_new()) {
    json_builder_begin_object(builder_.get());
}

void JsonWriter::Text(const char* name, const std::string& value) {
    json_builder_set_member_name(builder_.get(), name);
    json_builder_add_string_value(builder_.get(), value.c_str());
}

void JsonWriter::Number(const char* name, std::int64_t value) {
    json_builder_set_member_name(builder_.get(), name);
    json_builder_add_int_value(builder_.get(), value);
}

std::string JsonWriter::Finish() {
    json_builder_end_object(builder_.get());
    struct FreeNode {
        void operator()(JsonNode* node) const noexcept { json_node_unref(node); }
    };
    const std::unique_ptr<JsonNode, FreeNode> root(json_builder_get_root(builder_.get()));
    const Varnok::Components::GObjectPtr<JsonGenerator> generator(json_generator_new());
    json_generator_set_root(generator.get(), root.get());
    json_generator_set_pretty(generator.get(), 1);
    gsize length = 0;
    const std::unique_ptr<gchar, decltype(&g_free)> text(json_generator_to_data(generator.get(), &length),
                                                         &g_free);
    return std::string(text.get(), length) + "\n";
}

}  // namespace VarnokCli
