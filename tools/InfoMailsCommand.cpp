#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Arguments.h"
#include "Commands.h"

namespace VarnokCli {
namespace {

constexpr const char* Usage =
    R"(usage: varnok info-mails --server HOST [--port PORT] --protocol pop3|imap4|ews [--ssl]
                         [--auth plain|cram-md5|ntlm] --user USER --password-file FILE [--max N]
                         [--forward-to ADDRESS --smtp-server HOST [--smtp-port PORT] [--smtp-ssl]
                          [--smtp-user USER --smtp-password-file FILE]]

Collects the subjects of the info mails (a subject with an "id:" tag) in a mailbox, forwards those mails
unchanged when --forward-to is given, and deletes every message it examined. --max N examines the first N
messages only (0: all). Prints one subject a line, then the error text, if any, on standard error.
Exit status 0 when the run succeeded and every forward went out.

The mailbox password comes from --password-file or VARNOK_PASSWORD, the SMTP password from
--smtp-password-file or VARNOK_SMTP_PASSWORD; never from the command line.
)";

// A subject stays on its line even when its encoded form carried a line break.
std::string OneLine(std::string text) {
    for (char& c : text) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return text;
}

std::string ForDisplay(const std::string& text) {
    std::string shown;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        shown += text[i];
    }
    return shown;
}

std::vector<std::string> TakeSubjects(char** array, std::int32_t count) {
    std::vector<std::string> subjects;
    if (array == nullptr) return subjects;
    for (std::int32_t i = 0; i < count; ++i) subjects.push_back(TakeText(array[i]));
    std::free(array);  // NOLINT(cppcoreguidelines-no-malloc,cppcoreguidelines-owning-memory): task memory
    return subjects;
}

}  // namespace

int RunInfoMails(HostLibrary& library, int argc, char** argv) {
    for (int i = 2; i < argc; ++i) {
        if (std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h") {
            std::cout << Usage;
            return 0;
        }
    }
    std::optional<std::string> server, user, password, smtpServer, smtpUser, smtpPassword, forwardTo;
    VarnokMailServerParamsGet get{};
    VarnokMailServerParamsSend send{};
    std::int32_t max = 0;
    try {
        const Arguments args(argc, argv, 2, {"ssl", "smtp-ssl"});
        server = args.Required("server");
        user = args.Required("user");
        password = ReadPassword(args);
        get.Port = args.Integer("port", 0);
        get.Protocol = ProtocolCode(args.Required("protocol"));
        get.UseSSL = args.Flag("ssl") ? 1 : 0;
        get.AuthType = AuthCode(args.Value("auth"));
        max = args.Integer("max", 0);
        forwardTo = args.Value("forward-to");
        if (forwardTo) {
            smtpServer = args.Required("smtp-server");
            smtpUser = args.Value("smtp-user");
            smtpPassword = ReadPassword(args, "smtp-password-file", "VARNOK_SMTP_PASSWORD");
            send.Port = args.Integer("smtp-port", 0);
            send.UseSSL = args.Flag("smtp-ssl") ? 1 : 0;
            send.UseAuthentication = smtpUser ? 1 : 0;
        }
    } catch (const std::exception& e) {
        std::cerr << "varnok info-mails: " << e.what() << "\n\n" << Usage;
        return 2;
    }
    get.Server = server->c_str();
    get.User = user->c_str();
    get.Password = TextOrNull(password);
    send.Server = TextOrNull(smtpServer);
    send.User = TextOrNull(smtpUser);
    send.Password = TextOrNull(smtpPassword);

    char** array = nullptr;
    char* errMsg = nullptr;
    const std::int32_t result = library.GetAllInfoMailSubjects(
        &get, forwardTo ? &send : nullptr, max, forwardTo ? 1 : 0, TextOrNull(forwardTo), &array, &errMsg);
    const std::vector<std::string> subjects = TakeSubjects(array, result);
    const std::string error = TakeText(errMsg);
    for (const std::string& subject : subjects) std::cout << OneLine(subject) << "\n";
    std::cout.flush();
    if (!error.empty()) std::cerr << ForDisplay(error) << "\n";
    return result >= 0 && error.empty() ? 0 : 1;
}

}  // namespace VarnokCli
