#pragma once

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "FuzzCheck.h"

namespace Varnok::Fuzz {

// A listening local socket in a directory of its own, for libcurl to connect to (CURLOPT_UNIX_SOCKET_PATH):
// no port, no TIME_WAIT, however many connections a run makes. It goes when the process ends.
class UnixListener {
  public:
    UnixListener() {
        std::string pattern = (std::filesystem::temp_directory_path() / "varnok-fuzz-XXXXXX").string();
        Require(::mkdtemp(pattern.data()) != nullptr, "a directory for the socket");
        dir_ = pattern;
        path_ = (dir_ / "server").string();
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        Require(path_.size() < sizeof(address.sun_path), "a short socket path");
        std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        Require(fd_ >= 0 && ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
                    ::listen(fd_, 16) == 0,
                "a listening socket");
    }
    ~UnixListener() {
        ::close(fd_);
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    UnixListener(const UnixListener&) = delete;
    UnixListener& operator=(const UnixListener&) = delete;

    [[nodiscard]] const std::string& Path() const noexcept { return path_; }
    // The connection made last; it waits in the backlog once the connect returned.
    [[nodiscard]] int Accept() const {
        const int connection = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        Require(connection >= 0, "a connection accepted");
        return connection;
    }

  private:
    std::filesystem::path dir_;
    std::string path_;
    int fd_ = -1;
};

}  // namespace Varnok::Fuzz
