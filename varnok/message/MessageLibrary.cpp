#include <dlfcn.h>

#include <filesystem>
#include <string>

#include "components/ews/EwsHeaderRecipients.h"
#include "components/failures/MailException.h"
#include "components/mime/HeaderSubject.h"
#include "components/mime/SubjectHeaderBlock.h"
#include "message/MessageCode.h"

namespace Varnok::Components {
namespace {

// How much of the loader's own words a failure shows.
constexpr std::size_t ShownLoaderText = 300;

[[noreturn]] void RefuseMissing(const std::string& path, const char* why) {
    std::string reason = why != nullptr ? why : "";
    if (reason.size() > ShownLoaderText) reason.resize(ShownLoaderText);
    throw MailException(
        "Die Bibliothek zum Aufbau von E-Mails fehlt oder gehört nicht zu dieser Version von "
        "libvarnok, keine E-Mail wurde erstellt: " +
        path + (reason.empty() ? "" : " (" + reason + ")"));
}

// The message library sits in a folder of its own beside the file this library was loaded from, in the
// build tree as where it is installed.
std::string MessageLibraryPath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&MessageLibraryPath), &info) == 0 || info.dli_fname == nullptr)
        RefuseMissing(MessageLibraryName, "der Ort von libvarnok ist unbekannt");
    std::error_code ec;
    const auto library = std::filesystem::canonical(info.dli_fname, ec);
    if (ec) RefuseMissing(MessageLibraryName, info.dli_fname);
    return (library.parent_path() / MessageLibraryFolder / MessageLibraryName).string();
}

// One handle for the process: opened by its full path, never searched for; kept loaded (GLib's types
// cannot be unloaded).
class MessageLibrary {
  public:
    MessageLibrary() : path_(MessageLibraryPath()) {
        handle_ = dlopen(path_.c_str(), RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE);
        if (handle_ == nullptr) RefuseMissing(path_, dlerror());
        auto entry = reinterpret_cast<MessageCodeEntry>(dlsym(handle_, MessageCodeEntryName));
        code_ = entry != nullptr ? entry(VARNOK_MESSAGE_BUILD) : nullptr;
        if (code_ == nullptr) {
            dlclose(handle_);
            RefuseMissing(path_, entry == nullptr ? dlerror() : "ein anderer Build");
        }
    }
    ~MessageLibrary() { dlclose(handle_); }
    MessageLibrary(const MessageLibrary&) = delete;
    MessageLibrary& operator=(const MessageLibrary&) = delete;
    MessageLibrary(MessageLibrary&&) = delete;
    MessageLibrary& operator=(MessageLibrary&&) = delete;

    [[nodiscard]] const MessageCode& Code() const noexcept { return *code_; }

  private:
    std::string path_;
    void* handle_ = nullptr;
    const MessageCode* code_ = nullptr;
};

// Opened on the first call that needs it; a failed open is tried again on the next.
const MessageCode& Loaded() {
    static const MessageLibrary library;
    return library.Code();
}

}  // namespace

std::vector<MailAddress> ParseAddressList(std::string_view list) {
    return Loaded().ParseAddressList(list);
}

std::optional<std::string> DecodedSubject(std::string_view content) {
    return Loaded().DecodedSubject(content);
}

std::string SubjectHeaderBlock(std::string text) {
    return Loaded().SubjectHeaderBlock(std::move(text));
}

std::unique_ptr<MessageBytes> WriteMessage(const SmtpMail& mail, MessageReading reading, MessageForm form) {
    return Loaded().WriteMessage(mail, reading, form);
}

std::set<std::string> Ews::HeaderRecipients(MessageBytes& message) {
    return Loaded().HeaderRecipients(message);
}

}  // namespace Varnok::Components
