// An IMAP server's greeting, its capabilities and its replies to the plain login (AUTHENTICATE PLAIN, or
// LOGIN with atoms, quoted strings or literals), to NOOP and to LOGOUT.
#include "MailboxLogin.h"
#include "components/imap/ImapSession.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace Varnok;
    Fuzz::RunLogin<Components::ImapSession>(data, size, Components::MailServer::ProtocolImap4);
    return 0;
}
