#pragma once

#include <curl/curl.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "components/SecureConnection.h"
#include "components/curl/TransferBounds.h"

namespace Varnok::Components {

// What crosses a connection, as libcurl's debug callback tells it. Info: a fact about the connection itself
// (whom it dialled, the encryption, the certificate), in German.
enum class TrafficKind { Command, Response, DataOut, DataIn, Info };

using TrafficObserver = std::function<void(TrafficKind kind, std::string_view bytes)>;

// A curl_slist that frees itself.
class CurlList {
  public:
    CurlList() = default;
    void Append(const std::string& item);
    [[nodiscard]] curl_slist* get() const noexcept { return list_.get(); }

  private:
    struct Free {
        void operator()(curl_slist* l) const noexcept { curl_slist_free_all(l); }
    };
    std::unique_ptr<curl_slist, Free> list_;
    curl_slist* last_ = nullptr;
};

// One libcurl easy handle: the connection it keeps lives as long as this object.
class CurlEasy {
  public:
    CurlEasy();
    ~CurlEasy();
    CurlEasy(const CurlEasy&) = delete;
    CurlEasy& operator=(const CurlEasy&) = delete;

    [[nodiscard]] CURL* get() const noexcept { return handle_.get(); }

    template <class T>
    void Set(CURLoption option, T value) {
        Check(curl_easy_setopt(handle_.get(), option, value), option);
    }

    // Seconds without progress: connect, waiting for a reply, a stalled transfer. Not a total.
    void ApplyTimeout(long seconds);
    // Certificate and host name verified, TLS 1.2 at least, extra trust from SSL_CERT_FILE / SSL_CERT_DIR.
    void ApplyTlsPolicy();
    // Every command, response and data chunk goes to the observer, and the connection's facts.
    void ObserveTraffic(TrafficObserver observer);
    // The reply data of each transfer is appended to target, within the bounds set by Bound().
    void CollectInto(std::string& target);
    // Bounds for the following transfers; the stall time-out of ApplyTimeout() is the trickle window.
    void Bound(const TransferBounds& bounds);
    [[nodiscard]] const TransferBounds& Bounds() const noexcept { return bounds_; }
    // Which bound, if any, cut the latest transfer off (libcurl then reports a write error or an abort).
    [[nodiscard]] Overrun LastOverrun() const noexcept { return overrun_; }
    [[nodiscard]] long StallSeconds() const noexcept { return stallSeconds_; }

    // Runs the transfer; returns libcurl's code, ErrorText() says why in German.
    CURLcode Perform();
    [[nodiscard]] std::string ErrorText(CURLcode code) const;
    // The latest complete server response line(s) seen since the last Perform() started.
    [[nodiscard]] const std::string& LastResponse() const noexcept { return lastResponse_; }
    [[nodiscard]] long ResponseCode() const;

    // Ends the connection without the protocol's goodbye (no QUIT, no LOGOUT).
    void Abandon() noexcept;

  private:
    static int OnDebug(CURL* handle, curl_infotype type, char* data, size_t size, void* self);
    static size_t OnWrite(char* data, size_t size, size_t count, void* self);
    static int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
    bool WithinTime();
    void Check(CURLcode code, CURLoption option) const;

    struct Cleanup {
        void operator()(CURL* h) const noexcept { curl_easy_cleanup(h); }
    };
    std::unique_ptr<CURL, Cleanup> handle_;
    std::vector<char> errorBuffer_;
    TrafficObserver observer_;
    std::string lastResponse_;
    bool responseStarted_ = false;
    std::string* target_ = nullptr;
    TransferBounds bounds_;
    long stallSeconds_ = 0;
    Overrun overrun_ = Overrun::None;
    TransferPace pace_;  // over the bytes both ways in this transfer, TLS excluded
};

}  // namespace Varnok::Components
