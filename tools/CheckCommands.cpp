/*
 * Two commands that let the library test mail server settings, one for a receiving and one for a
 * sending server. Both run the same way: read the options, load the library, fill the record, call
 * the export and pass its result and error text to Report, whose return value is the exit status.
 * The accessors at the end tie each run function to its name, help texts and option table.
 */
#include <array>
#include <iostream>
#include <optional>
#include <string>

#include "Commands.h"
#include "HostLibrary.h"
#include "Inputs.h"
#include "SendRecords.h"
#include "SharedOptions.h"

namespace VarnokCli {
namespace {

// RunCheckGet reads server, protocol and user without testing for their absence, so a command line
// that lacks one has to be refused before it runs.
constexpr std::array GetOptions{
    SharedOptions::MailboxServer,
    Option{"port", "PORT", "0 for the protocol's default port; 777 checks Exchange Web Services",
           "110, 143 or 443; 995 or 993 with --ssl"},
    Option{"protocol", "pop3|imap4|ews", "the server's protocol", {}, true},
    SharedOptions::MailboxSsl,
    SharedOptions::MailboxAuth,
    Option{"user", "USER", "login name", {}, true},
    SharedOptions::PasswordFile,
};

constexpr std::array SendOptions{
    SharedOptions::SmtpServer,
    Option{"port", "PORT", "0 for the default port; 777 checks Exchange Web Services",
           "25, or 465 with --ssl"},
    SharedOptions::SmtpSsl,
    SharedOptions::SmtpUser,
    SharedOptions::SmtpAuth,
    SharedOptions::PasswordFile,
};

constexpr const char* ReportNote =
    "Prints the result and the library's full German text; exits with 0 only when the check succeeded.";

// Takes over the error text in both cases, since the library may have something to say after a
// success too; on success an empty text prints no blank line.
int Report(VARNOK_BOOL ok, char* error) {
    const std::string text = ForDisplay(TakeText(error));
    if (ok != 0) {
        std::cout << "Verbindung erfolgreich geprüft\n";
        if (!text.empty()) std::cout << text << "\n";
        return 0;
    }
    std::cout << "Verbindungsprüfung fehlgeschlagen:\n" << text << "\n";
    return 1;
}

int RunCheckGet(const Invocation& call) {
    const Arguments& args = call.Args;
    const std::string server = *args.Value("server");
    const std::string user = *args.Value("user");
    // 0 is both the fallback and the lower limit, so leaving the option out and giving 0 mean the
    // same: the protocol's default port.
    const std::int32_t port = args.Integer("port", 0, 0, 65535);
    const std::int32_t protocol = ProtocolCode(*args.Value("protocol"));
    const std::int32_t auth = AuthCode(args.Value("auth"));
    const auto password = ReadPassword(args);

    // Loaded only after the options and the password have been read, so wrong input is reported
    // without needing the library.
    HostLibrary library(call.ProgramPath);
    VarnokMailServerParamsGet record{};
    // The record holds bare pointers into server, user and password. These locals must stay alive
    // and unchanged until the call below has returned.
    record.Server = server.c_str();
    record.User = user.c_str();
    record.Password = TextOrNull(password);
    record.Port = port;
    record.Protocol = protocol;
    record.UseSSL = args.Flag("ssl") ? 1 : 0;
    record.AuthType = auth;
    char* error = nullptr;
    const VARNOK_BOOL ok = library.CheckMailServerConnectionGet(&record, &error);
    return Report(ok, error);
}

// Unlike the receiving check, this one works without a login: user may be absent, and then no
// password is looked for, not even in the environment.
int RunCheckSend(const Invocation& call) {
    const Arguments& args = call.Args;
    const std::string server = *args.Value("server");
    const std::int32_t port = args.Integer("port", 0, 0, 65535);
    const auto user = args.Value("user");
    // Without a user the file would never be read, so the option is refused instead of silently
    // ignored.
    if (!user && args.Has("password-file")) throw UsageError("--password-file ohne --user");
    const std::int32_t auth = SendAuthCode(args, "auth", user.has_value(), "user");
    const auto password = user ? ReadPassword(args) : std::nullopt;

    HostLibrary library(call.ProgramPath);
    // Built in two steps: the inner call fills the server, login, port and SSL, the outer one adds
    // the login method for the Ex export.
    const auto record =
        SendServerRecordEx(SendServerRecord(server, user, password, port, args.Flag("ssl")), auth);
    char* error = nullptr;
    const VARNOK_BOOL ok = library.CheckMailServerConnectionSendEx(&record, &error);
    return Report(ok, error);
}

}  // namespace

// The command is built on the first call and lives until the program ends, so the table may keep
// its address. Its option span points at the array above, which must keep static storage for the
// same reason.
const Command& CheckGetCommand() {
    static const Command command{
        "check-get",
        "check the settings of a receiving server (POP3, IMAP4, EWS)",
        "Checks the settings of a receiving server through libvarnok's CheckMailServerConnectionGet export:\n"
        "connects, logs in and says goodbye. Reads and deletes nothing.",
        GetOptions,
        ReportNote,
        RunCheckGet};
    return command;
}

const Command& CheckSendCommand() {
    static const Command command{
        "check-send",
        "check the settings of a sending server",
        "Checks the settings of a sending server through libvarnok's CheckMailServerConnectionSendEx "
        "export:\n"
        "connects, greets and logs in (SMTP), or logs in, reads the inbox folder and sends a probe to a\n"
        "reserved address (EWS, port 777); only the server's refusal of that address counts as success.\n"
        "Sends no mail.",
        SendOptions,
        ReportNote,
        RunCheckSend};
    return command;
}

}  // namespace VarnokCli
