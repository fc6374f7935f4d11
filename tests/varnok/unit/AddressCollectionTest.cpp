/*
 * Checks how a list of recipients is split into addresses, what is refused and with which words.
 * The accepting tests go through AddressesOf, which drops the names and compares bare addresses in
 * order. The refusing tests build the collection directly and examine the exception, since a
 * single bad entry makes the constructor throw.
 */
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
                                           {"a@example.org; <>", ": <>"}}) {
        SCOPED_TRACE(c.list);
        try {
            (void)AddressCollection(c.list);
            FAIL() << "accepted";
        } catch (const MailException& e) {
            // Comparing the full text proves that the whole entry is named, "Name <a@>" and not
            // just "a@", and that good neighbours are not.
            EXPECT_EQ(e.Message(),
                      std::string("Die E-Mail-Adresse ist ungültig und wird abgelehnt") + c.named);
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
