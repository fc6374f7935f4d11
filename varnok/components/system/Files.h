#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

// The file calls of the components where POSIX and Windows differ: one file per system (posix/, windows/)
// carries them, chosen by the build. Descriptors are the C runtime's; a failure leaves its cause in errno.
namespace Varnok::Components::Files {

// Opens a file for reading, never inherited by a child process, without waiting: a pipe put in its place
// fails instead of holding the caller. -1 on failure.
int OpenForReading(const std::filesystem::path& file) noexcept;
// The size of an open regular file; false for anything else (or when it cannot be told).
bool RegularFileSize(int fd, std::uint64_t& size) noexcept;
// Reads on from the descriptor's position. -1 on failure.
long long Read(int fd, char* buffer, std::size_t size) noexcept;
// Reads at an offset, leaving the descriptor's own position alone. -1 on failure.
long long ReadAt(int fd, char* buffer, std::size_t size, std::uint64_t offset) noexcept;
// Writes at the descriptor's position. -1 on failure.
long long Write(int fd, const char* data, std::size_t size) noexcept;
int Close(int fd) noexcept;

// A new file in the temporary folder, already gone from it (or gone at its last close): only its
// descriptors reach it. -1 on failure.
int OpenTemporary(const std::filesystem::path& folder) noexcept;
// A second descriptor of the same file, never inherited, for a writer while the first one reads at offsets.
int Duplicate(int fd) noexcept;

}  // namespace Varnok::Components::Files
