/*
 * Checks how a mail dialogue is recorded and put into error texts. Capture appends units in order,
 * each with its direction; Text gives them back unmarked, and TraceText marks the speaker of each
 * line. CompletedErrorText then joins reason, parameters and, where there is one, the
 * conversation.
 */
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
    // Replacement goes byte by byte: ü and ß take two bytes each in UTF-8, hence four question
    // marks. The literal is split before "e" because e is a hex digit and would be read as part of
    // the escape.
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
    conversation.Capture("USER u\r\n", Sent);
    conversation.Capture("+OK", Received);
    conversation.Capture("250-STARTTLS\n", Received);
    conversation.Capture("\r\n", Received);
    // A missing line end is added, a bare LF becomes CRLF, and an existing CRLF is not doubled.
    // The unit holding just CRLF stays as an empty line.
    EXPECT_EQ(conversation.Text(), "USER u\r\n+OK\r\n250-STARTTLS\r\n\r\n");
}

TEST(ServerConversationUnit, TheTracedFormMarksWhoSaidEachLine) {
    ServerConversation conversation;
    conversation.Capture("EHLO host\r\n", Sent);
    conversation.Capture("250-mail.example.org\r\n250-AUTH PLAIN\r\n250 OK\r\n", Received);
    // An empty unit still counts as a line, "S: " in the trace and a lone CRLF in the text.
    conversation.Capture("", Received);
    EXPECT_EQ(conversation.TraceText(),
              "C: EHLO host\r\nS: 250-mail.example.org\r\nS: 250-AUTH PLAIN\r\nS: 250 OK\r\nS: \r\n");
    // The error text keeps its own form: the units as they came, unmarked.
    EXPECT_EQ(conversation.Text(), "EHLO host\r\n250-mail.example.org\r\n250-AUTH PLAIN\r\n250 OK\r\n\r\n");
}

TEST(CompletedErrorText, AddsParametersAndTheConversationOnlyWhereThereIsOne) {
    struct Case {
        std::optional<std::string> conversation;
        std::string text;
    };
    // An empty conversation is treated like an absent one, so no heading appears with nothing
    // beneath it.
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
