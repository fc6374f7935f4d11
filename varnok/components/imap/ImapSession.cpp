#include "components/imap/ImapSession.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>
#include <utility>

#include "components/failures/MailException.h"
#include "components/mailbox/IncompleteMessage.h"

namespace Varnok::Components {
namespace {

constexpr MailboxProtocol Imap{"IMAP", "imap", "imaps", 993};
constexpr const char* Mailbox = "INBOX";

// Headers asked for in one UID FETCH.
constexpr std::size_t HeaderWindow = 1000;
// Whole messages asked for in one UID FETCH; the next window is written once half of those on their way came.
// The server keeps getting commands while the messages go out one by one.
constexpr std::size_t MessageWindow = 32;
// What headers and messages read ahead may hold together before they are asked for.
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
    // The login's own reply says the session stands: no command more before the first that is asked for.
    if (transfer_.PlainLoginLeft()) LogIn();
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
    FinishPending();
    std::string lines;
    // The listing is one untagged line that grows with the mailbox: its bound is the listing's own.
    // A message flagged \Deleted belongs to the deletion of the client that flagged it: not ours to examine.
    Command(
        "UID SEARCH UNDELETED", ReplyKind::Listing,
        [&lines](const ImapResponse& response) {
            if (response.Text.rfind("* SEARCH", 0) == 0) lines += response.Text + "\r\n";
        },
        BoundsFor(ReplyKind::Listing).MaxBytes);
    return ParseImapSearch(lines);
}

void ImapSession::PrefetchHeaders(std::span<const MailInfo> upcoming, const WholeWanted& wholeWanted) {
    FinishPending();
    upcoming_.clear();
    upcomingAt_.clear();
    asked_ = 0;
    planned_.clear();
    plannedSet_.clear();
    wholeWanted_ = wholeWanted;
    for (const MailInfo& info : upcoming) {
        RequireNumericId(info.Id);
        upcomingAt_.emplace(info.Id, upcoming_.size());
        upcoming_.push_back(info.Id);
    }
}

std::string ImapSession::Header(const MailInfo& info) {
    RequireNumericId(info.Id);
    OpenReadOnly();
    bool waiting = false;
    for (;;) {
        if (const auto ahead = readAhead_.find(info.Id); ahead != readAhead_.end()) {
            std::string header = std::move(ahead->second);
            readAheadBytes_ -= header.size();
            readAhead_.erase(ahead);
            return header;
        }
        const auto at = upcomingAt_.find(info.Id);
        const bool unasked = at != upcomingAt_.end() && at->second >= asked_;
        if (headersAwaited_.contains(info.Id) || (unasked && !windowTag_.empty())) {
            // On its way behind what was written before it, or in a window that the end of this one writes.
            if (!std::exchange(waiting, true)) AwaitFront();
            ReadPending(true);
        } else if (unasked) {
            SendAhead();
        } else {
            break;
        }
    }
    // Not announced, or not in the answer to its window: asked for alone.
    FinishPending();
    return FetchOne(info.Id, "HEADER", ReplyKind::Header);
}

// A message shorter than its RFC822.SIZE is not the message the server holds.
std::string ImapSession::Message(const MailInfo& info) {
    std::string message = Fetched(info);
    std::int64_t announced = 0;
    if (const auto size = announced_.find(info.Id); size != announced_.end()) {
        announced = size->second;
        announced_.erase(size);
    }
    RequireAnnouncedSize(message, announced, "Die Nachricht mit der UID " + info.Id,
                         "IMAP-Server " + transfer_.Host());
    return message;
}

std::string ImapSession::Fetched(const MailInfo& info) {
    RequireNumericId(info.Id);
    OpenReadOnly();
    bool waiting = false;
    for (;;) {
        if (const auto ahead = messagesAhead_.find(info.Id); ahead != messagesAhead_.end()) {
            std::string message = std::move(ahead->second);
            readAheadBytes_ -= message.size();
            messagesAhead_.erase(ahead);
            TopUpMessages();
            return message;
        }
        if (messagesAwaited_.contains(info.Id)) {
            if (!std::exchange(waiting, true)) AwaitFront();
            ReadPending(true, &info.Id);
            if (delivered_) {
                std::string message = std::move(*delivered_);
                delivered_.reset();
                TopUpMessages();
                return message;
            }
            continue;
        }
        if (!plannedSet_.contains(info.Id)) break;
        if (windowTag_.empty()) {
            SendAhead();
        } else {
            // Its window of headers is still coming: the window of messages takes all it names.
            if (!std::exchange(waiting, true)) AwaitFront();
            ReadPending(true);
        }
    }
    // Not wanted ahead, or not brought by its window (refused, left out, or beyond the read-ahead bound):
    // asked for alone, as it was before any window.
    FinishPending();
    return FetchOne(info.Id, "", ReplyKind::Message);
}

void ImapSession::MarkDeleted(const MailInfo& info) {
    RequireNumericId(info.Id);
    unsigned long uid = 0;
    std::from_chars(info.Id.data(), info.Id.data() + info.Id.size(), uid);
    pendingDeletions_.push_back(uid);
}

void ImapSession::Quit() {
    FinishPending();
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
        // CLOSE expunges every message flagged \Deleted, also those another client flagged and may still take
        // back; without UIDPLUS there is no narrower way. So it is said only where ours are all there are:
        // otherwise ours stay flagged, for whoever expunges next, and a later run passes them over. CLOSE
        // answers without an untagged line per message.
        if (OnlyOursFlagged()) Command("CLOSE", ReplyKind::Command);
        return;
    }
    // An untagged EXPUNGE per message: a large mailbox needs more reply lines than other commands may have.
    // The mailbox stays selected; LOGOUT leaves it without expunging anything more.
    Command("UID EXPUNGE " + uids, ReplyKind::Command, {}, BoundsFor(ReplyKind::Command).MaxBytes);
}

bool ImapSession::OnlyOursFlagged() {
    std::string lines;
    Command(
        "UID SEARCH DELETED", ReplyKind::Listing,
        [&lines](const ImapResponse& response) {
            if (response.Text.rfind("* SEARCH", 0) == 0) lines += response.Text + "\r\n";
        },
        BoundsFor(ReplyKind::Listing).MaxBytes);
    std::vector<unsigned long> ours = pendingDeletions_;
    std::sort(ours.begin(), ours.end());
    const std::vector<MailInfo> flagged = ParseImapSearch(lines);
    return std::all_of(flagged.begin(), flagged.end(), [&ours](const MailInfo& info) {
        unsigned long uid = 0;
        std::from_chars(info.Id.data(), info.Id.data() + info.Id.size(), uid);
        return std::binary_search(ours.begin(), ours.end(), uid);
    });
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

bool ImapSession::ReadResponse(const std::string& tag, const Untagged& untagged, std::string* refusal) {
    WireConnection& wire = transfer_.Wire();
    std::string_view line = wire.ReadLine(WireConnection::Line::Response);
    if (line.size() > tag.size() && line.substr(0, tag.size()) == tag && line[tag.size()] == ' ') {
        const std::string_view status = line.substr(tag.size() + 1);
        if (status.rfind("OK", 0) != 0) {
            if (refusal == nullptr) wire.FailRefusal(status);
            *refusal = status;
        }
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
    const bool whole = kind == ReplyKind::Message;
    Command(
        "UID FETCH " + uid + (whole ? " (UID RFC822.SIZE BODY.PEEK[" : " (UID BODY.PEEK[") + section + "])",
        kind, [&](const ImapResponse& response) {
            std::optional<ImapFetch> fetch = ParseImapFetch(response);
            if (!fetch || fetch->Uid != uid || !fetch->Body) return;
            body = std::move(fetch->Body);
            if (whole) announced_[uid] = fetch->Size;
        });
    if (!body) {
        throw MailServerException("Der IMAP-Server " + transfer_.Host() + " hat die Nachricht mit der UID " +
                                  uid + " nicht geliefert");
    }
    return std::move(*body);
}

void ImapSession::SendAhead() {
    const bool idle = pending_.empty();
    std::string commands;
    if (!planned_.empty()) commands += MessageWindowCommand();
    // Headers only behind every message wanted of the window before: a message is then never behind headers
    // that have not been asked for yet.
    if (planned_.empty() && windowTag_.empty() && asked_ < upcoming_.size())
        commands += HeaderWindowCommand();
    if (commands.empty()) return;
    transfer_.Wire().Write(commands);
    // Nothing was on its way: the bounds of what was just asked start now.
    if (idle) AwaitFront();
}

// Written while this message goes out, the next ones are there when their turn comes.
void ImapSession::TopUpMessages() {
    if (windowTag_.empty() && !planned_.empty() && messagesAwaited_.size() <= MessageWindow / 2) SendAhead();
}

// Asks for the headers of the next window of announced messages in one command.
std::string ImapSession::HeaderWindowCommand() {
    std::vector<unsigned long> uids;
    headersAwaited_.clear();
    for (; asked_ < upcoming_.size() && uids.size() < HeaderWindow; ++asked_) {
        headersAwaited_.insert(upcoming_[asked_]);
        unsigned long uid = 0;
        std::from_chars(upcoming_[asked_].data(), upcoming_[asked_].data() + upcoming_[asked_].size(), uid);
        uids.push_back(uid);
    }
    windowTag_ = "V" + std::to_string(++tags_);
    pending_.push_back({windowTag_, ReplyKind::Header, {}});
    return windowTag_ + " UID FETCH " + ImapUidSet(std::move(uids)) + " (UID BODY.PEEK[HEADER])\r\n";
}

// Asks for the next messages wanted whole, in one command.
std::string ImapSession::MessageWindowCommand() {
    Pending window{"V" + std::to_string(++tags_), ReplyKind::Message, {}};
    std::vector<unsigned long> uids;
    while (!planned_.empty() && window.Uids.size() < MessageWindow) {
        const std::string& uid = planned_.front();
        unsigned long number = 0;
        std::from_chars(uid.data(), uid.data() + uid.size(), number);
        uids.push_back(number);
        messagesAwaited_.insert(uid);
        plannedSet_.erase(uid);
        window.Uids.push_back(uid);
        planned_.pop_front();
    }
    std::string command =
        window.Tag + " UID FETCH " + ImapUidSet(std::move(uids)) + " (UID RFC822.SIZE BODY.PEEK[])\r\n";
    pending_.push_back(std::move(window));
    return command;
}

void ImapSession::AwaitFront() {
    if (pending_.empty()) return;
    const ReplyKind kind = pending_.front().Kind;
    transfer_.Wire().BeginReply(BoundsFor(kind), WhatIsAsked(kind, {}));
}

void ImapSession::ReadPending(bool ahead, const std::string* message) {
    Pending& front = pending_.front();
    std::string refusal;
    // A refused window of messages leaves each to be asked for alone; a refused window of headers fails, as
    // the first header asked for alone would.
    std::string* refused = front.Kind == ReplyKind::Message ? &refusal : nullptr;
    const auto keep = [this, message](const ImapResponse& response) { Keep(response, message); };
    if (ReadResponse(front.Tag, keep, refused)) return;
    const Pending done = std::move(front);
    pending_.pop_front();
    if (done.Kind == ReplyKind::Header) {
        windowTag_.clear();
        headersAwaited_.clear();
        if (ahead) SendAhead();
    } else {
        for (const std::string& uid : done.Uids) messagesAwaited_.erase(uid);
    }
    AwaitFront();
}

// Each header or message of a window is bounded as one alone is: only one asked and not there yet starts the
// bounds of the next; anything else the server says meanwhile (an untagged OK, one twice) counts toward them.
void ImapSession::Keep(const ImapResponse& response, const std::string* message) {
    std::optional<ImapFetch> fetch = ParseImapFetch(response);
    if (!fetch || !fetch->Body) return;
    if (fetch->Section == "HEADER") {
        if (headersAwaited_.erase(fetch->Uid) == 0) return;
        KeepHeader(fetch->Uid, std::move(*fetch->Body));
    } else {
        if (!fetch->Section.empty() || messagesAwaited_.erase(fetch->Uid) == 0) return;
        announced_[fetch->Uid] = fetch->Size;
        if (message != nullptr && *message == fetch->Uid) {
            delivered_ = std::move(fetch->Body);
        } else if (fetch->Body->size() <= MostReadAhead - readAheadBytes_) {
            readAheadBytes_ += fetch->Body->size();
            messagesAhead_[fetch->Uid] = std::move(*fetch->Body);
        }
        // Beyond the bound it is let go, and asked for alone in its turn.
    }
    AwaitFront();
}

void ImapSession::KeepHeader(const std::string& uid, std::string header) {
    readAheadBytes_ += header.size();
    if (readAheadBytes_ > MostReadAhead) {
        throw MailServerException(
            OverrunText(Overrun::Size, {MostReadAhead, 0, 0, 0}, 0,
                        {"IMAP", transfer_.Host(), "die vorausgelesenen Nachrichtenköpfe"}));
    }
    if (wholeWanted_ && !plannedSet_.contains(uid) && wholeWanted_(header)) {
        planned_.push_back(uid);
        plannedSet_.insert(uid);
    }
    readAhead_[uid] = std::move(header);
}

void ImapSession::FinishPending() {
    AwaitFront();
    while (!pending_.empty()) ReadPending(false);
}

}  // namespace Varnok::Components
