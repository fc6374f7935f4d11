#include "Inputs.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "components/failures/SystemErrorText.h"

namespace VarnokCli {

std::string ReadInput(const std::string& path) {
    std::ostringstream buffer;
    if (path == "-") {
        buffer << std::cin.rdbuf();
        if (std::cin.bad()) throw InputError("Standardeingabe nicht lesbar");
        return buffer.str();
    }
    // Checked before opening, so a missing path, a directory and a lack of permission each get
    // their own message. The open below can still fail if the file changes in between.
    RequireReadableFile(path);
    std::ifstream in(path, std::ios::binary);
    if (!in) throw InputError("Datei nicht lesbar: " + OneLineShown(path));
    buffer << in.rdbuf();
    return buffer.str();
}

std::string ReadBody(const std::string& option, const std::string& path) {
    std::string body = ReadInput(path);
    if (const auto nul = body.find('\0'); nul != std::string::npos) {
        throw InputError("--" + option + ": " + (path == "-" ? "die Standardeingabe" : OneLineShown(path)) +
                         " enthält ein Nullbyte (Byte " + std::to_string(nul + 1) +
                         "), an dem der Text abbräche");
    }
    return body;
}

std::optional<std::string> ReadPassword(const Arguments& args, const std::string& fileOption,
                                        const char* environmentName) {
    if (auto file = args.Value(fileOption)) {
        std::string password;
        if (*file == "-") {
            std::getline(std::cin, password);
        } else {
            password = ReadInput(*file);
        }
        // The first line only: whatever follows is not part of the password.
        if (const auto end = password.find_first_of("\r\n"); end != std::string::npos) password.erase(end);
        // The library takes it as a C string, which would end at a NUL byte: a shorter password, unseen.
        // Where the byte stands is not said, as it tells the password's length.
        if (password.find('\0') != std::string::npos) {
            throw InputError("--" + fileOption + ": " +
                             (*file == "-" ? "die Standardeingabe" : OneLineShown(*file)) +
                             " enthält in der ersten Zeile ein Nullbyte, an dem das Passwort abbräche");
        }
        return password;
    }
    if (const char* env = std::getenv(environmentName); env != nullptr) return std::string(env);
    return std::nullopt;
}

void RequireReadableFile(const std::string& path) {
    const std::string shown = OneLineShown(path);
    std::error_code ec;
    // With an error code argument, status reports a failed lookup through its result instead of
    // throwing filesystem_error, so callers see only InputError.
    const auto status = std::filesystem::status(path, ec);
    if (!std::filesystem::exists(status)) throw InputError("Datei nicht gefunden: " + shown);
    if (!std::filesystem::is_regular_file(status)) throw InputError("keine Datei: " + shown);
    if (::access(path.c_str(), R_OK) != 0)
        throw InputError("Datei nicht lesbar: " + shown + " (" + Varnok::Components::SystemErrorText(errno) +
                         ")");
}

std::int32_t ProtocolCode(const std::string& name) {
    if (name == "pop3") return 0;
    // "imap" is accepted as a second spelling of "imap4". The comparison is case-sensitive.
    if (name == "imap4" || name == "imap") return 1;
    if (name == "ews") return 2;
    throw UsageError("--protocol erwartet pop3, imap4 oder ews, nicht " + OneLineShown(name));
}

std::int32_t AuthCode(const std::optional<std::string>& name) {
    if (!name || *name == "plain") return 0;
    if (*name == "cram-md5") return 1;
    if (*name == "ntlm") return 2;
    if (*name == "oauth2") return 3;
    throw UsageError("--auth erwartet plain, cram-md5, ntlm oder oauth2, nicht " + OneLineShown(*name));
}

std::int32_t SendAuthCode(const Arguments& args, const std::string& option, bool login,
                          const std::string& userOption) {
    const auto name = args.Value(option);
    if (!name) return 0;
    if (!login) throw UsageError("--" + option + " ohne --" + userOption);
    if (*name == "auto") return 0;
    if (*name == "cram-md5") return 1;
    if (*name == "ntlm") return 2;
    if (*name == "oauth2") return 3;
    throw UsageError("--" + option + " erwartet auto, cram-md5, ntlm oder oauth2, nicht " +
                     OneLineShown(*name));
}

std::int32_t ImportanceCode(const std::optional<std::string>& level) {
    if (!level || *level == "normal" || *level == "0") return 0;
    if (*level == "niedrig" || *level == "low" || *level == "1") return 1;
    if (*level == "hoch" || *level == "high" || *level == "2") return 2;
    throw UsageError("--importance erwartet normal, niedrig oder hoch (low, high; 0, 1, 2), nicht " +
                     OneLineShown(*level));
}

// Empty values are skipped: "a@x", "" and "b@x" give "a@x; b@x". If nothing remains the result is
// absent, which lets a caller detect that there is no recipient.
std::optional<std::string> AddressList(const std::vector<std::string>& values) {
    std::optional<std::string> list;
    for (const std::string& value : values) {
        if (value.empty()) continue;
        list = list ? *list + "; " + value : value;
    }
    return list;
}

// The pointer is borrowed from text, so it must not be taken from a temporary. A present but empty
// text gives a pointer to "", not null.
const char* TextOrNull(const std::optional<std::string>& text) {
    return text ? text->c_str() : nullptr;
}

}  // namespace VarnokCli
