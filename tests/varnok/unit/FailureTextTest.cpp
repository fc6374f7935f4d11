#include <gtest/gtest.h>

#include <cerrno>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "components/curl/CurlFailure.h"
#include "components/failures/FailurePlace.h"
#include "components/failures/MailException.h"
#include "operations/FailureText.h"

namespace {

using Varnok::Components::ConnectionFact;
using Varnok::Components::ShortFunctionName;

// The signatures GCC and Clang give a source_location, and what a reader of an error text gets.
TEST(FailurePlace, NamesClassAndFunctionWithoutSignatureOrNamespaces) {
    struct Case {
        std::string signature;
        std::string name;
    };
    for (const auto& c : std::vector<Case>{
             {"void Varnok::Components::SmtpSendSession::Fail(CURLcode, const std::string&)",
              "SmtpSendSession::Fail"},
             {"void Varnok::Components::SmtpSendSession::Fail(CURLcode, const std::string &)",
              "SmtpSendSession::Fail"},
             {"Varnok::Components::Ews::SoapResponse Varnok::Components::Ews::EwsTransport::Post(const "
              "std::string&, Varnok::Components::Ews::RequestBody&, Varnok::Components::Ews::Exchange)",
              "EwsTransport::Post"},
             {"void Varnok::Components::RaiseSmtpFailure(CURLcode, std::string_view, std::string_view, "
              "std::string_view, std::source_location)",
              "RaiseSmtpFailure"},
             {"Varnok::Components::{anonymous}::Fill(std::string&)::<lambda(int)>", "Fill"},
             {"auto (anonymous namespace)::Fill(std::string &)::(anonymous class)::operator()(int) const",
              "Fill"},
             {"std::vector<std::basic_string<char> > Varnok::Components::Pop3Session::List()",
              "Pop3Session::List"},
             {"decltype(auto) Varnok::Components::MailClient::Impl::Guarded(Step&&) [with Step = "
              "Varnok::Components::MailClient::Quit()::<lambda(Varnok::Components::MailboxSession&)>]",
              "Impl::Guarded"},
             {"static int Varnok::Components::CurlEasy::OnDebug(CURL*, curl_infotype, char*, size_t, void*)",
              "CurlEasy::OnDebug"},
         }) {
        EXPECT_EQ(ShortFunctionName(c.signature), c.name) << c.signature;
    }
}

TEST(FailurePlace, FullDescriptionEndsInTheShortPlace) {
    const int line = __LINE__ + 1;
    const Varnok::Components::SocketException failure("Keine Verbindung");
    const std::string text = failure.FullDescription();
    EXPECT_EQ(text.substr(0, text.rfind("\r\n")), "SocketException\r\nKeine Verbindung");
    EXPECT_EQ(text.substr(text.rfind("\r\n") + 2),
              "bei FailurePlace_FullDescriptionEndsInTheShortPlace_Test::TestBody (FailureTextTest.cpp:" +
                  std::to_string(line) + ")");
}

// The standard library's failures carry English words; a person reads German ones.
TEST(FailurePlace, StandardFailuresAreToldInGerman) {
    EXPECT_EQ(Varnok::FailureText::FullDescription(std::make_exception_ptr(std::bad_alloc())),
              "Fehler\r\nDer Arbeitsspeicher reicht für diese Aufgabe nicht aus");
    EXPECT_EQ(Varnok::FailureText::FullDescription(
                  std::make_exception_ptr(std::system_error(ENOENT, std::generic_category(), "open"))),
              "Fehler\r\nSystemfehler: die Datei gibt es nicht");
}

// libcurl 7.88's notes as its debug callback gives them; what they tell a reader, in German.
TEST(ConnectionFacts, TellWhatLibcurlNotedInGermanAndDropTheRest) {
    struct Case {
        std::string note;
        std::string fact;
    };
    for (const auto& c : std::vector<Case>{
             {"  Trying 127.0.0.1:25...\n", "Verbindungsaufbau zu 127.0.0.1:25"},
             {"Connected to mail.example.org (192.0.2.1) port 587 (#0)\n",
              "Verbunden mit mail.example.org (192.0.2.1), Port 587"},
             {"connect to 127.0.0.1 port 1 failed: Connection refused\n",
              "Verbindung zu 127.0.0.1, Port 1 fehlgeschlagen: Verbindung abgelehnt"},
             {"Could not resolve host: nohost.invalid\n", "Der Name nohost.invalid ist unbekannt"},
             {"SSL connection using TLSv1.3 / TLS_AES_256_GCM_SHA384\n",
              "Verschlüsselt mit TLSv1.3 / TLS_AES_256_GCM_SHA384"},
             {" subject: CN=localhost\n", "  ausgestellt für: CN=localhost"},
             {"  CAfile: /etc/ssl/certs/ca-certificates.crt\n", ""},
             {"  CApath: /etc/ssl/certs\n", ""},
             {"STARTTLS not supported.\n", ""},
             {"response reading failed (errno: 0)\n", ""},
             {"Connection #0 to host 127.0.0.1 left intact\n", ""},
             {"No known authentication mechanisms supported!\n",
              "Keines der angebotenen Anmeldeverfahren kann verwendet werden"},
         }) {
        EXPECT_EQ(ConnectionFact(c.note), c.fact) << c.note;
    }
}

}  // namespace
