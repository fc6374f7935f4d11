#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Arguments.h"
#include "Commands.h"

namespace VarnokCli {
namespace {

constexpr const char* SendUsage =
    R"(usage: varnok send --server HOST --port PORT [--ssl] [--user USER --password-file FILE]
                   [--from ADDRESS] --to ADDRESSES [--cc ADDRESSES] [--bcc ADDRESSES]
                   --subject TEXT (--text TEXT | --text-file FILE) [--html-file FILE]
                   [--attach FILE]... [--importance normal|low|high] [--read-receipt]

Sends one mail through libvarnok's SendMail export, as a host application does.

options:
  --server HOST          SMTP server name or address
  --port PORT            0 for the default port; 777 sends through Exchange Web Services
  --ssl                  encrypted: implicit TLS on 465 and the default port, STARTTLS required elsewhere
  --user USER            log in as USER; the password comes from --password-file or VARNOK_PASSWORD
  --password-file FILE   the first line of FILE is the password
  --from ADDRESS         sender; without it the mail carries none
  --to, --cc, --bcc      recipients, several separated by ";" or ","
  --subject TEXT         subject
  --text TEXT            plain-text body
  --text-file FILE       plain-text body from FILE (UTF-8)
  --html-file FILE       HTML body from FILE (UTF-8), sent beside the text
  --attach FILE          attach FILE; may be given more than once
  --importance LEVEL     normal (default), low or high
  --read-receipt         ask for a read receipt
  --help                 show this help

Prints "gesendet" on success, otherwise the library's error text, and exits with 1.
)";

int ImportanceOf(const std::optional<std::string>& level) {
    if (!level || *level == "normal") return 0;
    if (*level == "low") return 1;
    if (*level == "high") return 2;
    throw std::invalid_argument("--importance erwartet normal, low oder high: " + *level);
}

// One ";"-separated list of absolute-or-relative names, as the host passes them.
std::string JoinAttachments(const std::vector<std::string>& files) {
    std::string joined;
    for (const auto& file : files) {
        if (file.find_first_of(";|") != std::string::npos) {
            throw std::invalid_argument(R"(Ein Anhang darf weder ";" noch "|" im Namen tragen: )" + file);
        }
        if (!joined.empty()) joined += ";";
        joined += file;
    }
    return joined;
}

}  // namespace

int RunSend(HostLibrary& library, int argc, char** argv) {
    for (int i = 2; i < argc; ++i) {
        if (std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h") {
            std::cout << SendUsage;
            return 0;
        }
    }
    try {
        const Arguments args(argc, argv, 2, {"ssl", "read-receipt"});
        const std::string server = args.Required("server");
        const int port = args.Integer("port", 0);
        const auto user = args.Value("user");
        const auto password = user ? ReadPassword(args) : std::nullopt;
        const auto from = args.Value("from");
        const std::string to = args.Required("to");
        const auto cc = args.Value("cc");
        const auto bcc = args.Value("bcc");
        const auto subject = args.Value("subject");
        std::optional<std::string> text = args.Value("text");
        if (auto file = args.Value("text-file")) {
            if (text) throw std::invalid_argument("--text und --text-file schließen einander aus");
            text = ReadFile(*file);
        }
        std::optional<std::string> html;
        if (auto file = args.Value("html-file")) html = ReadFile(*file);
        const auto attachments = args.Values("attach");
        const std::string attachmentList = JoinAttachments(attachments);

        VarnokMailServerParamsSend serverRecord{};
        serverRecord.Server = server.c_str();
        serverRecord.User = TextOrNull(user);
        serverRecord.Password = TextOrNull(password);
        serverRecord.Port = port;
        serverRecord.UseSSL = args.Flag("ssl") ? 1 : 0;
        serverRecord.UseAuthentication = user ? 1 : 0;

        VarnokMailContentInfo content{};
        content.From = TextOrNull(from);
        content.To = to.c_str();
        content.CC = TextOrNull(cc);
        content.BCC = TextOrNull(bcc);
        content.Subject = TextOrNull(subject);
        content.Attachments = attachments.empty() ? nullptr : attachmentList.c_str();
        content.TextBody = TextOrNull(text);
        content.HTMLBody = TextOrNull(html);
        content.HtmlMail = html ? 1 : 0;
        content.Emfangsbestaetigung = args.Flag("read-receipt") ? 1 : 0;
        content.Wichtigkeit = ImportanceOf(args.Value("importance"));

        char* error = nullptr;
        const VARNOK_BOOL sent = library.SendMail(&serverRecord, &content, &error);
        const std::string message = TakeText(error);
        if (sent != 0) {
            std::cout << "gesendet\n";
            return 0;
        }
        std::cerr << "nicht gesendet:\n" << message << "\n";
        return 1;
    } catch (const std::invalid_argument& e) {
        std::cerr << "varnok send: " << e.what() << "\n\n" << SendUsage;
        return 2;
    }
}

}  // namespace VarnokCli
