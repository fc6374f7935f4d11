#pragma once

#include <curl/curl.h>

#include <string_view>
#include <vector>

#include "components/curl/CurlEasy.h"

namespace Varnok::Components {

// libcurl ends the connection after a refused login without a QUIT, and servers log a lost connection. This
// says QUIT at the moment the refusal arrives (from the traffic callback), while the connection and its TLS
// session, which libcurl holds, are still whole, and reads the reply within the time-out. Over TLS the
// records pass through memory buffers of our own, so the socket is written with MSG_NOSIGNAL and read with a
// deadline; libcurl's own buffers are put back before it goes on. Every failure is swallowed: the goodbye is
// a courtesy.
// Whether the text ends with the last line of an SMTP reply ("221 Bye\r\n", not "221-...").
bool SmtpReplyComplete(std::string_view text);

class RefusedLoginGoodbye {
  public:
    // The goodbye of a protocol and how to tell that its reply is whole.
    struct Farewell {
        std::string_view Command;
        bool (*Complete)(std::string_view reply);
    };

    // Follows the sockets libcurl opens and closes on the handle; the one still open carries the session.
    void Track(CurlEasy& easy);
    void Say(CurlEasy& easy, long timeoutSeconds, const TrafficObserver& observer,
             const Farewell& farewell = {"QUIT\r\n", &SmtpReplyComplete}) noexcept;

  private:
    static int OnSocket(void* self, curl_socket_t socket, curlsocktype purpose);
    static int OnClose(void* self, curl_socket_t socket);

    std::vector<curl_socket_t> open_;
};

}  // namespace Varnok::Components
