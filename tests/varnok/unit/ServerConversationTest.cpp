#include <gtest/gtest.h>

#include <string>

#include "operations/ServerConversation.h"

using Varnok::AsciiUnit;
using Varnok::CompletedErrorText;
using Varnok::ServerConversation;

namespace {

TEST(ServerConversationUnit, ReadsBytesAsAsciiWithQuestionMarksAbove127) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    for (const auto& c : std::vector<Case>{{"+OK ready\r\n", "+OK ready\r\n"},
                                           {"Gr\xc3\xbc\xc3\x9f"
                                            "e",
                                            "Gr????e"},
                                           {std::string("\x7f\x80\xff", 3), "\x7f??"},
                                           {"", ""}}) {
        EXPECT_EQ(AsciiUnit(c.bytes), c.text) << c.bytes;
    }
}

constexpr auto Sent = ServerConversation::Direction::Sent;
constexpr auto Received = ServerConversation::Direction::Received;

TEST(ServerConversationUnit, EachUnitStandsOnALineOfItsOwn) {
    ServerConversation conversation;
    conversation.Capture("USER u
", Sent);
    conversation.Capture("+OK", Received);
    conversation.Capture("250-STARTTLS
", Received);
    conversation.Capture("
", Received);
    EXPECT_EQ(conversation.Text(), "USER u
+OK
250-STARTTLS

");
}

TEST(ServerConversationUnit, TheTracedFormMarksWhoSaidEachLine) {
    ServerConversation conversation;
    conversation.Capture("EHLO host
", Sent);
    conversation.Capture("250-mail.example.org
250-AUTH PLAIN
250 OK
", Received);
    conversation.Capture("", Received);
    EXPECT_EQ(conversation.TraceText(),
              "C: EHLO host
S: 250-mail.example.org
S: 250-AUTH PLAIN
S: 250 OK
S: 
");
    // The error text keeps its own form: the units as they came, unmarked.
    EXPECT_EQ(conversation.Text(), "EHLO host
250-mail.example.org
250-AUTH PLAIN
250 OK

");
}

TEST(CompletedErrorText, AddsParametersAndTheConversationOnlyWhereThereIsOne) {
    struct Case {
        std::optional<std::string> conversation;
        std::string text;
    };
    for (const auto& c : std::vector<Case>{
             {std::nullopt, "Grund\r\n\r\nAktuelle Parameter:\r\nServer: x"},
             {std::string(), "Grund\r\n\r\nAktuelle Parameter:\r\nServer: x"},
             {std::string("+OK\r\n\r\n"),
              "Grund\r\n\r\nAktuelle Parameter:\r\nServer: x\r\n\r\nKommunikation:\r\n+OK\r\n\r\n"},
         }) {
        EXPECT_EQ(CompletedErrorText("Grund", "Server: x", c.conversation), c.text);
    }
}

}  // namespace
