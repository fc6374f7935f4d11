/*
 * Builds the SOAP requests for reading, clearing and sending mail on Exchange. Each function names
 * its operation and fills in the elements through a few shared helpers. The EWS schema fixes the
 * order of sibling elements, so the order of the calls here matters. The send request comes back
 * in two halves, between which the caller puts the message as base64.
 */
#include "components/ews/EwsRequests.h"

#include "components/failures/MailException.h"

namespace Varnok::Components::Ews {

namespace {

// Holds the place of the message content until the finished text is split there.
constexpr std::string_view MimeMark = "VARNOK-MIME";

void AddItemIds(pugi::xml_node parent, const std::vector<std::string>& itemIds) {
    auto ids = AddElement(parent, "m:ItemIds");
    for (const auto& id : itemIds) AddElement(ids, "t:ItemId").append_attribute("Id") = id.c_str();
}

void AddInbox(pugi::xml_node parent, std::string_view element) {
    AddElement(AddElement(parent, element), "t:DistinguishedFolderId").append_attribute("Id") = "inbox";
}

void AddMailboxes(pugi::xml_node message, std::string_view element,
                  const std::vector<MailAddress>& addresses) {
    // An empty list writes no element at all, rather than an empty one.
    if (addresses.empty()) return;
    auto list = AddElement(message, element);
    for (const auto& address : addresses) {
        auto mailbox = AddElement(list, "t:Mailbox");
        // The name is optional, but when present it comes before the address, as the schema
        // demands.
        if (!address.DisplayName.empty()) AddElement(mailbox, "t:Name", address.DisplayName);
        AddElement(mailbox, "t:EmailAddress", address.Address);
    }
}

}  // namespace

// The cheapest question about the inbox: its id and nothing more.
SoapRequest GetInboxFolder() {
    SoapRequest request("GetFolder");
    AddElement(AddElement(request.Operation(), "m:FolderShape"), "t:BaseShape", "IdOnly");
    AddInbox(request.Operation(), "m:FolderIds");
    return request;
}

// Asks for one page of at most PageSize items, starting at the zero-based offset from the oldest
// mail.
SoapRequest FindInboxItems(std::int32_t offset) {
    SoapRequest request("FindItem");
    auto operation = request.Operation();
    operation.append_attribute("Traversal") = "Shallow";
    auto shape = AddElement(operation, "m:ItemShape");
    AddElement(shape, "t:BaseShape", "IdOnly");
    auto properties = AddElement(shape, "t:AdditionalProperties");
    // The IdOnly shape leaves the size out, so it is requested by name.
    AddElement(properties, "t:FieldURI").append_attribute("FieldURI") = "item:Size";
    auto view = AddElement(operation, "m:IndexedPageItemView");
    view.append_attribute("MaxEntriesReturned") = PageSize;
    view.append_attribute("Offset") = offset;
    view.append_attribute("BasePoint") = "Beginning";
    auto order = AddElement(AddElement(operation, "m:SortOrder"), "t:FieldOrder");
    // With the oldest first, mail that arrives during paging lands at the end and doesn't shift
    // the offsets already passed.
    order.append_attribute("Order") = "Ascending";
    AddElement(order, "t:FieldURI").append_attribute("FieldURI") = "item:DateTimeReceived";
    AddInbox(operation, "m:ParentFolderIds");
    return request;
}

SoapRequest GetItemSubject(const std::string& itemId) {
    SoapRequest request("GetItem");
    auto shape = AddElement(request.Operation(), "m:ItemShape");
    AddElement(shape, "t:BaseShape", "IdOnly");
    AddElement(AddElement(shape, "t:AdditionalProperties"), "t:FieldURI").append_attribute("FieldURI") =
        "item:Subject";
    AddItemIds(request.Operation(), {itemId});
    return request;
}

SoapRequest GetItemMimeContent(const std::string& itemId) {
    SoapRequest request("GetItem");
    auto shape = AddElement(request.Operation(), "m:ItemShape");
    AddElement(shape, "t:BaseShape", "IdOnly");
    // The server returns the whole message as base64 text inside the reply, so this request is
    // kept apart from the one for the subject.
    AddElement(shape, "t:IncludeMimeContent", "true");
    AddItemIds(request.Operation(), {itemId});
    return request;
}

SoapRequest DeleteItems(const std::vector<std::string>& itemIds) {
    SoapRequest request("DeleteItem");
    // Items land in the Deleted Items folder, where the mailbox owner can still get them back.
    request.Operation().append_attribute("DeleteType") = "MoveToDeletedItems";
    AddItemIds(request.Operation(), itemIds);
    return request;
}

// SendOnly sends the message without saving a copy. The recipients given here go out as To and Bcc
// elements beside the MIME content; if both lists are empty, the request names nobody itself.
SplitRequest CreateItemSendOnly(const ExplicitRecipients& recipients) {
    SoapRequest request("CreateItem");
    request.Operation().append_attribute("MessageDisposition") = "SendOnly";
    auto message = AddElement(AddElement(request.Operation(), "m:Items"), "t:Message");
    AddElement(message, "t:MimeContent", MimeMark);
    AddMailboxes(message, "t:ToRecipients", recipients.To);
    AddMailboxes(message, "t:BccRecipients", recipients.Bcc);
    const std::string text = request.Text();
    // Addresses are escaped in the text, so the mark between the tags can only be ours.
    const std::string marked = "<t:MimeContent>" + std::string(MimeMark) + "</t:MimeContent>";
    // The search includes the tags, because a display name could contain the bare mark.
    const auto at = text.find(marked);
    if (at == std::string::npos) throw MailException("CreateItem-Anfrage konnte nicht aufgebaut werden");
    const auto contentStart = at + std::string_view("<t:MimeContent>").size();
    // The mark itself is dropped: the first half ends with "<t:MimeContent>" and the second begins
    // with "</t:MimeContent>".
    return {text.substr(0, contentStart), text.substr(contentStart + MimeMark.size())};
}

}  // namespace Varnok::Components::Ews
