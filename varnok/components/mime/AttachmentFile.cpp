/*
 * Feeds an attachment's bytes to GMime through a GObject stream class that holds a path rather
 * than an open file. AttachmentFileStream builds the stream, ReadFile opens the file on demand and
 * closes it at the end or on an error, and Reset makes the stream ready to read from the start. A
 * descriptor of -1 means the file is closed, and atEnd tells a finished file from one not yet
 * opened. OpenAttachment is separate from the stream: it opens and checks the file at once and
 * reports failure by exception.
 */
#include "components/mime/AttachmentFile.h"

#include <cerrno>
#include <memory>

#include "components/failures/MailException.h"
#include "components/failures/QuotedText.h"
#include "components/failures/SystemErrorText.h"
#include "components/mime/OneWayStream.h"
#include "components/system/Files.h"
#include "components/system/Utf8Path.h"

namespace Varnok::Components {
namespace {

// GObject allocates this as raw memory and runs no C++ constructor or destructor, so the path is a
// plain pointer set up by the init function and deleted in Finalize. The parent must stay the
// first field, as the casts between the stream types rely on it.
struct VarnokAttachmentFile {
    GMimeStream parent;
    std::filesystem::path* path;  // new'ed
    int fd;
    gboolean atEnd;
};

struct VarnokAttachmentFileClass {
    GMimeStreamClass parent_class;
};

// Generates varnok_attachment_file_get_type and the parent class pointer that Finalize uses, and
// expects the class_init and init functions below under exactly these names.
G_DEFINE_TYPE(VarnokAttachmentFile, varnok_attachment_file, GMIME_TYPE_STREAM)

VarnokAttachmentFile& FileOf(GMimeStream* stream) {
    return *reinterpret_cast<VarnokAttachmentFile*>(stream);
}

void CloseFile(VarnokAttachmentFile& file) {
    if (file.fd >= 0) Files::Close(file.fd);
    file.fd = -1;
}

ssize_t ReadFile(GMimeStream* stream, char* buffer, size_t size) {
    auto& file = FileOf(stream);
    // The descriptor is already closed at the end, so without this check another read would open
    // the file again and deliver its content twice.
    if (file.atEnd) return 0;
    if (file.fd < 0) {
        // Without waiting: a pipe put in the file's place fails its read instead of holding the send.
        file.fd = Files::OpenForReading(*file.path);
        if (file.fd < 0) return -1;  // errno tells why
    }
    const auto got = static_cast<ssize_t>(Files::Read(file.fd, buffer, size));
    if (got < 0) {
        // Closing may overwrite errno, so the read's own reason is kept for the caller.
        const int why = errno;
        CloseFile(file);
        errno = why;
        return -1;
    }
    // A read of zero bytes also yields 0, which says nothing about the end of the file.
    if (got == 0 && size > 0) {
        file.atEnd = TRUE;
        CloseFile(file);
    }
    stream->position += got;
    return got;
}

int CloseStream(GMimeStream* stream) {
    CloseFile(FileOf(stream));
    return 0;
}
gboolean AtEnd(GMimeStream* stream) {
    return FileOf(stream).atEnd;
}
// From the start again: the file is opened afresh at the next read.
int Reset(GMimeStream* stream) {
    auto& file = FileOf(stream);
    CloseFile(file);
    file.atEnd = FALSE;
    stream->position = 0;
    return 0;
}

void Finalize(GObject* object) {
    auto& file = *reinterpret_cast<VarnokAttachmentFile*>(object);
    CloseFile(file);
    // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): the stream's own, made in AttachmentFileStream
    delete file.path;
    G_OBJECT_CLASS(varnok_attachment_file_parent_class)->finalize(object);
}

void varnok_attachment_file_class_init(VarnokAttachmentFileClass* type) {
    G_OBJECT_CLASS(type)->finalize = Finalize;
    GMimeStreamClass* stream = GMIME_STREAM_CLASS(type);
    stream->read = ReadFile;
    stream->write = OneWayStream::NoWrite;
    stream->flush = OneWayStream::NoFlush;
    stream->close = CloseStream;
    stream->eos = AtEnd;
    stream->reset = Reset;
    stream->tell = OneWayStream::KeptPosition;
    OneWayStream::Unseekable(*stream);
}

void varnok_attachment_file_init(VarnokAttachmentFile* file) {
    file->path = nullptr;
    file->fd = -1;
    file->atEnd = FALSE;
}

}  // namespace

// Without waiting: a pipe put in the file's place is refused as no file instead of holding the send.
OpenAttachment::OpenAttachment(const std::filesystem::path& file) : fd_(Files::OpenForReading(file)) {
    if (fd_ < 0) {
        throw MailException("Der Anhang " + Quoted(Utf8Text(file)) +
                            " ist nicht lesbar: " + SystemErrorText(errno));
    }
    if (!Files::RegularFileSize(fd_, size_)) {
        // The destructor does not run when a constructor throws, so the descriptor is closed by
        // hand here.
        Files::Close(fd_);
        throw MailException("Der Anhang " + Quoted(Utf8Text(file)) + " ist keine Datei");
    }
}

OpenAttachment::~OpenAttachment() {
    Files::Close(fd_);
}

GObjectPtr<GMimeStream> AttachmentFileStream(const std::filesystem::path& file) {
    auto path = std::make_unique<std::filesystem::path>(file);
    auto* stream =
        static_cast<VarnokAttachmentFile*>(g_object_new(varnok_attachment_file_get_type(), nullptr));
    // Starts at 0 with -1 for an end not known, so the size need not be looked up.
    g_mime_stream_construct(GMIME_STREAM(stream), 0, -1);
    // Until this point the unique_ptr owns the path; from here on Finalize frees it.
    stream->path = path.release();
    return GObjectPtr<GMimeStream>(GMIME_STREAM(stream));
}

}  // namespace Varnok::Components
