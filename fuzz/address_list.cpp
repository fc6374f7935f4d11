// An address list from a host string, as it reaches the envelope and the headers.
#include <string>

#include "FuzzCheck.h"
#include "components/AddressCollection.h"
#include "components/failures/MailException.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

// GMime's one-time set-up and the charsets of the seeds happen here, before libFuzzer counts allocations per
// input: a cache filled then is never taken for memory an input kept.
extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    constexpr std::string_view warmUp =
        "\"Nach, Name\" <a@b.example>, =?utf-8?b?w6Q=?= <c@d.example>; g: e@f.example;, x@[192.0.2.1] (c)";
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(warmUp.data()), warmUp.size());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace Varnok;
    const std::string_view list = Fuzz::Text(data, size);
    Fuzz::OnSmallStack([&] {
        try {
            const Components::AddressCollection parsed(list);
            for (const auto& address : parsed.Addresses()) {
                Fuzz::Require(!address.Address.empty(), "no empty address");
                // An envelope command ends at a line break, a header line as well.
                Fuzz::Require(address.Address.find_first_of("\r\n") == std::string::npos,
                              "no line break in an address");
                Fuzz::Require(address.DisplayName.find_first_of("\r\n") == std::string::npos,
                              "no line break in a name");
            }
            Components::AddressCollection added;
            added.Add(list);
            Fuzz::Require(added.Addresses().size() == parsed.Addresses().size(),
                          "adding reads as parsing does");
        } catch (const Components::MailException& e) {
            Fuzz::Require(!e.Message().empty(), "a refusal with a text");
        }
    });
    return 0;
}
