#include "components/mime/FilePartMaker.h"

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
#include "components/system/Files.h"

namespace Varnok::Components {
namespace {

// The head is read in place (pread leaves the offset at the start).
AttachmentHead ReadHead(const OpenAttachment& file) {
    AttachmentHead head;
    head.Bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(file.Size(), AttachmentHeadBytes)));
    const long long got = Files::ReadAt(file.Descriptor(), head.Bytes.data(), head.Bytes.size(), 0);
    head.Bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    head.Whole = file.Size() <= head.Bytes.size();
    return head;
}

AttachmentType TypeOf(const FilePartMaker::File& file) {
    // The file is opened only where its name leaves the type open, or for the charset of text.
    std::optional<OpenAttachment> opened;
    return GuessAttachmentType(file.Name, [&] {
        opened.emplace(file.Path);
        return ReadHead(*opened);
    });
}

}  // namespace

FilePartMaker::FilePartMaker(std::vector<File> files) : files_(std::move(files)) {
    if (files_.empty()) return;
    try {
        worker_ = std::thread([this] { Work(); });
    } catch (const std::system_error&) {
        // No thread to be had: each type is worked out when it is asked for.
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

bool FilePartMaker::TypeNext(std::unique_lock<std::mutex>& lock) {
    const std::size_t index = taken_ + typed_.size();
    if (index >= files_.size()) return false;
    lock.unlock();
    Typed typed;
    try {
        typed.Type = TypeOf(files_[index]);
    } catch (const MailException& e) {
        typed.Failure = e.Message();
    } catch (const std::exception& e) {
        typed.Failure = "Der Typ des Anhangs " + files_[index].Name + " ist nicht zu bestimmen: " + e.what();
    }
    lock.lock();
    typed_.push_back(std::move(typed));
    changed_.notify_all();
    return true;
}

void FilePartMaker::Work() {
    try {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (stop_ || !TypeNext(lock)) return;
        }
    } catch (...) {
        // Whoever waits works the rest out itself.
        const std::lock_guard lock(mutex_);
        stop_ = true;
        changed_.notify_all();
    }
}

FilePartMaker::Typed FilePartMaker::Take(std::size_t index) {
    std::unique_lock lock(mutex_);
    if (index != taken_ || index >= files_.size())
        return {{}, "Die Anhänge werden nicht einmal der Reihe nach geschrieben"};
    while (typed_.empty()) {
        if (worker_.joinable() && !stop_) {
            changed_.wait(lock);
        } else {
            TypeNext(lock);
        }
    }
    Typed typed = std::move(typed_.front());
    typed_.pop_front();
    ++taken_;
    return typed;
}

ssize_t FilePartMaker::Write(std::size_t index, GMimeFormatOptions* options, GMimeStream* stream) noexcept {
    try {
        Typed typed = Take(index);
        if (typed.Failure) {
            const std::lock_guard lock(mutex_);
            failure_ = std::move(typed.Failure);
            return -1;
        }
        const File& file = files_[index];
        // Made when its place is written: one part serves every file in turn, whatever their number (made
        // and freed for each, the parts cost more than the rest of the writing). The file is opened again
        // when its content is read.
        if (sink_ == nullptr) return -1;
        const auto content = Base64Content(AttachmentFileStream(file.Path).get(), file.Path.string(), *sink_);
        if (const std::string headers = PlainAttachmentHeaders(typed.Type, file.Name); !headers.empty()) {
            // The content goes as GMime copies a part's encoded content: the base64 into the sink.
            if (g_mime_stream_write(stream, headers.data(), headers.size()) < 0) return -1;
            const ssize_t body =
                g_mime_stream_write_to_stream(g_mime_data_wrapper_get_stream(content.get()), stream);
            return body < 0 ? -1 : static_cast<ssize_t>(headers.size()) + body;
        }
        if (part_ && !file.Name.empty()) {
            RetypeAttachmentPart(part_.get(), typed.Type, file.Name, content.get());
        } else {
            part_ = AttachmentPart(typed.Type, file.Name, content.get());
        }
        return g_mime_object_write_to_stream(part_.get(), options, stream);
    } catch (...) {
        return -1;
    }
}

std::optional<std::string> FilePartMaker::Failure() const {
    const std::lock_guard lock(mutex_);
    return failure_;
}

}  // namespace Varnok::Components
