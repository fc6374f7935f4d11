#pragma once

#include <curl/curl.h>

#include <source_location>
#include <string_view>

namespace Varnok::Components {

// Turns a failed transfer into the failure kind a caller tells apart: the server's error reply, the server
// ending the connection, a network or TLS failure, or anything else. curlText: why, in German
// (CurlEasy::ErrorText); the server's own reply stands in the text word for word.
[[noreturn]] void RaiseSmtpFailure(CURLcode code, std::string_view curlText, std::string_view lastReply,
                                   std::string_view server,
                                   std::source_location where = std::source_location::current());

// A reply that refused a step (4xx, 5xx): 421 ends the connection, any other is the server's error.
[[noreturn]] void RaiseServerReply(std::string_view reply, std::string_view server,
                                   std::source_location where = std::source_location::current());

// A login was asked for and the server offers none, or none that libcurl speaks (offered: its AUTH line).
[[noreturn]] void RaiseNoLogin(std::string_view server, std::string_view offered,
                               std::source_location where = std::source_location::current());

}  // namespace Varnok::Components
