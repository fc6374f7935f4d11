#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "components/CredentialMask.h"
#include "components/PasswordMask.h"

namespace {

using namespace Varnok::Components;

std::string B64(const std::string& clear) {
    return Base64Encode(clear);
}

std::string Unpadded(std::string encoded) {
    while (!encoded.empty() && encoded.back() == '=') encoded.pop_back();
    return encoded;
}

std::string Blob(const std::string& user, const std::string& password) {
    return B64(std::string("\0", 1) + user + std::string("\0", 1) + password);
}

// One line of a conversation: who says it, what libcurl reports, and what may be kept of it.
struct Line {
    TrafficKind kind;
    std::string sent;
    std::string kept;
};

constexpr auto C = TrafficKind::Command;
constexpr auto R = TrafficKind::Response;

struct Conversation {
    const char* name;
    LoginProtocol protocol;
    std::string user;
    std::string password;
    std::vector<Line> lines;
};

class CredentialMaskConversation : public testing::TestWithParam<Conversation> {};

TEST_P(CredentialMaskConversation, MasksTheLoginLinesAndTheRepliesToThemOnly) {
    const auto& c = GetParam();
    CredentialMask mask(c.protocol, c.user, c.password);
    for (const auto& line : c.lines) {
        EXPECT_EQ(mask.Pass(line.kind, line.sent + "\r\n"), line.kept + "\r\n") << line.sent;
    }
}

const std::string blob = Blob("alice", "Geheim-42");
const std::string xoauth2 =
    B64("user=alice\x01"
        "auth=Bearer eyJ.tok-en\x01\x01");
const std::string oauthBearer =
    B64("n,a=alice,\x01"
        "auth=Bearer eyJ.tok-en\x01\x01");

INSTANTIATE_TEST_SUITE_P(
    Protocols, CredentialMaskConversation,
    testing::Values(
        Conversation{"SmtpPlainQuoted",
                     LoginProtocol::Smtp,
                     "alice",
                     "Geheim-42",
                     {{C, "EHLO client", "EHLO client"},
                      {R, "250-AUTH PLAIN LOGIN", "250-AUTH PLAIN LOGIN"},
                      {C, "AUTH PLAIN " + blob, "AUTH PLAIN ********"},
                      {R, "535-5.7.8 bad login " + blob, "535-5.7.8 bad login ********"},
                      {R, "535-5.7.8 also " + Unpadded(blob) + ", " + B64("Geheim-42"),
                       "535-5.7.8 also ********, ********"},
                      {R, "535 5.7.8 password 'Geheim-42' invalid", "535 5.7.8 password '********' invalid"},
                      // After the login step nothing is searched for the password.
                      {C, "MAIL FROM:<Geheim-42@example.org>", "MAIL FROM:<Geheim-42@example.org>"},
                      {R, "250 Geheim-42 ok", "250 Geheim-42 ok"}}},
        Conversation{"SmtpLoginContinuation",
                     LoginProtocol::Smtp,
                     "alice",
                     "e",
                     {{C, "AUTH LOGIN", "AUTH LOGIN"},
                      {R, "334 VXNlcm5hbWU6", "334 VXNlcm5hbWU6"},
                      {C, B64("alice"), "********"},
                      {R, "334 UGFzc3dvcmQ6", "334 UGFzc3dvcmQ6"},
                      {C, B64("e"), "********"},
                      // What the client sent for the login is masked where a reply quotes it.
                      {R, "535-5.7.8 " + B64("alice") + " unbekannt", "535-5.7.8 ******** unbekannt"},
                      {R, "535 5.7.8 Authentication credentials invalid: ZQ== e",
                       "535 5.7.8 Authentication credentials invalid: ******** ********"},
                      {C, "QUIT", "QUIT"}}},
        Conversation{"Pop3UserPass",
                     LoginProtocol::Pop3,
                     "alice",
                     "Server",
                     {{C, "USER alice", "USER alice"},
                      {R, "+OK", "+OK"},
                      {C, "PASS Server", "PASS ********"},
                      {R, "-ERR [AUTH] POP3-Server: Authentication failed.",
                       "-ERR [AUTH] POP3-Server: Authentication failed."},
                      {C, "PASS", "PASS ********"},
                      {R, "-ERR [AUTH] Server", "-ERR [AUTH] ********"}}},
        Conversation{"Pop3SaslWithoutInitialResponse",
                     LoginProtocol::Pop3,
                     "alice",
                     "Geheim-42",
                     {{C, "AUTH PLAIN", "AUTH PLAIN"},
                      {R, "+ ", "+ "},
                      {C, blob, "********"},
                      {R, "-ERR [AUTH] refused " + blob, "-ERR [AUTH] refused ********"},
                      {C, "APOP alice 0123456789abcdef", "APOP alice ********"},
                      {R, "-ERR no", "-ERR no"}}},
        // A refused access token: the error challenge stays readable, the answer to it and the token go.
        Conversation{
            "ImapXOAuth2WithInitialResponse",
            LoginProtocol::Imap,
            "alice",
            "eyJ.tok-en",
            {{C, "V1 AUTHENTICATE XOAUTH2 " + xoauth2, "V1 AUTHENTICATE XOAUTH2 ********"},
             {R, "+ " + B64("{\"status\":\"401\"}"), "+ " + B64("{\"status\":\"401\"}")},
             {C, "", "********"},
             {R, "V1 NO token " + Unpadded(xoauth2) + " eyJ.tok-en", "V1 NO token ******** ********"},
             {C, "V2 LOGOUT", "V2 LOGOUT"}}},
        Conversation{"Pop3OAuthBearer",
                     LoginProtocol::Pop3,
                     "alice",
                     "eyJ.tok-en",
                     {{C, "AUTH OAUTHBEARER", "AUTH OAUTHBEARER"},
                      {R, "+ ", "+ "},
                      {C, oauthBearer, "********"},
                      {R, "+ eyJzdGF0dXMiOiI0MDEifQ==", "+ eyJzdGF0dXMiOiI0MDEifQ=="},
                      {C, "AQ==", "********"},
                      {R, "-ERR " + oauthBearer, "-ERR ********"},
                      {C, "QUIT", "QUIT"}}},
        Conversation{"ImapLogin",
                     LoginProtocol::Imap,
                     "al ice",
                     "POP3",
                     {{C, "A001 CAPABILITY", "A001 CAPABILITY"},
                      {R, "A001 OK POP3", "A001 OK POP3"},
                      {C, "A002 LOGIN \"al ice\" POP3", "A002 LOGIN \"al ice\" ********"},
                      {R, "* BAD POP3-Server", "* BAD POP3-Server"},
                      {R, "A002 NO [AUTHENTICATIONFAILED] POP3 refused",
                       "A002 NO [AUTHENTICATIONFAILED] ******** refused"},
                      {C, "A003 LOGIN \"al ice\" \"x \\\"y\"", "A003 LOGIN \"al ice\" ********"},
                      {R, "A003 NO", "A003 NO"},
                      // An escaped quote does not end the user name.
                      {C, "A004 LOGIN \"al \\\"ice\\\"\" POP3", "A004 LOGIN \"al \\\"ice\\\"\" ********"},
                      {R, "A004 NO", "A004 NO"},
                      {C, "A005 LOGOUT", "A005 LOGOUT"}}},
        Conversation{"ImapLoginLiteral",
                     LoginProtocol::Imap,
                     "üser",
                     "Ge heim\"\\{}ä",
                     // Beyond ASCII an argument is a literal: its bytes stand on a line of their own.
                     {{C, "V1 LOGIN {5}", "V1 LOGIN {5} ********"},
                      {R, "+ OK", "+ OK"},
                      {C, "üser {13}", "********"},
                      {R, "+ OK", "+ OK"},
                      {C, "Ge heim\"\\{}ä", "********"},
                      {R, "V1 NO Ge heim\"\\{}ä refused", "V1 NO ******** refused"},
                      {C, "V2 LOGIN alice {13+}", "V2 LOGIN alice ********"},
                      {C, "Ge heim\"\\{}ä", "********"},
                      {R, "V2 OK", "V2 OK"},
                      {C, "V3 NOOP", "V3 NOOP"}}},
        Conversation{
            "ImapAuthenticate",
            LoginProtocol::Imap,
            "alice",
            "Geheim-42",
            {{C, "A001 AUTHENTICATE PLAIN " + blob, "A001 AUTHENTICATE PLAIN ********"},
             {R, "* OK still " + blob, "* OK still ********"},
             {R, "A001 NO [AUTHENTICATIONFAILED] " + blob, "A001 NO [AUTHENTICATIONFAILED] ********"},
             {C, "A002 AUTHENTICATE PLAIN", "A002 AUTHENTICATE PLAIN"},
             {R, "+ ", "+ "},
             {C, blob, "********"},
             {R, "A002 OK", "A002 OK"},
             {C, "A003 SELECT INBOX", "A003 SELECT INBOX"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CredentialMask, KeepsEachLineEndOfAUnitOfManyLines) {
    CredentialMask mask(LoginProtocol::Smtp, "u", "p");
    EXPECT_EQ(mask.Pass(C, "AUTH PLAIN " + Blob("u", "p") + "\r\n"), "AUTH PLAIN ********\r\n");
    EXPECT_EQ(mask.Pass(R, "535-x p\n535 p\r\n"), "535-x ********\n535 ********\r\n");
    EXPECT_EQ(mask.Pass(TrafficKind::DataOut, "p\r\n"), "p\r\n");
}

TEST(CredentialMask, ObserverSeesOnlyTheMaskedUnit) {
    std::vector<std::string> seen;
    auto observer =
        MaskingCredentials(LoginProtocol::Pop3, "u", "geheim",
                           [&](TrafficKind, std::string_view bytes) { seen.emplace_back(bytes); });
    observer(C, "PASS geheim\r\n");
    observer(R, "-ERR geheim\r\n");
    observer(TrafficKind::Info, "note\n");
    EXPECT_EQ(seen, (std::vector<std::string>{"PASS ********\r\n", "-ERR ********\r\n", "note\n"}));
}

struct QuoteCase {
    std::string password;
    std::string line;
    std::string masked;
};

class PasswordMaskQuotes : public testing::TestWithParam<QuoteCase> {};

// A form counts where it stands as a word of its own, so a short or common password leaves words readable.
TEST_P(PasswordMaskQuotes, MasksTheFormsThatStandAlone) {
    const auto& c = GetParam();
    EXPECT_EQ(PasswordMask("user", c.password).MaskQuoted(c.line), c.masked);
}

INSTANTIATE_TEST_SUITE_P(
    Words, PasswordMaskQuotes,
    testing::Values(
        QuoteCase{"e", "Authentication failed, e", "Authentication failed, ********"},
        QuoteCase{"Server", "POP3-Server Server_1 Server.", "POP3-Server Server_1 ********."},
        QuoteCase{"POP3", "POP3-Server (POP3)", "POP3-Server (********)"},
        // Padding ends a base64 word: what follows it cannot make it part of a longer one.
        QuoteCase{"pw", B64("pw") + "x " + B64("pw") + "== /" + B64("pw"),
                  "********x ********= /" + B64("pw")},
        QuoteCase{"pwx", Unpadded(B64("pwx")) + "x " + B64("pwx"), Unpadded(B64("pwx")) + "x ********"},
        QuoteCase{"pw", "<" + Unpadded(Blob("user", "pw")) + ">", "<********>"},
        QuoteCase{"pw", B64("user:pw"), "********"},
        // An access token in the OAUTHBEARER and XOAUTH2 responses, padded or not, and in a Bearer header.
        QuoteCase{"eyJ.t-k",
                  "x " +
                      B64("n,a=user,\x01"
                          "auth=Bearer eyJ.t-k\x01\x01") +
                      " " +
                      Unpadded(B64("user=user\x01"
                                   "auth=Bearer eyJ.t-k\x01\x01")) +
                      ".",
                  "x ******** ********."},
        QuoteCase{"eyJ.t-k", "Authorization: Bearer eyJ.t-k", "Authorization: Bearer ********"},
        QuoteCase{"Gehe\xc3\xafm", "x Gehe\xc3\xafm\xc3\xa4 Gehe\xc3\xafm",
                  "x Gehe\xc3\xafm\xc3\xa4 ********"},
        // Words part on characters, not on bytes: quotes and spaces beyond ASCII part them,
        // letters and digits of any script join them, a byte that is no character parts them.
        QuoteCase{"Geheim-Pw7",
                  "-ERR \xe2\x80\x9eGeheim-Pw7\xe2\x80\x9c \xc2\xabGeheim-Pw7\xc2\xbb "
                  "\xe2\x80\x9aGeheim-Pw7\xe2\x80\x98 Passwort:\xc2\xa0Geheim-Pw7\xe2\x80\xaf!",
                  "-ERR \xe2\x80\x9e********\xe2\x80\x9c \xc2\xab********\xc2\xbb "
                  "\xe2\x80\x9a********\xe2\x80\x98 Passwort:\xc2\xa0********\xe2\x80\xaf!"},
        QuoteCase{"Pw7", "\xc3\x84Pw7 Pw7\xd0\xb6 \xd9\xa1Pw7 Pw7\xe4 \xe4Pw7 \xa4Pw7 \xc3\xa4\xa4Pw7",
                  "\xc3\x84Pw7 Pw7\xd0\xb6 \xd9\xa1Pw7 ********\xe4 \xe4******** \xa4******** "
                  "\xc3\xa4\xa4********"},
        // Four-byte letters and combining marks join words; a surrogate, an overlong form and a value past
        // U+10FFFF are no characters.
        QuoteCase{"Pw7", "\xf0\x90\x90\x80Pw7 \xcc\x88Pw7 \xed\xa0\x80Pw7 \xc1\x81Pw7 \xf4\x90\x80\x80Pw7",
                  "\xf0\x90\x90\x80Pw7 \xcc\x88Pw7 \xed\xa0\x80******** \xc1\x81******** "
                  "\xf4\x90\x80\x80********"},
        // A password that overlaps itself: each place it stands alone, and only there.
        QuoteCase{"aa", "aa aaa aa,aa", "******** aaa ********,********"},
        QuoteCase{"abab", "ababab abab", "ababab ********"}, QuoteCase{"a a", "x a a a a.", "x ********."},
        // Begun or ended by a sign, it is apart from any word on that side.
        QuoteCase{"#Geheim!", "x#Geheim!y #Geheim!Geheim", "x********y ********Geheim"},
        QuoteCase{"a\"b", "LOGIN \"a\\\"b\"", "LOGIN \"********\""},
        QuoteCase{"", "anything at all", "anything at all"}));

}  // namespace
