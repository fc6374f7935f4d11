#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "components/AddressCollection.h"
#include "components/failures/MailException.h"

namespace {

using testing::HasSubstr;
using namespace Varnok::Components;

// A refused list throws out of this helper, so an unexpected refusal fails the calling test.
std::vector<std::string> AddressesOf(const char* list) {
    std::vector<std::string> out;
    const AddressCollection collection(list);
    for (const auto& a : collection.Addresses()) out.push_back(a.Address);
    return out;
}

TEST(AddressCollection, KeepsEveryAddressAndSkipsEmptyEntries) {
    struct Case {
        const char* list;
        std::vector<std::string> addresses;
    };
    for (const auto& c : std::vector<Case>{
             {"a@example.org;; b@example.org;", {"a@example.org", "b@example.org"}},
             {"Müller, Hans <h@example.org>, x@example.org", {"h@example.org", "x@example.org"}},
             {"Team: a@example.org, b@example.org", {"a@example.org", "b@example.org"}},
             {"a@[192.0.2.1]; \"a b\"@example.org (Kommentar, mit Komma)",
              {"a@[192.0.2.1]", "\"a b\"@example.org"}},
             {"Unbekannte Empfänger:", {}},
         }) {
        EXPECT_EQ(AddressesOf(c.list), c.addresses) << c.list;
    }
}

// An entry that is no address fails the whole list with its own text: no recipient vanishes unseen.
TEST(AddressCollection, RefusesAnEntryThatIsNoAddressAndNamesIt) {
    struct Case {
        const char* list;
        const char* named;
    };
    for (const auto& c : std::vector<Case>{{"good@example.org; a@", ": a@"},
                                           {"a@", ": a@"},
                                           {"good@example.org, bob", ": bob"},
                                           {"@example.org", ": @example.org"},
                                           {"a@b..c", ": a@b..c"},
                                           {"Name <a@>; b@example.org", ": Name <a@>"},
                                           {"a@example.org x", ": a@example.org x"},
                                           {"a@example.org; <>", ": <>"},
                                           // Text after an address, which GMime drops.
                                           {"<b@x.org> NOTIFY=SUCCESS", ": <b@x.org> NOTIFY=SUCCESS"},
                                           {"<b@x.org> x y; c@x.org", ": <b@x.org> x y"},
                                           {"<b@x.org> .", ": <b@x.org> ."},
                                           {"<<b@x.org>>", ": <<b@x.org>>"},
                                           {"<b@x.org> <c@x.org>", ": <b@x.org> <c@x.org>"},
                                           {"Meier: Vertrieb <b@x.org> x", ": Meier: Vertrieb <b@x.org> x"},
                                           {"b@x.org .", ": b@x.org ."},
                                           {"b@x.org x@", ": b@x.org x@"},
                                           {"b@x.org >", ": b@x.org >"},
                                           {"b@x.org :", ": b@x.org :"},
                                           // A group's member GMime loses.
                                           {"Meier: Vertrieb b@x.org", ": Meier: Vertrieb b@x.org"},
                                           {"Team: x y", ": Team: x y"},
                                           {"Team: <>", ": Team: <>"}}) {
        SCOPED_TRACE(c.list);
        try {
            (void)AddressCollection(c.list);
            FAIL() << "accepted";
        } catch (const MailException& e) {
            EXPECT_EQ(e.Message(),
                      std::string("Die E-Mail-Adresse ist ungültig und wird abgelehnt") + c.named);
        }
    }
}

// A name with a colon, as a user types it, is a name; a group with a colon and its members stays a group.
TEST(AddressCollection, KeepsADisplayNameWithAColonAndReadsGroupsAsBefore) {
    struct Case {
        const char* list;
        std::vector<std::pair<std::string, std::string>> read;  // name, address
    };
    for (const auto& c : std::vector<Case>{
             {"\"Meier: Vertrieb\" <m@x.org>", {{"Meier: Vertrieb", "m@x.org"}}},
             {"Meier: Vertrieb <m@x.org>", {{"Meier: Vertrieb", "m@x.org"}}},
             {"b@x.org;  Meier:Vertrieb\t<m@x.org>", {{"", "b@x.org"}, {"Meier:Vertrieb", "m@x.org"}}},
             {"Firma: Abt. 3: Meier <m@x.org>", {{"Firma: Abt. 3: Meier", "m@x.org"}}},
             {"Meier: \"Vertrieb, Nord\" <m@x.org>", {{"Meier: Vertrieb, Nord", "m@x.org"}}},
             {"\"Meier\": Vertrieb (Nord) <m@x.org>", {{"Meier: Vertrieb (Nord)", "m@x.org"}}},
             {"Meier\\:x: Vertrieb <m@x.org>", {{"Meier:x: Vertrieb", "m@x.org"}}},
             {"Vertrieb: Müller, Hans <h@x.org>", {{"Vertrieb: Müller, Hans", "h@x.org"}}},
             {"„Meier: Vertrieb“ <m@x.org>", {{"„Meier: Vertrieb“", "m@x.org"}}},
             {"Team: a@x.org, b@x.org;", {{"", "a@x.org"}, {"", "b@x.org"}}},
             {"Team: <a@x.org>, Bea <b@x.org>;", {{"", "a@x.org"}, {"Bea", "b@x.org"}}},
             {"Team: a@x.org; Leitung: b@x.org; c@x.org",
              {{"", "a@x.org"}, {"", "b@x.org"}, {"", "c@x.org"}}},
             {"Team: (niemand);", {}},
             {"Bea <b@x.org>\t(Büro)\t", {{"Bea", "b@x.org"}}},
             {"\"a\\\"b\" <c@x.org>; <d@x.org> (Büro\\) Nord)", {{"a\"b", "c@x.org"}, {"", "d@x.org"}}},
             {"Meier: a\\ <m@x.org>", {{"Meier: a", "m@x.org"}}},
             {"a @ x.org b@x.org", {{"", "a@x.org"}, {"", "b@x.org"}}},
             {"\"x@y\"@x.org (Büro: Nord)", {{"Büro: Nord", "\"x@y\"@x.org"}}},
         }) {
        std::vector<std::pair<std::string, std::string>> read;
        const AddressCollection collection(c.list);
        for (const auto& a : collection.Addresses()) read.emplace_back(a.DisplayName, a.Address);
        EXPECT_EQ(read, c.read) << c.list;
    }
}

// A line break could start a header line; an encoded word in a name decodes to any byte.
TEST(AddressCollection, RefusesALineBreakAlsoWhereAnEncodedNameDecodesToOneWithAShortText) {
    const std::string longList = std::string(100000, 'a') + "@x.org\r\n";
    for (const std::string& list : {std::string("b@x.org; =?utf-8?b?YQpi?= <a@x.org>"),
                                    std::string("Meier: =?utf-8?q?a=0Db?= <a@x.org>"),
                                    std::string("\"=?x:y?b?YQpi?=\" <a@x.org>"), longList}) {
        SCOPED_TRACE(list.substr(0, 80));
        try {
            (void)AddressCollection(list);
            FAIL() << "accepted";
        } catch (const MailException& e) {
            EXPECT_THAT(e.Message(), HasSubstr("enthält einen Zeilenumbruch und wird abgelehnt: "));
            EXPECT_LT(e.Message().size(), 200U);
        }
    }
}

TEST(AddressCollection, RefusesAnOverlongAddressWithAShortText) {
    const std::string local(10 * 1024 * 1024, 'a');
    for (const std::string& list :
         {local + "@example.org", "x@example.org; Name <" + local + "@example.org>"}) {
        try {
            (void)AddressCollection(list);
            FAIL() << "accepted";
        } catch (const MailException& e) {
            EXPECT_THAT(e.Message(), HasSubstr("länger als 254 Zeichen und wird abgelehnt: "));
            // The ten-megabyte address must be shortened in the message, which may end up in logs
            // or dialogs.
            EXPECT_LT(e.Message().size(), 200U);
        }
    }
    // Exactly at the limit: 64 + 1 + 185 + 4 = 254 characters, which is still accepted.
    const std::string longest = std::string(64, 'a') + "@" + std::string(185, 'b') + ".org";
    ASSERT_EQ(longest.size(), 254U);
    EXPECT_EQ(AddressesOf(longest.c_str()), std::vector<std::string>{longest});
}

}  // namespace
