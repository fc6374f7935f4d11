#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "components/AddressCollection.h"
#include "components/SendSession.h"
#include "components/SmtpMail.h"
#include "components/mime/MimeWriter.h"

namespace Varnok::Components {

// The work that needs GMime and the libraries under it (GLib, GObject, GIO, gpgme): writing a message, and
// reading addresses, subjects and header recipients as GMime reads them. On Linux it lives in a library of
// its own beside libvarnok, opened on the first message, so that a connection check and a collection that
// only lists never load them.
class MessageCode {
  public:
    MessageCode() = default;
    virtual ~MessageCode() = default;
    MessageCode(const MessageCode&) = delete;
    MessageCode& operator=(const MessageCode&) = delete;
    MessageCode(MessageCode&&) = delete;
    MessageCode& operator=(MessageCode&&) = delete;

    [[nodiscard]] virtual std::vector<MailAddress> ParseAddressList(std::string_view list) const = 0;
    [[nodiscard]] virtual std::optional<std::string> DecodedSubject(std::string_view content) const = 0;
    [[nodiscard]] virtual std::string SubjectHeaderBlock(std::string text) const = 0;
    [[nodiscard]] virtual std::unique_ptr<MessageBytes> WriteMessage(const SmtpMail& mail,
                                                                     MessageReading reading,
                                                                     MessageForm form) const = 0;
    [[nodiscard]] virtual std::set<std::string> HeaderRecipients(MessageBytes& message) const = 0;
};

// The library's one export; it hands out its code only to the build it was made with (the C++ on both sides
// must be the same), else null.
using MessageCodeEntry = const MessageCode* (*)(const char* build);
constexpr const char* MessageCodeEntryName = "VarnokMessageCode";
constexpr const char* MessageLibraryFolder = "varnok";
constexpr const char* MessageLibraryName = "libvarnok-message.so";

}  // namespace Varnok::Components
