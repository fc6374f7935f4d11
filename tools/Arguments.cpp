/*
 * Splits the command line into flags and named values and offers them as typed answers. The
 * constructor does all the parsing; the accessors only read what it stored. The free functions
 * turn option values into file contents, passwords and numeric codes. Bad input ends in
 * std::invalid_argument with a German text that names the argument, option or file.
 */
#include "Arguments.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace VarnokCli {

// Words before first are skipped. The flags set alone decides whether an option stands by itself
// or takes the next word, so an option missing from it uses up a value.
Arguments::Arguments(int argc, char** argv, int first, const std::set<std::string>& flags) {
    for (int i = first; i < argc; ++i) {
        std::string word = argv[i];
        if (word.rfind("--", 0) != 0) throw std::invalid_argument("unerwartetes Argument: " + word);
        word = word.substr(2);
        if (flags.count(word) != 0) {
            flags_.insert(word);
        } else {
            if (i + 1 >= argc) throw std::invalid_argument("--" + word + " braucht einen Wert");
            // The next word is taken whatever it looks like: "--a --b" stores "--b" as the value
            // of a.
            values_.emplace(word, argv[++i]);
        }
    }
}

std::optional<std::string> Arguments::Value(const std::string& name) const {
    auto it = values_.find(name);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

std::vector<std::string> Arguments::Values(const std::string& name) const {
    std::vector<std::string> out;
    auto [from, to] = values_.equal_range(name);
    for (auto it = from; it != to; ++it) out.push_back(it->second);
    return out;
}

// Only absence is an error; an option given with an empty value returns the empty string.
std::string Arguments::Required(const std::string& name) const {
    auto value = Value(name);
    if (!value) throw std::invalid_argument("--" + name + " fehlt");
    return *value;
}

bool Arguments::Flag(const std::string& name) const {
    return flags_.count(name) != 0;
}

// The fallback applies only when the option is absent, not when its value is malformed.
int Arguments::Integer(const std::string& name, int fallback) const {
    auto value = Value(name);
    if (!value) return fallback;
    try {
        std::size_t used = 0;
        const int number = std::stoi(*value, &used);
        // stoi stops at the first character that does not fit: "12ab" gives 12 with used at 2 of
        // 4, and is rejected.
        if (used == value->size()) return number;
    } catch (const std::exception&) {
        // out of range or no digits: the same answer as trailing letters
    }
    throw std::invalid_argument("--" + name + " erwartet eine Zahl: " + *value);
}

// Binary mode keeps line ends and zero bytes as they are; an empty file gives an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::invalid_argument("Datei nicht lesbar: " + path);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

std::optional<std::string> ReadPassword(const Arguments& args, const std::string& fileOption,
                                        const char* environmentName) {
    // The file option wins over the environment, and an unreadable file throws instead of falling
    // back to it.
    if (auto file = args.Value(fileOption)) {
        std::string password = ReadFile(*file);
        // The first line only: whatever follows is not part of the password.
        if (const auto end = password.find_first_of("\r\n"); end != std::string::npos) password.erase(end);
        return password;
    }
    // A variable that is set but empty gives an empty password, not nullopt.
    if (const char* env = std::getenv(environmentName); env != nullptr) return std::string(env);
    return std::nullopt;
}

// Names are compared with case, so "IMAP" throws.
std::int32_t ProtocolCode(const std::string& name) {
    if (name == "pop3") return 0;
    if (name == "imap4" || name == "imap") return 1;
    if (name == "ews") return 2;
    throw std::invalid_argument("--protocol erwartet pop3, imap4 oder ews: " + name);
}

// No name at all means the same as "plain".
std::int32_t AuthCode(const std::optional<std::string>& name) {
    if (!name || *name == "plain") return 0;
    if (*name == "cram-md5") return 1;
    if (*name == "ntlm") return 2;
    throw std::invalid_argument("--auth erwartet plain, cram-md5 oder ntlm: " + *name);
}

// The pointer borrows the string inside text and is valid only while that optional lives
// unchanged.
const char* TextOrNull(const std::optional<std::string>& text) {
    return text ? text->c_str() : nullptr;
}

}  // namespace VarnokCli
