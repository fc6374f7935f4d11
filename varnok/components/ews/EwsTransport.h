#pragma once

#include <optional>
#include <string>

#include "components/SessionContext.h"
#include "components/curl/CurlEasy.h"
#include "components/ews/EwsRequestBody.h"
#include "components/ews/EwsSoap.h"
#include "components/ews/HttpCredentialMask.h"

namespace Varnok::Components::Ews {

struct Credentials {
    std::string User;
    std::string Password;
    unsigned long Methods = CURLAUTH_BASIC;  // CURLAUTH_* bits the client may use
};

// How bulky a request or its answer is: bulky parts reach the observer as data, not as commands.
struct Exchange {
    bool BulkRequest = false;
    bool BulkResponse = false;
};

// The HTTPS road to one EWS endpoint. One easy handle, so the connection (and an NTLM login bound
// to it) is kept for the whole session. Raises SocketException when the server cannot be reached or
// secured, WebException for every other HTTP failure; a SOAP answer, fault or not, is returned.
class EwsTransport {
  public:
    EwsTransport(std::string endpoint, std::optional<Credentials> credentials, SessionContext context);
    EwsTransport(const EwsTransport&) = delete;
    EwsTransport& operator=(const EwsTransport&) = delete;

    SoapResponse Post(const std::string& operation, RequestBody& body, Exchange exchange = {});
    [[nodiscard]] const std::string& Endpoint() const noexcept { return endpoint_; }

    // Ends the connection in good order; the next request opens a new one.
    void Close() noexcept;
    // Cuts the connection; nothing more reaches the server.
    void Abandon() noexcept;

  private:
    void Prepare();
    void Observe(TrafficKind kind, std::string_view bytes);
    void FlushResponseHeader();
    void FlushBody();

    std::string endpoint_;
    std::optional<Credentials> credentials_;
    SessionContext context_;
    CurlList headers_;  // before the handle, which points at it, so it is released after it
    std::optional<CurlEasy> easy_;
    std::string response_;
    Exchange current_;
    std::string responseHeader_;  // libcurl tells header lines one by one; readers get the block
    HttpCredentialMask mask_;     // over everything the observer gets
};

// The bounds of an answer to a request of this kind.
TransferBounds BoundsFor(const Exchange& exchange);

}  // namespace Varnok::Components::Ews
