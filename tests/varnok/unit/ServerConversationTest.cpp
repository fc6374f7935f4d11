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

TEST(ServerConversationUnit, EachUnitStandsOnALineOfItsOwn) {
    ServerConversation conversation;
    conversation.Capture("USER u\r\n");
    conversation.Capture("+OK");
    conversation.Capture("250-STARTTLS\n");
    conversation.Capture("\r\n");
    EXPECT_EQ(conversation.Text(), "USER u\r\n+OK\r\n250-STARTTLS\r\n\r\n");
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
