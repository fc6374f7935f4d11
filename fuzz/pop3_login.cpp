// A POP3 server's greeting, its capabilities and its replies to the plain login (SASL PLAIN, or USER and
// PASS), to NOOP and to QUIT.
#include "MailboxLogin.h"
#include "components/pop3/Pop3Session.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace Varnok;
    Fuzz::RunLogin<Components::Pop3Session>(data, size, Components::MailServer::ProtocolPop3);
    return 0;
}
