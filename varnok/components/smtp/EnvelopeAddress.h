#pragma once

#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "components/AddressCollection.h"
#include "components/ServerDescriptions.h"

namespace Varnok::Components {

// An address as it goes into MAIL FROM or RCPT TO: the domain in its IDNA ASCII form ("bücher.example" as
// "xn--bcher-kva.example"), the local part as it is. A domain that has no ASCII form fails with a German text
// naming the address.
std::string EnvelopeAddress(std::string_view address,
                            std::source_location where = std::source_location::current());

// Whether the envelope form still holds a character outside ASCII, which only a server with SMTPUTF8 takes.
bool NeedsSmtpUtf8(std::string_view envelopeAddress);

// Fails, before anything of the mail goes out, for an address that needs SMTPUTF8 the server does not offer.
[[noreturn]] void RaiseNoSmtpUtf8(std::string_view server, std::string_view address,
                                  std::source_location where = std::source_location::current());

// An envelope as it goes on the wire: each address in its envelope form.
struct WireEnvelope {
    std::string Sender;  // empty: the null sender
    std::vector<std::string> Recipients;
    // The first address that needs SMTPUTF8, if any.
    std::optional<std::string> NeedsSmtpUtf8;
};
WireEnvelope ToWire(const std::optional<MailAddress>& sender, const std::vector<MailAddress>& recipients);

// Whether a login name is a mail address (local part, "@", domain, nothing that cannot stand in an envelope).
bool IsMailAddress(std::string_view name);

// The envelope sender of a forward: the login name where it is an address, which servers that tie senders to
// logins require, otherwise the null sender.
std::optional<MailAddress> ForwardSender(const SmtpServer& server);

}  // namespace Varnok::Components
