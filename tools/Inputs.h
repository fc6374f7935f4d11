#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Options.h"

namespace VarnokCli {

// The whole content of FILE, or of standard input for "-". Throws InputError when it cannot be read.
std::string ReadInput(const std::string& path);

// A body from FILE (ReadInput) for the option that names it. The library takes it as a C string, which a NUL
// byte would end there unseen: such a file throws InputError.
std::string ReadBody(const std::string& option, const std::string& path);

// The first line of --password-file (or the named option; "-": of standard input), else the environment
// variable; never from the command line. Absent when neither is there.
std::optional<std::string> ReadPassword(const Arguments& args,
                                        const std::string& fileOption = "password-file",
                                        const char* environmentName = "VARNOK_PASSWORD");

// Throws InputError unless the path names a regular file this process may read.
void RequireReadableFile(const std::string& path);

// Option words to the record codes of a receiving server.
std::int32_t ProtocolCode(const std::string& name);
std::int32_t AuthCode(const std::optional<std::string>& name);
// The login's kind at a sending server (the option given, e.g. "smtp-auth"): auto (any mechanism the server
// offers), cram-md5, ntlm or oauth2. Throws UsageError where it is given without a login.
std::int32_t SendAuthCode(const Arguments& args, const std::string& option, bool login,
                          const std::string& userOption);
// --importance, the same words for every command: normal, niedrig or hoch, also low, high, 0, 1, 2.
std::int32_t ImportanceCode(const std::optional<std::string>& level);

// Several values of one recipient option as the one address list a record holds.
std::optional<std::string> AddressList(const std::vector<std::string>& values);

// A record's string field: null for an absent value.
const char* TextOrNull(const std::optional<std::string>& text);

}  // namespace VarnokCli
