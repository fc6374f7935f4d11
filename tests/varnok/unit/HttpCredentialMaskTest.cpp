#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/PasswordMask.h"
#include "components/ews/HttpCredentialMask.h"

namespace {

using Varnok::Components::Base64Encode;
using Varnok::Components::PasswordMask;
using Varnok::Components::Ews::HttpCredentialMask;

const std::string User = "ews-nutzer";
const std::string Password = "Geheim Wort-7";
constexpr std::size_t Bound = 16 * 1024;  // a body line up to this long is held whole

// The body given in pieces of one size, and what was shown of it.
std::string InPieces(HttpCredentialMask& mask, const std::string& body, std::size_t piece) {
    std::string shown;
    for (std::size_t at = 0; at < body.size(); at += piece) shown += mask.Body(body.substr(at, piece));
    return shown + mask.EndBody();
}

// A body echoed back in pieces of every size: wherever a piece ends, no credential comes through whole, and
// everything else comes through unchanged.
TEST(HttpCredentialMask, ABodyInPiecesShowsNoCredentialWhereverThePiecesEnd) {
    const std::string basic = Base64Encode(User + ":" + Password);
    const std::string ntlm = "TlRMTVNTUAADAAAAGAAYAEgAAAAYABgAYAAAAAAAAAB4AAAACgAKAHgAAAAAAAAAggAAAAAAAAA";
    const std::string filler(20000, 'y');  // a line longer than what is held back
    const std::string body = "<p>" + filler + " Authorization: Basic " + basic + " " + filler + " " +
                             Password + " NTLM " + ntlm + "</p>\r\n<p>Ende</p>";
    for (const std::size_t piece : {1UL, 7UL, 100UL, 4096UL, 16385UL, body.size()}) {
        HttpCredentialMask mask(User, Password);
        (void)mask.Request("POST /EWS/Exchange.asmx HTTP/1.1\r\nAuthorization: NTLM " + ntlm + "\r\n\r\n");
        std::string shown;
        for (std::size_t at = 0; at < body.size(); at += piece) shown += mask.Body(body.substr(at, piece));
        shown += mask.EndBody();
        EXPECT_EQ(shown.find(basic), std::string::npos) << piece;
        EXPECT_EQ(shown.find(Password), std::string::npos) << piece;
        EXPECT_EQ(shown.find(ntlm), std::string::npos) << piece;
        EXPECT_EQ(shown, "<p>" + filler + " Authorization: Basic ******** " + filler +
                             " ******** NTLM ********</p>\r\n"
                             "<p>Ende</p>")
            << piece;
    }
}

TEST(HttpCredentialMask, RequestHeadersKeepTheSchemeAndLoseTheToken) {
    HttpCredentialMask mask(User, Password);
    EXPECT_EQ(
        mask.Request("POST / HTTP/1.1\r\nAuthorization: Basic " + Base64Encode(User + ":" + Password) +
                     "\r\nproxy-authorization: Negotiate YIIGhgYJKoZIhvcSAQICAQBuggZ1\r\n"
                     "Content-Type: text/xml\r\n\r\n"),
        "POST / HTTP/1.1\r\nAuthorization: Basic ********\r\nproxy-authorization: Negotiate ********\r\n"
        "Content-Type: text/xml\r\n\r\n");
}

// A password is masked in the body as a whole, not line by line: one that holds a line end too.
TEST(HttpCredentialMask, APasswordHoldingALineEndIsMaskedInTheBody) {
    for (const std::string password : {"Zeile-1\nZeile-2", "Zeile-1\r\nZeile-2", "\r\nGeheim\r\n"}) {
        const std::string body = "<p>Ihr Passwort:\r\n" + password + "\r\n</p>\r\n<p>Ende</p>";
        for (std::size_t piece = 1; piece <= body.size(); ++piece) {
            HttpCredentialMask mask(User, password);
            const std::string shown = InPieces(mask, body, piece);
            EXPECT_EQ(shown.find(password), std::string::npos) << piece;
            EXPECT_NE(shown.find("<p>Ihr Passwort:"), std::string::npos) << piece;
            EXPECT_NE(shown.find("********"), std::string::npos) << piece;
            EXPECT_EQ(shown, HttpCredentialMask(User, password).ResponseHeader(body)) << piece;
        }
    }
}

struct LongLine {
    const char* name;
    std::string password;
    std::string line;      // a body line longer than the bound
    std::string expected;  // as it is shown
};

// A body line longer than the bound is shown in pieces: after its first 16 KiB only what a credential could
// still claim waits, and a password that straddles the bound, or repeats and overlaps itself, is masked.
TEST(HttpCredentialMask, ALongBodyLineIsShownAsItArrivesAndMaskedAcrossTheBound) {
    std::vector<LongLine> lines;
    for (const std::size_t offset : {3UL, 2UL, 1UL, 0UL}) {
        // The password begins a few bytes before the end of the line's first 16 KiB and a byte.
        const std::string head(Bound - offset, 'y');
        const std::string tail(20000, 'z');
        lines.push_back({"straddling", Password, head + " " + Password + " " + tail + "\r\n",
                         head + " ******** " + tail + "\r\n"});
    }
    std::string repeated;
    while (repeated.size() < 1024 * 1024) repeated += "aa ";
    std::string masked;
    while (masked.size() < repeated.size() / 3 * 9) masked += "******** ";
    lines.push_back({"repeating", "aa", repeated + "\n", masked + "\n"});
    lines.push_back(
        {"overlapping", "aa", std::string(1024 * 1024, 'a') + "\n", std::string(1024 * 1024, 'a') + "\n"});
    for (const auto& l : lines) {
        for (const std::size_t piece : {1000UL, 4096UL, Bound, Bound + 1, l.line.size()}) {
            HttpCredentialMask mask(User, l.password);
            const std::size_t most = PasswordMask(User, l.password).LongestForm() + 3;  // and a character
            std::string shown;
            for (std::size_t at = 0; at < l.line.size(); at += piece) {
                shown += mask.Body(l.line.substr(at, piece));
                const std::size_t fed = std::min(at + piece, l.line.size());
                ASSERT_LE(mask.Waiting(), fed <= Bound ? fed : most) << l.name << " " << piece << " " << at;
            }
            shown += mask.EndBody();
            EXPECT_EQ(mask.Waiting(), 0U);
            EXPECT_EQ(shown, l.expected) << l.name << " " << piece;
        }
    }
}

// A body line that quotes a credential header is masked to its end, a token never sent included, wherever
// the pieces end; a later line is not.
TEST(HttpCredentialMask, ABodyLineQuotingACredentialHeaderIsMaskedToItsEnd) {
    const std::string body =
        "<pre>\nAuthorization: Digest username=\"ews-nutzer\", response=\"6629fae4\"\r\n"
        "Proxy-Authorization: Basic Zm9vOmJhcg==\r\nAuthorization: kommt vor\n</pre>";
    const std::string expected =
        "<pre>\nAuthorization: Digest ********\r\nProxy-Authorization: Basic ********\r\n"
        "Authorization: kommt ********\n</pre>";
    for (std::size_t piece = 1; piece <= body.size(); ++piece) {
        HttpCredentialMask mask(User, Password);
        EXPECT_EQ(InPieces(mask, body, piece), expected) << piece;
    }
    // Longer than the bound, too: a Negotiate token of 40 KiB that was sent, or one that was not, and a line
    // whose first 16 KiB and a byte end in its CR.
    const std::string token = std::string(40 * 1024, 'Y') + "IIGhgYJKoZIhvcSAQICAQBuggZ1";
    const std::string other = std::string(20 * 1024, 'Q') + "==";
    const std::string basic = "Authorization: Basic ";
    const std::string exact = basic + std::string(Bound - basic.size(), 'R') + "\r\n";
    const std::string longBody = "<pre>\r\nAuthorization: Negotiate " + token +
                                 "\r\nProxy-Authorization: Basic " + other + "\n" + exact + "</pre>";
    for (const std::size_t piece : {1000UL, Bound - 1, Bound, Bound + 1, longBody.size()}) {
        HttpCredentialMask mask(User, Password);
        (void)mask.Request("POST / HTTP/1.1\r\nAuthorization: Negotiate " + token + "\r\n\r\n");
        EXPECT_EQ(InPieces(mask, longBody, piece),
                  "<pre>\r\nAuthorization: Negotiate ********\r\nProxy-Authorization: Basic ********\n"
                  "Authorization: Basic ********\r\n</pre>")
            << piece;
    }
}

// One mask serves every answer of a connection: each body is a text of its own.
TEST(HttpCredentialMask, EachBodyStartsAfresh) {
    HttpCredentialMask mask(User, "Geheim");
    std::vector<std::string> shown;
    for (const char* body : {"erste Antwort x", "Geheim ist falsch", "Gehe", "im"}) {
        std::string whole = mask.Body(body);
        shown.push_back(whole + mask.EndBody());
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"erste Antwort x", "******** ist falsch", "Gehe", "im"}));
    // A body that ends inside a long line quoting a credential header: the next is shown from its start.
    (void)mask.Body("Authorization: Basic " + std::string(Bound, 'R'));
    (void)mask.EndBody();
    EXPECT_EQ(mask.Body("zweite Antwort\n") + mask.EndBody(), "zweite Antwort\n");
}

}  // namespace
