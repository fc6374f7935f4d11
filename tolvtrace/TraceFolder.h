#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

#include <sys/stat.h>

namespace Tolv {

// A place the trace refuses to write to; the text says why, in German, for a person.
class TracePlaceRefused : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The folder of the trace file, held open: a real folder (no link) of this user that nobody else may write,
// so nobody else can place a link or a file in it. A missing folder is made with mode 0700.
class TraceFolder {
  public:
    // Throws TracePlaceRefused for a folder it will not use, std::system_error when it cannot open one.
    explicit TraceFolder(const std::filesystem::path& folder);
    ~TraceFolder();
    TraceFolder(const TraceFolder&) = delete;
    TraceFolder& operator=(const TraceFolder&) = delete;

    // Opens a file of the folder for appending, never through a link and never anything but a regular file
    // (a FIFO, a socket or a folder in its place is refused without waiting); a new file gets mode 0600 and
    // an existing one keeps its mode. The descriptor is not inherited by child processes. Throws as the
    // constructor does.
    [[nodiscard]] int OpenForAppend(const std::string& name, bool truncate = false) const;
    // Renames a file of the folder; a missing one is no failure.
    void Rename(const std::string& from, const std::string& to) const;
    // The file a name of the folder stands for now, not followed if it is a link; false if there is none.
    [[nodiscard]] bool Look(const std::string& name, struct stat& seen) const;

    // Other processes write the same file (a host and its editor program): while one holds this, the others
    // neither write nor rotate. Where the file system takes no lock, each goes on alone.
    class Exclusive {
      public:
        explicit Exclusive(const TraceFolder& folder);
        ~Exclusive();
        Exclusive(const Exclusive&) = delete;
        Exclusive& operator=(const Exclusive&) = delete;

      private:
        int fd_;
        bool held_;
    };

  private:
    std::filesystem::path path_;
    int fd_ = -1;
};

}  // namespace Tolv
