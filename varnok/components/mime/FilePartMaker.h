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

#include "components/mime/AttachmentType.h"
#include "components/mime/GMime.h"
#include "components/mime/MessageSink.h"

namespace Varnok::Components {

// The parts of a mail's file attachments. Their types are worked out in their order on a thread of its own
// while the message is built, the connection opened and the parts before written: where a name says nothing
// certain (and for the charset of text) the file's head is read, and looking into it takes GIO about as long
// as writing the part. Each part is made only when the writer reaches its place, from the one before.
// Without a thread to be had, each type is worked out when its part is written. A file is opened for its
// head only, one at a time, and closed before the next.
class FilePartMaker {
  public:
    struct File {
        std::string Name;  // as shown to the recipient
        std::filesystem::path Path;
    };
    explicit FilePartMaker(std::vector<File> files);
    ~FilePartMaker();  // stops the thread
    FilePartMaker(const FilePartMaker&) = delete;
    FilePartMaker& operator=(const FilePartMaker&) = delete;

    // The base64 bodies of the parts written from now on go straight into `sink` (see EncodeBase64PartsInto).
    void WriteBodiesInto(MessageSink& sink) noexcept { sink_ = &sink; }
    // Makes the part of file `index`, writes it to `stream` and lets it go: each part once, in their order.
    // -1 where the file's type could not be had (Failure tells why) or the part not written.
    ssize_t Write(std::size_t index, GMimeFormatOptions* options, GMimeStream* stream) noexcept;
    // Why the last part asked for could not be written.
    [[nodiscard]] std::optional<std::string> Failure() const;

  private:
    struct Typed {
        AttachmentType Type;
        std::optional<std::string> Failure;
    };
    void Work();
    // Works out the next type; false when every type is known.
    bool TypeNext(std::unique_lock<std::mutex>& lock);
    Typed Take(std::size_t index);

    std::vector<File> files_;
    MessageSink* sink_ = nullptr;
    GObjectPtr<GMimeObject> part_;  // the writer's: made over for each file

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Typed> typed_;  // worked out and not taken yet: the first is file taken_
    std::size_t taken_ = 0;
    bool stop_ = false;
    std::optional<std::string> failure_;
    std::thread worker_;
};

}  // namespace Varnok::Components
