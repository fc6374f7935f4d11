#pragma once

#include <array>
#include <string>

#include "FuzzCheck.h"
#include "ScriptedServer.h"
#include "components/PasswordMask.h"
#include "components/ServerDescriptions.h"
#include "components/SessionContext.h"
#include "components/failures/MailException.h"
#include "components/failures/QuotedText.h"

namespace Varnok::Fuzz {

// A session's plain login against a scripted server: the first byte of the input picks the credentials, the
// rest is the server's script. libcurl greets and asks for the capabilities, the session logs in on the wire
// (SASL PLAIN or the protocol's own command), proves the login with NOOP and says goodbye. A failure has a
// bounded text; what the client sent never shows the password or the credential made of it.
template <class Session>
void RunLogin(const std::uint8_t* data, std::size_t size, std::int32_t protocol) {
    using namespace Varnok::Components;
    if (size == 0) return;
    // An atom; a quoted string (space, quote, backslash); bytes beyond ASCII (a literal); one beyond the
    // 4096 bytes a LITERAL- literal may have.
    static const std::array<std::string, 4> passwords{"Geheim7x", "p a\"s\\s{1}", "p\xc3\xa4sswort",
                                                      std::string(4097, 'q') + "\xc3\xa4"};
    const std::string& password = passwords[data[0] % passwords.size()];
    const std::string user = "fuzz@example.org";
    const std::string credential = Base64Encode(std::string(1, '\0') + user + '\0' + password);
    static const ScriptedServer server;
    const ScriptedServer::Play play(server, Text(data + 1, size - 1));

    MailServer record;
    record.Server = "127.0.0.1";
    record.Port = server.Port();
    record.Protocol = protocol;
    record.User = user;
    record.Password = password;
    record.AuthType = MailServer::AuthPlain;
    SessionContext context;
    context.TimeoutSeconds = 5;
    context.Observer = [&](TrafficKind kind, std::string_view bytes) {
        if (kind != TrafficKind::Command) return;
        Require(bytes.find(password) == std::string_view::npos, "no password in a command shown");
        Require(bytes.find(credential) == std::string_view::npos, "no credential in a command shown");
    };
    try {
        Session session(record, context);
        session.Connect();
        session.Quit();
    } catch (const MailException& e) {
        Require(!e.Message().empty() && e.Message().size() <= MostQuoted + 1024,
                "a failure with a bounded text");
    }
}

}  // namespace Varnok::Fuzz
