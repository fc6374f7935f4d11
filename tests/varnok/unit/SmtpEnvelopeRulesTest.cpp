/*
 * Checks the rules that settle what an SMTP client says about itself and about a mail's sender.
 * They cover the name for EHLO with an address literal as the alternative form, the conversion of
 * addresses for the envelope, the sender of a forward, and whether a server's refusal concerns the
 * sender. Apart from the address literal tests, these are tables of plain text inputs.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "components/failures/MailException.h"
#include "components/smtp/EhloName.h"
#include "components/smtp/EnvelopeAddress.h"
#include "components/smtp/SenderRefusal.h"

namespace {

using namespace Varnok::Components;

TEST(EhloName, OnlyAFullyQualifiedNameCounts) {
    struct Case {
        const char* name;
        bool qualified;
    };
    // A name needs at least two labels, none of them empty or starting with a hyphen. An IPv4
    // address has dots too but is no name, and an umlaut is refused here, not converted.
    for (const auto& c : std::vector<Case>{
             {"mail.example.org", true},
             {"vm", false},
             {"localhost", false},
             {"a-b.example", true},
             {"-a.example", false},
             {"a..example", false},
             {"example.", false},
             {"192.0.2.1", false},
             {"über.example", false},
             {"a b.example", false},
             {"", false},
         }) {
        EXPECT_EQ(IsFullyQualified(c.name), c.qualified) << c.name;
    }
}

TEST(EhloName, TheLocalEndOfALoopbackConnectionIsItsAddressLiteral) {
    EXPECT_EQ(LocalAddressLiteral("127.0.0.1", 25), std::optional<std::string>("[127.0.0.1]"));
    // Where the machine has IPv6 at all.
    const auto v6 = LocalAddressLiteral("[::1]", 25);
    // Without IPv6 the result is absent, and the test passes without checking the literal.
    if (v6) {
        EXPECT_EQ(*v6, "[IPv6:::1]");
    }
    // The top-level domain .invalid is reserved and never resolves, so there is no connection
    // whose local end could be named.
    EXPECT_EQ(LocalAddressLiteral("name.invalid", 25), std::nullopt);
}

TEST(EnvelopeAddress, DomainsGoInTheirAsciiFormLocalPartsStayAsTheyAre) {
    struct Case {
        const char* address;
        const char* envelope;
        bool smtpUtf8;
    };
    // The domain begins after the last @, as the quoted local part "a@b" shows. ß keeps a form of
    // its own, xn--fa-hia, and is not turned into ss. An address literal in brackets passes
    // unchanged.
    for (const auto& c : std::vector<Case>{
             {"anna@example.org", "anna@example.org", false},
             {"anna@bücher.example", "anna@xn--bcher-kva.example", false},
             {"anna@FAß.de", "anna@xn--fa-hia.de", false},
             {"jörg@example.org", "jörg@example.org", true},
             {"jörg@bücher.example", "jörg@xn--bcher-kva.example", true},
             {"\"a@b\"@bücher.example", "\"a@b\"@xn--bcher-kva.example", false},
             {"anna@[192.0.2.1]", "anna@[192.0.2.1]", false},
         }) {
        EXPECT_EQ(EnvelopeAddress(c.address), c.envelope) << c.address;
        EXPECT_EQ(NeedsSmtpUtf8(EnvelopeAddress(c.address)), c.smtpUtf8) << c.address;
    }
    // A label longer than 63 characters has no ASCII form.
    EXPECT_THROW(EnvelopeAddress("anna@ü" + std::string(70, 'a') + ".example"), MailException);
}

TEST(EnvelopeAddress, AForwardGoesFromTheLoginOnlyWhereItIsAnAddress) {
    struct Case {
        std::optional<std::string> user;
        std::optional<std::string> sender;
    };
    // Both sides of the @ must be non-empty, and a space or ">" rules the login out, as either
    // would break the address in angle brackets.
    for (const auto& c : std::vector<Case>{
             {"anna@example.org", "anna@example.org"},
             {"anna", std::nullopt},
             {"FIRMA\\anna", std::nullopt},
             {"anna@", std::nullopt},
             {"@example.org", std::nullopt},
             {"anna@example.org>", std::nullopt},
             {"an na@example.org", std::nullopt},
             {std::nullopt, std::nullopt},
         }) {
        SmtpServer server;
        server.User = c.user;
        const auto sender = ForwardSender(server);
        EXPECT_EQ(sender ? std::optional(sender->Address) : std::nullopt, c.sender) << c.user.value_or("-");
    }
}

TEST(SenderRefusal, TellsTheSendersRefusalFromTheRecipients) {
    struct Case {
        const char* reply;
        bool sender;
    };
    // The enhanced codes 5.1.7 and 4.1.8 concern the sender even where its address is not quoted.
    // They must match as whole codes, so 5.1.70 does not count as 5.1.7. A reply without any hint
    // of the sender gives false.
    for (const auto& c : std::vector<Case>{
             {"553 5.7.1 <s@example.org>: Sender address rejected: not owned by user u", true},
             {"550 5.1.1 <r@example.org>: Recipient address rejected: User unknown", false},
             {"450 4.1.8 <x@example.org>: Sender address rejected: Domain not found", true},
             {"553 5.1.7 Bad sender address syntax", true},
             {"550 5.1.1 Mailbox unavailable", false},
             {"550 5.1.70 Not a sender code", false},
             {"452 4.5.3 Too many recipients", false},
         }) {
        EXPECT_EQ(RefusesSender(c.reply, "s@example.org", "r@example.org"), c.sender) << c.reply;
    }
    // Mail to oneself: the address names the recipient as much as the sender.
    EXPECT_FALSE(RefusesSender("550 5.1.1 <s@example.org>: unknown", "s@example.org", "s@example.org"));
}

}  // namespace
