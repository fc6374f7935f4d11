/*
 * Turns mail addresses into the form the SMTP envelope carries. ToWire passes the sender and each
 * recipient through EnvelopeAddress, which converts a domain outside ASCII, and then notes the
 * first address whose result still needs SMTPUTF8. A domain that cannot be converted throws out of
 * ToWire, so no partial envelope is returned. ForwardSender separately derives a sender from the
 * login name.
 */
#include "components/smtp/EnvelopeAddress.h"

#include <idn2.h>

#include <algorithm>
#include <memory>

#include "components/failures/MailException.h"

namespace Varnok::Components {
namespace {

struct IdnFree {
    void operator()(char* text) const noexcept { idn2_free(text); }
};

bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x80; });
}

// UTF-8 in, independent of the process's locale (libcurl's own conversion reads the locale's charset).
std::optional<std::string> AsciiDomain(const std::string& domain) {
    // Nontransitional processing goes first because it keeps characters such as "ß": "faß.example"
    // gets an "xn--" name of its own. The transitional form, "fass.example", is tried only when
    // the first attempt fails.
    for (const int flags : {IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL, IDN2_NFC_INPUT | IDN2_TRANSITIONAL}) {
        char* out = nullptr;
        if (idn2_to_ascii_8z(domain.c_str(), &out, flags) == IDN2_OK && out != nullptr) {
            const std::unique_ptr<char, IdnFree> owned(out);
            return std::string(owned.get());
        }
        idn2_free(out);
    }
    return std::nullopt;
}

}  // namespace

std::string EnvelopeAddress(std::string_view address, std::source_location where) {
    // The last "@" divides the address, since a quoted local part may hold one itself. Text
    // without any is returned unchanged.
    const auto at = address.rfind('@');
    if (at == std::string_view::npos) return std::string(address);
    const std::string domain(address.substr(at + 1));
    // An address literal ("[192.0.2.1]") and an ASCII name stay as they are.
    if (IsAscii(domain) || domain.starts_with('[')) return std::string(address);
    const auto ascii = AsciiDomain(domain);
    if (!ascii) {
        throw MailException("Die Adresse " + std::string(address) +
                                " hat einen Domainnamen, der keine gültige ASCII-Form (IDNA) hat",
                            where);
    }
    return std::string(address.substr(0, at + 1)) + *ascii;
}

bool NeedsSmtpUtf8(std::string_view envelopeAddress) {
    return !IsAscii(envelopeAddress);
}

void RaiseNoSmtpUtf8(std::string_view server, std::string_view address, std::source_location where) {
    throw MailException(
        "Die Adresse " + std::string(address) +
            " enthält vor dem @ Zeichen außerhalb von ASCII, und der Server " + std::string(server) +
            " bietet kein SMTPUTF8 an, das sie übertragen könnte; die E-Mail wurde nicht gesendet",
        where);
}

WireEnvelope ToWire(const std::optional<MailAddress>& sender, const std::vector<MailAddress>& recipients) {
    WireEnvelope wire;
    auto note = [&wire](const std::string& original, const std::string& converted) {
        if (!wire.NeedsSmtpUtf8 && NeedsSmtpUtf8(converted)) wire.NeedsSmtpUtf8 = original;
    };
    if (sender) {
        wire.Sender = EnvelopeAddress(sender->Address);
        note(sender->Address, wire.Sender);
    }
    wire.Recipients.reserve(recipients.size());
    for (const auto& recipient : recipients) {
        wire.Recipients.push_back(EnvelopeAddress(recipient.Address));
        note(recipient.Address, wire.Recipients.back());
    }
    return wire;
}

bool IsMailAddress(std::string_view name) {
    const auto at = name.rfind('@');
    if (at == std::string_view::npos || at == 0 || at + 1 == name.size()) return false;
    // A second "@" is refused, so "a@b@c" is no address here, although EnvelopeAddress would split
    // it.
    if (name.substr(0, at).find('@') != std::string_view::npos) return false;
    // Bytes from 0x80 up pass, so a UTF-8 login name can still count as an address.
    return std::none_of(name.begin(), name.end(), [](unsigned char c) {
        return c <= ' ' || c == 0x7f || c == '<' || c == '>' || c == ',' || c == ';' || c == '"' || c == '\\';
    });
}

std::optional<MailAddress> ForwardSender(const SmtpServer& server) {
    if (!server.User || !IsMailAddress(*server.User)) return std::nullopt;
    return MailAddress{"", *server.User};
}

}  // namespace Varnok::Components
