#include "components/smtp/RefusedLoginGoodbye.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <string>
#include <string_view>

#include "components/system/Sockets.h"

namespace Varnok::Components {
namespace {

// Checked before each read, not after: a reply of 1023 bytes still takes up to 512 more, so it can
// reach 1535.
constexpr std::size_t ReplyLimit = 1024;

using Clock = std::chrono::steady_clock;

}  // namespace

// For "221-a\r\n221 Bye\r\n" the last line is "221 Bye\r", whose fourth character is a space, so
// the reply is whole. Empty text is not complete, which makes the reading loops read at least
// once. A last line under four characters counts as final.
bool SmtpReplyComplete(std::string_view text) {
    if (text.empty() || text.back() != '\n') return false;
    text.remove_suffix(1);
    const auto start = text.rfind('\n');
    const std::string_view line = start == std::string_view::npos ? text : text.substr(start + 1);
    return line.size() < 4 || line[3] != '-';
}

namespace {

bool Wait(curl_socket_t socket, int events, Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    return Sockets::Wait(socket, events, static_cast<int>(left)) != 0;
}

bool SendAll(curl_socket_t socket, std::string_view bytes, Clock::time_point deadline) {
    while (!bytes.empty()) {
        const Sockets::Transfer sent = Sockets::Send(socket, bytes.data(), bytes.size());
        if (sent.Result == Sockets::Outcome::Done && sent.Bytes > 0) {
            bytes.remove_prefix(sent.Bytes);
        } else if (sent.Result == Sockets::Outcome::WouldBlock) {
            if (!Wait(socket, Sockets::Writable, deadline)) return false;
        } else {
            return false;
        }
    }
    return true;
}

// Bytes from the socket, or none once the deadline or the end of the connection has come.
std::string ReceiveSome(curl_socket_t socket, Clock::time_point deadline) {
    std::array<char, 512> buffer{};
    while (Wait(socket, Sockets::Readable, deadline)) {
        const Sockets::Transfer got = Sockets::Receive(socket, buffer.data(), buffer.size());
        if (got.Result == Sockets::Outcome::Done) return {buffer.data(), got.Bytes};
        if (got.Result != Sockets::Outcome::WouldBlock) break;
    }
    return {};
}

std::string PlainGoodbye(curl_socket_t socket, const RefusedLoginGoodbye::Farewell& farewell,
                         Clock::time_point deadline) {
    if (!SendAll(socket, farewell.Command, deadline)) return {};
    std::string reply;
    while (reply.size() < ReplyLimit && !farewell.Complete(reply)) {
        const std::string more = ReceiveSome(socket, deadline);
        if (more.empty()) break;
        reply += more;
    }
    return reply;
}

// libcurl's BIOs lent out for the goodbye and put back, whatever happens.
class LentBios {
  public:
    // Setting a BIO on the session frees the one it held, so libcurl's two get an extra reference
    // first to survive the loan. The memory BIOs get a second one too: the session owns one, this
    // object the other.
    explicit LentBios(SSL* ssl) : ssl_(ssl), rbio_(SSL_get_rbio(ssl)), wbio_(SSL_get_wbio(ssl)) {
        BIO_up_ref(rbio_);
        BIO_up_ref(wbio_);
        in_ = BIO_new(BIO_s_mem());
        out_ = BIO_new(BIO_s_mem());
        if (in_ != nullptr) BIO_set_mem_eof_return(in_, -1);  // empty means "more to come", not the end
        if (in_ != nullptr) BIO_up_ref(in_);
        if (out_ != nullptr) BIO_up_ref(out_);
        SSL_set0_rbio(ssl_, in_);
        SSL_set0_wbio(ssl_, out_);
    }
    ~LentBios() {
        // Hands the references taken in the constructor back to the session, which drops its own
        // hold on the memory BIOs. The two BIO_free calls then release the last one.
        SSL_set0_rbio(ssl_, rbio_);
        SSL_set0_wbio(ssl_, wbio_);
        BIO_free(in_);
        BIO_free(out_);
    }
    LentBios(const LentBios&) = delete;
    LentBios& operator=(const LentBios&) = delete;

    [[nodiscard]] bool Ready() const noexcept { return in_ != nullptr && out_ != nullptr; }
    bool Flush(curl_socket_t socket, Clock::time_point deadline) {
        std::array<char, 4096> buffer{};
        int taken = 0;
        while ((taken = BIO_read(out_, buffer.data(), static_cast<int>(buffer.size()))) > 0) {
            if (!SendAll(socket, std::string_view(buffer.data(), static_cast<std::size_t>(taken)),
                         deadline)) {
                return false;
            }
        }
        return true;
    }
    void Feed(const std::string& bytes) { BIO_write(in_, bytes.data(), static_cast<int>(bytes.size())); }

  private:
    SSL* ssl_;
    BIO* rbio_;
    BIO* wbio_;
    BIO* in_ = nullptr;
    BIO* out_ = nullptr;
};

std::string TlsGoodbye(SSL* ssl, curl_socket_t socket, const RefusedLoginGoodbye::Farewell& farewell,
                       Clock::time_point deadline) {
    LentBios bios(ssl);
    if (!bios.Ready()) return {};
    const std::string_view command = farewell.Command;
    if (SSL_write(ssl, command.data(), static_cast<int>(command.size())) <= 0 ||
        !bios.Flush(socket, deadline))
        return {};
    std::string reply;
    std::array<char, 512> buffer{};
    while (reply.size() < ReplyLimit && !farewell.Complete(reply)) {
        const int got = SSL_read(ssl, buffer.data(), static_cast<int>(buffer.size()));
        if (got > 0) {
            reply.append(buffer.data(), static_cast<std::size_t>(got));
            continue;
        }
        if (SSL_get_error(ssl, got) != SSL_ERROR_WANT_READ || !bios.Flush(socket, deadline)) break;
        const std::string more = ReceiveSome(socket, deadline);
        if (more.empty()) break;
        bios.Feed(more);
    }
    ERR_clear_error();
    return reply;
}

}  // namespace

// The handle keeps a bare pointer to this object, so the object must stay in place until libcurl
// has closed its sockets.
void RefusedLoginGoodbye::Track(CurlEasy& easy) {
    open_.clear();
    easy.Set(CURLOPT_SOCKOPTFUNCTION, &RefusedLoginGoodbye::OnSocket);
    easy.Set(CURLOPT_SOCKOPTDATA, this);
    easy.Set(CURLOPT_CLOSESOCKETFUNCTION, &RefusedLoginGoodbye::OnClose);
    easy.Set(CURLOPT_CLOSESOCKETDATA, this);
}

int RefusedLoginGoodbye::OnSocket(void* self, curl_socket_t socket, curlsocktype) {
    static_cast<RefusedLoginGoodbye*>(self)->open_.push_back(socket);
    return CURL_SOCKOPT_OK;
}

int RefusedLoginGoodbye::OnClose(void* self, curl_socket_t socket) {
    auto& open = static_cast<RefusedLoginGoodbye*>(self)->open_;
    open.erase(std::remove(open.begin(), open.end(), socket), open.end());
    return Sockets::Close(socket);
}

void RefusedLoginGoodbye::Say(CurlEasy& easy, long timeoutSeconds, const TrafficObserver& observer,
                              const Farewell& farewell) noexcept {
    // Attempts that lost the race for the connection are closed by now: one socket is left.
    if (open_.size() != 1) return;
    const curl_socket_t socket = open_.front();
    const auto deadline = Clock::now() + std::chrono::seconds(timeoutSeconds > 0 ? timeoutSeconds : 6);
    try {
        curl_tlssessioninfo* tls = nullptr;
        SSL* ssl = nullptr;
        if (curl_easy_getinfo(easy.get(), CURLINFO_TLS_SSL_PTR, &tls) == CURLE_OK && tls != nullptr &&
            tls->backend == CURLSSLBACKEND_OPENSSL) {
            ssl = static_cast<SSL*>(tls->internals);
        }
        if (observer) observer(TrafficKind::Command, farewell.Command);
        const std::string reply = ssl != nullptr ? TlsGoodbye(ssl, socket, farewell, deadline)
                                                 : PlainGoodbye(socket, farewell, deadline);
        // One line at a time, as libcurl reports a reply.
        for (std::string_view rest = reply; observer && !rest.empty();) {
            const auto end = rest.find('\n');
            const std::size_t size = end == std::string_view::npos ? rest.size() : end + 1;
            observer(TrafficKind::Response, rest.substr(0, size));
            rest.remove_prefix(size);
        }
    } catch (...) {
    }
}

}  // namespace Varnok::Components
