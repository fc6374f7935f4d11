#pragma once

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>
#include <string_view>
#include <thread>

#include "FuzzCheck.h"

namespace Varnok::Fuzz {

// One end of a connected pair of sockets whose other end sends the input and then stops sending (it still
// takes what this end writes) or closes (a write here fails). What the socket buffer takes is there before
// the reader starts, so a run reads the same chunks each time; a thread sends the rest of a longer input.
class FedSocket {
  public:
    enum class Then { StopsSending, Closes };

    // Both ends ours.
    FedSocket() {
        std::array<int, 2> ends{};
        Require(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends.data()) == 0, "a socket pair");
        near_ = ends[0];
        far_ = ends[1];
    }
    // Only the other end ours: this end is someone else's (libcurl's), who closes it before this object goes.
    explicit FedSocket(int far) : far_(far) {}

    // The other end sends `bytes`, then does what `then` says.
    void Feed(std::string_view bytes, Then then) {
        bytes_ = bytes;
        then_ = then;
        const int flags = ::fcntl(far_, F_GETFL);
        Require(::fcntl(far_, F_SETFL, flags | O_NONBLOCK) == 0, "a socket that does not block");
        std::size_t sent = Send(0);
        if (sent == bytes_.size()) {
            Finish();
            return;
        }
        Require(::fcntl(far_, F_SETFL, flags) == 0, "a socket that blocks");
        writer_ = std::thread([this, sent]() mutable {
            while (sent < bytes_.size()) {
                const std::size_t more = Send(sent);
                if (more == sent) break;  // this end is gone
                sent = more;
            }
            Finish();
        });
    }

    ~FedSocket() {
        // A reader that stopped early must not leave the writer waiting.
        if (near_ >= 0) ::shutdown(near_, SHUT_RDWR);
        if (writer_.joinable()) writer_.join();
        if (near_ >= 0) ::close(near_);
        if (far_ >= 0) ::close(far_);
    }

    FedSocket(const FedSocket&) = delete;
    FedSocket& operator=(const FedSocket&) = delete;

    [[nodiscard]] int Fd() const noexcept { return near_; }

  private:
    // Sends from `at` as far as the socket takes it; where it got to.
    [[nodiscard]] std::size_t Send(std::size_t at) const {
        while (at < bytes_.size()) {
            const ssize_t sent = ::send(far_, bytes_.data() + at, bytes_.size() - at, MSG_NOSIGNAL);
            if (sent > 0) {
                at += static_cast<std::size_t>(sent);
                continue;
            }
            if (sent < 0 && errno == EINTR) continue;
            break;
        }
        return at;
    }

    void Finish() {
        if (then_ == Then::Closes) {
            ::close(far_);
            far_ = -1;
        } else {
            ::shutdown(far_, SHUT_WR);
        }
    }

    std::string_view bytes_;
    Then then_ = Then::StopsSending;
    int near_ = -1;
    int far_ = -1;
    std::thread writer_;
};

}  // namespace Varnok::Fuzz
