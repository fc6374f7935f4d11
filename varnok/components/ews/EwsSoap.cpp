#include "components/ews/EwsSoap.h"

#include <sstream>

namespace Varnok::Components::Ews {

namespace {

// Exchange 2010 and every later release speak all the operations used here.
constexpr const char* RequestedVersion = "Exchange2010";

std::string_view Prefix(const pugi::xml_node& node) noexcept {
    const std::string_view name = node.name();
    const auto colon = name.find(':');
    return colon == std::string_view::npos ? std::string_view{} : name.substr(0, colon);
}

// Cuts whitespace at both ends only: two spaces, NoError and a line break give first 2 and last 8,
// so 7 characters stay. Text of whitespace alone becomes empty.
std::string Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

// Absent elements leave their fields empty. Node is only a handle into the parsed document, so it
// must not outlive the response that holds that document.
ResponseMessage ReadMessage(const pugi::xml_node& node) {
    ResponseMessage message;
    message.Node = node;
    message.ResponseClass = node.attribute("ResponseClass").value();
    message.ResponseCode = Trimmed(Child(node, "ResponseCode").text().get());
    message.MessageText = Trimmed(Child(node, "MessageText").text().get());
    for (const auto& value : Children(Child(node, "MessageXml"), "Value")) {
        message.MessageValues.push_back(Trimmed(value.text().get()));
    }
    return message;
}

}  // namespace

pugi::xml_node AddElement(pugi::xml_node parent, std::string_view qualifiedName, std::string_view text) {
    pugi::xml_node node = parent.append_child(std::string(qualifiedName).c_str());
    // Without text no text node is created, which leaves a plain element ready for children.
    if (!text.empty()) node.text().set(std::string(text).c_str());
    return node;
}

SoapRequest::SoapRequest(std::string_view operation)
    : document_(std::make_unique<pugi::xml_document>()), name_(operation) {
    auto declaration = document_->append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "utf-8";
    auto envelope = document_->append_child("soap:Envelope");
    envelope.append_attribute("xmlns:soap") = SoapNamespace;
    envelope.append_attribute("xmlns:m") = MessagesNamespace;
    envelope.append_attribute("xmlns:t") = TypesNamespace;
    auto header = AddElement(envelope, "soap:Header");
    AddElement(header, "t:RequestServerVersion").append_attribute("Version") = RequestedVersion;
    auto body = AddElement(envelope, "soap:Body");
    // The handle stays valid when the request is moved, because the document lives on the heap and
    // only its pointer changes hands.
    operation_ = AddElement(body, "m:" + std::string(operation));
}

std::string SoapRequest::Text() const {
    std::ostringstream out;
    // The raw format adds no indentation or line breaks between elements.
    document_->save(out, "", pugi::format_raw, pugi::encoding_utf8);
    return out.str();
}

bool WithinMarkupBudget(std::string_view text) noexcept {
    std::size_t marks = 0;
    for (const char c : text)
        marks += static_cast<std::size_t>(c == '<') + static_cast<std::size_t>(c == '=');
    return marks <= MostMarkup;
}

std::optional<SoapResponse> SoapResponse::Parse(std::string body) {
    if (!WithinMarkupBudget(body)) return std::nullopt;
    auto parsed = std::make_shared<Parsed>();
    parsed->text = std::move(body);
    if (!parsed->document.load_buffer_inplace(parsed->text.data(), parsed->text.size(), pugi::parse_default,
                                              pugi::encoding_auto)) {
        return std::nullopt;
    }
    const pugi::xml_node envelope = parsed->document.document_element();
    if (LocalName(envelope) != "Envelope" || NamespaceOf(envelope) != SoapNamespace) return std::nullopt;
    const pugi::xml_node soapBody = Child(envelope, "Body");
    if (!soapBody) return std::nullopt;

    SoapResponse response;
    response.parsed_ = parsed;
    if (const pugi::xml_node fault = Child(soapBody, "Fault")) {
        response.fault_ = true;
        std::string text = Trimmed(Child(fault, "faultstring").text().get());
        const pugi::xml_node detail = Child(fault, "detail");
        const std::string code = Trimmed(Descendant(detail, "ResponseCode").text().get());
        if (text.empty()) text = Trimmed(Descendant(detail, "Message").text().get());
        if (text.empty()) text = Trimmed(Child(fault, "faultcode").text().get());
        response.faultText_ = code.empty() ? text : text + " (" + code + ")";
        return response;
    }
    for (const auto& operation : soapBody.children()) {
        if (operation.type() != pugi::node_element) continue;
        for (const auto& message : Child(operation, "ResponseMessages").children()) {
            if (message.type() == pugi::node_element) response.messages_.push_back(ReadMessage(message));
        }
    }
    return response;
}

std::string_view LocalName(const pugi::xml_node& node) noexcept {
    const std::string_view name = node.name();
    const auto colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

pugi::xml_node Child(const pugi::xml_node& node, std::string_view localName) {
    for (const auto& child : node.children()) {
        if (child.type() == pugi::node_element && LocalName(child) == localName) return child;
    }
    return {};
}

std::vector<pugi::xml_node> Children(const pugi::xml_node& node, std::string_view localName) {
    std::vector<pugi::xml_node> found;
    for (const auto& child : node.children()) {
        if (child.type() == pugi::node_element && LocalName(child) == localName) found.push_back(child);
    }
    return found;
}

pugi::xml_node Descendant(const pugi::xml_node& node, std::string_view localName) {
    // pugixml walks the tree without recursion, so a deeply nested answer cannot exhaust the stack.
    return node.find_node([localName](const pugi::xml_node& candidate) {
        return candidate.type() == pugi::node_element && LocalName(candidate) == localName;
    });
}

// The nearest declaration wins, as XML scoping demands. A node without a prefix looks for the
// default xmlns, and an undeclared prefix gives an empty string.
std::string NamespaceOf(const pugi::xml_node& node) {
    const std::string_view prefix = Prefix(node);
    const std::string attribute = prefix.empty() ? std::string("xmlns") : "xmlns:" + std::string(prefix);
    for (pugi::xml_node at = node; at; at = at.parent()) {
        if (const auto declared = at.attribute(attribute.c_str())) return declared.value();
    }
    return {};
}

}  // namespace Varnok::Components::Ews
