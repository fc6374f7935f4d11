#include "components/curl/CurlWire.h"

#include <algorithm>
#include <exception>

#include "components/system/Sockets.h"

namespace Varnok::Components {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t ReadChunk = 64 * 1024;
// While a batch of commands or data is written, the replies already there are kept up to this much.
constexpr std::size_t MostAnswersWhileWriting = 16 * 1024 * 1024;

}  // namespace

CurlWire::CurlWire(CurlEasy& easy, TrafficObserver observer, long stallSeconds, WirePeer peer)
    : easy_(easy), observer_(std::move(observer)), stallSeconds_(stallSeconds), peer_(std::move(peer)) {
    if (curl_easy_getinfo(easy_.get(), CURLINFO_ACTIVESOCKET, &socket_) != CURLE_OK)
        socket_ = CURL_SOCKET_BAD;
    lastData_ = Clock::now();
}

void CurlWire::Observe(TrafficKind kind, std::string_view bytes) const {
    if (!observer_) return;
    try {
        observer_(kind, bytes);
    } catch (...) {
        // An observer must not break the conversation.
    }
}

void CurlWire::WriteCommands(std::string_view commands) {
    for (std::string_view rest = commands; !rest.empty();) {
        const std::size_t end = rest.find('\n');
        const std::size_t length = end == std::string_view::npos ? rest.size() : end + 1;
        Observe(TrafficKind::Command, rest.substr(0, length));
        rest.remove_prefix(length);
    }
    WriteAll(commands, "keine Befehle");
}

void CurlWire::WriteAll(std::string_view bytes, std::string_view writing) {
    auto lastProgress = Clock::now();
    while (!bytes.empty()) {
        std::size_t sent = 0;
        const CURLcode code = curl_easy_send(easy_.get(), bytes.data(), bytes.size(), &sent);
        if (code != CURLE_OK && code != CURLE_AGAIN) FailSend(code);
        if (sent > 0) {
            bytes.remove_prefix(sent);
            lastProgress = Clock::now();
            continue;
        }
        if (stallSeconds_ > 0 && Clock::now() - lastProgress >= std::chrono::seconds(stallSeconds_))
            FailWriteStalled(writing);
        const int ready =
            Sockets::Wait(socket_, Sockets::Writable | Sockets::Readable, stallSeconds_ > 0 ? 100 : 1000);
        // A server answering while it reads (a pipelined batch, a refusal in the middle of the data) must
        // never wait for us to stop writing.
        if ((ready & Sockets::Readable) != 0) {
            if (input_.size() - consumed_ > MostAnswersWhileWriting) {
                bounds_ = {MostAnswersWhileWriting, 0, 0, 0};
                what_ = "die Antworten auf die Befehle";
                FailOverrun(Overrun::Size);
            }
            if (ReadSome() > 0) lastProgress = Clock::now();
        }
    }
}

void CurlWire::StartReply(const TransferBounds& bounds, std::string what) {
    bounds_ = bounds;
    what_ = std::move(what);
    lastData_ = Clock::now();
    pace_.Start(bounds_, stallSeconds_, lastData_);
}

std::size_t CurlWire::ReadSome() {
    // Read into a block of its own: growing the input by a cleared chunk for every reply of a few bytes
    // cost more than the reply.
    // NOLINTNEXTLINE(modernize-avoid-c-arrays): a heap block left uncleared
    if (!chunk_) chunk_ = std::make_unique_for_overwrite<char[]>(ReadChunk);
    std::size_t got = 0;
    const CURLcode code = curl_easy_recv(easy_.get(), chunk_.get(), ReadChunk, &got);
    if (code == CURLE_AGAIN) return 0;
    if (code != CURLE_OK) FailReceive(code);
    if (got == 0) FailClosed();
    input_.append(chunk_.get(), got);
    lastData_ = Clock::now();
    pace_.ReplyFlows(lastData_);
    pace_.Crossed(got);
    return got;
}

void CurlWire::Fill() {
    for (;;) {
        if (ReadSome() > 0) return;
        const auto now = Clock::now();
        if (stallSeconds_ > 0 && now - lastData_ >= std::chrono::seconds(stallSeconds_)) FailReplyStalled();
        if (const Overrun overrun = pace_.Check(now); overrun != Overrun::None) FailOverrun(overrun);
        // Until the nearest bound could be crossed, at most a second.
        auto until = now + std::chrono::seconds(1);
        if (stallSeconds_ > 0) until = std::min(until, lastData_ + std::chrono::seconds(stallSeconds_));
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
        Sockets::AcknowledgeAtOnce(socket_);
        (void)Sockets::Wait(socket_, Sockets::Readable, static_cast<int>(std::max<long long>(left, 1)));
    }
}

void CurlWire::FailOverrun(Overrun overrun) const {
    RaiseOverrun(overrun, OverrunText(overrun, bounds_, stallSeconds_, {peer_.Protocol, peer_.Host, what_}));
    std::terminate();  // every protocol's hook throws
}

}  // namespace Varnok::Components
