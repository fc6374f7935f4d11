#include "components/imap/ImapSession.h"

#include <algorithm>
#include <charconv>

#include "components/failures/MailException.h"

namespace Varnok::Components {
namespace {

constexpr MailboxProtocol Imap{"IMAP", "imap", "imaps", 993};
constexpr const char* Mailbox = "INBOX";

}  // namespace

std::vector<MailInfo> ParseImapSearch(std::string_view response) {
    std::vector<MailInfo> infos;
    constexpr std::string_view prefix = "* SEARCH";
    while (!response.empty()) {
        const auto end = response.find('\n');
        std::string_view line = response.substr(0, end);
        response = end == std::string_view::npos ? std::string_view() : response.substr(end + 1);
        if (line.rfind(prefix, 0) != 0) continue;
        line.remove_prefix(prefix.size());
        while (!line.empty()) {
            while (!line.empty() && (line.front() == ' ' || line.front() == '\r')) line.remove_prefix(1);
            const auto space = line.find_first_of(" \r");
            const std::string_view word = line.substr(0, space);
            line = space == std::string_view::npos ? std::string_view() : line.substr(space);
            if (word.empty()) continue;
            RequireNumericId(word);
            MailInfo info;
            info.Index = static_cast<std::int32_t>(infos.size());
            info.Id = std::string(word);
            infos.push_back(std::move(info));
        }
    }
    return infos;
}

std::string ImapUidSet(std::vector<unsigned long> uids) {
    std::sort(uids.begin(), uids.end());
    uids.erase(std::unique(uids.begin(), uids.end()), uids.end());
    std::string set;
    for (std::size_t i = 0; i < uids.size();) {
        std::size_t last = i;
        while (last + 1 < uids.size() && uids[last + 1] == uids[last] + 1) ++last;
        if (!set.empty()) set += ',';
        set += std::to_string(uids[i]);
        if (last > i) set += ":" + std::to_string(uids[last]);
        i = last + 1;
    }
    return set;
}

ImapSession::ImapSession(const MailServer& server, const SessionContext& context)
    : transfer_(server, context, Imap) {}

std::string ImapSession::Run(std::string path, std::optional<std::string> command, ReplyKind kind) {
    return transfer_.Run({std::move(path), std::move(command), false, kind});
}

void ImapSession::Connect() {
    (void)Run("", "NOOP");
}

void ImapSession::OpenReadOnly() {
    if (examined_) return;
    // libcurl selects the mailbox of the URL itself and keeps it; EXAMINE then makes that selection
    // read-only.
    (void)Run(Mailbox, "NOOP");
    (void)Run("", std::string("EXAMINE ") + Mailbox);
    examined_ = true;
}

std::vector<MailInfo> ImapSession::List() {
    OpenReadOnly();
    return ParseImapSearch(Run("", "UID SEARCH ALL", ReplyKind::Listing));
}

std::string ImapSession::Header(const MailInfo& info) {
    RequireNumericId(info.Id);
    OpenReadOnly();
    return Run(std::string(Mailbox) + "/;UID=" + info.Id + ";SECTION=HEADER", std::nullopt,
               ReplyKind::Header);
}

std::string ImapSession::Message(const MailInfo& info) {
    RequireNumericId(info.Id);
    OpenReadOnly();
    return Run(std::string(Mailbox) + "/;UID=" + info.Id, std::nullopt, ReplyKind::Message);
}

void ImapSession::MarkDeleted(const MailInfo& info) {
    RequireNumericId(info.Id);
    unsigned long uid = 0;
    std::from_chars(info.Id.data(), info.Id.data() + info.Id.size(), uid);
    pendingDeletions_.push_back(uid);
}

void ImapSession::Quit() {
    if (!pendingDeletions_.empty()) {
        (void)Run("", std::string("SELECT ") + Mailbox);
        (void)Run("", "UID STORE " + ImapUidSet(pendingDeletions_) + " +FLAGS.SILENT (\\Deleted)");
        (void)Run("", "CLOSE");  // expunges without an untagged line per message, which overflows libcurl
        pendingDeletions_.clear();
    }
    (void)Run("", "LOGOUT");
    // The server has said goodbye; libcurl must not send a second LOGOUT on the closed line.
    transfer_.Abandon();
}

void ImapSession::Abandon() noexcept {
    transfer_.Abandon();
}

}  // namespace Varnok::Components
