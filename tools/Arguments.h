#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace VarnokCli {

// "--name value" options and "--flag" switches after the command word.
class Arguments {
  public:
    // flags: the option names that take no value.
    Arguments(int argc, char** argv, int first, const std::set<std::string>& flags);

    [[nodiscard]] std::optional<std::string> Value(const std::string& name) const;
    [[nodiscard]] std::vector<std::string> Values(const std::string& name) const;
    [[nodiscard]] std::string Required(const std::string& name) const;
    [[nodiscard]] bool Flag(const std::string& name) const;
    [[nodiscard]] int Integer(const std::string& name, int fallback) const;

  private:
    std::multimap<std::string, std::string> values_;
    std::set<std::string> flags_;
};

// The password from the first line of --password-file (or the named option), else from the environment;
// never from the command line.
std::optional<std::string> ReadPassword(const Arguments& args,
                                        const std::string& fileOption = "password-file",
                                        const char* environmentName = "VARNOK_PASSWORD");
std::string ReadFile(const std::string& path);

// Option words to the record codes of a receiving server.
std::int32_t ProtocolCode(const std::string& name);
std::int32_t AuthCode(const std::optional<std::string>& name);
// A record's string field: null for an absent value.
const char* TextOrNull(const std::optional<std::string>& text);

}  // namespace VarnokCli
