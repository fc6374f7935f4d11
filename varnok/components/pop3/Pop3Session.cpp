#include "components/pop3/Pop3Session.h"

#include <algorithm>
#include <charconv>

#include "components/failures/MailException.h"

namespace Varnok::Components {
namespace {

constexpr MailboxProtocol Pop3{"POP3", "pop3", "pop3s", 995};

MailboxRequest Command(std::string command) {
    return {"", std::move(command), true};
}

}  // namespace

std::vector<MailInfo> ParsePop3Listing(std::string_view listing) {
    std::vector<MailInfo> infos;
    while (!listing.empty()) {
        const auto end = listing.find('\n');
        std::string_view line = listing.substr(0, end);
        listing = end == std::string_view::npos ? std::string_view() : listing.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        const auto space = line.find(' ');
        MailInfo info;
        info.Index = static_cast<std::int32_t>(infos.size());
        info.Id = std::string(line.substr(0, space));
        RequireNumericId(info.Id);
        if (space != std::string_view::npos) {
            const std::string_view size = line.substr(space + 1);
            std::from_chars(size.data(), size.data() + size.size(), info.Size);
        }
        infos.push_back(std::move(info));
    }
    return infos;
}

Pop3Session::Pop3Session(const MailServer& server, const SessionContext& context)
    : transfer_(server, context, Pop3) {}

void Pop3Session::Connect() {
    (void)transfer_.Run(Command("NOOP"));
}

std::vector<MailInfo> Pop3Session::List() {
    return ParsePop3Listing(transfer_.Run({"", std::nullopt, false, ReplyKind::Listing}));
}

std::string Pop3Session::Header(const MailInfo& info) {
    RequireNumericId(info.Id);
    return transfer_.Run({"", "TOP " + info.Id + " 0", false, ReplyKind::Header});
}

std::string Pop3Session::Message(const MailInfo& info) {
    RequireNumericId(info.Id);
    return transfer_.Run({info.Id, std::nullopt, false, ReplyKind::Message});
}

void Pop3Session::MarkDeleted(const MailInfo& info) {
    RequireNumericId(info.Id);
    if (std::find(pendingDeletions_.begin(), pendingDeletions_.end(), info.Id) == pendingDeletions_.end()) {
        pendingDeletions_.push_back(info.Id);
    }
}

void Pop3Session::Quit() {
    for (const auto& id : pendingDeletions_) (void)transfer_.Run(Command("DELE " + id));
    pendingDeletions_.clear();
    (void)transfer_.Run(Command("QUIT"));
    // The server has said goodbye; libcurl must not send a second QUIT on the closed line.
    transfer_.Abandon();
}

void Pop3Session::Abandon() noexcept {
    transfer_.Abandon();
}

}  // namespace Varnok::Components
