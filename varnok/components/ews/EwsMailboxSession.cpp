#include "components/ews/EwsMailboxSession.h"

#include <algorithm>
#include <charconv>
#include <memory>

#include "components/BearerLogin.h"
#include "components/ews/EwsEndpoint.h"
#include "components/ews/EwsFailures.h"
#include "components/ews/EwsRequests.h"
#include "components/failures/MailException.h"
#include "components/mime/SubjectHeaderBlock.h"

namespace Varnok::Components::Ews {

namespace {

// Far beyond any inbox; ends a server that keeps saying "more" without moving on.
constexpr std::int32_t MostPages = 1'000'000 / PageSize;

Credentials LoginOf(const MailServer& server) {
    const unsigned long methods = server.AuthType == MailServer::AuthNtlm     ? CURLAUTH_NTLM
                                  : server.AuthType == MailServer::AuthOAuth2 ? CURLAUTH_BEARER
                                                                              : CURLAUTH_BASIC;
    return {server.User, server.Password, methods};
}

// The whole text must be a number that fits: "50" gives 50, while "", "50x" and an overflow give
// the fallback.
std::int32_t NumberOr(const pugi::xml_attribute& attribute, std::int32_t fallback) {
    const std::string_view text = attribute.value();
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() ? value : fallback;
}

// Leading digits are enough here; a missing, non-numeric or overflowing size counts as 0, so the
// item still stays in the list.
std::int64_t SizeOf(const pugi::xml_node& item) {
    const std::string_view text = Child(item, "Size").text().get();
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() ? value : 0;
}

// The subject as a header that any MIME parser reads back: RFC 2047 words where it is not ASCII.
std::string SubjectHeader(const pugi::xml_node& item) {
    const pugi::xml_node subject = Child(item, "Subject");
    if (!subject) return "\r\n";
    return SubjectHeaderBlock(subject.text().get());
}

}  // namespace

EwsMailboxSession::EwsMailboxSession(const MailServer& server, const SessionContext& context)
    : transport_(EwsEndpoint(server.Server, server.Port), LoginOf(server), context) {}

// A response returned from here has at least one message and none of class Error, which is why
// callers may take Messages().front() without asking.
SoapResponse EwsMailboxSession::Send(const SoapRequest& request, Exchange exchange) {
    RequestBody body(request.Text());
    auto response = transport_.Post(request.Name(), body, exchange);
    RequireSuccess(Side::Receive, request.Name(), response);
    return response;
}

// Returns the first element and skips other node kinds. The node is a pugixml handle, not a copy,
// so the response must outlive its use.
pugi::xml_node EwsMailboxSession::OnlyItem(const SoapResponse& response, const std::string& operation) {
    const pugi::xml_node items = Child(response.Messages().front().Node, "Items");
    for (const auto& item : items.children()) {
        if (item.type() == pugi::node_element) return item;
    }
    RaiseServerError(Side::Receive, operation, "die Antwort enthält kein Element");
}

// Asking for the inbox folder brings address, login and access failures to light before any item
// is requested; the answer itself isn't needed.
void EwsMailboxSession::Connect() {
    (void)Send(GetInboxFolder());
}

// Walks the inbox page by page. The running index continues across pages, as it is the number of
// entries gathered so far.
std::vector<MailInfo> EwsMailboxSession::List() {
    std::vector<MailInfo> infos;
    std::int32_t offset = 0;
    for (std::int32_t page = 0; page < MostPages; ++page) {
        const auto response = Send(FindInboxItems(offset));
        const pugi::xml_node root = Child(response.Messages().front().Node, "RootFolder");
        if (!root) RaiseServerError(Side::Receive, "FindItem", "die Antwort enthält keinen RootFolder");
        std::size_t found = 0;
        for (const auto& item : Child(root, "Items").children()) {
            const pugi::xml_node id = Child(item, "ItemId");
            if (item.type() != pugi::node_element || !id) continue;
            infos.push_back(
                {static_cast<std::int32_t>(infos.size()), id.attribute("Id").value(), SizeOf(item)});
            ++found;
        }
        // Anything but an explicit "false" ends the walk, including a missing attribute, which
        // reads as "".
        const bool last = std::string_view(root.attribute("IncludesLastItemInRange").value()) != "false";
        // If the server names no next offset, it is computed: offset 100 with 50 items found gives
        // 150.
        const std::int32_t next =
            NumberOr(root.attribute("IndexedPagingOffset"), offset + static_cast<std::int32_t>(found));
        // An empty page or an offset that doesn't advance would fetch the same items again, so
        // either one stops the loop.
        if (last || found == 0 || next <= offset) break;
        offset = next;
    }
    return infos;
}

std::string EwsMailboxSession::Header(const MailInfo& info) {
    // The temporary response lives until the end of this statement, long enough for SubjectHeader
    // to read the node.
    return SubjectHeader(OnlyItem(Send(GetItemSubject(info.Id)), "GetItem"));
}

std::string EwsMailboxSession::Message(const MailInfo& info) {
    const auto response = Send(GetItemMimeContent(info.Id), {.BulkResponse = true});
    const pugi::xml_node mime = Child(OnlyItem(response, "GetItem"), "MimeContent");
    if (!mime) RaiseServerError(Side::Receive, "GetItem", "die Antwort enthält keinen MimeContent");
    return Base64Decode(mime.text().get());
}

void EwsMailboxSession::MarkDeleted(const MailInfo& info) {
    // Marking an item twice must not put its id into the request twice.
    if (std::find(deletions_.begin(), deletions_.end(), info.Id) == deletions_.end())
        deletions_.push_back(info.Id);
}

void EwsMailboxSession::Quit() {
    if (!deletions_.empty()) {
        const SoapRequest request = DeleteItems(deletions_);
        RequestBody body(request.Text());
        // Posted directly instead of through Send, whose check would raise on ErrorItemNotFound as
        // well.
        const auto response = transport_.Post(request.Name(), body);
        // Entered only in the two cases where RequireSuccess is sure to throw, so the loop below
        // has messages to look at.
        if (response.IsFault() || response.Messages().empty())
            RequireSuccess(Side::Receive, request.Name(), response);
        for (const auto& message : response.Messages()) {
            // An item another client removed meanwhile is gone as asked; the others were moved all the same.
            if (message.ResponseClass == "Error" && message.ResponseCode != "ErrorItemNotFound") {
                RaiseServerError(Side::Receive, request.Name(), ServerReply(message));
            }
        }
        // Reached only after all messages have passed; an error raised above leaves the ids marked
        // and the transport unclosed.
        deletions_.clear();
    }
    transport_.Close();
}

void EwsMailboxSession::Abandon() noexcept {
    deletions_.clear();
    transport_.Abandon();
}

}  // namespace Varnok::Components::Ews
