#include "components/mime/FilePartMaker.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <system_error>
#include <utility>

#include "components/failures/MailException.h"
#include "components/mime/AttachmentFile.h"
#include "components/mime/AttachmentPart.h"
#include "components/mime/AttachmentType.h"
#include "components/mime/Base64Parts.h"

namespace Varnok::Components {
namespace {

// The head is read in place (pread leaves the offset at the start).
AttachmentHead ReadHead(const OpenAttachment& file) {
    AttachmentHead head;
    head.Bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(file.Size(), AttachmentHeadBytes)));
    ssize_t got = 0;
    do {
        got = ::pread(file.Descriptor(), head.Bytes.data(), head.Bytes.size(), 0);
    } while (got < 0 && errno == EINTR);
    head.Bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    head.Whole = file.Size() <= head.Bytes.size();
    return head;
}

GObjectPtr<GMimeObject> MakePart(const FilePartMaker::File& file) {
    // The file is opened only where its name leaves the type open, or for the charset of text.
    std::optional<OpenAttachment> opened;
    const AttachmentType type = GuessAttachmentType(file.Name, [&] {
        opened.emplace(file.Path);
        return ReadHead(*opened);
    });
    opened.reset();
    // Opened again when it is written.
    const auto content = AttachmentFileStream(file.Path);
    return AttachmentPart(type, file.Name, content.get());
}

}  // namespace

FilePartMaker::FilePartMaker(std::vector<File> files) : files_(std::move(files)) {
    if (files_.empty()) return;
    try {
        worker_ = std::thread([this] { Work(); });
    } catch (const std::system_error&) {
        // No thread to be had: each part is made when it is asked for.
    }
}

FilePartMaker::~FilePartMaker() {
    if (!worker_.joinable()) return;
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    worker_.join();
}

bool FilePartMaker::MakeNext(std::unique_lock<std::mutex>& lock) {
    const std::size_t index = taken_ + made_.size();
    if (index >= files_.size()) return false;
    lock.unlock();
    Made made;
    try {
        made.Part = MakePart(files_[index]);
    } catch (const MailException& e) {
        made.Failure = e.Message();
    } catch (const std::exception& e) {
        made.Failure = "Der Anhang " + files_[index].Name + " lässt sich nicht aufbereiten: " + e.what();
    }
    lock.lock();
    made_.push_back(std::move(made));
    changed_.notify_all();
    return true;
}

void FilePartMaker::Work() {
    try {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return stop_ || made_.size() < MostAhead; });
            if (stop_ || !MakeNext(lock)) return;
        }
    } catch (...) {
        // Whoever waits makes the rest itself.
        const std::lock_guard lock(mutex_);
        stop_ = true;
        changed_.notify_all();
    }
}

FilePartMaker::Made FilePartMaker::Take(std::size_t index) {
    std::unique_lock lock(mutex_);
    if (index != taken_ || index >= files_.size())
        return {nullptr, "Die Anhänge werden nicht einmal der Reihe nach geschrieben"};
    while (made_.empty()) {
        if (worker_.joinable() && !stop_) {
            changed_.wait(lock);
        } else {
            MakeNext(lock);
        }
    }
    Made made = std::move(made_.front());
    made_.pop_front();
    ++taken_;
    changed_.notify_all();
    return made;
}

ssize_t FilePartMaker::Write(std::size_t index, GMimeFormatOptions* options, GMimeStream* stream) noexcept {
    try {
        Made made = Take(index);
        if (!made.Part) {
            const std::lock_guard lock(mutex_);
            failure_ = std::move(made.Failure);
            return -1;
        }
        if (sink_ != nullptr) EncodeBase64PartInto(made.Part.get(), *sink_);
        // Let go as soon as it is written: the parts before are gone by the time the last one goes out.
        return g_mime_object_write_to_stream(made.Part.get(), options, stream);
    } catch (...) {
        return -1;
    }
}

std::optional<std::string> FilePartMaker::Failure() const {
    const std::lock_guard lock(mutex_);
    return failure_;
}

}  // namespace Varnok::Components
