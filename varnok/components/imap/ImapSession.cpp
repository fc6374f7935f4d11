#include "components/imap/ImapSession.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>

#include "components/failures/MailException.h"

namespace Varnok::Components {
namespace {

constexpr MailboxProtocol Imap{"IMAP", "imap", "imaps", 993};
constexpr const char* Mailbox = "INBOX";

// Headers asked for in one UID FETCH.
constexpr std::size_t HeaderWindow = 1000;
// What headers read ahead may hold together before they are asked for.
constexpr std::size_t MostReadAhead = 16 * 1024 * 1024;

std::string WhatIsAsked(ReplyKind kind, const std::string& command) {
    switch (kind) {
        case ReplyKind::Listing: return "die Liste der Nachrichten";
        case ReplyKind::Header: return "einen Nachrichtenkopf";
        case ReplyKind::Message: return "eine Nachricht";
        case ReplyKind::Command: break;
    }
    return "den Befehl " + command.substr(0, command.find(' '));
}

char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Whether "* CAPABILITY ..." names `capability` (in capitals) among its words.
bool NamesCapability(std::string_view text, std::string_view capability) {
    constexpr std::string_view prefix = "* CAPABILITY ";
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (Upper(text[i]) != prefix[i]) return false;
    }
    text.remove_prefix(prefix.size());
    while (!text.empty()) {
        const std::size_t space = text.find(' ');
        const std::string_view word = text.substr(0, space);
        text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
        if (word.size() == capability.size() && std::equal(word.begin(), word.end(), capability.begin(),
                                                           [](char a, char b) { return Upper(a) == b; }))
            return true;
    }
    return false;
}

std::string ValidityText(const std::optional<std::uint32_t>& validity) {
    return validity ? std::to_string(*validity) : std::string("keine");
}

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
            // A UID is a 32-bit number from 1: anything else could not be named again when it is deleted.
            std::uint32_t uid = 0;
            const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), uid);
            if (error != std::errc() || uid == 0)
                throw MailException("Ungültige Nachrichtennummer: " + std::string(word));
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

void ImapSession::Connect() {
    transfer_.OpenForWire();
    if (transfer_.PlainLoginLeft()) LogIn();
    Command("NOOP", ReplyKind::Command);
}

void ImapSession::OpenReadOnly() {
    if (examined_) return;
    Command(std::string("EXAMINE ") + Mailbox, ReplyKind::Command, [this](const ImapResponse& response) {
        if (const auto validity = ParseImapUidValidity(response.Text)) listedValidity_ = validity;
    });
    examined_ = true;
}

std::vector<MailInfo> ImapSession::List() {
    OpenReadOnly();
    FinishHeaderWindow();
    std::string lines;
    // The listing is one untagged line that grows with the mailbox: its bound is the listing's own.
    Command(
        "UID SEARCH ALL", ReplyKind::Listing,
        [&lines](const ImapResponse& response) {
            if (response.Text.rfind("* SEARCH", 0) == 0) lines += response.Text + "\r\n";
        },
        BoundsFor(ReplyKind::Listing).MaxBytes);
    return ParseImapSearch(lines);
}

void ImapSession::PrefetchHeaders(std::span<const MailInfo> upcoming) {
    FinishHeaderWindow();
    upcoming_.clear();
    upcomingAt_.clear();
    asked_ = 0;
    for (const MailInfo& info : upcoming) {
        RequireNumericId(info.Id);
        upcomingAt_.emplace(info.Id, upcoming_.size());
        upcoming_.push_back(info.Id);
    }
}

std::string ImapSession::Header(const MailInfo& info) {
    RequireNumericId(info.Id);
    OpenReadOnly();
    for (;;) {
        if (const auto ahead = readAhead_.find(info.Id); ahead != readAhead_.end()) {
            std::string header = std::move(ahead->second);
            readAheadBytes_ -= header.size();
            readAhead_.erase(ahead);
            return header;
        }
        if (!windowTag_.empty()) {
            ReadWindowResponse();
            continue;
        }
        const auto at = upcomingAt_.find(info.Id);
        if (at == upcomingAt_.end() || at->second < asked_) break;
        SendHeaderWindow();
    }
    // Not announced, or not in the answer to its window: asked for alone.
    return FetchOne(info.Id, "HEADER", ReplyKind::Header);
}

std::string ImapSession::Message(const MailInfo& info) {
    RequireNumericId(info.Id);
    OpenReadOnly();
    FinishHeaderWindow();
    return FetchOne(info.Id, "", ReplyKind::Message);
}

void ImapSession::MarkDeleted(const MailInfo& info) {
    RequireNumericId(info.Id);
    unsigned long uid = 0;
    std::from_chars(info.Id.data(), info.Id.data() + info.Id.size(), uid);
    pendingDeletions_.push_back(uid);
}

void ImapSession::Quit() {
    FinishHeaderWindow();
    bool committed = false;
    if (!pendingDeletions_.empty()) {
        const bool uidPlus = OffersUidPlus();
        SelectForDeletion();
        const std::string uids = ImapUidSet(pendingDeletions_);
        Command("UID STORE " + uids + " +FLAGS.SILENT (\\Deleted)", ReplyKind::Command);
        Expunge(uids, uidPlus);
        pendingDeletions_.clear();
        committed = true;
    }
    try {
        Command("LOGOUT", ReplyKind::Command);
    } catch (const MailException&) {
        // After the expunge the examined mail is gone from the server: failing now would lose its subjects.
        if (!committed) throw;
    }
    // The server has said goodbye; libcurl must not send a second LOGOUT on the closed line.
    transfer_.Abandon();
}

bool ImapSession::OffersUidPlus() {
    bool offered = false;
    Command("CAPABILITY", ReplyKind::Command, [&offered](const ImapResponse& response) {
        offered = offered || NamesCapability(response.Text, "UIDPLUS");
    });
    return offered;
}

// The UIDs were listed under the EXAMINE's UIDVALIDITY; under another one they name other messages.
void ImapSession::SelectForDeletion() {
    std::optional<std::uint32_t> validity;
    Command(std::string("SELECT ") + Mailbox, ReplyKind::Command, [&validity](const ImapResponse& response) {
        if (const auto stated = ParseImapUidValidity(response.Text)) validity = stated;
    });
    if (validity != listedValidity_ || !examined_) {
        throw MailServerException("Das Postfach auf dem IMAP-Server " + transfer_.Host() +
                                  " wurde zwischen dem Lesen und dem Löschen neu nummeriert (UIDVALIDITY " +
                                  ValidityText(listedValidity_) + ", dann " + ValidityText(validity) +
                                  "); es wurde nichts gelöscht");
    }
}

void ImapSession::Expunge(const std::string& uids, bool uidPlus) {
    if (!uidPlus) {
        // Expunges every message flagged \Deleted, also those another client flagged; without UIDPLUS there
        // is no narrower way. It answers without an untagged line per message.
        Command("CLOSE", ReplyKind::Command);
        return;
    }
    // An untagged EXPUNGE per message: a large mailbox needs more reply lines than other commands may have.
    // The mailbox stays selected; LOGOUT leaves it without expunging anything more.
    Command("UID EXPUNGE " + uids, ReplyKind::Command, {}, BoundsFor(ReplyKind::Command).MaxBytes);
}

void ImapSession::Abandon() noexcept {
    transfer_.Abandon();
}

void ImapSession::Command(const std::string& command, ReplyKind kind, const Untagged& untagged,
                          std::size_t responseLinesLimit) {
    RequireSingleLine(command, "Der Befehl");
    const std::string tag = "V" + std::to_string(++tags_);
    WireConnection& wire = transfer_.Wire();
    wire.Write(tag + " " + command + "\r\n");
    // Every response until the tagged one, untagged or not, counts toward this one reply's bounds.
    wire.BeginReply(BoundsFor(kind), WhatIsAsked(kind, command), responseLinesLimit);
    while (ReadResponse(tag, untagged)) {
    }
}

bool ImapSession::ReadResponse(const std::string& tag, const Untagged& untagged) {
    WireConnection& wire = transfer_.Wire();
    std::string_view line = wire.ReadLine(WireConnection::Line::Response);
    if (line.size() > tag.size() && line.substr(0, tag.size()) == tag && line[tag.size()] == ' ') {
        const std::string_view status = line.substr(tag.size() + 1);
        if (status.rfind("OK", 0) != 0) wire.FailRefusal(status);
        return false;
    }
    if (line.rfind("* ", 0) != 0) return true;  // a continuation request: nothing of ours waits for one
    ImapResponse response;
    for (;;) {
        response.Text.append(line);
        const std::optional<std::size_t> literal = AnnouncedLiteral(line);
        if (!literal) break;
        wire.ReadBytes(*literal, response.Literals.emplace_back());
        line = wire.ReadLine(WireConnection::Line::Response);
    }
    if (untagged) untagged(response);
    return true;
}

std::string ImapSession::FetchOne(const std::string& uid, const char* section, ReplyKind kind) {
    std::optional<std::string> body;
    Command("UID FETCH " + uid + " (UID BODY.PEEK[" + section + "])", kind,
            [&](const ImapResponse& response) {
                std::optional<ImapFetch> fetch = ParseImapFetch(response);
                if (fetch && fetch->Uid == uid && fetch->Body) body = std::move(fetch->Body);
            });
    if (!body) {
        throw MailServerException("Der IMAP-Server " + transfer_.Host() + " hat die Nachricht mit der UID " +
                                  uid + " nicht geliefert");
    }
    return std::move(*body);
}

// Asks for the headers of the next window of announced messages in one command.
void ImapSession::SendHeaderWindow() {
    std::vector<unsigned long> uids;
    windowAwaited_.clear();
    for (; asked_ < upcoming_.size() && uids.size() < HeaderWindow; ++asked_) {
        windowAwaited_.insert(upcoming_[asked_]);
        unsigned long uid = 0;
        std::from_chars(upcoming_[asked_].data(), upcoming_[asked_].data() + upcoming_[asked_].size(), uid);
        uids.push_back(uid);
    }
    windowTag_ = "V" + std::to_string(++tags_);
    WireConnection& wire = transfer_.Wire();
    wire.Write(windowTag_ + " UID FETCH " + ImapUidSet(std::move(uids)) + " (UID BODY.PEEK[HEADER])\r\n");
    wire.BeginReply(BoundsFor(ReplyKind::Header), "einen Nachrichtenkopf");
}

// One header of the window, kept until it is asked for. Each header of the window is bounded as a header
// alone is: only a header asked and not there yet starts the bounds of the next; anything else the server
// says meanwhile (an untagged OK, a header twice) counts toward them.
void ImapSession::KeepHeader(const ImapResponse& response) {
    std::optional<ImapFetch> fetch = ParseImapFetch(response);
    if (!fetch || !fetch->Body || windowAwaited_.erase(fetch->Uid) == 0) return;
    readAheadBytes_ += fetch->Body->size();
    if (readAheadBytes_ > MostReadAhead) {
        throw MailServerException(
            OverrunText(Overrun::Size, {MostReadAhead, 0, 0, 0}, 0,
                        {"IMAP", transfer_.Host(), "die vorausgelesenen Nachrichtenköpfe"}));
    }
    readAhead_[fetch->Uid] = std::move(*fetch->Body);
    transfer_.Wire().BeginReply(BoundsFor(ReplyKind::Header), "einen Nachrichtenkopf");
}

void ImapSession::ReadWindowResponse() {
    if (ReadResponse(windowTag_, [this](const ImapResponse& r) { KeepHeader(r); })) return;
    windowTag_.clear();
    windowAwaited_.clear();
}

void ImapSession::FinishHeaderWindow() {
    while (!windowTag_.empty()) ReadWindowResponse();
}

}  // namespace Varnok::Components
