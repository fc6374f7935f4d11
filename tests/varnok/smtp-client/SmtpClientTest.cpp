// The sending component against a real SMTP server (aiosmtpd, started per test in its own process).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "components/SmtpClient.h"
#include "components/failures/MailException.h"

// Handed to posix_spawn so that the Python child starts with the same environment as the test.
extern char** environ;

namespace Varnok::Components {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Becomes the child's working directory, because "python3 -m harness.smtp_server" looks the module
// up from there.
const std::filesystem::path Harness = VARNOK_TEST_HARNESS_DIR;

// What the server reported when it stopped.
struct ServerReport {
    // Counted per connection: two connected clients give 2, while a send over an open connection
    // adds nothing.
    int greetings = 0;
    // Stays 0 when clients are closed or destroyed without Quit.
    int quits = 0;
    std::vector<std::string> auth;  // "MECHANISM LOGIN"
    struct Message {
        std::string from;
        std::string to;  // comma-separated
        std::string bytes;
    };
    std::vector<Message> messages;
};

// Owns one server process for the length of a test. The constructor returns once the port is
// known. Closing the child's stdin is the signal to stop, upon which it prints its report to
// stdout and ends. Message files live in the spool directory, which goes away with this object.
class ScriptedServer {
  public:
    explicit ScriptedServer(std::vector<std::string> options) {
        // The process id separates test processes that run side by side, the counter separates
        // servers within one process, as in "varnok-smtp-4711-0" and "varnok-smtp-4711-1".
        spool_ = std::filesystem::temp_directory_path() /
                 ("varnok-smtp-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
        std::filesystem::create_directories(spool_);
        std::vector<std::string> words = {"/usr/bin/python3", "-m", "harness.smtp_server", "--spool",
                                          spool_.string()};
        words.insert(words.end(), options.begin(), options.end());
        // These pointers lead into the strings of words, so words must not change until the spawn
        // is done. The list has to end with a null pointer.
        std::vector<char*> argv;
        for (auto& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);

        int in[2];
        int out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        // The child must not keep the parent's pipe ends. With its own copy of in[1] open it would
        // not see the end of stdin when Stop closes ours, and both sides would wait forever.
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addchdir_np(&actions, Harness.c_str());
        const int rc = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        // posix_spawn returns its error number directly and does not report through errno.
        if (rc != 0) throw std::runtime_error("python3 not started");
        toServer_ = in[1];
        fromServer_ = ::fdopen(out[0], "r");
        // Blocks until the server prints its first line, the port. If the child dies before that,
        // the pipe ends and fgets gives null, so the test fails with an exception and does not
        // hang. This works because the parent has closed its copy of out[1].
        std::array<char, 64> line{};
        if (std::fgets(line.data(), line.size(), fromServer_) == nullptr)
            throw std::runtime_error("server gave no port");
        port_ = std::stoi(line.data());
    }

    ~ScriptedServer() {
        // After an explicit Stop the descriptor is -1, so the pipe is not closed and the child not
        // awaited a second time.
        if (toServer_ >= 0) (void)Stop();
        std::error_code ignored;
        // The overload with an error code reports failure without throwing a filesystem error,
        // which suits a destructor.
        std::filesystem::remove_all(spool_, ignored);
    }

    // A copy would close the same pipes, wait for the same child and remove the same directory
    // again.
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    // Carries no login; tests that need one set User and Password on their copy.
    [[nodiscard]] SmtpServer Description() const {
        SmtpServer server;
        server.Server = "127.0.0.1";
        server.Port = port_;
        return server;
    }

    // Ends the server and reads its report. Closing the pipe must come first, since the loop below
    // runs until the server closes its stdout. Call it once at most, because fromServer_ is closed
    // here. Clients should be finished by then, or their last actions may be missing from the
    // report.
    ServerReport Stop() {
        ::close(toServer_);
        toServer_ = -1;
        ServerReport report;
        // A report line must fit into 4095 characters; the rest of a longer one would be read as a
        // line of its own.
        std::array<char, 4096> buffer{};
        while (std::fgets(buffer.data(), buffer.size(), fromServer_) != nullptr) {
            std::istringstream line(buffer.data());
            std::string word;
            line >> word;
            if (word == "greetings") line >> report.greetings;
            if (word == "quits") line >> report.quits;
            if (word == "auth") {
                std::string mechanism, login;
                line >> mechanism >> login;
                report.auth.push_back(mechanism + " " + login);
            }
            if (word == "message") {
                ServerReport::Message message;
                std::string path;
                // Words are split at white space, so sender, recipient list and path must contain
                // none. The null sender arrives as "<>", which keeps the words after it in their
                // places.
                line >> message.from >> message.to >> path;
                // The bytes are loaded now because the report may outlive the spool directory.
                // Binary mode keeps CRLF as the server stored it.
                std::ifstream file(path, std::ios::binary);
                message.bytes.assign(std::istreambuf_iterator<char>(file), {});
                report.messages.push_back(message);
            }
        }
        std::fclose(fromServer_);
        // Collects the ended child, which would otherwise remain as a zombie until the test
        // process exits.
        int status = 0;
        ::waitpid(pid_, &status, 0);
        return report;
    }

  private:
    static inline int counter_ = 0;
    std::filesystem::path spool_;
    pid_t pid_ = -1;
    int toServer_ = -1;
    FILE* fromServer_ = nullptr;
    int port_ = 0;
};

// Every notification the client gave, in order.
struct Traffic {
    std::string commands;
    std::string data;
    std::string responses;

    // The handlers hold this object's address, so it must neither move nor go away while the
    // client can still send or receive.
    void Attach(SmtpClient& client) {
        client.OnSendCommand = [this](std::string_view bytes, bool dataStream, bool&) {
            (dataStream ? data : commands).append(bytes);
        };
        client.OnReceiveResponse = [this](std::string_view bytes, bool&) { responses.append(bytes); };
    }
};

SmtpMail SimpleMail(const std::string& to) {
    SmtpMail mail;
    mail.From = MailAddress{"", "absender@example.org"};
    mail.To = AddressCollection(to);
    mail.Subject = "Betreff";
    mail.TextBody = "Text";
    return mail;
}

// Connect alone must perform the login but start no mail, and nothing the client reports about it
// may reveal the password.
TEST(SmtpClientConnect, LogsInStopsAndQuits) {
    ScriptedServer server({"--user", "postfach", "--password", "Geheim42"});
    SmtpClient client;
    Traffic traffic;
    traffic.Attach(client);
    auto description = server.Description();
    description.User = "postfach";
    description.Password = "Geheim42";
    EXPECT_EQ(client.CurrentSmtpServer(), nullptr);

    client.Connect(description);
    ASSERT_NE(client.CurrentSmtpServer(), nullptr);
    EXPECT_EQ(client.CurrentSmtpServer()->Protocol, SmtpServer::ProtocolSmtp);
    client.Quit();
    const auto report = server.Stop();

    EXPECT_EQ(report.auth, std::vector<std::string>{"PLAIN postfach"});
    EXPECT_EQ(report.quits, 1);
    EXPECT_TRUE(report.messages.empty());
    EXPECT_THAT(traffic.commands, HasSubstr("EHLO"));
    EXPECT_THAT(traffic.commands, Not(HasSubstr("MAIL FROM")));
    // 235 is the SMTP reply to a successful login.
    EXPECT_THAT(traffic.responses, HasSubstr("235"));
    // AUTH PLAIN sends the password in Base64, so a search for the plain text alone would miss a
    // leak. Both forms are looked for in both directions of the traffic.
    for (const auto* text : {&traffic.commands, &traffic.responses}) {
        EXPECT_THAT(*text, Not(HasSubstr("Geheim42")));
        EXPECT_THAT(*text, Not(HasSubstr("AHBvc3RmYWNoAEdlaGVpbTQy")));  // the AUTH PLAIN blob
    }
    EXPECT_THAT(client.SmtpConversation(), Not(HasSubstr("AHBvc3RmYWNoAEdlaGVpbTQy")));
    // The command name stays in the conversation; what must be missing is its argument.
    EXPECT_THAT(client.SmtpConversation(), HasSubstr("AUTH PLAIN"));
}

TEST(SmtpClientConnect, RefusedLoginIsAServerErrorWithTheReply) {
    ScriptedServer server({"--user", "postfach", "--password", "Geheim42"});
    SmtpClient client;
    auto description = server.Description();
    description.User = "postfach";
    description.Password = "falsch";
    try {
        client.Connect(description);
        FAIL() << "login accepted";
    } catch (const SmtpServerException& e) {
        // The reply is expected whole, with status code and enhanced code, so callers can show the
        // server's own words.
        EXPECT_EQ(e.ErrorMessage(), "535 5.7.8 Authentication credentials invalid");
    }
    // A refused login leaves the server set, so the caller can still tell which one refused.
    ASSERT_NE(client.CurrentSmtpServer(), nullptr);
    EXPECT_EQ(client.CurrentSmtpServer()->Port, description.Port);
}

TEST(SmtpClientConnect, ASendAfterConnectUsesTheSameConnection) {
    ScriptedServer server({});
    SmtpClient client;
    client.Connect(server.Description());
    // Description() builds a new object each time, so reuse of the connection cannot depend on
    // passing the same object. One greeting for both calls is the proof.
    client.SendMail(server.Description(), SimpleMail("a@example.org"));
    client.Quit();
    const auto report = server.Stop();
    EXPECT_EQ(report.greetings, 1);
    ASSERT_EQ(report.messages.size(), 1U);
    EXPECT_EQ(report.messages[0].to, "a@example.org");
}

TEST(SmtpClientEnd, CloseAndDestructionSayNoGoodbye) {
    ScriptedServer server({});
    {
        // One client ends by Close, the other by its destructor. The block has to end before Stop,
        // so that both connections are gone when the server reports.
        SmtpClient closed;
        closed.Connect(server.Description());
        closed.Close();
        SmtpClient dropped;
        dropped.Connect(server.Description());
    }
    const auto report = server.Stop();
    EXPECT_EQ(report.greetings, 2);
    EXPECT_EQ(report.quits, 0);
}

// The mail's own From is not the sender's to claim: without a login the null sender, with a login that is an
// address that address, which servers that tie senders to logins require.
TEST(SmtpClientRawMail, BytesGoOutUnchangedFromTheNullSenderOrTheLoginAddress) {
    // The body holds what a careless transfer would alter: a line that begins with a dot, which
    // SMTP doubles on the wire and the receiver restores, and an empty line in the middle. The
    // encoded subject and the extra header would show any rewriting of the head.
    const std::string raw =
        "From: \"Weiter Leiter\" <weiter@example.org>\r\nTo: x@example.org\r\nSubject: "
        "=?utf-8?q?Gr=C3=BC=C3=9Fe?=\r\n"
        "X-Original: 1\r\n\r\nZeile\r\n.punkt am Anfang\r\n\r\nEnde\r\n";
    AddressCollection to;
    to.Add("ziel@example.org");
    {
        ScriptedServer server({});
        SmtpClient client;
        Traffic traffic;
        traffic.Attach(client);
        client.SendRawMail(server.Description(), raw, std::nullopt, to);
        // This mail has no From header at all and must still go out with the null sender.
        client.SendRawMail(server.Description(), "Subject: ohne Absender\r\n\r\nText\r\n", std::nullopt, to);
        client.Quit();
        const auto report = server.Stop();
        ASSERT_EQ(report.messages.size(), 2U);
        EXPECT_EQ(report.messages[0].bytes, raw);
        EXPECT_EQ(report.messages[0].from, "<>");
        EXPECT_EQ(report.messages[0].to, "ziel@example.org");
        EXPECT_EQ(report.messages[1].from, "<>");
        EXPECT_THAT(traffic.data, HasSubstr("X-Original: 1"));
        EXPECT_THAT(traffic.commands, HasSubstr("MAIL FROM:<>"));
        // Message bytes have to be announced with dataStream set, otherwise whole mails would turn
        // up among the commands.
        EXPECT_THAT(traffic.commands, Not(HasSubstr("X-Original")));
    }
    ScriptedServer server({"--user", "anna@example.org", "--password", "Geheim42"});
    auto description = server.Description();
    description.User = "anna@example.org";
    description.Password = "Geheim42";
    SmtpClient client;
    client.SendRawMail(description, raw, std::nullopt, to);
    client.Quit();
    const auto report = server.Stop();
    ASSERT_EQ(report.messages.size(), 1U);
    EXPECT_EQ(report.messages[0].bytes, raw);
    EXPECT_EQ(report.messages[0].from, "anna@example.org");
}

// One row of the decision table. A handler outranks the flag: in HandlerStops the flag says go on,
// yet nothing is delivered. Without a handler, handlerGoesOn has no effect and the flag decides.
struct RefusalCase {
    const char* name;
    bool handler;        // an OnRcptToError handler is set
    bool handlerGoesOn;  // what it answers
    bool continueFlag;   // RcptToErrorContinue
    bool delivered;
};

class SmtpClientRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(SmtpClientRefusal, HandlerOrFlagDecides) {
    const auto& c = GetParam();
    ScriptedServer server({"--refuse", "weg@example.org"});
    SmtpClient client;
    client.RcptToErrorContinue = c.continueFlag;
    std::vector<std::string> seen;
    if (c.handler) {
        client.OnRcptToError = [&](std::string_view error, std::string_view rcpt, bool& sendnext, bool&) {
            seen.push_back(std::string(rcpt) + " | " + std::string(error));
            // Whatever stands in sendnext on return is the decision; the last parameter is left as
            // it came.
            sendnext = c.handlerGoesOn;
        };
    }
    bool failed = false;
    try {
        client.SendMail(server.Description(), SimpleMail("weg@example.org; da@example.org"));
    } catch (const SmtpServerException& e) {
        failed = true;
        EXPECT_THAT(e.ErrorMessage(), HasSubstr("550 5.1.1 <weg@example.org>"));
    }
    // Also runs after the exception, so the client must still be usable for an orderly end.
    client.Quit();
    const auto report = server.Stop();
    EXPECT_EQ(failed, !c.delivered);
    EXPECT_EQ(report.messages.size(), c.delivered ? 1U : 0U);
    if (c.handler) {
        // Exactly one entry: the accepted recipient must not reach the handler.
        EXPECT_EQ(seen, std::vector<std::string>{
                            "weg@example.org | 550 5.1.1 <weg@example.org>: Empfaenger unbekannt"});
    }
}

// The lambda names each test after its row. GoogleTest wants these names unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, SmtpClientRefusal,
                         ::testing::Values(RefusalCase{"HandlerGoesOn", true, true, false, true},
                                           RefusalCase{"HandlerStops", true, false, true, false},
                                           RefusalCase{"FlagGoesOn", false, false, true, true},
                                           RefusalCase{"FlagStops", false, false, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace Varnok::Components
