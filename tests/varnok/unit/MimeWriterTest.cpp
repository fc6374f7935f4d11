#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "components/AddressCollection.h"
#include "components/failures/MailException.h"
#include "components/mime/MessageFile.h"
#include "components/mime/MimeWriter.h"

namespace Varnok::Components {
namespace {

using ::testing::HasSubstr;

std::string ReadAll(MessageBytes& message) {
    std::string out;
    char buffer[4096];
    message.Rewind();
    for (std::size_t n; (n = message.Read(buffer, sizeof buffer)) > 0;) out.append(buffer, n);
    return out;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2) {
        lines.push_back(text.substr(start, at - start));
    }
    return lines;
}

TEST(MimeWriter, EveryLineIsLegalWhateverTheInput) {
    SmtpMail mail;
    mail.From = MailAddress{"Jörg", "j@example.org"};
    mail.To = AddressCollection("a@example.org");
    mail.Subject = std::string(300, 'x') + " Größe " + std::string(200, 'y');
    mail.TextBody = std::string(5000, 'a') + "\nzwei\rdrei\r\nvier ü";
    mail.HtmlBody = "<p>" + std::string(3000, 'h') + "</p>\n";
    mail.AddAttachment(std::string(200, 'n') + ".txt", std::string(10000, '\n'));
    const auto message = WriteMessage(mail);
    const std::string bytes = ReadAll(*message);

    EXPECT_EQ(bytes.size(), message->Size());
    std::string withoutCrlf = bytes;
    for (auto at = withoutCrlf.find("\r\n"); at != std::string::npos; at = withoutCrlf.find("\r\n", at))
        withoutCrlf.erase(at, 2);
    EXPECT_EQ(withoutCrlf.find_first_of("\r\n"), std::string::npos) << "a bare CR or LF";
    for (const auto& line : Lines(bytes)) {
        EXPECT_LE(line.size(), 998U);
        for (unsigned char c : line) EXPECT_LT(c, 0x80) << "8-bit byte in: " << line.substr(0, 60);
    }
}

TEST(MimeWriter, MessageFileHasNoNameAndFailuresAreClear) {
    SmtpMail mail;
    mail.To = AddressCollection("a@example.org");
    auto message = WriteMessage(mail);
    auto* file = dynamic_cast<TempFileMessage*>(message.get());
    ASSERT_NE(file, nullptr);
    const int fd = file->DuplicateDescriptor();
    const auto target = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd)).string();
    ::close(fd);
    EXPECT_THAT(target, HasSubstr("(deleted)"));

    mail.AddAttachment(std::filesystem::path("/nonexistent/varnok/anhang.pdf"));
    try {
        (void)WriteMessage(mail);
        FAIL() << "a missing attachment was written";
    } catch (const MailException& e) {
        EXPECT_THAT(e.Message(), HasSubstr("/nonexistent/varnok/anhang.pdf"));
    }
}

TEST(MimeAddressList, SplitsAtSemicolonsAndCommasKeepingNames) {
    struct Case {
        const char* list;
        std::vector<std::pair<std::string, std::string>> addresses;  // name, address
    };
    const std::vector<Case> cases = {
        {"a@example.org", {{"", "a@example.org"}}},
        {"a@example.org; b@example.org,c@example.org",
         {{"", "a@example.org"}, {"", "b@example.org"}, {"", "c@example.org"}}},
        {"Jörg Müller <j@example.org>;", {{"Jörg Müller", "j@example.org"}}},
        {"\"Müller; Jörg\" <j@example.org>; \"Ärger, Anna\" <a@example.org>",
         {{"Müller; Jörg", "j@example.org"}, {"Ärger, Anna", "a@example.org"}}},
        {" ; ,", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        std::vector<std::pair<std::string, std::string>> got;
        const AddressCollection collection(c.list);
        for (const auto& a : collection.Addresses()) got.emplace_back(a.DisplayName, a.Address);
        EXPECT_EQ(got, c.addresses);
    }
}

TEST(MimeAddressList, LineBreaksAreRefused) {
    for (const char* list :
         {"a@example.org\r\nRCPT TO:<b@example.org>", "a@example.org\n", "\"A\rB\" <a@example.org>"}) {
        SCOPED_TRACE(list);
        EXPECT_THROW(AddressCollection{list}, MailException);
        AddressCollection collection;
        EXPECT_THROW(collection.Add(list), MailException);
        EXPECT_TRUE(collection.Empty());
    }
}

}  // namespace
}  // namespace Varnok::Components
