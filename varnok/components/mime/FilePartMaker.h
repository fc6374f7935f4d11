#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "components/mime/GMime.h"
#include "components/mime/MessageSink.h"

namespace Varnok::Components {

// The parts of a mail's file attachments, made in their order on a thread of its own while the message is
// built, the connection opened and the parts before written: working out a type (where the name says nothing
// certain, and for the charset of text the file's head is read) and building a part take about as long as
// writing it. The writer takes each part when it reaches it and lets it go once written, so no more than
// MostAhead parts are held at a time, whatever their number. Without a thread to be had, each part is made
// when it is asked for. A file is opened for its head only, one at a time, and closed before the next.
class FilePartMaker {
  public:
    struct File {
        std::string Name;  // as shown to the recipient
        std::filesystem::path Path;
    };
    static constexpr std::size_t MostAhead = 32;

    explicit FilePartMaker(std::vector<File> files);
    ~FilePartMaker();  // stops making
    FilePartMaker(const FilePartMaker&) = delete;
    FilePartMaker& operator=(const FilePartMaker&) = delete;

    // The base64 bodies of the parts written from now on go straight into `sink` (see EncodeBase64PartsInto).
    void WriteBodiesInto(MessageSink& sink) noexcept { sink_ = &sink; }
    // Writes the part of file `index` to `stream` and lets it go: each part once, in their order. -1 where
    // the part cannot be made (Failure tells why) or written.
    ssize_t Write(std::size_t index, GMimeFormatOptions* options, GMimeStream* stream) noexcept;
    // Why the last part asked for could not be made.
    [[nodiscard]] std::optional<std::string> Failure() const;

  private:
    struct Made {
        GObjectPtr<GMimeObject> Part;
        std::optional<std::string> Failure;
    };
    void Work();
    // Makes the next part; false when every part is made.
    bool MakeNext(std::unique_lock<std::mutex>& lock);
    Made Take(std::size_t index);

    std::vector<File> files_;
    MessageSink* sink_ = nullptr;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Made> made_;  // made and not taken yet: the first is part taken_
    std::size_t taken_ = 0;
    bool stop_ = false;
    std::optional<std::string> failure_;
    std::thread worker_;
};

}  // namespace Varnok::Components
