/*
 * Implements the send command: it checks the options, gathers the mail's texts, and passes two C
 * records to the library's SendMailEx. Run does the checks and file reads first and creates the
 * HostLibrary only afterwards, so a wrong option or an unreadable file ends the command before any
 * sending. The records hold pointers into Run's local strings, which therefore have to stay
 * unchanged until the call returns.
 */
#include <array>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "Commands.h"
#include "HostLibrary.h"
#include "Inputs.h"
#include "SendRecords.h"
#include "SharedOptions.h"

namespace VarnokCli {
namespace {

// Rows fill Option by position: name, value, help, fallback, required, repeatable, standardInput.
// The last true of "bcc" and "attach" thus means repeatable, while that of the two file options
// means that "-" reads standard input.
constexpr std::array Options{
    SharedOptions::SmtpServer,
    SharedOptions::SendingPort,
    SharedOptions::SmtpSsl,
    SharedOptions::SmtpUser,
    SharedOptions::SmtpAuth,
    SharedOptions::PasswordFile,
    Option{"from", "ADDRESS", "sender; without it the mail carries none"},
    SharedOptions::To,
    SharedOptions::Cc,
    Option{"bcc", "ADDRESSES", "blind-copy recipients, on the envelope only", {}, false, true},
    Option{"subject", "TEXT", "subject", "none"},
    Option{"text", "TEXT", "plain-text body", "empty"},
    Option{"text-file", "FILE", "plain-text body from FILE (UTF-8)", {}, false, false, true},
    Option{"html-file", "FILE", "HTML body from FILE (UTF-8), sent beside the text", {}, false, false, true},
    Option{"attach", "FILE", "attach FILE, checked before anything is sent", {}, false, true},
    SharedOptions::Importance,
    Option{"read-receipt", "", "ask for a read receipt (needs --from)"},
};

// The files as the record's ";"-separated list; each one checked first, so a mistyped name stops the send
// instead of being left out.
std::optional<std::string> AttachmentList(const std::vector<std::string>& files) {
    if (files.empty()) return std::nullopt;
    // Appended in place: joining a copy for each file took time growing with the square of their number.
    std::string joined;
    for (const auto& file : files) {
        // The list has no escaping, so a ";" in a name would break it up: "a;b.pdf" would read as
        // the two entries "a" and "b.pdf".
        if (file.find_first_of(";|") != std::string::npos)
            throw InputError(R"(Ein Anhang darf weder ";" noch "|" im Namen tragen: )" + OneLineShown(file));
        if (file == "-")
            throw InputError(
                "Ein Anhang wird nicht von der Standardeingabe gelesen (./- für eine Datei namens -)");
        try {
            RequireReadableFile(file);
        } catch (const InputError& e) {
            // Thrown again with a prefix, so that the user sees that an attachment is meant and
            // not another file option.
            throw InputError(std::string("Anhang: ") + e.what());
        }
        if (!joined.empty()) joined += ';';
        joined += file;
    }
    return joined;
}

int Run(const Invocation& call) {
    const Arguments& args = call.Args;
    // Can be dereferenced without a test because the option row marks "server" as required, and
    // Arguments throws when a required option is missing.
    const std::string server = *args.Value("server");
    const std::int32_t port = args.Integer("port", 0, 0, 65535);
    const auto user = args.Value("user");
    if (!user && args.Has("password-file")) throw UsageError("--password-file ohne --user");
    const std::int32_t auth = SendAuthCode(args, "auth", user.has_value(), "user");
    MailTexts mail;
    mail.To = AddressList(args.Values("to"));
    mail.CC = AddressList(args.Values("cc"));
    mail.BCC = AddressList(args.Values("bcc"));
    // Any one of the three is enough, so a mail with blind-copy recipients alone is accepted.
    if (!mail.To && !mail.CC && !mail.BCC) throw UsageError("kein Empfänger: --to, --cc oder --bcc fehlt");
    // Has to come before ReadBodies, which would otherwise let the file silently replace the text.
    if (args.Has("text") && args.Has("text-file"))
        throw UsageError("--text und --text-file schließen einander aus");
    const int importance = ImportanceCode(args.Value("importance"));
    const auto attachments = AttachmentList(args.Values("attach"));
    mail.ReadBodies(args);
    const auto password = user ? ReadPassword(args) : std::nullopt;
    mail.From = args.Value("from");
    mail.Subject = args.Value("subject");

    HostLibrary library(call.ProgramPath);
    const auto serverRecord =
        SendServerRecordEx(SendServerRecord(server, user, password, port, args.Flag("ssl")), auth);
    // Record takes the pointers as they are now, so From, Subject and the bodies must be set
    // before it, and mail must not be changed after it.
    auto content = mail.Record();
    content.Attachments = TextOrNull(attachments);
    content.HtmlMail = mail.HTMLBody ? 1 : 0;
    content.Emfangsbestaetigung = args.Flag("read-receipt") ? 1 : 0;
    content.Wichtigkeit = importance;

    char* error = nullptr;
    const VARNOK_BOOL sent = library.SendMailEx(&serverRecord, &content, &error);
    // Taken before the result is tested, so the library's text is collected on success as well as
    // on failure.
    const std::string message = TakeText(error);
    if (sent != 0) {
        std::cout << "gesendet\n";
        return 0;
    }
    std::cerr << "nicht gesendet:\n" << ForDisplay(message) << "\n";
    return 1;
}

}  // namespace

// The static is built on the first call and lives until the program ends, so the returned
// reference stays valid.
const Command& SendCommand() {
    static const Command command{
        "send",
        "send one mail over SMTP (or EWS with --port 777)",
        "Sends one mail through libvarnok's SendMailEx export, as a host application does.",
        Options,
        "At least one of --to, --cc and --bcc is needed. Every named attachment must be a readable file;\n"
        "otherwise nothing is sent. Prints \"gesendet\" on success, otherwise the library's error text on\n"
        "standard error, and exits with 1.",
        Run};
    return command;
}

}  // namespace VarnokCli
