#pragma once

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "JsonAnswer.h"

namespace VarnokCli {

// The issuer could not be asked, or said no: one German text, exit status 1.
class IssuerFailure : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// One answer of an OAuth 2.0 issuer: its HTTP status and its JSON object.
struct IssuerAnswer {
    long Status = 0;
    Varnok::Components::JsonObject Body;
};

// The issuer's endpoints are asked over verified TLS only, one form POST each, with the answer bounded in
// size and time and never followed to another address. What is sent (codes, secrets, tokens) is never shown.
class IssuerClient {
  public:
    using Form = std::vector<std::pair<std::string, std::string>>;

    // what: accusative, for the failure texts ("die Geräteanmeldung").
    static IssuerAnswer Post(const std::string& endpoint, const Form& form, const std::string& what);

    // Throws UsageError unless the address is an https:// one.
    static void RequireHttps(const std::string& option, const std::string& endpoint);
};

// A value of the issuer's for a German text: printable, one line, bounded.
std::string IssuerWords(const std::string& text);

}  // namespace VarnokCli
