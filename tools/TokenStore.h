#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace VarnokCli {

// One sign-in as `varnok token` keeps it: where to refresh, and the tokens. The client secret is never kept.
struct KeptSignIn {
    std::string TokenEndpoint;
    std::string ClientId;
    std::string Scope;
    std::string RefreshToken;  // empty where the issuer gave none
    std::string AccessToken;
    std::int64_t ExpiresAt = 0;  // seconds since the epoch; 0: unknown, refreshed at the next call
};

// The user's folder for kept sign-ins, one file per account. Every folder on the way must be the user's or
// root's and writable by nobody else (a root-owned sticky folder such as /tmp aside); the folder itself is
// made 0700 where missing and must be the user's. Files are read without following a link and only when
// regular and the user's alone; they are written 0600 as a new file renamed into place.
class TokenStore {
  public:
    // Throws InputError with a German text when the folder is refused or cannot be made.
    explicit TokenStore(const std::filesystem::path& folder);
    ~TokenStore();
    TokenStore(const TokenStore&) = delete;
    TokenStore& operator=(const TokenStore&) = delete;

    // $XDG_STATE_HOME/varnok, else ~/.local/state/varnok.
    static std::filesystem::path DefaultFolder();
    // Throws UsageError unless the name is a plain one: letters, digits, ".", "_", "-", "@".
    static void CheckAccount(const std::string& account);

    [[nodiscard]] std::filesystem::path FileOf(const std::string& account) const;
    // Absent where no sign-in is kept for the account.
    [[nodiscard]] std::optional<KeptSignIn> Read(const std::string& account) const;
    void Write(const std::string& account, const KeptSignIn& signIn) const;

  private:
    std::filesystem::path folder_;
    int fd_ = -1;  // the checked folder, reached by descriptor from here on
};

}  // namespace VarnokCli
