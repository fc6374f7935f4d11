/*
 * Reads magic files into rules, each a tree of byte tests, and runs those trees against the first
 * bytes of some content. Parse walks a file with one position that ParseLine and Number move
 * forward, and hangs each test under its parent by indent. Installed joins the folders' rules once
 * per process and gives up the whole set over one file it cannot open or parse. AnyRuleMatches
 * descends the trees through AnyHolds and Holds, which call each other, down to the byte
 * comparison in Matches.
 */
#include "components/mime/ContentMagic.h"

#include <glib.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace Varnok::Components {
namespace {

// The length is given because the header holds a NUL, where a view of the bare literal would end.
constexpr std::string_view MagicHeader{"MIME-Magic\0\n", 12};
// Far beyond the database's own (about 30 KB); a larger file is not taken for one.
constexpr std::uintmax_t MostMagicBytes = std::uintmax_t{16} * 1024 * 1024;

// A decimal number at the reader's place; absent where no digit stands there.
std::optional<std::size_t> Number(std::string_view file, std::size_t& at) {
    std::size_t value = 0;
    // A sign, a leading blank or a number too large for size_t is an error, and `at` then stays
    // put.
    const auto [end, error] = std::from_chars(file.data() + at, file.data() + file.size(), value);
    if (error != std::errc() || end == file.data() + at) return std::nullopt;
    at = static_cast<std::size_t>(end - file.data());
    return value;
}

// The value as the other byte order has it within each word.
std::string Swapped(const std::string& value, std::size_t wordSize) {
    std::string swapped = value;
    // A tail shorter than a word stays as it is: with words of 2, bytes 01 02 03 become 02 01 03.
    for (std::size_t word = 0; word + wordSize <= swapped.size(); word += wordSize)
        std::reverse(swapped.begin() + static_cast<std::ptrdiff_t>(word),
                     swapped.begin() + static_cast<std::ptrdiff_t>(word + wordSize));
    return swapped;
}

// One line: [indent] ">" offset "=" length(2 bytes, big-endian) value ["&" mask] ["~" word size] ["+" range]
// LF.
bool ParseLine(std::string_view file, std::size_t& at, std::optional<ContentMagic::Test>& test,
               std::size_t& indent) {
    indent = 0;
    if (file[at] != '>') {
        const auto level = Number(file, at);
        if (!level) return false;
        indent = *level;
    }
    if (at >= file.size() || file[at] != '>') return false;
    ++at;
    ContentMagic::Test read;
    const auto offset = Number(file, at);
    if (!offset || at + 3 > file.size() || file[at] != '=') return false;
    read.Offset = *offset;
    // High byte first: 01 02 gives 1 * 256 + 2 = 258.
    const std::size_t length = (std::size_t{static_cast<unsigned char>(file[at + 1])} << 8U) |
                               static_cast<unsigned char>(file[at + 2]);
    at += 3;
    // An empty value is refused because Matches calls front() on it. Taken by its length, a value
    // may hold LF, "[" or "&" without ending the line.
    if (length == 0 || at + length > file.size()) return false;
    read.Value = std::string(file.substr(at, length));
    at += length;
    if (at < file.size() && file[at] == '&') {
        if (at + 1 + length > file.size()) return false;
        read.Mask = std::string(file.substr(at + 1, length));
        at += 1 + length;
    }
    if (at < file.size() && file[at] == '~') {
        ++at;
        const auto size = Number(file, at);
        if (!size || *size == 0) return false;
        read.WordSize = *size;
    }
    if (at < file.size() && file[at] == '+') {
        ++at;
        const auto range = Number(file, at);
        if (!range || *range == 0) return false;
        read.Range = *range;
    }
    if (at >= file.size() || file[at] != '\n') return false;
    ++at;
    if (read.WordSize > 1) {
        read.OtherOrderValue = Swapped(read.Value, read.WordSize);
        read.OtherOrderMask = read.Mask.empty() ? read.Mask : Swapped(read.Mask, read.WordSize);
    }
    test = std::move(read);
    return true;
}

// The caller ensures that at + value.size() lies within the head. Only bits set in the mask count:
// 4A against 4F under F0 gives 05 & F0 = 0, a match.
bool MatchesAt(std::string_view head, std::size_t at, const std::string& value, const std::string& mask) {
    if (mask.empty()) return std::memcmp(head.data() + at, value.data(), value.size()) == 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (((static_cast<unsigned char>(head[at + i]) ^ static_cast<unsigned char>(value[i])) &
             static_cast<unsigned char>(mask[i])) != 0)
            return false;
    }
    return true;
}

// Anywhere in the test's range, each place looked at only where the value's first byte stands.
bool Matches(std::string_view head, const ContentMagic::Test& test, const std::string& value,
             const std::string& mask) {
    if (test.Offset >= head.size() || head.size() - test.Offset < value.size()) return false;
    // The last place that is in range and still leaves room for the value: offset 4, range 10, a
    // head of 12 and a value of 3 give min(13, 9) = 9. The check above keeps the subtraction from
    // wrapping.
    const std::size_t last = std::min(test.Offset + test.Range - 1, head.size() - value.size());
    // A mask may let the first byte differ, so memchr cannot skip ahead here and each place is
    // tried.
    if (!mask.empty()) {
        for (std::size_t at = test.Offset; at <= last; ++at)
            if (MatchesAt(head, at, value, mask)) return true;
        return false;
    }
    for (std::size_t at = test.Offset; at <= last; ++at) {
        // The count stops the search at `last`, so a hit has room for the whole value. When the
        // rest differs, the loop's ++at resumes one byte after the hit.
        const void* first = std::memchr(head.data() + at, value.front(), last - at + 1);
        if (first == nullptr) return false;
        at = static_cast<std::size_t>(static_cast<const char*>(first) - head.data());
        if (MatchesAt(head, at, value, mask)) return true;
    }
    return false;
}

bool AnyHolds(std::string_view head, const std::vector<ContentMagic::Test>& tests);

// The test and, where it has sub-tests, one of them; either byte order for words.
bool Holds(std::string_view head, const ContentMagic::Test& test) {
    const bool matched =
        Matches(head, test, test.Value, test.Mask) ||
        (test.WordSize > 1 && Matches(head, test, test.OtherOrderValue, test.OtherOrderMask));
    // Sub-tests count their offsets from the start of the head, not from the parent's match.
    // AnyHolds is false for an empty list, hence the check for no children.
    return matched && (test.Children.empty() || AnyHolds(head, test.Children));
}

bool AnyHolds(std::string_view head, const std::vector<ContentMagic::Test>& tests) {
    return std::any_of(tests.begin(), tests.end(),
                       [head](const ContentMagic::Test& test) { return Holds(head, test); });
}

std::optional<std::string> ReadMagicFile(const std::filesystem::path& path, bool& unreadable) {
    std::error_code ec;
    // A missing file is no failure: `unreadable` stays false and LoadInstalled goes on to the next
    // folder.
    if (!std::filesystem::exists(path, ec)) return std::nullopt;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || !std::filesystem::is_regular_file(path, ec) || size > MostMagicBytes) {
        unreadable = true;
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) unreadable = true;
    return bytes;
}

// Where no folder has a magic file, the result is an empty set, not an absent one, and nothing
// matches.
std::optional<ContentMagic> LoadInstalled() {
    std::vector<std::filesystem::path> folders{g_get_user_data_dir()};
    for (const char* const* system = g_get_system_data_dirs(); *system != nullptr; ++system)
        folders.emplace_back(*system);
    ContentMagic all;
    for (const auto& folder : folders) {
        bool unreadable = false;
        const auto bytes = ReadMagicFile(folder / "mime" / "magic", unreadable);
        if (unreadable) return std::nullopt;
        if (!bytes) continue;
        const auto parsed = ContentMagic::Parse(*bytes);
        if (!parsed) return std::nullopt;
        all.Add(*parsed);
    }
    return all;
}

}  // namespace

std::optional<ContentMagic> ContentMagic::Parse(std::string_view file) {
    if (!file.starts_with(MagicHeader)) return std::nullopt;
    ContentMagic magic;
    std::size_t at = MagicHeader.size();
    while (at < file.size()) {
        if (file[at] == '[') {
            // "[priority:type]": the rule's tests follow on the next lines.
            const auto end = file.find("]\n", at);
            const auto colon = file.find(':', at);
            if (end == std::string_view::npos || colon == std::string_view::npos || colon > end)
                return std::nullopt;
            // The priority is dropped. In "[50:image/png]" the colon is at 3 and the end at 13, so
            // the type has 13 - 3 - 1 = 9 characters.
            magic.rules_.push_back(Rule{std::string(file.substr(colon + 1, end - colon - 1)), {}});
            at = end + 2;
            continue;
        }
        if (magic.rules_.empty()) return std::nullopt;
        std::vector<Test>& tests = magic.rules_.back().Tests;
        std::optional<Test> test;
        std::size_t indent = 0;
        if (!ParseLine(file, at, test, indent)) return std::nullopt;
        if (indent == 0) {
            tests.push_back(std::move(*test));
            continue;
        }
        // A sub-test belongs to the last test one level up; one that skips a level is no magic file.
        if (tests.empty()) return std::nullopt;
        Test* parent = &tests.back();
        // Indent 1 skips this loop and goes under the last top-level test; indent 2 steps down
        // once, to that test's last child, and becomes a grandchild.
        for (std::size_t level = 1; level < indent; ++level) {
            if (parent->Children.empty()) return std::nullopt;
            parent = &parent->Children.back();
        }
        parent->Children.push_back(std::move(*test));
    }
    return magic;
}

const std::optional<ContentMagic>& ContentMagic::Installed() {
    // Loaded on the first call, with other threads waiting for it; later changes to the files are
    // not seen by this process.
    static const std::optional<ContentMagic> installed = LoadInstalled();
    return installed;
}

void ContentMagic::Add(const ContentMagic& other) {
    rules_.insert(rules_.end(), other.rules_.begin(), other.rules_.end());
}

bool ContentMagic::AnyRuleMatches(std::string_view head, bool textRules) const {
    return std::any_of(rules_.begin(), rules_.end(), [&](const Rule& rule) {
        // A rule without tests never matches, since AnyHolds finds nothing in it.
        return (textRules || !rule.Type.starts_with("text/")) && AnyHolds(head, rule.Tests);
    });
}

}  // namespace Varnok::Components
