#include "components/pop3/Pop3Session.h"

#include <algorithm>
#include <charconv>

#include "components/failures/MailException.h"
#include "components/mailbox/IncompleteMessage.h"

namespace Varnok::Components {
namespace {

constexpr MailboxProtocol Pop3{"POP3", "pop3", "pop3s", 995};

// Headers asked for ahead of the one being read; the window is topped up when half of it is read.
constexpr std::size_t HeaderWindow = 64;
// What headers read ahead may hold together before they are asked for.
constexpr std::size_t MostReadAhead = 16 * 1024 * 1024;
// Deletions written in one go.
constexpr std::size_t DeletionBatch = 10000;

const char* WhatIsAsked(ReplyKind kind) {
    switch (kind) {
        case ReplyKind::Listing: return "die Liste der Nachrichten";
        case ReplyKind::Header: return "einen Nachrichtenkopf";
        case ReplyKind::Message: return "eine Nachricht";
        case ReplyKind::Command: break;
    }
    return "einen Befehl";
}

bool SaysPipelining(const std::vector<std::string>& capabilities) {
    return std::any_of(capabilities.begin(), capabilities.end(), [](const std::string& line) {
        std::string word = line.substr(0, line.find(' '));
        for (char& c : word) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        return word == "PIPELINING";
    });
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
    transfer_.OpenForWire();
    if (transfer_.PlainLoginLeft()) LogIn();
    // The login's own reply says the session stands: no command more before the first that is asked for.
    pipelining_ = SaysPipelining(transfer_.Capabilities());
}

std::vector<MailInfo> Pop3Session::List() {
    ReadAllReplies();
    return ParsePop3Listing(Exchange("LIST", true, ReplyKind::Listing));
}

void Pop3Session::PrefetchHeaders(std::span<const MailInfo> upcoming, const WholeWanted& wholeWanted) {
    if (!pipelining_) return;
    ReadAllReplies();
    upcoming_.clear();
    asked_ = 0;
    wanted_.clear();
    wantedSet_.clear();
    wholeWanted_ = wholeWanted;
    for (const MailInfo& info : upcoming) {
        RequireNumericId(info.Id);
        upcoming_.push_back(info.Id);
    }
}

std::string Pop3Session::Header(const MailInfo& info) {
    RequireNumericId(info.Id);
    for (;;) {
        if (const auto ahead = readAhead_.find(info.Id); ahead != readAhead_.end()) {
            ReadAhead header = std::move(ahead->second);
            readAheadBytes_ -= header.Text.size();
            readAhead_.erase(ahead);
            return Taken(std::move(header));
        }
        TopUpHeaderWindow();
        const auto awaited = std::find_if(awaited_.begin(), awaited_.end(),
                                          [&info](const Awaited& a) { return !a.Whole && a.Id == info.Id; });
        if (awaited == awaited_.end()) break;
        ReadNextReply();
    }
    // Not announced: asked for alone, after the replies already on their way.
    ReadAllReplies();
    return Exchange("TOP " + info.Id + " 0", true, ReplyKind::Header);
}

// A message shorter than LIST said is not the message: some servers hand out the header alone for RETR.
std::string Pop3Session::Message(const MailInfo& info) {
    std::string message = Fetched(info);
    RequireAnnouncedSize(message, info.Size, "Die Nachricht " + info.Id, "POP3-Server " + transfer_.Host());
    return message;
}

std::string Pop3Session::Fetched(const MailInfo& info) {
    RequireNumericId(info.Id);
    for (;;) {
        if (const auto ahead = messagesAhead_.find(info.Id); ahead != messagesAhead_.end()) {
            ReadAhead message = std::move(ahead->second);
            readAheadBytes_ -= message.Text.size();
            messagesAhead_.erase(ahead);
            return Taken(std::move(message));
        }
        if (messagesAwaited_.contains(info.Id)) {
            ReadNextReply(&info.Id);
            if (delivered_) {
                ReadAhead message = std::move(*delivered_);
                delivered_.reset();
                return Taken(std::move(message));
            }
            continue;
        }
        if (!wantedSet_.contains(info.Id)) break;
        // The headers already asked for come first; then every message wanted among them is asked for, and
        // the next window of headers behind them.
        ReadAllHeaderReplies();
        WriteAhead();
    }
    // Not wanted ahead, or let go beyond the read-ahead bound: asked for alone.
    ReadAllReplies();
    return Exchange("RETR " + info.Id, true, ReplyKind::Message);
}

void Pop3Session::MarkDeleted(const MailInfo& info) {
    RequireNumericId(info.Id);
    if (marked_.insert(info.Id).second) deletions_.push_back(info.Id);
}

void Pop3Session::Quit() {
    ReadAllReplies();
    WireConnection& wire = transfer_.Wire();
    const std::size_t batch = pipelining_ ? DeletionBatch : 1;
    for (std::size_t from = 0; from < deletions_.size(); from += batch) {
        const std::size_t to = std::min(deletions_.size(), from + batch);
        std::string commands;
        for (std::size_t i = from; i < to; ++i) commands += "DELE " + deletions_[i] + "\r\n";
        wire.Write(commands);
        for (std::size_t i = from; i < to; ++i) (void)ReadReply(false, ReplyKind::Command);
    }
    const bool deleting = !deletions_.empty();
    deletions_.clear();
    marked_.clear();
    // Every deletion was taken: only now does QUIT let the server carry them out.
    wire.Write("QUIT\r\n");
    try {
        (void)ReadReply(false, ReplyKind::Command);
    } catch (const MailException&) {
        // QUIT is out: the server may have deleted already, whatever its goodbye says. Handing the subjects
        // out collects a mail twice at worst; failing now would lose them.
        if (!deleting) throw;
    }
    // The server has said goodbye; libcurl must not send a second QUIT on the closed line.
    transfer_.Abandon();
}

void Pop3Session::Abandon() noexcept {
    transfer_.Abandon();
}

std::string Pop3Session::Exchange(const std::string& command, bool multiLine, ReplyKind kind) {
    RequireSingleLine(command, "Der Befehl");
    transfer_.Wire().Write(command + "\r\n");
    return ReadReply(multiLine, kind);
}

// The status line, or for a multi-line reply its data with the dot-stuffing undone and the closing dot left
// out, each line ended by CR LF. A refusal ("-ERR") fails the session, or is handed back in `refusal`. Data
// lines end at CR LF alone: a bare LF in a mail is part of its line, so "\n.\n" in a mail ends no reply. A
// reply that does not begin with a status is out of step, and what follows could be a mail's lines read as
// replies: the session fails, before any deletion is committed.
std::string Pop3Session::ReadReply(bool multiLine, ReplyKind kind, std::string* refusal) {
    WireConnection& wire = transfer_.Wire();
    wire.BeginReply(BoundsFor(kind), WhatIsAsked(kind));
    const std::string_view status = wire.ReadLine(WireConnection::Line::Response);
    if (!status.starts_with("+OK") && !status.starts_with("-ERR"))
        wire.FailOutOfStep(status, "die Statuszeile (+OK oder -ERR)");
    if (!status.starts_with("+OK")) {
        if (refusal == nullptr) wire.FailRefusal(status);
        *refusal = status.empty() ? std::string("(leer)") : std::string(status);
        return {};
    }
    if (!multiLine) return std::string(status);
    std::string data;
    for (;;) {
        std::string_view line = wire.ReadLine(WireConnection::Line::Data, WireConnection::End::CrLf);
        if (line == ".") return data;
        if (line.starts_with("..")) line.remove_prefix(1);
        data.append(line);
        data += "\r\n";
    }
}

// Refused when it was read ahead: the refusal comes where it would have come one by one.
std::string Pop3Session::Taken(ReadAhead reply) {
    if (!reply.Refusal.empty()) transfer_.Wire().FailRefusal(reply.Refusal);
    return std::move(reply.Text);
}

// Keeps up to a window of announced headers asked for, written together.
void Pop3Session::TopUpHeaderWindow() {
    if (asked_ >= upcoming_.size() || headersAwaited_ > HeaderWindow / 2) return;
    transfer_.Wire().Write(HeaderWindowCommands());
}

std::string Pop3Session::HeaderWindowCommands() {
    std::string commands;
    while (asked_ < upcoming_.size() && headersAwaited_ < HeaderWindow) {
        commands += "TOP " + upcoming_[asked_] + " 0\r\n";
        awaited_.push_back({upcoming_[asked_], false});
        ++headersAwaited_;
        ++asked_;
    }
    return commands;
}

void Pop3Session::WriteAhead() {
    std::string commands;
    for (std::string& id : wanted_) {
        commands += "RETR " + id + "\r\n";
        messagesAwaited_.insert(id);
        awaited_.push_back({std::move(id), true});
    }
    wanted_.clear();
    wantedSet_.clear();
    commands += HeaderWindowCommands();
    if (!commands.empty()) transfer_.Wire().Write(commands);
}

void Pop3Session::ReadNextReply(const std::string* message) {
    Awaited next = std::move(awaited_.front());
    awaited_.pop_front();
    ReadAhead reply;
    reply.Text = ReadReply(true, next.Whole ? ReplyKind::Message : ReplyKind::Header, &reply.Refusal);
    if (!next.Whole) {
        --headersAwaited_;
        readAheadBytes_ += reply.Text.size();
        if (readAheadBytes_ > MostReadAhead) {
            throw MailServerException(
                OverrunText(Overrun::Size, {MostReadAhead, 0, 0, 0}, 0,
                            {"POP3", transfer_.Host(), "die vorausgelesenen Nachrichtenköpfe"}));
        }
        if (reply.Refusal.empty() && wholeWanted_ && !wantedSet_.contains(next.Id) &&
            wholeWanted_(reply.Text)) {
            wanted_.push_back(next.Id);
            wantedSet_.insert(next.Id);
        }
        readAhead_[next.Id] = std::move(reply);
        return;
    }
    messagesAwaited_.erase(next.Id);
    if (message != nullptr && *message == next.Id) {
        delivered_ = std::move(reply);
    } else if (reply.Text.size() <= MostReadAhead - readAheadBytes_) {
        readAheadBytes_ += reply.Text.size();
        messagesAhead_[next.Id] = std::move(reply);
    }
    // Beyond the bound it is let go, and asked for alone in its turn.
}

void Pop3Session::ReadAllHeaderReplies() {
    while (headersAwaited_ > 0) ReadNextReply();
}

void Pop3Session::ReadAllReplies() {
    while (!awaited_.empty()) ReadNextReply();
}

}  // namespace Varnok::Components
