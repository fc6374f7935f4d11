// How the work before the first byte of a send grows with the number of recipients: the address list parsed,
// the message written (To header encoded and folded) and, through the sending component, the envelope and
// the RCPT list made up to the point where the connection is tried (a loopback port that refuses).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include "components/AddressCollection.h"
#include "components/SmtpClient.h"
#include "components/SmtpMail.h"
#include "components/failures/MailException.h"
#include "components/mime/MimeWriter.h"

namespace {

using namespace Varnok::Components;

// Display names with an umlaut, so each one is encoded as an RFC 2047 word.
std::string RecipientList(std::int64_t count) {
    std::string list;
    for (std::int64_t i = 0; i < count; ++i) {
        list += "Empfänger " + std::to_string(i) + " <empfaenger." + std::to_string(i) + "@example.org>; ";
    }
    return list;
}

// A loopback port that is bound but not listening: connecting to it is refused at once.
class RefusingPort {
  public:
    RefusingPort() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0) throw std::runtime_error("bind");
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~RefusingPort() { ::close(fd_); }
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    [[nodiscard]] int Port() const noexcept { return port_; }

  private:
    int fd_;
    int port_ = 0;
};

void ParseRecipients(benchmark::State& state) {
    const std::string list = RecipientList(state.range(0));
    for (auto _ : state) {
        AddressCollection parsed(list);
        benchmark::DoNotOptimize(parsed.Addresses().data());
    }
    state.SetComplexityN(state.range(0));
}

void WriteMessageHeaders(benchmark::State& state) {
    SmtpMail mail;
    mail.From = MailAddress{"Absender", "absender@example.org"};
    mail.To = AddressCollection(RecipientList(state.range(0)));
    mail.Subject = "Rundschreiben";
    mail.TextBody = "Hallo";
    for (auto _ : state) {
        const auto message = WriteMessage(mail, MessageReading::Repeatedly);
        benchmark::DoNotOptimize(message->Size());
    }
    state.SetComplexityN(state.range(0));
}

void SendUntilConnect(benchmark::State& state) {
    const RefusingPort refusing;
    SmtpServer server;
    server.Server = "127.0.0.1";
    server.Port = refusing.Port();
    const std::string list = RecipientList(state.range(0));
    for (auto _ : state) {
        SmtpMail mail;
        mail.From = MailAddress{"Absender", "absender@example.org"};
        mail.To = AddressCollection(list);
        mail.TextBody = "Hallo";
        SmtpClient client;
        try {
            client.SendMail(server, mail);
            state.SkipWithError("the refusing port accepted a mail");
        } catch (const MailException&) {
        }
    }
    state.SetComplexityN(state.range(0));
}

}  // namespace

BENCHMARK(ParseRecipients)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(40000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(WriteMessageHeaders)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(40000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(SendUntilConnect)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(40000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

BENCHMARK_MAIN();
