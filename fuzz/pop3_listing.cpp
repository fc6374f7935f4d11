// The reply to POP3 LIST: message numbers that later stand in commands, sizes.
#include <string>

#include "FuzzCheck.h"
#include "components/failures/MailException.h"
#include "components/pop3/Pop3Session.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace Varnok;
    try {
        const auto infos = Components::ParsePop3Listing(Fuzz::Text(data, size));
        for (std::size_t i = 0; i < infos.size(); ++i) {
            // Index counts from 0 in listing order and is separate from Id: the third entry must
            // hold Index 2, whatever number its Id spells.
            Fuzz::Require(infos[i].Index == static_cast<std::int32_t>(i), "listing order");
            Fuzz::Require(!infos[i].Id.empty(), "an empty message number");
            for (const char c : infos[i].Id)
                Fuzz::Require(c >= '0' && c <= '9', "a message number of digits");
            Components::RequireNumericId(infos[i].Id);
        }
    } catch (const Components::MailException& e) {
        // A MailException is an accepted outcome for malformed input as long as it carries a text;
        // an exception of another type escapes and libFuzzer reports it as a crash.
        Fuzz::Require(!e.Message().empty(), "a refusal with a text");
    }
    return 0;
}
