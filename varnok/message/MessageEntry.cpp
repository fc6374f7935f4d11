#include <string_view>

#include "components/ews/EwsHeaderRecipients.h"
#include "components/mime/HeaderSubject.h"
#include "components/mime/SubjectHeaderBlock.h"
#include "message/MessageCode.h"

namespace Varnok::Components {
namespace {

class LinkedMessageCode final : public MessageCode {
  public:
    [[nodiscard]] std::vector<MailAddress> ParseAddressList(std::string_view list) const override {
        return Components::ParseAddressList(list);
    }
    [[nodiscard]] std::optional<std::string> DecodedSubject(std::string_view content) const override {
        return Components::DecodedSubject(content);
    }
    [[nodiscard]] std::string SubjectHeaderBlock(std::string text) const override {
        return Components::SubjectHeaderBlock(std::move(text));
    }
    [[nodiscard]] std::unique_ptr<MessageBytes> WriteMessage(const SmtpMail& mail, MessageReading reading,
                                                             MessageForm form) const override {
        return Components::WriteMessage(mail, reading, form);
    }
    [[nodiscard]] std::set<std::string> HeaderRecipients(MessageBytes& message) const override {
        return Ews::HeaderRecipients(message);
    }
};

}  // namespace
}  // namespace Varnok::Components

extern "C" __attribute__((visibility("default"))) const Varnok::Components::MessageCode* VarnokMessageCode(
    const char* build) {
    static const Varnok::Components::LinkedMessageCode code;
    return build != nullptr && std::string_view(build) == VARNOK_MESSAGE_BUILD ? &code : nullptr;
}
