#include "components/failures/FailurePlace.h"

#include <array>
#include <vector>

namespace Varnok::Components {
namespace {

// Namespaces of this library and the compilers' names for an unnamed one: they say nothing to a reader.
constexpr std::array<std::string_view, 4> QuietScopes = {"Varnok", "Components", "{anonymous}",
                                                         "(anonymous namespace)"};

std::string WithoutScope(std::string text, std::string_view scope) {
    const std::string marked = std::string(scope) + "::";
    for (auto at = text.find(marked); at != std::string::npos; at = text.find(marked, at))
        text.erase(at, marked.size());
    return text;
}

// The text without its template arguments: "Guarded<Step>" becomes "Guarded".
std::string WithoutTemplateArguments(std::string_view text) {
    std::string out;
    int depth = 0;
    for (const char c : text) {
        if (c == '<') {
            ++depth;
        } else if (c == '>') {
            if (depth > 0) --depth;
        } else if (depth == 0) {
            out += c;
        }
    }
    return out;
}

// Where the parameter list of the outermost function starts, past an "operator()" name.
std::size_t ParameterListStart(std::string_view text) {
    int depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '<') ++depth;
        if (c == '>' && depth > 0) --depth;
        if (c != '(' || depth != 0) continue;
        if (text.substr(0, i).ends_with("operator") && text.substr(i).starts_with("()")) {
            ++i;
            continue;
        }
        if (text.substr(0, i).ends_with("decltype")) {
            // A return type "decltype(...)": past its closing parenthesis.
            for (int open = 0; i < text.size(); ++i) {
                if (text[i] == '(') ++open;
                if (text[i] == ')' && --open == 0) break;
            }
            continue;
        }
        return i;
    }
    return text.size();
}

}  // namespace

std::string ShortFunctionName(std::string_view signature) {
    std::string text(signature.substr(0, signature.find(" [with ")));
    for (const auto scope : QuietScopes) text = WithoutScope(std::move(text), scope);
    std::string_view name(text);
    name = name.substr(0, ParameterListStart(name));
    // The return type stands before the last blank outside template arguments.
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '<') ++depth;
        if (name[i] == '>' && depth > 0) --depth;
        if (name[i] == ' ' && depth == 0 && !name.substr(0, i).ends_with("operator")) start = i + 1;
    }
    std::string plain = WithoutTemplateArguments(name.substr(start));
    // Class and function; a deeper scope (a nested class, a namespace of ours) is left out.
    std::vector<std::size_t> separators;
    for (auto at = plain.find("::"); at != std::string::npos; at = plain.find("::", at + 2))
        separators.push_back(at);
    if (separators.size() >= 2) plain.erase(0, separators[separators.size() - 2] + 2);
    return plain.empty() ? std::string(signature) : plain;
}

std::string FailurePlace(const std::source_location& where) {
    std::string_view file(where.file_name());
    if (const auto slash = file.find_last_of("/\\"); slash != std::string_view::npos)
        file.remove_prefix(slash + 1);
    return ShortFunctionName(where.function_name()) + " (" + std::string(file) + ":" +
           std::to_string(where.line()) + ")";
}

}  // namespace Varnok::Components
