#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>

#include "Arguments.h"
#include "Commands.h"

namespace VarnokCli {
namespace {

constexpr const char* CheckGetUsage =
    R"(usage: varnok check-get --server HOST --port PORT --protocol pop3|imap4|ews [--ssl]
                        [--auth plain|cram-md5|ntlm] --user USER --password-file FILE

Checks the settings of a receiving server through libvarnok's CheckMailServerConnectionGet export:
connects, logs in and says goodbye. Reads and deletes nothing.

options:
  --server HOST          POP3, IMAP or EWS server name or address
  --port PORT            0 for the protocol's default port; 777 checks Exchange Web Services
  --protocol NAME        pop3, imap4 or ews
  --ssl                  encrypted: implicit TLS on 993, 995 and the default port, STARTTLS required elsewhere
  --auth METHOD          plain (default), cram-md5 or ntlm
  --user USER            login name
  --password-file FILE   the first line of FILE is the password (else VARNOK_PASSWORD)
  --help                 show this help

Prints the result and the library's full German text; exits with 0 only when the check succeeded.
)";

constexpr const char* CheckSendUsage =
    R"(usage: varnok check-send --server HOST --port PORT [--ssl] [--user USER --password-file FILE]

Checks the settings of a sending server through libvarnok's CheckMailServerConnectionSend export:
connects, greets and logs in (SMTP), or sends a probe to a reserved address (EWS, port 777). Sends no mail.

options:
  --server HOST          SMTP server name or address
  --port PORT            0 for the default port; 777 checks Exchange Web Services
  --ssl                  encrypted: implicit TLS on 465 and the default port, STARTTLS required elsewhere
  --user USER            log in as USER; without it no login is made
  --password-file FILE   the first line of FILE is the password (else VARNOK_PASSWORD)
  --help                 show this help

Prints the result and the library's full German text; exits with 0 only when the check succeeded.
)";

bool WantsHelp(int argc, char** argv) {
    for (int i = 2; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--help" || word == "-h") return true;
    }
    return false;
}

int Report(VARNOK_BOOL ok, char* error) {
    const std::string text = TakeText(error);
    if (ok != 0) {
        std::cout << "Verbindung erfolgreich geprüft\n";
        if (!text.empty()) std::cout << text << "\n";
        return 0;
    }
    std::cout << "Verbindungsprüfung fehlgeschlagen:\n" << text << "\n";
    return 1;
}

template <class Check>
int Guarded(const char* usage, Check&& check) {
    try {
        return check();
    } catch (const std::invalid_argument& e) {
        std::cerr << "varnok: " << e.what() << "\n\n" << usage;
        return 2;
    }
}

}  // namespace

int RunCheckGet(HostLibrary& library, int argc, char** argv) {
    if (WantsHelp(argc, argv)) {
        std::cout << CheckGetUsage;
        return 0;
    }
    return Guarded(CheckGetUsage, [&] {
        const Arguments args(argc, argv, 2, {"ssl"});
        const std::string server = args.Required("server");
        const std::string user = args.Required("user");
        const auto password = ReadPassword(args);
        VarnokMailServerParamsGet record{};
        record.Server = server.c_str();
        record.User = user.c_str();
        record.Password = TextOrNull(password);
        record.Port = args.Integer("port", 0);
        record.Protocol = ProtocolCode(args.Required("protocol"));
        record.UseSSL = args.Flag("ssl") ? 1 : 0;
        record.AuthType = AuthCode(args.Value("auth"));
        char* error = nullptr;
        const VARNOK_BOOL ok = library.CheckMailServerConnectionGet(&record, &error);
        return Report(ok, error);
    });
}

int RunCheckSend(HostLibrary& library, int argc, char** argv) {
    if (WantsHelp(argc, argv)) {
        std::cout << CheckSendUsage;
        return 0;
    }
    return Guarded(CheckSendUsage, [&] {
        const Arguments args(argc, argv, 2, {"ssl"});
        const std::string server = args.Required("server");
        const auto user = args.Value("user");
        const auto password = user ? ReadPassword(args) : std::nullopt;
        VarnokMailServerParamsSend record{};
        record.Server = server.c_str();
        record.User = TextOrNull(user);
        record.Password = TextOrNull(password);
        record.Port = args.Integer("port", 0);
        record.UseSSL = args.Flag("ssl") ? 1 : 0;
        record.UseAuthentication = user ? 1 : 0;
        char* error = nullptr;
        const VARNOK_BOOL ok = library.CheckMailServerConnectionSend(&record, &error);
        return Report(ok, error);
    });
}

}  // namespace VarnokCli
