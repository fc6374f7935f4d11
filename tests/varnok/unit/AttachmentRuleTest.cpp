/*
 * Checks how the attachment text and its path become either a list of files or one attachment made
 * from the text itself. The fixture supplies real files in a temporary directory, because the
 * choice depends on what exists on disk. A path that begins with a star selects the second form
 * and needs no files, so that test does without the fixture.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "operations/AttachmentRule.h"

namespace Varnok {
namespace {

namespace fs = std::filesystem;

class AttachmentRuleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The test's name is part of the directory, so tests of this fixture do not disturb each
        // other's files.
        dir_ = fs::temp_directory_path() /
               ("varnok-attach-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_ / "sub");
        for (const char* name : {"a.txt", "b.txt", "mit leer.txt"}) std::ofstream(dir_ / name) << name;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Puts the temporary directory in place of each "{d}", since its name is known only at run
    // time. The search restarts at the front after each replacement, so the directory name must
    // not contain "{d}" itself, or the loop would not end.
    [[nodiscard]] std::string Fill(std::string text) const {
        for (auto at = text.find("{d}"); at != std::string::npos; at = text.find("{d}"))
            text.replace(at, 3, dir_.string());
        return text;
    }

    fs::path dir_;
};

TEST_F(AttachmentRuleTest, FileListsJoinAndSkipByTheRules) {
    struct Case {
        const char* attachments;
        std::optional<std::string> path;
        std::vector<std::string> files;  // relative to the temp dir
    };
    const std::vector<Case> cases = {
        {"a.txt;b.txt", "{d}", {"a.txt", "b.txt"}},
        {" b.txt | a.txt ", "{d}", {"b.txt", "a.txt"}},
        {"a.txt;;b.txt;", "{d}", {"a.txt", "b.txt"}},
        {"fehlt.txt;a.txt", "{d}", {"a.txt"}},
        {"sub;a.txt", "{d}", {"a.txt"}},  // a directory is not a file
        {"mit leer.txt", "  {d}  ", {"mit leer.txt"}},
        {"{d}/a.txt;{d}/b.txt", std::nullopt, {"a.txt", "b.txt"}},
        {"{d}/b.txt", "{d}/sub", {"b.txt"}},  // an absolute item stands alone
        {"../a.txt", "{d}/sub", {"sub/../a.txt"}},
        {";|;", "{d}", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attachments);
        const auto path = c.path ? std::optional<std::string>(Fill(*c.path)) : std::nullopt;
        const auto selection = SelectAttachments(Fill(c.attachments), path);
        // The error is dereferenced only if the assertion fails, which is when it holds a value.
        ASSERT_FALSE(selection.Error) << *selection.Error;
        EXPECT_FALSE(selection.Inline);
        std::vector<std::string> got;
        for (const auto& file : selection.Files) got.push_back(fs::relative(file, dir_).string());
        std::vector<std::string> want;
        // Both sides pass through fs::relative, which resolves dots: "sub/../a.txt" becomes
        // "a.txt" on either side, so spelling does not matter but order does.
        for (const auto& file : c.files) want.push_back(fs::relative(dir_ / file, dir_).string());
        EXPECT_EQ(got, want);
    }
}

TEST_F(AttachmentRuleTest, MissingDirectoryIsAnErrorOnlyWhenThereAreAttachments) {
    const std::string missing = (dir_ / "nirgends").string();
    // The blanks around the path must be gone from the message, as they are trimmed before the
    // directory is looked up.
    EXPECT_EQ(SelectAttachments(std::string("a.txt"), " " + missing + " ").Error,
              "Attachment-Pfad ist angegeben, aber das Verzeichnis: " + missing + " existiert nicht");
    EXPECT_FALSE(SelectAttachments(std::string(""), missing).Error);
    EXPECT_FALSE(SelectAttachments(std::nullopt, missing).Error);
}

// With a star path the first argument is content, not a list of names. All leading stars are
// removed from the name, so "***Liste " gives "Liste", and a lone star gives an empty name.
// Characters outside ASCII become "?".
TEST(AttachmentRuleInline, StarPathMakesOneAsciiAttachment) {
    struct Case {
        std::string path;
        std::string text;
        std::string name;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"*notiz.txt", "abc", "notiz.txt", "abc"},
        {"  ***Liste ", " x ", "Liste", " x "},  // the path is trimmed, the text is not
        {"*", "ä", "", "?"},
        {"*n", "Grüße", "n", "Gr??e"},
        {"*n", "€ und 😀", "n", "? und ?"},  // one "?" per character, not per byte
        {"*n",
         std::string("a\xFF"
                     "b\xC3"),
         "n", "a?b?"},  // stray bytes each count as one
        {"*n", "Zeile\r\nZwei\t", "n", "Zeile\r\nZwei\t"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " / " + c.text);
        const auto selection = SelectAttachments(c.text, c.path);
        ASSERT_TRUE(selection.Inline);
        EXPECT_EQ(selection.Inline->Name, c.name);
        EXPECT_EQ(selection.Inline->Bytes, c.bytes);
        EXPECT_TRUE(selection.Files.empty());
    }
}

}  // namespace
}  // namespace Varnok
