#pragma once

#include <pugixml.hpp>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Varnok::Components::Ews {

inline constexpr const char* SoapNamespace = "http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr const char* MessagesNamespace =
    "http://schemas.microsoft.com/exchange/services/2006/messages";
inline constexpr const char* TypesNamespace = "http://schemas.microsoft.com/exchange/services/2006/types";

// One request: the envelope, the server version asked for, and m:<operation> in the body.
class SoapRequest {
  public:
    explicit SoapRequest(std::string_view operation);
    [[nodiscard]] pugi::xml_node Operation() const noexcept { return operation_; }
    [[nodiscard]] const std::string& Name() const noexcept { return name_; }
    [[nodiscard]] std::string Text() const;

  private:
    std::unique_ptr<pugi::xml_document> document_;
    pugi::xml_node operation_;
    std::string name_;
};

// Appends <prefix:name> with an optional text.
pugi::xml_node AddElement(pugi::xml_node parent, std::string_view qualifiedName, std::string_view text = {});

// One m:*ResponseMessage of a response.
struct ResponseMessage {
    pugi::xml_node Node;
    std::string ResponseClass;  // Success, Warning, Error
    std::string ResponseCode;
    std::string MessageText;
    std::vector<std::string> MessageValues;  // t:Value texts of m:MessageXml, where the server names details
};

// The parser builds a record for every element, text and attribute, many times the few bytes of an empty
// element (`<a/>`), so an answer is refused before parsing when it holds more of the marks that each of them
// needs ('<' for an element and the text before it, '=' for an attribute). Far above any answer we ask for:
// a listing page holds a few thousand, a deletion of 100,000 messages half a million.
inline constexpr std::size_t MostMarkup = 512 * 1024;
[[nodiscard]] bool WithinMarkupBudget(std::string_view text) noexcept;

// A parsed answer: either a SOAP fault or the operation's response messages.
class SoapResponse {
  public:
    // Absent when the body is no SOAP envelope at all, or holds more markup than MostMarkup. The text is
    // parsed where it lies and kept, so a large MIME content is not copied once more.
    static std::optional<SoapResponse> Parse(std::string body);

    [[nodiscard]] bool IsFault() const noexcept { return fault_; }
    [[nodiscard]] const std::string& FaultText() const noexcept { return faultText_; }
    [[nodiscard]] const std::vector<ResponseMessage>& Messages() const noexcept { return messages_; }

  private:
    struct Parsed {
        std::string text;
        pugi::xml_document document;
    };
    std::shared_ptr<Parsed> parsed_;
    bool fault_ = false;
    std::string faultText_;
    std::vector<ResponseMessage> messages_;
};

// Navigation by local name, whatever prefix the server chose.
std::string_view LocalName(const pugi::xml_node& node) noexcept;
pugi::xml_node Child(const pugi::xml_node& node, std::string_view localName);
std::vector<pugi::xml_node> Children(const pugi::xml_node& node, std::string_view localName);
// The first descendant with that local name, depth first.
pugi::xml_node Descendant(const pugi::xml_node& node, std::string_view localName);
// The namespace URI a node's prefix stands for, resolved through its ancestors.
std::string NamespaceOf(const pugi::xml_node& node);

}  // namespace Varnok::Components::Ews
