/*
 * Composes mails, has WriteMessage turn them into bytes and checks those bytes against GMime's own
 * output, against the limits on mail lines and, for attachments that cannot be read, against the
 * expected error text. A message asked for with MessageReading::Once may still be in the making
 * while it is read, so a failure can come out of reading it as well as out of WriteMessage. The
 * last tests cover how AddressCollection splits and refuses address lists. Tests that need files
 * create them in the temporary directory under names holding the process id, so that parallel runs
 * do not meet.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "components/AddressCollection.h"
#include "components/failures/MailException.h"
#include "components/mime/GMime.h"
#include "components/mime/MessageFile.h"
#include "components/mime/MimeWriter.h"

namespace Varnok::Components {
namespace {

using ::testing::HasSubstr;

// Collects the message from its first byte until Read returns 0. A MailException thrown by Read
// passes through to the caller, which the test with the vanished file relies on.
std::string ReadAll(MessageBytes& message) {
    std::string out;
    char buffer[4096];
    message.Rewind();
    for (std::size_t n; (n = message.Read(buffer, sizeof buffer)) > 0;) out.append(buffer, n);
    return out;
}

// Splits at CRLF only, so a bare CR or LF stays inside its line. Text after the last CRLF is not
// returned: "a\r\nb" gives just "a".
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2) {
        lines.push_back(text.substr(start, at - start));
    }
    return lines;
}

// The message as GMime alone writes it: every base64 body decoded and encoded again by GMime's own encoder
// and newline filter, everything else as it stands.
std::string AsGMimeWritesIt(const std::string& bytes) {
    EnsureGMime();
    GObjectPtr<GMimeStream> input(g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size()));
    GObjectPtr<GMimeParser> parser(g_mime_parser_new_with_stream(input.get()));
    GObjectPtr<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), nullptr));
    // Much shorter than the messages compared here, so a message GMime cannot parse shows up as a
    // difference in size.
    if (!message) return "(kein MIME)";
    g_mime_message_foreach(
        message.get(),
        [](GMimeObject*, GMimeObject* part, gpointer) {
            // The walk also visits multipart containers, which have no content of their own to
            // encode.
            if (!GMIME_IS_PART(part)) return;
            GMimePart* leaf = GMIME_PART(part);
            if (g_mime_part_get_content_encoding(leaf) != GMIME_CONTENT_ENCODING_BASE64) return;
            GObjectPtr<GMimeStream> raw(g_mime_stream_mem_new());
            // Writing the wrapper's content decodes it, so raw receives the attachment's plain
            // bytes and none of the base64 text under test.
            g_mime_data_wrapper_write_to_stream(g_mime_part_get_content(leaf), raw.get());
            g_mime_stream_reset(raw.get());
            // The default encoding marks these bytes as not encoded. As the part itself is
            // declared base64, GMime has to run its own encoder on output; content already marked
            // as base64 would be copied through, and the comparison would set the writer's text
            // against itself.
            GObjectPtr<GMimeDataWrapper> content(
                g_mime_data_wrapper_new_with_stream(raw.get(), GMIME_CONTENT_ENCODING_DEFAULT));
            g_mime_part_set_content(leaf, content.get());
            g_mime_part_set_content_encoding(leaf, GMIME_CONTENT_ENCODING_BASE64);
        },
        nullptr);
    GObjectPtr<GMimeStream> output(g_mime_stream_mem_new());
    GMimeFormatOptions* options = g_mime_format_options_new();
    // Mail lines end in CRLF, while GMime's default on Unix is a bare LF.
    g_mime_format_options_set_newline_format(options, GMIME_NEWLINE_FORMAT_DOS);
    g_mime_object_write_to_stream(GMIME_OBJECT(message.get()), options, output.get());
    g_mime_format_options_free(options);
    GByteArray* written = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(output.get()));
    // The byte array belongs to the output stream, so the string copies it before the stream is
    // released on return.
    return {reinterpret_cast<const char*>(written->data), written->len};
}

// A linear congruential generator: the same size and seed give the same bytes on each run, so a
// failure can be repeated. The byte is taken from bit 16 upwards because the lowest bits of such a
// generator repeat after a short period.
std::string RandomBytes(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        seed = seed * 1103515245U + 12345U;
        c = static_cast<char>(seed >> 16);
    }
    return bytes;
}

// Whatever way the message is written, its bytes are GMime's: base64 bodies of every length that matters
// (none, a padded last group, exactly one line, one byte more), large ones, text bodies GMime puts in base64.
TEST(MimeWriter, Base64BodiesAreByteForByteWhatGMimeWrites) {
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("varnok-anhang-" + std::to_string(::getpid()));
    {
        // 1048577 bytes are 18396 full lines of 57 bytes and 5 bytes more, so the file ends in a
        // short line with a padded last group.
        const std::string content = RandomBytes(1024 * 1024 + 1, 3);
        FILE* out = std::fopen(file.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(content.data(), 1, content.size(), out);
        std::fclose(out);
    }
    struct Case {
        const char* name;
        std::vector<std::size_t> attachments;
        bool withFile;
    };
    // A base64 line of 76 characters carries 57 bytes. So 56 bytes end in one padding character,
    // 57 fill the line exactly, 58 start a second line with a single byte, and 114 fill two lines.
    // In the large case 57 * 2048 + 1 puts that one extra byte after 2048 full lines.
    const std::vector<Case> cases = {
        {"small, in memory", {0, 1, 2, 3, 56, 57, 58, 114, 1000}, false},
        {"large, streamed", {0, 1, 3 * 1024 * 1024 + 5, 57 * 2048 + 1, 58}, true},
    };
    for (const auto& c : cases) {
        for (const auto reading : {MessageReading::Once, MessageReading::Repeatedly}) {
            SCOPED_TRACE(std::string(c.name) + (reading == MessageReading::Once ? ", read once" : ", file"));
            SmtpMail mail;
            mail.From = MailAddress{"Jörg", "j@example.org"};
            mail.To = AddressCollection("a@example.org");
            mail.Subject = "Anhänge";
            // The repeated byte 0xE2 opens a three-byte UTF-8 sequence that is never completed, so
            // the body is not valid UTF-8 and still has to be written.
            mail.TextBody = "ÄÖÜäöüß€ – こんにちは, " + std::string(100, '\xE2') + "\nzweite Zeile";
            mail.HtmlBody = "<p>Grüße</p>";
            for (std::size_t i = 0; i < c.attachments.size(); ++i)
                mail.AddAttachment("teil" + std::to_string(i) + ".bin", RandomBytes(c.attachments[i], i + 1));
            if (c.withFile) mail.AddAttachment(file);
            const auto message = WriteMessage(mail, reading);
            const std::string bytes = ReadAll(*message);
            EXPECT_GT(bytes.size(), 1000U);
            // The reference re-encodes base64 parts only; without one in the message, the
            // comparison below would say nothing about the encoder. Comparing a bool keeps the
            // whole message out of the failure text.
            EXPECT_EQ(bytes.find("Content-Transfer-Encoding: base64\r\n\r\n") != std::string::npos, true);
            const std::string reference = AsGMimeWritesIt(bytes);
            // Has to hold before the contents are compared: std::mismatch is given no end for the
            // reference and would run past it if that were shorter.
            ASSERT_EQ(bytes.size(), reference.size());
            EXPECT_TRUE(bytes == reference)
                << "first difference at byte "
                << std::mismatch(bytes.begin(), bytes.end(), reference.begin()).first - bytes.begin();
        }
    }
    std::filesystem::remove(file);
}

// Inputs that would break the rules if copied through: words and lines far over the limit, a bare
// CR, a bare LF, umlauts, and a file of nothing but line feeds.
TEST(MimeWriter, EveryLineIsLegalWhateverTheInput) {
    SmtpMail mail;
    mail.From = MailAddress{"Jörg", "j@example.org"};
    mail.To = AddressCollection("a@example.org");
    mail.Subject = std::string(300, 'x') + " Größe " + std::string(200, 'y');
    mail.TextBody = std::string(5000, 'a') + "\nzwei\rdrei\r\nvier ü";
    mail.HtmlBody = "<p>" + std::string(3000, 'h') + "</p>\n";
    mail.AddAttachment(std::string(200, 'n') + ".txt", std::string(10000, '\n'));
    const auto message = WriteMessage(mail, MessageReading::Repeatedly);
    const std::string bytes = ReadAll(*message);

    EXPECT_EQ(bytes.size(), message->Size());
    std::string withoutCrlf = bytes;
    // The search goes on from the place of the removal and never steps back, so a CR and an LF
    // that meet only because of it are not taken for a pair. "\r\r\n\n" loses its middle two
    // characters, and the "\r\n" left over is reported as bare.
    for (auto at = withoutCrlf.find("\r\n"); at != std::string::npos; at = withoutCrlf.find("\r\n", at))
        withoutCrlf.erase(at, 2);
    EXPECT_EQ(withoutCrlf.find_first_of("\r\n"), std::string::npos) << "a bare CR or LF";
    for (const auto& line : Lines(bytes)) {
        // The mail format allows 998 characters in a line, not counting the CRLF, which Lines has
        // already taken off.
        EXPECT_LE(line.size(), 998U);
        for (unsigned char c : line) EXPECT_LT(c, 0x80) << "8-bit byte in: " << line.substr(0, 60);
    }
}

TEST(MimeWriter, MessageFileHasNoNameAndFailuresAreClear) {
    SmtpMail mail;
    mail.To = AddressCollection("a@example.org");
    mail.AddAttachment("gross.bin", std::string(1024 * 1024, 'g'));
    auto message = WriteMessage(mail, MessageReading::Repeatedly);
    // A message that can be read repeatedly is kept in a temporary file, and only that type hands
    // out a descriptor.
    auto* file = dynamic_cast<TempFileMessage*>(message.get());
    ASSERT_NE(file, nullptr);
    const int fd = file->DuplicateDescriptor();
    // On Linux the link of an open file that no directory entry names any more ends in
    // "(deleted)". It has to be read before the descriptor is closed, as the link goes with it.
    const auto target = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd)).string();
    ::close(fd);
    EXPECT_THAT(target, HasSubstr("(deleted)"));

    // The same mail now has a good attachment followed by a missing one, and the error must name
    // the missing one.
    mail.AddAttachment(std::filesystem::path("/nonexistent/varnok/anhang.pdf"));
    try {
        (void)WriteMessage(mail, MessageReading::Once);
        FAIL() << "a missing attachment was written";
    } catch (const MailException& e) {
        EXPECT_THAT(e.Message(), HasSubstr("/nonexistent/varnok/anhang.pdf"));
    }
}

// What is no readable file fails the call with its reason, before anything is written; a pipe in a file's
// place is refused at once instead of waiting for someone to write into it.
TEST(MimeWriter, AnAttachmentThatIsNoFileFailsAtOnce) {
    const std::filesystem::path directory =
        std::filesystem::temp_directory_path() / ("varnok-keine-" + std::to_string(::getpid()));
    std::filesystem::create_directories(directory);
    ASSERT_EQ(::mkfifo((directory / "rohr").c_str(), 0600), 0);
    struct Case {
        std::filesystem::path file;
        const char* reason;
    };
    // A missing file and one of the wrong kind get different reasons. The directory and the pipe
    // both exist, so a check for existence alone would let them pass.
    for (const auto& c : std::vector<Case>{
             {directory / "fehlt.pdf", "ist nicht lesbar"},
             {directory, "ist keine Datei"},
             {directory / "rohr", "ist keine Datei"},
         }) {
        SmtpMail mail;
        mail.To = AddressCollection("a@example.org");
        mail.AddAttachment(c.file);
        try {
            (void)WriteMessage(mail, MessageReading::Once);
            // Records the failure without leaving the function, so the remaining cases and the
            // removal of the directory still run.
            ADD_FAILURE() << c.file << " was written";
        } catch (const MailException& e) {
            EXPECT_THAT(e.Message(), HasSubstr(c.file.string()));
            EXPECT_THAT(e.Message(), HasSubstr(c.reason));
        }
    }
    std::filesystem::remove_all(directory);
}

// A file checked and gone before it is written: the message fails with the file's name and the reason, and
// never ends as if it were whole. Its type needs the file's head (text) or only its name.
TEST(MimeWriter, AFileGoneAfterTheCheckFailsTheMessage) {
    const std::filesystem::path directory =
        std::filesystem::temp_directory_path() / ("varnok-weg-" + std::to_string(::getpid()));
    for (const std::string extension : {".txt", ".pdf"}) {
        SCOPED_TRACE(extension);
        std::filesystem::create_directories(directory);
        SmtpMail mail;
        mail.To = AddressCollection("a@example.org");
        // Far more than the writer's queue holds: the last file is not read before the reader asks for it.
        constexpr int Files = 150;
        // 150 files of 10 KiB make about 1.5 MB before encoding.
        for (int i = 0; i < Files; ++i) {
            const auto file = directory / ("teil-" + std::to_string(i) + extension);
            FILE* out = std::fopen(file.c_str(), "wb");
            ASSERT_NE(out, nullptr);
            const std::string content(10 * 1024, static_cast<char>('a' + i % 26));
            std::fwrite(content.data(), 1, content.size(), out);
            std::fclose(out);
            mail.AddAttachment(file);
        }
        // All files must still exist here, because WriteMessage checks them. Only the removal
        // between this call and ReadAll creates the situation under test; earlier, it would fail
        // in WriteMessage, outside the try block.
        const auto message = WriteMessage(mail, MessageReading::Once);
        const auto gone = directory / ("teil-" + std::to_string(Files - 1) + extension);
        std::filesystem::remove(gone);
        try {
            (void)ReadAll(*message);
            FAIL() << "a message without its last file was read whole";
        } catch (const MailException& e) {
            // Which of the many it was.
            EXPECT_THAT(e.Message(), HasSubstr("Der Anhang " + gone.string() + " ist nicht lesbar: "));
        }
        // Done in each round, so the second extension starts with a directory free of the first
        // one's files.
        std::filesystem::remove_all(directory);
    }
}

TEST(MimeAddressList, SplitsAtSemicolonsAndCommasKeepingNames) {
    struct Case {
        const char* list;
        std::vector<std::pair<std::string, std::string>> addresses;  // name, address
    };
    // A separator inside quotes belongs to the name: "Müller; Jörg" stays one name, and the quotes
    // themselves are dropped. A trailing semicolon adds no empty address, and a list of separators
    // alone gives no address at all.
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

// A line end closes an SMTP command, so in the first list the text after it would read as a RCPT
// TO command of its own. A line break is refused wherever it stands, at the very end or inside a
// quoted name too.
TEST(MimeAddressList, LineBreaksAreRefused) {
    for (const char* list :
         {"a@example.org\r\nRCPT TO:<b@example.org>", "a@example.org\n", "\"A\rB\" <a@example.org>"}) {
        SCOPED_TRACE(list);
        EXPECT_THROW(AddressCollection{list}, MailException);
        AddressCollection collection;
        EXPECT_THROW(collection.Add(list), MailException);
        // A refused list leaves nothing behind, not even the valid address in front of the line
        // break.
        EXPECT_TRUE(collection.Empty());
    }
}

}  // namespace
}  // namespace Varnok::Components
