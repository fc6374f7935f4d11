/*
 * Runs the mail editor window from the command line. Run checks the options first, with helpers
 * for the owner window, the button settings and the attachments, then loads the two libraries and
 * fills the records the editor takes. The editor call returns a result code and possibly an output
 * record; both are printed, the record is released, and the code decides the exit status. The
 * records carry pointers to strings, so the objects that own the text stay in Run until the call
 * is over.
 */
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <skribol/skribol.h>

#include "Commands.h"
#include "EditorLibrary.h"
#include "EditorOutput.h"
#include "HostLibrary.h"
#include "Inputs.h"
#include "SendRecords.h"
#include "SharedOptions.h"

namespace VarnokCli {
namespace {

// Run and its helpers ask for options by these names as plain strings, so a renamed option has to
// be changed there and in the two lists below as well.
constexpr std::array Options{
    Option{
        "server", "HOST",
        R"(SMTP server for "Senden"; with --port 777 an Exchange server or https:// URL; without it "Senden" )"
        R"(fails and "Später senden" still hands the mail back)"},
    SharedOptions::SendingPort,
    SharedOptions::SmtpSsl,
    SharedOptions::SmtpUser,
    SharedOptions::PasswordFile,
    Option{
        "auth", "plain|cram-md5|ntlm|oauth2",
        R"(login method for "Senden": plain any the server offers, oauth2 the password is an access token)",
        "plain"},
    Option{"from", "ADDRESS", "sender; the window does not show it, the mail carries it"},
    SharedOptions::To,
    SharedOptions::Cc,
    Option{"bcc", "ADDRESSES", "blind-copy recipients", {}, false, true},
    Option{"subject", "TEXT", "subject", "empty"},
    Option{"text", "TEXT", "text body", "empty"},
    Option{"text-file", "FILE", "text body from FILE (UTF-8)", {}, false, false, true},
    Option{"html", "", "an HTML mail: the body can be formatted; without it formatting is off"},
    Option{"html-file",
           "FILE",
           "HTML body of the record from FILE (UTF-8); the window does not load it, a cancel hands it back",
           {},
           false,
           false,
           true},
    Option{"attach", "FILE", "list FILE as an attachment; a prefilled list is read-only", {}, false, true},
    Option{"attachments-path", "DIR", "the folder a relative --attach name is taken from",
           "the current folder"},
    SharedOptions::Importance,
    Option{"read-receipt", "", R"(tick "Empfangsbestätigung")"},
    Option{"settings", "none|all|defaults",
           "the button settings: none passes no record (every button usable and shown), all a record with "
           R"(all five true, defaults the record made without values (all but "Alle abbrechen"))",
           "none; all with a --no- option"},
    Option{"no-to", "", R"("To:" and its box disabled)"},
    Option{"no-cc", "", R"("CC:" and its box disabled)"},
    Option{"no-bcc", "", R"("BCC:" and its box disabled)"},
    Option{"no-send-later", "", R"("Später senden" hidden)"},
    Option{"no-alle-abbrechen", "", R"("Alle abbrechen" hidden)"},
    Option{"title", "TEXT", "the window's caption", "Email Versand"},
    Option{"owner", "WINDOW",
           "X11 window id of the host window that owns the editor (decimal or 0x hex); the editor opens "
           "centred over it",
           "0, none"},
};

// These describe the connection and mean nothing without a server, so Run refuses each of them
// when --server is missing.
constexpr std::array ServerOptions{"port", "ssl", "user", "password-file", "auth"};
// One of these is enough to make "all" the default of --settings, and none of them may stand
// beside an explicit "none".
constexpr std::array SettingSwitches{"no-to", "no-cc", "no-bcc", "no-send-later", "no-alle-abbrechen"};

// Gives 0, meaning no owner, when the option is absent. "0x1a00007" loses its prefix and is read
// in base 16, which gives 27262983; the same number in decimal gives the same window.
std::uintptr_t OwnerOf(const std::optional<std::string>& text) {
    if (!text) return 0;
    std::string_view digits(*text);
    int base = 10;
    // std::from_chars does not accept a 0x prefix itself, so it is cut off here.
    if (digits.starts_with("0x") || digits.starts_with("0X")) {
        digits.remove_prefix(2);
        base = 16;
    }
    std::uint64_t id = 0;
    const char* end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, id, base);
    // from_chars stops at the first character that is no digit, so "12ab" is caught by stop !=
    // end. A bare "0x" leaves no digits, and the last test matters where a pointer has fewer than
    // 64 bits.
    if (digits.empty() || error != std::errc() || stop != end ||
        id > std::numeric_limits<std::uintptr_t>::max())
        throw UsageError("--owner erwartet eine Fensterkennung, dezimal oder hexadezimal mit 0x, nicht " +
                         OneLineShown(*text));
    return static_cast<std::uintptr_t>(id);
}

// Returns nothing for "none", which Run passes on as a null record; otherwise a record with 1 for
// usable or visible and 0 for disabled or hidden.
std::optional<MailEditorControlSettings> SettingsOf(const Arguments& args) {
    bool switched = false;
    for (const char* name : SettingSwitches) switched = switched || args.Flag(name);
    // With --no-cc alone the choice becomes "all", since a switch needs a record to change; with
    // no option at all it is "none".
    const std::string choice = args.Value("settings").value_or(switched ? "all" : "none");
    MailEditorControlSettings settings{1, 1, 1, 1, 1};
    if (choice == "none") {
        if (switched)
            throw UsageError(
                "--settings none gibt keinen Einstellungssatz, den eine --no-Option ändern könnte");
        return std::nullopt;
    }
    if (choice == "defaults") {
        settings.BtnAlleAbbrechenVisible = 0;
    } else if (choice != "all") {
        throw UsageError("--settings erwartet none, all oder defaults, nicht " + OneLineShown(choice));
    }
    // The switches only ever clear a field, so they add to the chosen start: "defaults" with
    // --no-cc leaves BtnCCActive and BtnAlleAbbrechenVisible at 0 and the other three at 1.
    if (args.Flag("no-to")) settings.BtnToActive = 0;
    if (args.Flag("no-cc")) settings.BtnCCActive = 0;
    if (args.Flag("no-bcc")) settings.BtnBCCActive = 0;
    if (args.Flag("no-send-later")) settings.BtnSendLaterVisible = 0;
    if (args.Flag("no-alle-abbrechen")) settings.BtnAlleAbbrechenVisible = 0;
    return settings;
}

// Owns the strings behind the attachment fields of the content record, so it has to live until the
// editor has returned.
struct AttachmentFields {
    std::optional<std::string> Attachments;
    std::optional<std::string> AttachmentsPath;
};

// The names as the record's ";"-separated list with the folder they are taken from. Each file is checked
// first: the editor would leave out a mistyped name without a word.
AttachmentFields AttachmentsOf(const Arguments& args) {
    AttachmentFields fields;
    fields.AttachmentsPath = args.Value("attachments-path");
    if (fields.AttachmentsPath) {
        // With the error code is_directory does not throw; a path that cannot be examined counts
        // as no directory and gets the message below.
        std::error_code ec;
        if (!std::filesystem::is_directory(*fields.AttachmentsPath, ec))
            throw InputError("--attachments-path: kein Verzeichnis: " +
                             OneLineShown(*fields.AttachmentsPath));
    }
    const auto names = args.Values("attach");
    // A folder given without attachments is still passed on.
    if (names.empty()) return fields;
    // The current folder is written out in full, so the record names the same folder the check
    // below uses.
    if (!fields.AttachmentsPath) fields.AttachmentsPath = std::filesystem::current_path().string();
    for (const auto& name : names) {
        // A ";" inside a name would split it into two entries of the list.
        if (name.empty() || name.find_first_of(";|") != std::string::npos)
            throw InputError(R"(Ein Anhang braucht einen Namen ohne ";" und "|": )" + OneLineShown(name));
        const std::filesystem::path path(name);
        try {
            // Only the check uses the joined path; the list keeps the name as given. With the
            // folder /tmp/a and the name b.pdf, /tmp/a/b.pdf is tested and "b.pdf" is listed.
            RequireReadableFile((path.is_absolute() ? path : *fields.AttachmentsPath / path).string());
        } catch (const InputError& e) {
            throw InputError(std::string("Anhang: ") + e.what());
        }
        // The first name starts the list without a separator: a.pdf and then b.pdf give
        // "a.pdf;b.pdf".
        fields.Attachments = fields.Attachments ? *fields.Attachments + ";" + name : name;
    }
    return fields;
}

// Used only to word the message after a failure, not to keep the editor from starting. An empty
// variable counts as unset. QT_QPA_PLATFORM counts as well, because it can select a Qt platform
// that needs neither of the other two.
bool HasDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
}

// Option errors leave as exceptions before a library is loaded or a window opens. After that the
// result is 0 for a mail sent or deferred and 1 for every other code.
int Run(const Invocation& call) {
    const Arguments& args = call.Args;
    const auto server = args.Value("server");
    for (const char* name : ServerOptions) {
        if (!server && args.Has(name)) throw UsageError("--" + std::string(name) + " ohne --server");
    }
    const std::int32_t port = args.Integer("port", 0, 0, 65535);
    const auto user = args.Value("user");
    if (!user && args.Has("password-file")) throw UsageError("--password-file ohne --user");
    if (args.Has("text") && args.Has("text-file"))
        throw UsageError("--text und --text-file schließen einander aus");
    // Worked out even without --auth, but used only in the Ex branch below.
    const std::int32_t auth = AuthCode(args.Value("auth"));
    const int importance = ImportanceCode(args.Value("importance"));
    const auto settings = SettingsOf(args);
    const std::uintptr_t owner = OwnerOf(args.Value("owner"));
    MailTexts mail;
    mail.To = AddressList(args.Values("to"));
    mail.CC = AddressList(args.Values("cc"));
    mail.BCC = AddressList(args.Values("bcc"));
    const auto attachments = AttachmentsOf(args);
    mail.ReadBodies(args);
    // Without a user no password is looked for, so one set in the environment has no effect.
    const auto password = user ? ReadPassword(args) : std::nullopt;
    mail.From = args.Value("from");
    mail.Subject = args.Value("subject");
    const auto title = args.Value("title");

    // The order matters: editor is built from varnok, and as locals are destroyed in reverse,
    // varnok outlives it.
    HostLibrary varnok(call.ProgramPath);
    EditorLibrary editor(varnok, call.ProgramPath);

    VarnokMailServerParamsSend serverRecord{};
    // Without a server the record stays zeroed and is not used: the plain call below passes null
    // in its place.
    if (server) serverRecord = SendServerRecord(*server, user, password, port, args.Flag("ssl"));
    auto content = mail.Record();
    content.Attachments = TextOrNull(attachments.Attachments);
    content.AttachmentsPath = TextOrNull(attachments.AttachmentsPath);
    content.HtmlMail = args.Flag("html") ? 1 : 0;
    content.Emfangsbestaetigung = args.Flag("read-receipt") ? 1 : 0;
    content.Wichtigkeit = importance;

    VarnokMailContentInfo* output = nullptr;
    const MailEditorControlSettings* settingsRecord = settings ? &*settings : nullptr;
    std::int32_t code = FEHLER;
    // The login method travels in the Ex record; without one the command calls the export hosts know longest.
    if (args.Has("auth")) {
        // The values are assigned by position, so their order must follow the fields of the
        // struct.
        VarnokMailServerParamsSendEx serverEx{serverRecord.Server,
                                              serverRecord.User,
                                              serverRecord.Password,
                                              serverRecord.Port,
                                              serverRecord.UseSSL,
                                              serverRecord.UseAuthentication,
                                              auth};
        code = editor.SendMailWithEditorEx(TextOrNull(title), owner, &serverEx, &content, &output,
                                           settingsRecord, nullptr);
    } else {
        code = editor.SendMailWithEditor(TextOrNull(title), owner, server ? &serverRecord : nullptr, &content,
                                         &output, settingsRecord, nullptr);
    }
    std::cout << ResultName(code) << "\n";
    // The output record is looked at whatever the code says, so a cancelled mail is printed too.
    // It must be printed before ReleaseRecord, after which the pointer is no longer valid.
    if (output != nullptr) {
        PrintRecord(std::cout, *output);
        ReleaseRecord(output);
    } else {
        std::cerr << "varnok editor: die Bibliothek gab keinen Ausgabesatz zurück\n";
    }
    // Cancelling gives 1 without a further message; only FEHLER adds a hint, on the error stream,
    // so standard output holds just the result and the record.
    if (code == GESENDET || code == SPAETER_SENDEN) return 0;
    if (code == FEHLER) {
        std::cerr << "varnok editor: der Editor schlug fehl"
                  << (HasDisplay() ? "" : ": keine Anzeige (weder DISPLAY noch WAYLAND_DISPLAY ist gesetzt)")
                  << "; den Grund schreibt die Ablaufverfolgung (TOLV_TRACE=1)\n";
    }
    return 1;
}

}  // namespace

// Built once on the first call and kept until the program ends, since the command table holds its
// address.
const Command& EditorCommand() {
    static const Command command{
        "editor",
        "open the mail editor prefilled and send, defer or cancel the mail there",
        "Opens the editor window through libskribol's SendMailWithEditor export (SendMailWithEditorEx with\n"
        "--auth), as a host application does, and waits until the window is closed. Needs a display "
        "(DISPLAY\n"
        "or WAYLAND_DISPLAY).",
        Options,
        "Prints the result code (GESENDET, SPAETER_SENDEN, ABGEBROCHEN, ALLE_ABGEBROCHEN or FEHLER), then "
        "the\n"
        "output record, one \"Field: value\" line each, a string in double quotes with JSON escapes, null\n"
        "when absent. Exits with 0 for GESENDET and SPAETER_SENDEN, 1 otherwise, 2 for a wrong command line.",
        Run};
    return command;
}

}  // namespace VarnokCli
