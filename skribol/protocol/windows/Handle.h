/*
 * Closes a kernel handle exactly once, at the end of its owner's life, unless Release hands it out
 * first.
 */
#pragma once

#include <windows.h>

#include <utility>

namespace Skribol::Protocol {

// Owns one kernel handle; null and INVALID_HANDLE_VALUE both mean none.
class Handle {
  public:
    explicit Handle(HANDLE handle = nullptr) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    ~Handle() {
        if (handle_ != nullptr) ::CloseHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    // Swapping closes nothing here: the handle held before moves into other and is closed when
    // other ends, and self-assignment changes nothing.
    Handle& operator=(Handle&& other) noexcept {
        std::swap(handle_, other.handle_);
        return *this;
    }
    [[nodiscard]] HANDLE Get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }
    HANDLE Release() { return std::exchange(handle_, nullptr); }

  private:
    HANDLE handle_;
};

}  // namespace Skribol::Protocol
