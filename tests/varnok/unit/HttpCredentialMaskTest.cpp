#include <gtest/gtest.h>

#include <string>

#include "components/PasswordMask.h"
#include "components/ews/HttpCredentialMask.h"

namespace {

using Varnok::Components::Base64Encode;
using Varnok::Components::Ews::HttpCredentialMask;

const std::string User = "ews-nutzer";
const std::string Password = "Geheim Wort-7";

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

}  // namespace
