#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace Tolv {

// A place the trace refuses to write to; the text says why, in German, for a person.
class TracePlaceRefused : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Which file a name or a descriptor stands for, to see whether another writer has rotated it.
struct FileIdentity {
    std::uint64_t Volume = 0;
    std::uint64_t Index = 0;
    std::uint64_t Size = 0;
    bool Regular = false;
    [[nodiscard]] bool SameFile(const FileIdentity& other) const noexcept {
        return Volume == other.Volume && Index == other.Index;
    }
};

// The folder of the trace file, held open: a real folder (no link) of this user that nobody else may write,
// so nobody else can place a link or a file in it. A missing folder is made private (mode 0700; on Windows
// with the rights of the user's own folder it lies in). How is the system's own: one file per system
// (posix/, windows/), chosen by the build.
class TraceFolder {
  public:
    // Throws TracePlaceRefused for a folder it will not use, std::system_error when it cannot open one.
    explicit TraceFolder(const std::filesystem::path& folder);
    ~TraceFolder();
    TraceFolder(const TraceFolder&) = delete;
    TraceFolder& operator=(const TraceFolder&) = delete;

    // Opens a file of the folder for appending, never through a link and never anything but a regular file
    // (a FIFO, a socket or a folder in its place is refused without waiting); a new file gets mode 0600 and
    // an existing one keeps its mode. The descriptor (the C runtime's) is not inherited by child processes.
    // Throws as the constructor does.
    [[nodiscard]] int OpenForAppend(const std::string& name, bool truncate = false) const;
    // Renames a file of the folder; a missing one is no failure.
    void Rename(const std::string& from, const std::string& to) const;
    // The file a name of the folder stands for now, not followed if it is a link; false if there is none.
    [[nodiscard]] bool Look(const std::string& name, FileIdentity& seen) const;
    // The file an open descriptor stands for; false if that cannot be told.
    [[nodiscard]] static bool Identify(int fd, FileIdentity& seen);
    // Writes all of data; throws std::system_error when the system takes none of it.
    static void WriteAll(int fd, const char* data, std::size_t size);
    static void Close(int fd) noexcept;

    // Other processes write the same file (a host and its editor program): while one holds this, the others
    // neither write nor rotate. Where the file system takes no lock, each goes on alone.
    class Exclusive {
      public:
        explicit Exclusive(const TraceFolder& folder);
        ~Exclusive();
        Exclusive(const Exclusive&) = delete;
        Exclusive& operator=(const Exclusive&) = delete;

      private:
        const TraceFolder& folder_;
        bool held_;
    };

  private:
    struct Held;  // what the system holds open

    std::filesystem::path path_;
    std::unique_ptr<Held> held_;
};

}  // namespace Tolv
