// Runs MailClient steps against a server and prints one JSON line per event, bytes in base64:
//   varnok_mailbox_probe --server H --port P --protocol pop3|imap4|ews [--ssl] [--auth plain|cram-md5|ntlm]
//                        --user U --password-file F STEP...
// Steps: list, header:I, get:I, delete:I (I = position in the latest list), header-id:N, prefetch:TEXT (every
// listed header announced, the messages whose header holds TEXT wanted whole), quit, close, drop,
// conversation. Exit 0 when every step worked, 3 after a failure (its kind and message are printed).
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "components/MailClient.h"
#include "components/PasswordMask.h"
#include "components/failures/MailException.h"

using namespace Varnok::Components;

namespace {

// Escapes just quotes and backslashes. Control characters pass unchanged, so mail bytes with line
// ends must go through B64 to keep an event on one line.
std::string Json(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// Values must already be JSON: strings through Json, numbers, true and null as they are. The map
// sorts the keys, so "bytes" is printed before "event" whatever the caller's order.
void Emit(const std::map<std::string, std::string>& fields) {
    std::string line = "{";
    for (const auto& [key, value] : fields) line += (line.size() > 1 ? "," : "") + Json(key) + ":" + value;
    // Flushed per event, so a program reading the pipe can follow the steps while they run.
    std::cout << line << "}\n" << std::flush;
}

std::string B64(std::string_view bytes) {
    return Json(Base64Encode(bytes));
}

}  // namespace

int main(int argc, char** argv) {
    MailServer server;
    std::vector<std::string> steps;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        // Takes the following argument and moves i past it, so the value isn't read as a step. At
        // the end of the line it gives an empty string.
        auto next = [&]() { return std::string(i + 1 < argc ? argv[++i] : ""); };
        if (word == "--server")
            server.Server = next();
        else if (word == "--port")
            server.Port = std::stoi(next());
        else if (word == "--protocol") {
            const std::string p = next();
            // An unknown word becomes -1 and goes on to Connect; it isn't rejected here.
            server.Protocol = p == "pop3" ? 0 : p == "imap4" ? 1 : p == "ews" ? 2 : -1;
        } else if (word == "--ssl")
            server.SSLConnection = true;
        else if (word == "--auth") {
            const std::string a = next();
            server.AuthType = a == "cram-md5" ? 1 : a == "ntlm" ? 2 : 0;
        } else if (word == "--user")
            server.User = next();
        else if (word == "--password-file") {
            std::ifstream in(next());
            // Just the first line counts, without its line end.
            std::getline(in, server.Password);
        } else
            steps.push_back(word);
    }

    // Held by pointer so that the drop step can destroy the client in the middle of a run.
    auto client = std::make_unique<MailClient>();
    // Both callbacks are set before Connect, so the traffic of connecting is reported too. The
    // bool reference is left as the client set it.
    client->OnSendCommand = [](std::string_view bytes, bool data, bool&) {
        Emit({{"event", Json("send")}, {"data", data ? "true" : "false"}, {"bytes", B64(bytes)}});
    };
    client->OnReceiveResponse = [](std::string_view bytes, bool data, bool&) {
        Emit({{"event", Json("receive")}, {"data", data ? "true" : "false"}, {"bytes", B64(bytes)}});
    };
    // Filled by the list step and shared by the later ones: "get:0" means the first entry of the
    // latest list.
    std::vector<MailInfo> infos;
    try {
        client->Connect(server);
        Emit({{"step", Json("connect")}});
        for (const auto& step : steps) {
            // Split at the first colon, so an id may hold more of them: "header-id:a:b" gives
            // "a:b".
            const auto colon = step.find(':');
            const std::string name = step.substr(0, colon);
            const std::string arg = colon == std::string::npos ? "" : step.substr(colon + 1);
            // Called just by the steps that need a message, so the argument of the others is never
            // parsed as a number. header-id works without a list, from the id alone.
            auto info = [&]() -> MailInfo {
                if (name == "header-id") return MailInfo{0, arg, 0};
                return infos.at(std::stoul(arg));
            };
            if (name == "list") {
                infos = client->GetMailInfos();
                for (const auto& i : infos) {
                    Emit({{"step", Json("list")},
                          {"index", std::to_string(i.Index)},
                          {"id", Json(i.Id)},
                          {"size", std::to_string(i.Size)}});
                }
            } else if (name == "header" || name == "header-id") {
                Emit({{"step", Json("header")}, {"bytes", B64(client->GetMailHeader(info()))}});
            } else if (name == "get") {
                const Mail mail = client->GetMail(info());
                Emit({{"step", Json("get")},
                      {"bytes", B64(mail.Content())},
                      {"subject", mail.Subject() ? B64(*mail.Subject()) : "null"}});
            } else if (name == "prefetch") {
                // An empty TEXT is found in any header, so "prefetch:" wants every listed message
                // whole.
                client->PrefetchHeaders(infos, [arg](const std::string& header) {
                    return header.find(arg) != std::string::npos;
                });
                Emit({{"step", Json("prefetch")}});
            } else if (name == "delete") {
                client->Delete(info());
                Emit({{"step", Json("delete")}});
            } else if (name == "quit") {
                client->Quit();
                Emit({{"step", Json("quit")}});
            } else if (name == "close") {
                client->Close();
                Emit({{"step", Json("close")}});
            } else if (name == "drop") {
                // Destroys the client without Quit or Close. The pointer is null afterwards, so
                // the loop must end here and later steps are not run.
                client.reset();
                Emit({{"step", Json("drop")}});
                break;
            } else if (name == "conversation") {
                Emit({{"step", Json("conversation")}, {"bytes", B64(client->Conversation())}});
            } else {
                std::cerr << "unknown step " << step << "\n";
                return 2;
            }
        }
    } catch (const MailException& e) {
        // The conversation up to the failure is printed with it, or null when the client is
        // already gone.
        Emit({{"failure", Json(e.Kind())},
              {"message", B64(e.Message())},
              {"conversation", client ? B64(client->Conversation()) : "null"}});
        return 3;
    }
    return 0;
}
