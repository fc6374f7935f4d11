/*
 * Checks the mail server records for receiving and sending, the texts they print, the
 * number-to-name tables and the cloning of mail contents. Two helper functions build records from
 * positional values, and two parameterized suites compare what ToString() gives with complete
 * literal texts. The receive side applies its port rule to the record in place, while the send
 * side derives a second record from the first, so the tests look at repeated calls in one case and
 * at an unchanged source in the other. Tests share no mutable state and can run in any order.
 */
#include <gtest/gtest.h>

#include <climits>

#include "records/GetMail.h"
#include "records/Globals.h"
#include "records/SendMail.h"

using Varnok::GetMail;
using Varnok::Globals;
using Varnok::SendMail;

namespace {

// The summary is the whole expected text, so it also fixes the order of the lines, the CRLF
// between them and the missing line break at the end.
struct ReceiveCase {
    const char* name;
    GetMail::MailServerParamsGet record;
    bool applyPort777Rule;
    const char* summary;
};

// Strings are optional so that a case can tell absent (nullopt) from empty (""). Protocol and auth
// are plain numbers, which lets cases pass codes outside the tables, such as 5 or -1. Port,
// protocol and auth are all int, so swapped arguments compile without an error.
GetMail::MailServerParamsGet Receive(std::optional<std::string> server, std::optional<std::string> user,
                                     std::optional<std::string> password, int port, int protocol, bool ssl,
                                     int auth) {
    GetMail::MailServerParamsGet r;
    r.Server = std::move(server);
    r.User = std::move(user);
    r.Password = std::move(password);
    r.Port = port;
    r.Protocol = protocol;
    r.UseSSL = ssl;
    r.AuthType = auth;
    return r;
}

// Takes no protocol, because on this side the protocol appears only in the derived record. The
// last argument is a bool here but a code number in Receive; an int passed by mistake would
// convert silently.
SendMail::MailServerParamsSend Send(std::optional<std::string> server, std::optional<std::string> user,
                                    std::optional<std::string> password, int port, bool ssl, bool auth) {
    SendMail::MailServerParamsSend r;
    r.Server = std::move(server);
    r.User = std::move(user);
    r.Password = std::move(password);
    r.Port = port;
    r.UseSSL = ssl;
    r.UseAuthentication = auth;
    return r;
}

// GoogleTest finds this through the argument's namespace, so it has to stay beside the type.
// Without it a failing case would be shown as a dump of the struct's bytes instead of its name.
void PrintTo(const ReceiveCase& c, std::ostream* os) {
    *os << c.name;
}

class ReceiveSummary : public testing::TestWithParam<ReceiveCase> {};

TEST_P(ReceiveSummary, ShowsEveryFieldWithThePasswordMasked) {
    // A copy, because GetParam() returns a const reference and the port rule changes the record it
    // is called on.
    auto record = GetParam().record;
    if (GetParam().applyPort777Rule) record.Murkse_Protokoll_ExchangeWebService_dran();
    EXPECT_EQ(record.ToString(), GetParam().summary);
}

// The mask has eight stars whether the password is absent, empty or set, so its length tells
// nothing. With the rule applied, port 777 turns into port 0 and ExchangeEWS even where the
// protocol was the unknown 9, while port 778 keeps its 9 and prints "Wrong Value: 9". The lambda's
// result becomes part of the test name, so names must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Records, ReceiveSummary,
    testing::Values(
        ReceiveCase{
            "Pop3Plain", Receive("pop.example.org", "anna", "geheim", 110, 0, false, 0), false,
            "Server: pop.example.org\r\nBenutzer: anna\r\nPasswort: ********\r\nPort: 110\r\nProtokoll: POP3"
            "\r\nVerschlüsselte Verbindung: False\r\nVerschlüsselungstyp: PLAIN"},
        ReceiveCase{"ImapCramMd5Ssl", Receive("imap", "bert", "", 993, 1, true, 1), false,
                    "Server: imap\r\nBenutzer: bert\r\nPasswort: ********\r\nPort: 993\r\nProtokoll: IMAP4"
                    "\r\nVerschlüsselte Verbindung: True\r\nVerschlüsselungstyp: CRAM_MD5"},
        ReceiveCase{"AllStringsAbsent", Receive(std::nullopt, std::nullopt, std::nullopt, 0, 2, false, 2),
                    false,
                    "Server: \r\nBenutzer: \r\nPasswort: ********\r\nPort: 0\r\nProtokoll: ExchangeEWS"
                    "\r\nVerschlüsselte Verbindung: False\r\nVerschlüsselungstyp: NTLM"},
        ReceiveCase{"ImapOAuth2", Receive("imap", "u", "eyJ.token", 993, 1, true, 3), false,
                    "Server: imap\r\nBenutzer: u\r\nPasswort: ********\r\nPort: 993\r\nProtokoll: IMAP4"
                    "\r\nVerschlüsselte Verbindung: True\r\nVerschlüsselungstyp: OAUTH2"},
        ReceiveCase{"WrongProtocol", Receive("s", "u", "p", 1, 5, false, 0), false,
                    "Server: s\r\nBenutzer: u\r\nPasswort: ********\r\nPort: 1\r\nProtokoll: Wrong Value: 5"
                    "\r\nVerschlüsselte Verbindung: False\r\nVerschlüsselungstyp: PLAIN"},
        ReceiveCase{"WrongAuthType", Receive("s", "u", "p", -3, 0, true, -1), false,
                    "Server: s\r\nBenutzer: u\r\nPasswort: ********\r\nPort: -3\r\nProtokoll: POP3"
                    "\r\nVerschlüsselte Verbindung: True\r\nVerschlüsselungstyp: Wrong Value: -1"},
        ReceiveCase{"Port777SelectsEws", Receive("ews", "u", "p", 777, 0, true, 2), true,
                    "Server: ews\r\nBenutzer: u\r\nPasswort: ********\r\nPort: 0\r\nProtokoll: ExchangeEWS"
                    "\r\nVerschlüsselte Verbindung: True\r\nVerschlüsselungstyp: NTLM"},
        ReceiveCase{"Port777KeepsNoWrongProtocol", Receive("ews", "u", "p", 777, 9, false, 0), true,
                    "Server: ews\r\nBenutzer: u\r\nPasswort: ********\r\nPort: 0\r\nProtokoll: ExchangeEWS"
                    "\r\nVerschlüsselte Verbindung: False\r\nVerschlüsselungstyp: PLAIN"},
        ReceiveCase{
            "Port778ChangesNothing", Receive("pop", "u", "p", 778, 9, false, 0), true,
            "Server: pop\r\nBenutzer: u\r\nPasswort: ********\r\nPort: 778\r\nProtokoll: Wrong Value: 9"
            "\r\nVerschlüsselte Verbindung: False\r\nVerschlüsselungstyp: PLAIN"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Port777Rule, ChangesTheReceiveRecordOnceAndOnlyFor777) {
    struct Case {
        int port, protocol, portAfter, protocolAfter;
    };
    // Port 0 with protocol 1 stays as it is: a port of 0 does not select ExchangeEWS by itself, it
    // is only what the rule leaves behind.
    for (const auto& c : {Case{777, 0, 0, 2}, Case{777, 1, 0, 2}, Case{778, 0, 778, 0}, Case{0, 1, 0, 1},
                          Case{-777, 0, -777, 0}}) {
        auto record = Receive("s", "u", "p", c.port, c.protocol, false, 0);
        record.Murkse_Protokoll_ExchangeWebService_dran();
        EXPECT_EQ(record.Port, c.portAfter) << c.port;
        EXPECT_EQ(record.Protocol, c.protocolAfter) << c.port;
        // The first call has already replaced 777 by 0, so the second finds nothing to match. For
        // {777, 1} the record goes to port 0, protocol 2 and stays there.
        record.Murkse_Protokoll_ExchangeWebService_dran();
        EXPECT_EQ(record.Port, c.portAfter) << "second time, " << c.port;
        EXPECT_EQ(record.Protocol, c.protocolAfter) << "second time, " << c.port;
    }
}

// The derived summary has one more line, the protocol between port and encryption. The derived
// protocol uses the send table, where ExchangeEWS is 1; in the receive table it is 2.
struct SendCase {
    const char* name;
    SendMail::MailServerParamsSend record;
    const char* summary;
    const char* derivedSummary;
    int derivedPort;
    int derivedProtocol;
};

void PrintTo(const SendCase& c, std::ostream* os) {
    *os << c.name;
}

class SendSummary : public testing::TestWithParam<SendCase> {};

TEST_P(SendSummary, ShowsEveryFieldAndTheDerivedProtocol) {
    const auto& c = GetParam();
    const SendMail::MailServerParamsSend_Neu derived(c.record);
    EXPECT_EQ(c.record.ToString(), c.summary);
    EXPECT_EQ(derived.ToString(), c.derivedSummary);
    // Through the base, as the trace and the checks see it.
    EXPECT_EQ(static_cast<const SendMail::MailServerParamsSend&>(derived).ToString(), c.derivedSummary);
    EXPECT_EQ(derived.Port, c.derivedPort);
    EXPECT_EQ(derived.Protocol, c.derivedProtocol);
    // Compared as optionals, so an absent string must stay absent in the derived record. The
    // summaries could not show this for the password, since absent and empty both print as the
    // mask.
    EXPECT_EQ(derived.Server, c.record.Server);
    EXPECT_EQ(derived.User, c.record.User);
    EXPECT_EQ(derived.Password, c.record.Password);
    EXPECT_EQ(derived.UseSSL, c.record.UseSSL);
    EXPECT_EQ(derived.UseAuthentication, c.record.UseAuthentication);
}

// Only 777 is rewritten: it gives port 0 and protocol 1, while 778, 25 and 0 keep their port and
// get protocol 0. The plain summary of the 777 case still shows 777.
INSTANTIATE_TEST_SUITE_P(
    Records, SendSummary,
    testing::Values(
        SendCase{
            "Smtp25", Send("smtp.example.org", "anna", "geheim", 25, false, true),
            "Server: smtp.example.org\r\nBenutzer: anna\r\nPasswort: ********\r\nPort: 25"
            "\r\nVerschlüsselte Verbindung: False\r\nAnleldung erforderlich: True",
            "Server: smtp.example.org\r\nBenutzer: anna\r\nPasswort: ********\r\nPort: 25\r\nProtokoll: SMTP"
            "\r\nVerschlüsselte Verbindung: False\r\nAnleldung erforderlich: True",
            25, 0},
        SendCase{"Port777IsEws", Send("ews", "u", "p", 777, true, false),
                 "Server: ews\r\nBenutzer: u\r\nPasswort: ********\r\nPort: 777"
                 "\r\nVerschlüsselte Verbindung: True\r\nAnleldung erforderlich: False",
                 "Server: ews\r\nBenutzer: u\r\nPasswort: ********\r\nPort: 0\r\nProtokoll: ExchangeEWS"
                 "\r\nVerschlüsselte Verbindung: True\r\nAnleldung erforderlich: False",
                 0, 1},
        SendCase{"Port778IsSmtp", Send("s", "u", "", 778, true, true),
                 "Server: s\r\nBenutzer: u\r\nPasswort: ********\r\nPort: 778"
                 "\r\nVerschlüsselte Verbindung: True\r\nAnleldung erforderlich: True",
                 "Server: s\r\nBenutzer: u\r\nPasswort: ********\r\nPort: 778\r\nProtokoll: SMTP"
                 "\r\nVerschlüsselte Verbindung: True\r\nAnleldung erforderlich: True",
                 778, 0},
        SendCase{"AllStringsAbsent", Send(std::nullopt, std::nullopt, std::nullopt, 0, false, false),
                 "Server: \r\nBenutzer: \r\nPasswort: ********\r\nPort: 0"
                 "\r\nVerschlüsselte Verbindung: False\r\nAnleldung erforderlich: False",
                 "Server: \r\nBenutzer: \r\nPasswort: ********\r\nPort: 0\r\nProtokoll: SMTP"
                 "\r\nVerschlüsselte Verbindung: False\r\nAnleldung erforderlich: False",
                 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Summaries, ShowTheMaskWhateverThePassword) {
    // The last entry begins with the mask itself, so a summary that let it through would still
    // contain eight stars.
    const std::optional<std::string> passwords[] = {std::nullopt, "", "geheim", "Grüße-2024", "********x"};
    for (const auto& password : passwords) {
        const auto send = Send("s", "u", password, 1, false, true);
        for (const auto& summary : {Receive("s", "u", password, 1, 0, false, 0).ToString(), send.ToString(),
                                    SendMail::MailServerParamsSend_Neu(send).ToString()}) {
            // The line breaks on both sides make the mask the complete value: "********x" would
            // put an x before the CRLF and not be found. Port 1 is used because the derived record
            // leaves it alone, so one search text fits the three summaries.
            EXPECT_NE(summary.find("\r\nBenutzer: u\r\nPasswort: ********\r\nPort: 1\r\n"), std::string::npos)
                << summary;
            // An absent password must not be dereferenced, and an empty one would be found at
            // position 0 of any text.
            if (password && !password->empty()) {
                EXPECT_EQ(summary.find(*password), std::string::npos) << summary;
            }
        }
    }
}

TEST(Summaries, DerivedRecordLeavesItsSourceAlone) {
    const auto send = Send("ews", "u", "p", 777, false, false);
    const SendMail::MailServerParamsSend_Neu derived(send);
    EXPECT_EQ(send.Port, 777);
    EXPECT_EQ(derived.Port, 0);
}

// The tables are separate, so a number has a meaning only together with its table: 2 is
// ExchangeEWS when receiving and a wrong value when sending. The two INT32 limits check that an
// unknown number is printed in full, with its sign.
TEST(CodeTables, NameKnownValuesAndOthersAsWrongValue) {
    struct Case {
        // A plain function pointer, so one loop can run through the three tables; their ToString
        // functions must keep this exact signature.
        std::string (*toString)(std::int32_t);
        std::int32_t value;
        const char* name;
    };
    const Case cases[] = {
        {Globals::ProtocolGet::ToString, 0, "POP3"},
        {Globals::ProtocolGet::ToString, 1, "IMAP4"},
        {Globals::ProtocolGet::ToString, 2, "ExchangeEWS"},
        {Globals::ProtocolGet::ToString, 3, "Wrong Value: 3"},
        {Globals::ProtocolSend::ToString, 0, "SMTP"},
        {Globals::ProtocolSend::ToString, 1, "ExchangeEWS"},
        {Globals::ProtocolSend::ToString, 2, "Wrong Value: 2"},
        {Globals::ProtocolSend::ToString, -1, "Wrong Value: -1"},
        {Globals::AuthTypesGet::ToString, 0, "PLAIN"},
        {Globals::AuthTypesGet::ToString, 1, "CRAM_MD5"},
        {Globals::AuthTypesGet::ToString, 2, "NTLM"},
        {Globals::AuthTypesGet::ToString, 3, "OAUTH2"},
        {Globals::AuthTypesGet::ToString, 4, "Wrong Value: 4"},
        {Globals::AuthTypesGet::ToString, 5, "Wrong Value: 5"},
        {Globals::AuthTypesGet::ToString, INT32_MIN, "Wrong Value: -2147483648"},
        {Globals::AuthTypesGet::ToString, INT32_MAX, "Wrong Value: 2147483647"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.toString(c.value), c.name) << c.value;
}

TEST(Records, NewRecordsAreAbsentZeroAndFalse) {
    // Declared without braces so that the values come from the type's own defaults. With {} a
    // member lacking a default could be zeroed by the language, and the test would prove less.
    const GetMail::MailServerParamsGet get;
    // An optional tests true as soon as it holds a string, even an empty one, so a default of ""
    // would fail here.
    EXPECT_FALSE(get.Server || get.User || get.Password);
    EXPECT_EQ(get.Port + get.Protocol + get.AuthType, 0);
    EXPECT_FALSE(get.UseSSL);
    const SendMail::MailServerParamsSend send;
    EXPECT_FALSE(send.Server || send.User || send.Password || send.UseSSL || send.UseAuthentication);
    EXPECT_EQ(send.Port, 0);
    const SendMail::MailContentInfo content;
    EXPECT_FALSE(content.From || content.To || content.CC || content.BCC || content.Subject ||
                 content.Attachments || content.AttachmentsPath || content.TextBody || content.HTMLBody);
    EXPECT_FALSE(content.Emfangsbestaetigung || content.HtmlMail);
    EXPECT_EQ(content.Wichtigkeit, 0);
}

using StringField = std::optional<std::string> SendMail::MailContentInfo::*;
// Pointers to members let the clone test loop over the string fields. A string field added to the
// record must be added here too, or that test will not cover it. The position counts as well:
// Subject is at index 4, which the clone test expects in its text.
constexpr StringField ContentStrings[] = {&SendMail::MailContentInfo::From,
                                          &SendMail::MailContentInfo::To,
                                          &SendMail::MailContentInfo::CC,
                                          &SendMail::MailContentInfo::BCC,
                                          &SendMail::MailContentInfo::Subject,
                                          &SendMail::MailContentInfo::Attachments,
                                          &SendMail::MailContentInfo::AttachmentsPath,
                                          &SendMail::MailContentInfo::TextBody,
                                          &SendMail::MailContentInfo::HTMLBody};

TEST(Clone, TurnsAbsentIntoEmptyAndKeepsEverythingElse) {
    SendMail::MailContentInfo absent;
    absent.Wichtigkeit = 7;
    absent.Emfangsbestaetigung = true;
    const auto fromAbsent = absent.Clone();
    // The right side is an optional holding "", which is not equal to nullopt, so a field left
    // absent fails.
    for (auto field : ContentStrings) EXPECT_EQ(fromAbsent.*field, std::optional<std::string>(""));
    EXPECT_EQ(fromAbsent.Wichtigkeit, 7);
    EXPECT_TRUE(fromAbsent.Emfangsbestaetigung);
    EXPECT_FALSE(fromAbsent.HtmlMail);

    SendMail::MailContentInfo full;
    int n = 0;
    // The number makes each text different, so a clone that mixed up two fields would be noticed.
    for (auto field : ContentStrings) full.*field = "Feld " + std::to_string(n++) + " äöü";
    full.To = "";  // empty stays empty
    // The flags are set the other way round from the first record, so a clone that swapped them or
    // returned a constant would fail in one of the two halves.
    full.HtmlMail = true;
    full.Wichtigkeit = -2;
    auto copy = full.Clone();
    for (auto field : ContentStrings) EXPECT_EQ(copy.*field, full.*field);
    EXPECT_EQ(copy.Wichtigkeit, -2);
    EXPECT_TRUE(copy.HtmlMail);
    EXPECT_FALSE(copy.Emfangsbestaetigung);
    // Nothing shared: changing the copy leaves the source alone.
    *copy.Subject += " geändert";
    EXPECT_EQ(*full.Subject, "Feld 4 äöü");
}

TEST(NullStringToEmptyString, OnlyAbsentBecomesEmpty) {
    EXPECT_EQ(Globals::NullStringToEmptyString(std::nullopt), "");
    EXPECT_EQ(Globals::NullStringToEmptyString(std::string()), "");
    // The length of 3 is needed on both sides: built from the bare literal, the string would end
    // at the NUL and hold only "a". The check shows that text after a NUL is kept.
    EXPECT_EQ(Globals::NullStringToEmptyString(std::string("a\0b", 3)), std::string("a\0b", 3));
}

// The two defaults are checked separately, so changing either one needs its own change here.
TEST(Timeouts, AreSixSeconds) {
    EXPECT_EQ(Globals::ServerTimeoutGetDefault, 6);
    EXPECT_EQ(Globals::ServerTimeoutSendDefault, 6);
}

}  // namespace
