#include "components/curl/CurlEasy.h"

#include <cstdlib>
#include <mutex>

#include "components/curl/CurlFailure.h"
#include "components/failures/MailException.h"
#include "components/system/Sockets.h"
#include "components/system/Trust.h"

namespace Varnok::Components {
void EnsureSecureConnectionSettings() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            throw MailException("libcurl konnte nicht initialisiert werden");
    });
}

void CurlList::Append(const std::string& item) {
    // Appended after the last item: libcurl walks from the node it is given to the end.
    curl_slist* grown = curl_slist_append(last_, item.c_str());
    if (grown == nullptr) throw MailException("Speicher für eine libcurl-Liste fehlt");
    if (last_ == nullptr) {
        list_.reset(grown);
        last_ = grown;
    } else {
        last_ = last_->next;
    }
}

CurlEasy::CurlEasy() : errorBuffer_(CURL_ERROR_SIZE + 1, '\0') {
    EnsureSecureConnectionSettings();
    handle_.reset(curl_easy_init());
    if (!handle_) throw MailException("libcurl-Handle konnte nicht angelegt werden");
    Set(CURLOPT_ERRORBUFFER, errorBuffer_.data());
    Set(CURLOPT_NOSIGNAL, 1L);
    Set(CURLOPT_DEBUGFUNCTION, &CurlEasy::OnDebug);
    Set(CURLOPT_DEBUGDATA, this);
    Set(CURLOPT_VERBOSE, 1L);
    Set(CURLOPT_XFERINFOFUNCTION, &CurlEasy::OnProgress);
    Set(CURLOPT_XFERINFODATA, this);
    Set(CURLOPT_NOPROGRESS, 0L);
}

CurlEasy::~CurlEasy() {
    // libcurl may still report a goodbye while cleaning up; the observer must outlive the handle.
    handle_.reset();
}

void CurlEasy::ApplyTimeout(long seconds) {
    if (seconds <= 0) return;
    stallSeconds_ = seconds;
    Set(CURLOPT_CONNECTTIMEOUT, seconds);
    Set(CURLOPT_SERVER_RESPONSE_TIMEOUT, seconds);
    Set(CURLOPT_LOW_SPEED_LIMIT, 1L);
    Set(CURLOPT_LOW_SPEED_TIME, seconds);
}

void CurlEasy::ApplyTlsPolicy() {
    Set(CURLOPT_SSL_VERIFYPEER, 1L);
    Set(CURLOPT_SSL_VERIFYHOST, 2L);
    Set(CURLOPT_SSLVERSION,
        static_cast<long>(CURL_SSLVERSION_TLSv1_2) | static_cast<long>(CURL_SSLVERSION_MAX_DEFAULT));
    if (const long store = Trust::SystemStoreOptions(); store != 0) Set(CURLOPT_SSL_OPTIONS, store);
    // libcurl sets its own CA bundle; OpenSSL's variables still name the extra trust an admin configured.
    if (const char* file = std::getenv("SSL_CERT_FILE"); file != nullptr && *file != '\0')
        Set(CURLOPT_CAINFO, file);
    if (const char* dir = std::getenv("SSL_CERT_DIR"); dir != nullptr && *dir != '\0')
        Set(CURLOPT_CAPATH, dir);
}

void CurlEasy::ObserveTraffic(TrafficObserver observer) {
    observer_ = std::move(observer);
}

void CurlEasy::CollectInto(std::string& target) {
    target_ = &target;
    Set(CURLOPT_WRITEFUNCTION, &CurlEasy::OnWrite);
    Set(CURLOPT_WRITEDATA, this);
}

void CurlEasy::Bound(const TransferBounds& bounds) {
    bounds_ = bounds;
}

CURLcode CurlEasy::Perform() {
    lastResponse_.clear();
    responseStarted_ = false;
    overrun_ = Overrun::None;
    pace_.Start(bounds_, stallSeconds_, std::chrono::steady_clock::now());
    errorBuffer_[0] = '\0';
    const CURLcode code = curl_easy_perform(handle_.get());
    // libcurl counts what it has read ahead too, so its own message is the sign that its bound was hit.
    if (code == CURLE_RECV_ERROR && overrun_ == Overrun::None &&
        std::string_view(errorBuffer_.data()).starts_with("Too large response headers"))
        overrun_ = Overrun::Lines;
    return code;
}

std::string CurlEasy::ErrorText(CURLcode code) const {
    CurlFailureFacts facts;
    facts.LinesOverrun = overrun_ == Overrun::Lines;
    curl_easy_getinfo(handle_.get(), CURLINFO_OS_ERRNO, &facts.OsErrno);
    curl_easy_getinfo(handle_.get(), CURLINFO_SSL_VERIFYRESULT, &facts.VerifyResult);
    return CurlFailureText(code, facts);
}

long CurlEasy::ResponseCode() const {
    long code = 0;
    curl_easy_getinfo(handle_.get(), CURLINFO_RESPONSE_CODE, &code);
    return code;
}

void CurlEasy::Abandon() noexcept {
    curl_socket_t socket = CURL_SOCKET_BAD;
    if (curl_easy_getinfo(handle_.get(), CURLINFO_ACTIVESOCKET, &socket) == CURLE_OK &&
        socket != CURL_SOCKET_BAD) {
        // The goodbye libcurl writes at clean-up then fails and the server ends the session unchanged.
        Sockets::ShutDown(socket);
    }
    handle_.reset();
}

int CurlEasy::OnDebug(CURL*, curl_infotype type, char* data, size_t size, void* self) {
    auto& easy = *static_cast<CurlEasy*>(self);
    const std::string_view bytes(data, size);
    TrafficKind kind{};
    switch (type) {
        case CURLINFO_HEADER_OUT: kind = TrafficKind::Command; break;
        case CURLINFO_HEADER_IN:
            kind = TrafficKind::Response;
            // A new reply replaces the previous one; continuation lines ("250-") add to it.
            if (!easy.responseStarted_) easy.lastResponse_.clear();
            easy.lastResponse_.append(bytes);
            easy.responseStarted_ = bytes.size() < 4 || bytes[3] == '-';
            break;
        case CURLINFO_DATA_OUT: kind = TrafficKind::DataOut; break;
        case CURLINFO_DATA_IN: kind = TrafficKind::DataIn; break;
        case CURLINFO_TEXT: kind = TrafficKind::Info; break;
        default: return 0;  // TLS records are not traffic anyone reads
    }
    if (kind != TrafficKind::Info) easy.pace_.Crossed(size);
    if (easy.observer_) {
        try {
            if (kind != TrafficKind::Info) {
                easy.observer_(kind, bytes);
            } else if (const std::string fact = ConnectionFact(bytes); !fact.empty()) {
                // libcurl's notes are English and mostly for its own developers: the facts, in German.
                easy.observer_(kind, fact);
            }
        } catch (...) {
            // An observer must not break the transfer.
        }
    }
    return 0;
}

size_t CurlEasy::OnWrite(char* data, size_t size, size_t count, void* self) {
    auto& easy = *static_cast<CurlEasy*>(self);
    const size_t bytes = size * count;
    if (easy.bounds_.MaxBytes > 0 && easy.target_->size() + bytes > easy.bounds_.MaxBytes) {
        easy.overrun_ = Overrun::Size;
        return 0;  // a short count makes libcurl end the transfer
    }
    try {
        easy.target_->append(data, bytes);
    } catch (...) {
        return 0;
    }
    easy.pace_.ReplyFlows(std::chrono::steady_clock::now());
    return bytes;
}

int CurlEasy::OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& easy = *static_cast<CurlEasy*>(self);
    if (easy.overrun_ != Overrun::None) return 1;
    return easy.WithinTime() ? 0 : 1;
}

bool CurlEasy::WithinTime() {
    overrun_ = pace_.Check(std::chrono::steady_clock::now());
    return overrun_ == Overrun::None;
}

void CurlEasy::Check(CURLcode code, CURLoption option) const {
    if (code != CURLE_OK) {
        throw MailException("Die Verbindungsbibliothek lehnt die Einstellung " +
                            std::to_string(static_cast<int>(option)) + " ab: " + CurlFailureText(code));
    }
}

}  // namespace Varnok::Components
