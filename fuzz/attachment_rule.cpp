// The attachment fields of a content record: a list of file names and a directory, or "*" and the name of one
// inline attachment made of the list's text. The input is the list, a NUL byte, then the directory; names are
// looked up in a directory with a few files, so both the found and the missing kind occur.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "FuzzCheck.h"
#include "operations/AttachmentRule.h"

namespace {

// A directory of its own with "a.txt", "b b.pdf" and "Größe.txt", where relative names are looked up during
// one call; it goes when the process ends.
class Workplace {
  public:
    Workplace() {
        std::string pattern = (std::filesystem::temp_directory_path() / "varnok-fuzz-XXXXXX").string();
        Varnok::Fuzz::Require(::mkdtemp(pattern.data()) != nullptr, "a directory to work in");
        dir_ = pattern;
        for (const char* name : {"a.txt", "b b.pdf", "Größe.txt"}) std::ofstream(dir_ / name) << name;
    }
    ~Workplace() {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    [[nodiscard]] const std::filesystem::path& Dir() const noexcept { return dir_; }
    Workplace(const Workplace&) = delete;
    Workplace& operator=(const Workplace&) = delete;

  private:
    std::filesystem::path dir_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace Varnok;
    static const Workplace workplace;
    // libFuzzer names its inputs relative to where it was started.
    const std::filesystem::path started = std::filesystem::current_path();
    std::filesystem::current_path(workplace.Dir());
    const std::string_view input = Fuzz::Text(data, size);
    const auto nul = input.find('\0');
    const std::optional<std::string> attachments(std::string(input.substr(0, nul)));
    const std::optional<std::string> path =
        nul == std::string_view::npos ? std::nullopt : std::optional<std::string>(input.substr(nul + 1));

    const AttachmentSelection selection = SelectAttachments(attachments, path);
    if (selection.Inline) {
        for (const char c : selection.Inline->Bytes)
            Fuzz::Require(static_cast<unsigned char>(c) < 0x80, "7-bit text");
        Fuzz::Require(selection.Inline->Bytes.size() <= attachments->size(), "one character per character");
        Fuzz::Require(selection.Files.empty() && !selection.Error, "inline alone");
    }
    if (selection.Error)
        Fuzz::Require(selection.Files.empty() && !selection.Error->empty(), "an error alone");
    for (const auto& file : selection.Files)
        Fuzz::Require(std::filesystem::is_regular_file(file), "existing files");
    std::filesystem::current_path(started);
    return 0;
}
