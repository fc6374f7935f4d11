#include "components/mime/MimeWriter.h"

#include <cstdint>
#include <memory>
#include <system_error>
#include <vector>

#include "components/failures/MailException.h"
#include "components/mime/AttachmentFile.h"
#include "components/mime/AttachmentPart.h"
#include "components/mime/AttachmentType.h"
#include "components/mime/Base64Parts.h"
#include "components/mime/FilePartMaker.h"
#include "components/mime/FillStream.h"
#include "components/mime/GMime.h"
#include "components/mime/MessageFile.h"
#include "components/mime/PendingPart.h"
#include "components/mime/StreamedMessage.h"
#include "components/mime/SubjectField.h"

namespace Varnok::Components {
namespace {

struct FormatOptionsFree {
    void operator()(GMimeFormatOptions* options) const noexcept { g_mime_format_options_free(options); }
};

struct GFree {
    void operator()(char* text) const noexcept { g_free(text); }
};

GObjectPtr<GMimeDataWrapper> WrapStream(GMimeStream* stream) {
    return GObjectPtr<GMimeDataWrapper>(
        g_mime_data_wrapper_new_with_stream(stream, GMIME_CONTENT_ENCODING_DEFAULT));
}

GObjectPtr<GMimeStream> MemoryStream(const std::string& bytes) {
    return GObjectPtr<GMimeStream>(
        g_mime_stream_mem_new_with_buffer(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Text in its canonical form: every line ended by CR LF, whatever the host used.
std::string CanonicalLines(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 32);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            out += "\r\n";
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

// UTF-8 text with the transfer encoding that keeps every line legal (7bit, quoted-printable or base64).
GObjectPtr<GMimeObject> TextPart(const char* subtype, const std::string& text) {
    GObjectPtr<GMimeTextPart> part(g_mime_text_part_new_with_subtype(subtype));
    auto content = WrapStream(MemoryStream(CanonicalLines(text)).get());
    g_mime_part_set_content(GMIME_PART(part.get()), content.get());
    g_mime_text_part_set_charset(part.get(), "utf-8");
    g_mime_part_set_content_encoding(
        GMIME_PART(part.get()),
        g_mime_part_get_best_content_encoding(GMIME_PART(part.get()), GMIME_ENCODING_CONSTRAINT_7BIT));
    return GObjectPtr<GMimeObject>(GMIME_OBJECT(part.release()));
}

// The attachments' parts, in their order: a file's part is made while the message goes out (FilePartMaker)
// and takes its place then (PendingPart).
class AttachmentParts {
  public:
    explicit AttachmentParts(const SmtpMail& mail) {
        std::vector<FilePartMaker::File> files;
        for (const auto& attachment : mail.Attachments()) {
            if (attachment.File) {
                files.push_back({attachment.Name, *attachment.File});
            } else {
                inlineBytes_ += attachment.Bytes.size();
            }
        }
        if (!files.empty()) maker_ = std::make_shared<FilePartMaker>(std::move(files));
    }

    GObjectPtr<GMimeObject> Next(const SmtpMail::Attachment& attachment) {
        if (attachment.File) return NewPendingPart(*maker_, nextFile_++);
        const auto type = GuessAttachmentType(attachment.Name, [&bytes = attachment.Bytes] {
            return AttachmentHead{bytes.substr(0, AttachmentHeadBytes), bytes.size() <= AttachmentHeadBytes};
        });
        return AttachmentPart(type, attachment.Name, WrapStream(MemoryStream(attachment.Bytes).get()).get());
    }

    // What the attachments made from bytes hold.
    [[nodiscard]] std::uint64_t InlineBytes() const noexcept { return inlineBytes_; }
    [[nodiscard]] const std::shared_ptr<FilePartMaker>& Maker() const noexcept { return maker_; }

  private:
    std::shared_ptr<FilePartMaker> maker_;
    std::size_t nextFile_ = 0;
    std::uint64_t inlineBytes_ = 0;
};

GObjectPtr<GMimeObject> Multipart(const char* subtype) {
    return GObjectPtr<GMimeObject>(GMIME_OBJECT(g_mime_multipart_new_with_subtype(subtype)));
}

void Add(GMimeObject* multipart, const GObjectPtr<GMimeObject>& part) {
    g_mime_multipart_add(GMIME_MULTIPART(multipart), part.get());  // takes its own reference
}

GObjectPtr<GMimeObject> Body(const SmtpMail& mail, AttachmentParts& attachments) {
    auto body = TextPart("plain", mail.TextBody);
    if (mail.HtmlBody) {
        auto alternative = Multipart("alternative");
        Add(alternative.get(), body);
        Add(alternative.get(), TextPart("html", *mail.HtmlBody));
        body = std::move(alternative);
    }
    if (mail.Attachments().empty()) return body;
    auto mixed = Multipart("mixed");
    Add(mixed.get(), body);
    for (const auto& attachment : mail.Attachments()) Add(mixed.get(), attachments.Next(attachment));
    return mixed;
}

// The message re-encodes its whole header whenever its list changes: adding the addresses one by one there
// would take time growing with the square of their number. They are gathered in a list of their own and
// handed over at once, which encodes and folds the header a single time, exactly as before.
void AddAddresses(GMimeMessage* message, GMimeAddressType type, const AddressCollection& addresses) {
    if (addresses.Empty()) return;
    GObjectPtr<InternetAddressList> gathered(internet_address_list_new());
    for (const auto& address : addresses.Addresses()) {
        GObjectPtr<InternetAddress> mailbox(
            internet_address_mailbox_new(address.DisplayName.c_str(), address.Address.c_str()));
        internet_address_list_add(gathered.get(), mailbox.get());  // takes its own reference
    }
    internet_address_list_append(g_mime_message_get_addresses(message, type), gathered.get());
}

std::string DomainOf(const std::optional<MailAddress>& from) {
    if (from) {
        if (const auto at = from->Address.rfind('@');
            at != std::string::npos && at + 1 < from->Address.size()) {
            return from->Address.substr(at + 1);
        }
    }
    return "localhost";
}

void SetHeader(GMimeMessage* message, const char* name, const std::string& value) {
    g_mime_object_set_header(GMIME_OBJECT(message), name, value.c_str(), "utf-8");
}

void SetPriority(GMimeMessage* message, int priority) {
    switch (priority) {
        case SmtpMail::PriorityHigh:
            SetHeader(message, "X-Priority", "1 (Highest)");
            SetHeader(message, "Importance", "high");
            break;
        case SmtpMail::PriorityLow:
            SetHeader(message, "X-Priority", "5 (Lowest)");
            SetHeader(message, "Importance", "low");
            break;
        default:
            SetHeader(message, "X-Priority", "3 (Normal)");
            SetHeader(message, "Importance", "normal");
            break;
    }
}

void RequestReadReceipt(GMimeMessage* message, const MailAddress& sender) {
    GObjectPtr<InternetAddress> mailbox(
        internet_address_mailbox_new(sender.DisplayName.c_str(), sender.Address.c_str()));
    std::unique_ptr<char, GFree> value(internet_address_to_string(mailbox.get(), nullptr, TRUE));
    SetHeader(message, "Disposition-Notification-To", value.get());
}

constexpr std::uint64_t BackgroundWriteBytes = 1024 * 1024;

// What the bodies, the subject and the attachments made from bytes hold before encoding.
std::uint64_t ContentBytesBeyondFiles(const SmtpMail& mail, const AttachmentParts& attachments) {
    std::uint64_t bytes = mail.TextBody.size() + (mail.HtmlBody ? mail.HtmlBody->size() : 0);
    if (mail.Subject) bytes += mail.Subject->size();
    return bytes + attachments.InlineBytes();
}

GObjectPtr<GMimeMessage> BuildMessage(const SmtpMail& mail, AttachmentParts& attachments) {
    GObjectPtr<GMimeMessage> message(g_mime_message_new(TRUE));
    GMimeMessage* m = message.get();
    if (mail.From)
        g_mime_message_add_mailbox(m, GMIME_ADDRESS_TYPE_FROM, mail.From->DisplayName.c_str(),
                                   mail.From->Address.c_str());
    AddAddresses(m, GMIME_ADDRESS_TYPE_TO, mail.To);
    AddAddresses(m, GMIME_ADDRESS_TYPE_CC, mail.Cc);
    // Bcc recipients are on the envelope only. The subject is written ahead of these headers (WriteSubject).

    GDateTime* now = g_date_time_new_now_local();
    g_mime_message_set_date(m, now);
    g_date_time_unref(now);
    std::unique_ptr<char, GFree> id(g_mime_utils_generate_message_id(DomainOf(mail.From).c_str()));
    g_mime_message_set_message_id(m, id.get());

    if (mail.Priority) SetPriority(m, *mail.Priority);
    if (mail.ReadReceipt && mail.From) RequestReadReceipt(m, *mail.From);

    auto body = Body(mail, attachments);
    g_mime_message_set_mime_part(m, body.get());
    return message;
}

// A large mail is sent while it is still being written.
std::unique_ptr<MessageBytes> WriteInBackground(const MessageWriter& writer, MessageReading reading) {
    if (reading == MessageReading::Once) {
        try {
            return std::make_unique<StreamedMessage>(writer);
        } catch (const std::system_error&) {
            // No thread to be had: written to a file before it is sent.
        }
    }
    auto file = std::make_unique<TempFileMessage>();
    file->FillInBackground(writer);
    return file;
}

std::unique_ptr<MessageBytes> WriteMessageBytes(const SmtpMail& mail, MessageReading reading,
                                                MessageForm form) {
    EnsureGMime();
    AttachmentParts attachments(mail);
    std::shared_ptr<GMimeMessage> message(BuildMessage(mail, attachments).release(), GObjectUnref{});
    // GMime's message would keep the subject twice, fold it into a copy and format it again through its
    // line-end filter when it writes: a subject of 100 MB took 1.5 GB. Written ahead of the other header
    // fields (their order carries no meaning), it is encoded piece by piece as it goes out.
    const auto subject = mail.Subject ? std::make_shared<const std::string>(*mail.Subject) : nullptr;
    // The pending parts of the message write what `maker` made.
    MessageWriter writer = [maker = attachments.Maker(), message, subject,
                            stuffing = form == MessageForm::SmtpData](MessageSink& sink) {
        // A header line never starts with a dot: the subject needs no stuffing.
        if (subject) WriteSubject(*subject, sink);
        auto stream = NewFillStream(sink, stuffing);
        EncodeBase64PartsInto(message.get(), sink);
        if (maker) maker->WriteBodiesInto(sink);
        std::unique_ptr<GMimeFormatOptions, FormatOptionsFree> options(g_mime_format_options_new());
        g_mime_format_options_set_newline_format(options.get(), GMIME_NEWLINE_FORMAT_DOS);
        if (g_mime_object_write_to_stream(GMIME_OBJECT(message.get()), options.get(), stream.get()) < 0 ||
            g_mime_stream_flush(stream.get()) != 0) {
            const auto partFailure = maker ? maker->Failure() : std::nullopt;
            throw MailException("Die Nachricht konnte nicht geschrieben werden: " +
                                partFailure.value_or(sink.WriteError()));
        }
    };
    // Every file is checked before this returns, so a missing one fails before anything is sent. A large
    // mail is written on a thread of its own from the moment the files checked so far make it large; the
    // rest are checked meanwhile, and where one fails, the message and its writer go.
    std::uint64_t bytes = ContentBytesBeyondFiles(mail, attachments);
    std::unique_ptr<MessageBytes> background;
    for (const auto& attachment : mail.Attachments()) {
        if (!background && bytes >= BackgroundWriteBytes) background = WriteInBackground(writer, reading);
        if (attachment.File) bytes += OpenAttachment(*attachment.File).Size();
    }
    if (background) return background;
    if (bytes >= BackgroundWriteBytes) return WriteInBackground(writer, reading);
    // A small mail is written whole first and announces its size.
    MemorySink sink;
    RunMessageWriter(writer, sink);
    return std::make_unique<MemoryMessage>(sink.Take());
}

}  // namespace

std::unique_ptr<MessageBytes> WriteMessage(const SmtpMail& mail, MessageReading reading, MessageForm form) {
    auto bytes = WriteMessageBytes(mail, reading, form);
    if (form == MessageForm::SmtpData) bytes->MarkDotStuffed();
    return bytes;
}

}  // namespace Varnok::Components
