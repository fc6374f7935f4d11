#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "components/AddressCollection.h"
#include "components/Mail.h"
#include "components/failures/MailException.h"
#include "components/mime/AddressHeaders.h"
#include "components/mime/RawMessageSender.h"

namespace Varnok::Components {
namespace {

using ::testing::HasSubstr;

// Groups inside groups, as deep as the text is long: GMime would recurse once per "x:" and run out of stack.
std::string Nested(std::size_t depth) {
    std::string groups;
    for (std::size_t i = 0; i < depth; ++i) groups += "x: ";
    return groups + "a@example.org";
}

TEST(NestedGroups, AFetchedHeaderStillGivesItsSubjectAndSender) {
    const std::string header =
        "From: " + Nested(200000) + "\r\nTo: " + Nested(200000) + "\r\nSubject: Bericht id:7\r\n\r\nText\r\n";
    Mail mail;
    mail.Load(header);
    EXPECT_EQ(mail.Subject(), "Bericht id:7");
    EXPECT_EQ(mail.Content(), header);
    EXPECT_EQ(SenderOfRawMessage(header), std::nullopt);

    const auto sender =
        SenderOfRawMessage("To: " + Nested(200000) + "\r\nFrom: Anna <anna@example.org>\r\n\r\n");
    ASSERT_TRUE(sender);
    EXPECT_EQ(sender->Address, "anna@example.org");
}

TEST(NestedGroups, AHostListNestedTooDeepIsRefusedAndAFewGroupsAreRead) {
    try {
        (void)AddressCollection(Nested(200000));
        FAIL() << "a list of nested groups was read";
    } catch (const MailException& e) {
        EXPECT_THAT(e.Message(), HasSubstr("Gruppen"));
    }
    // ";" separates host entries, so each group stays open and the next one lies inside it.
    const AddressCollection few("Team: a@example.org; Leitung: b@example.org; c@example.org");
    ASSERT_EQ(few.Addresses().size(), 3U);
    EXPECT_EQ(few.Addresses()[2].Address, "c@example.org");
}

// GMime loses what it read of an address before a comment that never closes (a leak per call), and keeps
// only some of the addresses around it.
TEST(OpenComment, AHostListIsRefusedAndAFetchedSenderSkipped) {
    for (const char* list : {"a@x (b@x, c@y", "x@y, e@[1] ("}) {
        try {
            (void)AddressCollection(list);
            FAIL() << "read: " << list;
        } catch (const MailException& e) {
            EXPECT_THAT(e.Message(), HasSubstr(list));
        }
    }
    EXPECT_EQ(AddressCollection("a@x (Büro), b@y").Addresses().size(), 2U);
    EXPECT_TRUE(NestingOf("a@x (b (c)").CommentOpen);
    EXPECT_TRUE(NestingOf(std::string_view("a@x (b\0)", 8)).CommentOpen);
    EXPECT_FALSE(NestingOf("\"Meier (Vertrieb)\" <a@x> (c\\))").CommentOpen);
    // GMime may read a quote as a plain character, and then the comment as open.
    EXPECT_TRUE(NestingOf("\"(\" <a@x>").CommentOpen);
    EXPECT_EQ(SenderOfRawMessage("From: e@[1] (\r\nSubject: s\r\n\r\n"), std::nullopt);
}

// GMime reads broken text its own way: a quote that never closes is a plain character to it, so the groups
// and the comment behind one are real to GMime; and each entry of a host list goes to GMime alone, read up
// to its own first NUL byte.
TEST(NestedGroups, WhatGMimeReadsOfBrokenTextIsCheckedNotWhatTheStandardSays) {
    const std::string openQuote = "\"" + Nested(200000);
    const std::string afterNul = std::string("a@x\0; ", 6) + Nested(200000);
    const std::string leakAfterNul = std::string("a@x\0; e@[1](", 12);
    for (const std::string& list :
         {openQuote, afterNul, std::string("a\"b, e@[]("), std::string(R"X("""@"""",e@[](""""""")X"),
          leakAfterNul, "\"" + Nested(MostGroupDepth + 1)}) {
        EXPECT_THROW((void)AddressCollection(list), MailException) << list.substr(0, 40);
    }
    EXPECT_EQ(SenderOfRawMessage("From: " + openQuote + "\r\nSubject: s\r\n\r\n"), std::nullopt);
    EXPECT_EQ(SenderOfRawMessage("From: a\"b, e@[](\r\nSubject: s\r\n\r\n"), std::nullopt);
    EXPECT_EQ(SenderOfRawMessage("From: \"Re: x\" <a@x>\r\n\r\n")->Address, "a@x");
    // Colons count for each entry, so a long list of names with colons is read.
    std::string names;
    for (std::size_t i = 0; i <= MostGroupDepth; ++i) names += "\"Re: " + std::to_string(i) + "\" <a@x>, ";
    EXPECT_EQ(AddressCollection(names).Addresses().size(), MostGroupDepth + 1);
}

TEST(NestedGroups, DepthCountsOnlyColonsThatOpenGroups) {
    struct Case {
        const char* list;
        std::size_t depth;
    };
    for (const auto& c : std::vector<Case>{{"a@example.org", 0},
                                           {"undisclosed-recipients:;", 1},
                                           {"a: b@x;, c: d@x;", 1},
                                           {"a: b: c@x", 2},
                                           {"\"Re: x\" <a@x>, (Kommentar: (innen: ja)) b@x", 0},
                                           {R"(<x:y@x>, a@[IPv6:::1], "a\": b" <c@x>)", 0}}) {
        EXPECT_EQ(NestingOf(c.list).GroupDepth, c.depth) << c.list;
    }
}

TEST(NestedGroups, OnlyTheHeaderBlockGoesToTheParserWithDeepAddressFieldsRenamed) {
    const std::string deep = Nested(MostGroupDepth + 1);
    const std::string message = "to : " + deep + "\r\n\tx: y\r\nCc: a@x\r\nSubject: s\r\n\r\nTo: body\r\n";
    EXPECT_EQ(HeaderBlockForParsing(message, AddressFields::Keep),
              "X-to : " + deep + "\r\n\tx: y\r\nCc: a@x\r\nSubject: s\r\n\r\n");
    EXPECT_EQ(HeaderBlockForParsing(message, AddressFields::Drop),
              "X-to : " + deep + "\r\n\tx: y\r\nX-Cc: a@x\r\nSubject: s\r\n\r\n");
    EXPECT_EQ(HeaderBlockForParsing("Subject: s\nFrom: a@x", AddressFields::Keep),
              "Subject: s\nFrom: a@x\r\n\r\n");
}

}  // namespace
}  // namespace Varnok::Components
