// A fetched header as the collection reads it: the subject decoded (RFC 2047, any charset), then told an info
// mail or not, and the sender as forwarding reads it; and the raw bytes themselves as a subject, as Exchange
// hands it over already decoded.
#include <optional>
#include <string>

#include "FuzzCheck.h"
#include "components/Mail.h"
#include "components/mime/RawMessageSender.h"
#include "operations/SubjectText.h"
#include "records/GetMail.h"

namespace {

// Each step of the subject reader moves on and stays inside the text.
void WalkSubject(std::string_view subject) {
    using namespace Varnok;
    std::size_t at = 0;
    while (at < subject.size()) {
        const std::size_t space = SubjectText::WhiteSpaceLength(subject, at);
        const std::size_t character = SubjectText::CharacterLength(subject, at);
        Fuzz::Require(character >= 1 && at + character <= subject.size(), "a character inside the subject");
        Fuzz::Require(space <= subject.size() - at, "white space inside the subject");
        at += space > 0 ? space : character;
    }
    (void)SubjectText::IsBlank(subject);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

// GMime's one-time set-up and the charsets of the seeds happen here, before libFuzzer counts allocations per
// input: a cache filled then is never taken for memory an input kept.
extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    constexpr std::string_view warmUp =
        "Subject: =?utf-8?q?=C3=A4?= =?iso-8859-1?q?=E4?= =?windows-1252?b?5A==?= id: 1\r\nFrom: \"N\" "
        "<a@b.example>\r\nTo: g: c@d.example;\r\n\r\n";
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(warmUp.data()), warmUp.size());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace Varnok;
    const std::string bytes(Fuzz::Text(data, size));
    Fuzz::OnSmallStack([&] {
        Components::Mail mail;
        mail.Load(bytes);
        Fuzz::Require(mail.Content() == bytes, "the bytes kept as received");
        if (const auto& subject = mail.Subject()) {
            WalkSubject(*subject);
            (void)GetMail::IsInfoMail(subject);
        }
        WalkSubject(bytes);
        (void)GetMail::IsInfoMail(bytes);
        // Forwarding reads the sender from the same header.
        if (const auto sender = Components::SenderOfRawMessage(bytes)) {
            Fuzz::Require(!sender->Address.empty(), "a sender with an address");
        }
    });
    return 0;
}
