#include <array>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "Commands.h"
#include "HostLibrary.h"
#include "Inputs.h"
#include "SharedOptions.h"

namespace VarnokCli {
namespace {

constexpr std::array Options{
    SharedOptions::MailboxServer,
    Option{"port", "PORT", "0 for the protocol's default port; 777 reads over Exchange Web Services",
           "110, 143 or 443; 995 or 993 with --ssl"},
    Option{"protocol", "pop3|imap4|ews", "the mailbox's protocol", {}, true},
    SharedOptions::MailboxSsl,
    SharedOptions::MailboxAuth,
    Option{"user", "USER", "mailbox login name", {}, true},
    Option{"password-file", "FILE", "the first line of FILE is the mailbox password", "VARNOK_PASSWORD",
           false, false, true},
    Option{"max", "N", "examine the first N messages only; 0 examines all", "0"},
    Option{"forward-to", "ADDRESS", "forward each info mail unchanged to ADDRESS (needs --smtp-server)"},
    Option{"smtp-server", "HOST", "the sending server for the forwards"},
    Option{"smtp-port", "PORT", "its port; 777 forwards over Exchange Web Services",
           "25, or 465 with --smtp-ssl"},
    Option{"smtp-ssl", "", "encrypted connection to the sending server"},
    Option{"smtp-user", "USER", "log in to the sending server as USER"},
    Option{"smtp-auth", "auto|cram-md5|ntlm|oauth2",
           "login method there (auto: any the server offers; oauth2: the SMTP password is an access token)",
           "auto"},
    Option{"smtp-password-file", "FILE", "the first line of FILE is the SMTP password",
           "VARNOK_SMTP_PASSWORD", false, false, true},
};

// A subject stays on its line even when its encoded form carried a line break.
std::string OneLine(std::string text) {
    // Each CR and each LF becomes one space, so a CR LF pair leaves two spaces and the length
    // stays the same.
    for (char& c : text) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return text;
}

// Takes over the array and its texts. A negative count, which Run treats as failure, skips the
// loop, but a non-null array is still freed. The texts must go first, because they are reached
// through the array.
std::vector<std::string> TakeSubjects(char** array, std::int32_t count) {
    std::vector<std::string> subjects;
    if (array == nullptr) return subjects;
    for (std::int32_t i = 0; i < count; ++i) subjects.push_back(TakeText(array[i]));
    std::free(array);  // NOLINT(cppcoreguidelines-no-malloc,cppcoreguidelines-owning-memory): task memory
    return subjects;
}

int Run(const Invocation& call) {
    const Arguments& args = call.Args;
    const std::string server = *args.Value("server");
    const std::string user = *args.Value("user");
    VarnokMailServerParamsGet get{};
    get.Port = args.Integer("port", 0, 0, 65535);
    get.Protocol = ProtocolCode(*args.Value("protocol"));
    get.UseSSL = args.Flag("ssl") ? 1 : 0;
    get.AuthType = AuthCode(args.Value("auth"));
    const std::int32_t max = args.Integer("max", 0, 0, std::numeric_limits<std::int32_t>::max());

    const auto forwardTo = args.Value("forward-to");
    for (const char* smtpOption :
         {"smtp-server", "smtp-port", "smtp-ssl", "smtp-user", "smtp-auth", "smtp-password-file"}) {
        if (!forwardTo && args.Has(smtpOption))
            throw UsageError(std::string("--") + smtpOption + " ohne --forward-to");
    }
    const auto smtpServer = args.Value("smtp-server");
    if (forwardTo && !smtpServer) throw UsageError("--forward-to braucht --smtp-server");
    const auto smtpUser = args.Value("smtp-user");
    if (!smtpUser && args.Has("smtp-password-file"))
        throw UsageError("--smtp-password-file ohne --smtp-user");
    VarnokMailServerParamsSendEx send{};
    send.AuthType = SendAuthCode(args, "smtp-auth", smtpUser.has_value(), "smtp-user");
    send.Port = args.Integer("smtp-port", 0, 0, 65535);
    send.UseSSL = args.Flag("smtp-ssl") ? 1 : 0;
    send.UseAuthentication = smtpUser ? 1 : 0;
    const auto password = ReadPassword(args);
    const auto smtpPassword =
        smtpUser ? ReadPassword(args, "smtp-password-file", "VARNOK_SMTP_PASSWORD") : std::nullopt;

    HostLibrary library(call.ProgramPath);
    get.Server = server.c_str();
    get.User = user.c_str();
    get.Password = TextOrNull(password);
    send.Server = TextOrNull(smtpServer);
    send.User = TextOrNull(smtpUser);
    send.Password = TextOrNull(smtpPassword);

    char** array = nullptr;
    char* errMsg = nullptr;
    const std::int32_t result = library.GetAllInfoMailSubjectsEx(
        &get, forwardTo ? &send : nullptr, max, forwardTo ? 1 : 0, TextOrNull(forwardTo), &array, &errMsg);
    const std::vector<std::string> subjects = TakeSubjects(array, result);
    const std::string error = TakeText(errMsg);
    for (const std::string& subject : subjects) std::cout << OneLine(subject) << "\n";
    std::cout.flush();
    if (!error.empty()) std::cerr << ForDisplay(error) << "\n";
    return result >= 0 && error.empty() ? 0 : 1;
}

}  // namespace

const Command& InfoMailsCommand() {
    static const Command command{
        "info-mails",
        "collect the subjects of the info mails in a mailbox, forward and delete them",
        "Collects the subjects of the info mails (a subject with an \"id:\" tag) in a mailbox, forwards "
        "those\n"
        "mails unchanged when --forward-to is given, and deletes every message it examined. Prints one "
        "subject\n"
        "a line, then the error text, if any, on standard error.",
        Options,
        "The mailbox password comes from --password-file or VARNOK_PASSWORD, the SMTP password from\n"
        "--smtp-password-file or VARNOK_SMTP_PASSWORD; never from the command line. With --auth oauth2 or\n"
        "--smtp-auth oauth2 the password is an access token (varnok token prints one).\n"
        "Exit status 0 when the run succeeded and every forward went out.",
        Run};
    return command;
}

}  // namespace VarnokCli
