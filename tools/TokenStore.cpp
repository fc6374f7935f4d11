#include "TokenStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <random>
#include <utility>
#include <vector>

#include "JsonAnswer.h"
#include "Options.h"
#include "components/failures/SystemErrorText.h"

namespace VarnokCli {
namespace {

// A kept sign-in is a few kilobytes; anything much larger is not ours.
constexpr std::size_t FileLimit = 64 * 1024;
constexpr std::size_t AccountLimit = 100;

std::string Shown(const std::filesystem::path& path) {
    return OneLineShown(path.string());
}

std::string Why(int error) {
    return Varnok::Components::SystemErrorText(error);
}

// A descriptor closed when it goes.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    [[nodiscard]] int get() const noexcept { return fd_; }
    int release() noexcept { return std::exchange(fd_, -1); }
    void reset(int fd) noexcept {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

  private:
    int fd_;
};

// The folder at fd, reached as `shown`, may hold the user's tokens: a folder of the user's or root's that
// nobody else may write; the last one must be the user's own.
void CheckFolder(int fd, const std::filesystem::path& shown, bool last) {
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        throw InputError("Der Ordner " + Shown(shown) + " ist nicht lesbar: " + Why(errno));
    if (!S_ISDIR(info.st_mode)) throw InputError(Shown(shown) + " ist kein Ordner");
    const uid_t me = ::geteuid();
    if (info.st_uid != me && (last || info.st_uid != 0)) {
        throw InputError("Der Ordner " + Shown(shown) + " gehört einem anderen Benutzer (uid " +
                         std::to_string(info.st_uid) + "); dort werden keine Zugangsdaten abgelegt");
    }
    const bool othersWrite = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    // A root-owned folder with the sticky bit (/tmp): others may add names there but not replace ours.
    const bool sticky = !last && info.st_uid == 0 && (info.st_mode & S_ISVTX) != 0;
    if (othersWrite && !sticky) {
        throw InputError("Der Ordner " + Shown(shown) +
                         " ist für andere beschreibbar; dort werden keine Zugangsdaten abgelegt");
    }
}

int OpenFolder(int parent, const std::string& name, const std::filesystem::path& shown) {
    const int fd = ::openat(parent, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) throw InputError("Der Ordner " + Shown(shown) + " ist nicht zu öffnen: " + Why(errno));
    return fd;
}

// Each folder from the root down, checked; the missing ones made 0700.
int OpenCheckedFolder(const std::filesystem::path& folder) {
    if (!folder.is_absolute())
        throw InputError("Der Ordner für Zugangsdaten " + Shown(folder) + " ist kein absoluter Pfad");
    std::filesystem::path existing = folder.lexically_normal();
    if (!existing.has_filename()) existing = existing.parent_path();
    std::vector<std::string> missing;
    std::error_code ec;
    while (!std::filesystem::exists(existing, ec) && existing.has_relative_path()) {
        missing.push_back(existing.filename().string());
        existing = existing.parent_path();
    }
    // Links among the existing folders are resolved; each real folder is then checked.
    const std::filesystem::path real = std::filesystem::canonical(existing, ec);
    if (ec) throw InputError("Der Ordner " + Shown(existing) + " ist nicht zu öffnen: " + Why(ec.value()));
    Descriptor current(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (current.get() < 0) throw InputError("Der Ordner / ist nicht zu öffnen: " + Why(errno));
    std::filesystem::path reached = "/";
    const auto step = [&](const std::string& name, bool last) {
        reached /= name;
        Descriptor next(OpenFolder(current.get(), name, reached));
        CheckFolder(next.get(), reached, last);
        current.reset(next.release());
    };
    std::vector<std::string> names;
    for (const auto& part : real.relative_path()) names.push_back(part.string());
    if (names.empty() && missing.empty()) CheckFolder(current.get(), reached, true);
    for (std::size_t i = 0; i < names.size(); ++i) step(names[i], missing.empty() && i + 1 == names.size());
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (::mkdirat(current.get(), it->c_str(), 0700) != 0 && errno != EEXIST)
            throw InputError("Der Ordner " + Shown(reached / *it) +
                             " lässt sich nicht anlegen: " + Why(errno));
        step(*it, it + 1 == missing.rend());
    }
    return current.release();
}

std::string Required(const Varnok::Components::JsonObject& json, const char* name,
                     const std::filesystem::path& file) {
    auto value = json.Text(name);
    if (!value) throw InputError("In " + Shown(file) + " fehlt " + name);
    return *value;
}

}  // namespace

TokenStore::TokenStore(const std::filesystem::path& folder)
    : folder_(folder), fd_(OpenCheckedFolder(folder)) {}

TokenStore::~TokenStore() {
    if (fd_ >= 0) ::close(fd_);
}

std::filesystem::path TokenStore::DefaultFolder() {
    if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && *state == '/')
        return std::filesystem::path(state) / "varnok";
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home != '/')
        throw InputError("HOME ist nicht gesetzt: kein Ordner für Zugangsdaten (oder XDG_STATE_HOME setzen)");
    return std::filesystem::path(home) / ".local" / "state" / "varnok";
}

void TokenStore::CheckAccount(const std::string& account) {
    const bool plain = !account.empty() && account.size() <= AccountLimit && account.front() != '.' &&
                       account.find_first_not_of(
                           "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                           "0123456789._-@") == std::string::npos;
    if (!plain) {
        throw UsageError(
            "--account erwartet einen Namen aus Buchstaben, Ziffern, \".\", \"_\", \"-\" und "
            "\"@\" (nicht mit \".\" am Anfang), nicht " +
            OneLineShown(account));
    }
}

std::filesystem::path TokenStore::FileOf(const std::string& account) const {
    return folder_ / (account + ".token");
}

std::optional<KeptSignIn> TokenStore::Read(const std::string& account) const {
    const std::string name = account + ".token";
    const auto file = FileOf(account);
    // Not through a link, and without waiting on a pipe put in its place.
    Descriptor fd(::openat(fd_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno == ENOENT) return std::nullopt;
        if (errno == ELOOP)
            throw InputError(Shown(file) +
                             " ist ein symbolischer Verweis; Zugangsdaten werden nur aus einer "
                             "gewöhnlichen Datei gelesen");
        throw InputError(Shown(file) + " ist nicht lesbar: " + Why(errno));
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) throw InputError(Shown(file) + " ist nicht lesbar: " + Why(errno));
    if (!S_ISREG(info.st_mode))
        throw InputError(Shown(file) +
                         " ist keine gewöhnliche Datei; Zugangsdaten werden nur aus einer solchen gelesen");
    if (info.st_uid != ::geteuid())
        throw InputError(Shown(file) + " gehört einem anderen Benutzer (uid " + std::to_string(info.st_uid) +
                         ")");
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        throw InputError(Shown(file) + " ist für andere zugänglich (Modus " +
                         std::to_string((info.st_mode >> 6) & 7) + std::to_string((info.st_mode >> 3) & 7) +
                         std::to_string(info.st_mode & 7) + "); nur 0600 wird gelesen");
    if (static_cast<std::uint64_t>(info.st_size) > FileLimit)
        throw InputError(Shown(file) + " ist zu groß für gespeicherte Zugangsdaten");
    std::string text;
    std::array<char, 4096> buffer{};
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw InputError(Shown(file) + " ist nicht lesbar: " + Why(errno));
        if (got == 0) break;
        text.append(buffer.data(), static_cast<std::size_t>(got));
        if (text.size() > FileLimit)
            throw InputError(Shown(file) + " ist zu groß für gespeicherte Zugangsdaten");
    }
    const auto json = JsonAnswer(text, Shown(file));
    KeptSignIn kept;
    kept.TokenEndpoint = Required(json, "token_endpoint", file);
    kept.ClientId = Required(json, "client_id", file);
    kept.Scope = json.Text("scope").value_or("");
    kept.RefreshToken = json.Text("refresh_token").value_or("");
    kept.AccessToken = json.Text("access_token").value_or("");
    kept.ExpiresAt = json.Number("expires_at").value_or(0);
    return kept;
}

void TokenStore::Write(const std::string& account, const KeptSignIn& signIn) const {
    const std::string name = account + ".token";
    const auto file = FileOf(account);
    struct stat info {};
    if (::fstatat(fd_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(info.st_mode))
        throw InputError(Shown(file) + " ist keine gewöhnliche Datei (ein Verweis?); sie wird nicht ersetzt");
    Varnok::Components::JsonWriter json;
    json.Text("token_endpoint", signIn.TokenEndpoint);
    json.Text("client_id", signIn.ClientId);
    json.Text("scope", signIn.Scope);
    json.Text("refresh_token", signIn.RefreshToken);
    json.Text("access_token", signIn.AccessToken);
    json.Number("expires_at", signIn.ExpiresAt);
    const std::string text = json.Finish();

    std::random_device random;
    const std::string temporary = "." + name + "." + std::to_string(random()) + ".new";
    Descriptor fd(
        ::openat(fd_, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0)
        throw InputError("Im Ordner " + Shown(folder_) + " lässt sich keine Datei anlegen: " + Why(errno));
    const auto fail = [&](const std::string& what) {
        const int error = errno;
        ::unlinkat(fd_, temporary.c_str(), 0);
        throw InputError(Shown(file) + ": " + what + ": " + Why(error));
    };
    if (::fchmod(fd.get(), 0600) != 0) fail("Rechte nicht zu setzen");
    for (std::size_t written = 0; written < text.size();) {
        const ssize_t put = ::write(fd.get(), text.data() + written, text.size() - written);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) fail("nicht zu schreiben");
        written += static_cast<std::size_t>(put);
    }
    if (::fsync(fd.get()) != 0) fail("nicht zu schreiben");
    if (::close(fd.release()) != 0) fail("nicht zu schreiben");
    if (::renameat(fd_, temporary.c_str(), fd_, name.c_str()) != 0) fail("nicht zu ersetzen");
}

}  // namespace VarnokCli
