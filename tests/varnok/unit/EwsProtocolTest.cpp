#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "components/PasswordMask.h"
#include "components/ews/EwsEndpoint.h"
#include "components/ews/EwsHeaderRecipients.h"
#include "components/ews/EwsRequestBody.h"
#include "components/ews/EwsSendSession.h"
#include "components/ews/EwsSoap.h"
#include "components/ews/EwsTransport.h"
#include "components/failures/MailException.h"

namespace {

using namespace Varnok::Components;
using namespace Varnok::Components::Ews;

// A message in memory that hands out at most `step` bytes per read, as a file stream may.
class MemoryMessage final : public MessageBytes {
  public:
    explicit MemoryMessage(std::string bytes, std::size_t step = 1 << 20)
        : bytes_(std::move(bytes)), step_(step) {}
    std::size_t Read(char* buffer, std::size_t size) override {
        const std::size_t n = std::min({size, step_, bytes_.size() - at_});
        std::memcpy(buffer, bytes_.data() + at_, n);
        at_ += n;
        return n;
    }
    void Rewind() override { at_ = 0; }
    [[nodiscard]] std::uint64_t Size() const override { return bytes_.size(); }

  private:
    std::string bytes_;
    std::size_t step_;
    std::size_t at_ = 0;
};

struct EndpointCase {
    const char* server;
    int port;
    const char* expected;  // nullptr: refused
};

class EwsEndpointTest : public testing::TestWithParam<EndpointCase> {};

TEST_P(EwsEndpointTest, BuildsHttpsAddressOrRefuses) {
    const auto& c = GetParam();
    if (c.expected == nullptr) {
        EXPECT_THROW((void)EwsEndpoint(c.server, c.port), WebException) << c.server;
    } else {
        EXPECT_EQ(EwsEndpoint(c.server, c.port), c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, EwsEndpointTest,
    testing::Values(EndpointCase{"mail.example.com", 0, "https://mail.example.com/EWS/Exchange.asmx"},
                    EndpointCase{"mail.example.com", 8443, "https://mail.example.com:8443/EWS/Exchange.asmx"},
                    EndpointCase{"https://127.0.0.1:4443", 0, "https://127.0.0.1:4443/EWS/Exchange.asmx"},
                    EndpointCase{"https://127.0.0.1:4443/", 0, "https://127.0.0.1:4443/EWS/Exchange.asmx"},
                    EndpointCase{"HTTPS://mail.example.com/ews/exchange.asmx", 0,
                                 "https://mail.example.com/ews/exchange.asmx"},
                    EndpointCase{"http://mail.example.com", 0, nullptr},
                    EndpointCase{"HTTP://mail.example.com/EWS/Exchange.asmx", 0, nullptr},
                    EndpointCase{"ftp://mail.example.com", 0, nullptr},
                    EndpointCase{"mail.example.com\r\nX-Evil: 1", 0, nullptr},
                    EndpointCase{"mail example.com", 0, nullptr},
                    EndpointCase{"https://user:secret@mail.example.com", 0, nullptr}));

struct MaskCase {
    const char* header;
    const char* expected;
};

class EwsAuthorizationMaskTest : public testing::TestWithParam<MaskCase> {};

TEST_P(EwsAuthorizationMaskTest, HidesTheCredentialsWhateverTheScheme) {
    const std::string block = std::string("POST /EWS/Exchange.asmx HTTP/1.1\r\nHost: h\r\n") +
                              GetParam().header + "\r\nContent-Length: 5\r\n\r\n";
    const std::string expected = std::string("POST /EWS/Exchange.asmx HTTP/1.1\r\nHost: h\r\n") +
                                 GetParam().expected + "\r\nContent-Length: 5\r\n\r\n";
    EXPECT_EQ(MaskAuthorization(block), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, EwsAuthorizationMaskTest,
    testing::Values(MaskCase{"Authorization: Basic dTpnZWhlaW0=", "Authorization: Basic ********"},
                    MaskCase{"Authorization: NTLM TlRMTVNTUAADAAAAGAAYAEAAAAA=",
                             "Authorization: NTLM ********"},
                    MaskCase{"authorization: Negotiate YIIGhgYJKoZIhvcSAQICAQBuggZ1",
                             "authorization: Negotiate ********"},
                    MaskCase{"Authorization: Digest username=\"u\", response=\"6629fae4\"",
                             "Authorization: Digest ********"},
                    MaskCase{"Proxy-Authorization: Basic cDpxcg==", "Proxy-Authorization: Basic ********"},
                    MaskCase{"X-Authorization-Note: Basic stays", "X-Authorization-Note: Basic stays"}));

struct NamingCase {
    const char* name;
    std::vector<const char*> recipients;
    std::vector<const char*> blind;
    std::vector<const char*> inHeaders;
    std::optional<std::pair<std::vector<const char*>, std::vector<const char*>>> expected;  // To, Bcc
};

std::vector<MailAddress> Addresses(const std::vector<const char*>& list) {
    std::vector<MailAddress> addresses;
    for (const char* a : list) addresses.push_back({"", a});
    return addresses;
}

std::vector<std::string> Texts(const std::vector<MailAddress>& list) {
    std::vector<std::string> texts;
    for (const auto& a : list) texts.push_back(a.Address);
    return texts;
}

class EwsRecipientNamingTest : public testing::TestWithParam<NamingCase> {};

TEST_P(EwsRecipientNamingTest, ReachesExactlyTheEnvelope) {
    const auto& c = GetParam();
    std::set<std::string> headers(c.inHeaders.begin(), c.inHeaders.end());
    const auto named = RecipientsToName(Addresses(c.recipients), Addresses(c.blind), headers);
    ASSERT_EQ(named.has_value(), c.expected.has_value()) << c.name;
    if (!named) return;
    EXPECT_EQ(Texts(named->To), Texts(Addresses(c.expected->first))) << c.name;
    EXPECT_EQ(Texts(named->Bcc), Texts(Addresses(c.expected->second))) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Envelopes, EwsRecipientNamingTest,
    testing::Values(NamingCase{"headers name the visible ones",
                               {"a@x", "B@x", "c@x"},
                               {"c@x"},
                               {"a@x", "b@x"},
                               std::make_pair(std::vector<const char*>{}, std::vector<const char*>{"c@x"})},
                    NamingCase{"a blind one the headers show too",
                               {"a@x", "c@x"},
                               {"c@x"},
                               {"a@x", "c@x"},
                               std::make_pair(std::vector<const char*>{}, std::vector<const char*>{})},
                    NamingCase{"forward to an address not in the headers",
                               {"fwd@y"},
                               {},
                               {"orig@x", "cc@x"},
                               std::make_pair(std::vector<const char*>{"fwd@y"}, std::vector<const char*>{})},
                    NamingCase{"probe without headers",
                               {"probe@varnok-check.invalid"},
                               {},
                               {},
                               std::make_pair(std::vector<const char*>{"probe@varnok-check.invalid"},
                                              std::vector<const char*>{})},
                    NamingCase{
                        "a refused one left out",
                        {"a@x", "c@x"},
                        {"c@x"},
                        {"a@x", "b@x"},
                        std::make_pair(std::vector<const char*>{"a@x"}, std::vector<const char*>{"c@x"})},
                    NamingCase{"one blind one left",
                               {"c@x"},
                               {"c@x"},
                               {"a@x"},
                               std::make_pair(std::vector<const char*>{"c@x"}, std::vector<const char*>{})},
                    NamingCase{"two blind ones left would see each other",
                               {"c@x", "d@x"},
                               {"c@x", "d@x"},
                               {"a@x"},
                               std::nullopt}),
    [](const auto& info) {
        std::string name = info.param.name;
        std::replace_if(
            name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); },
            '_');
        return name;
    });

TEST(EwsHeaderRecipients, ReadsToCcBccOfTheHeaderAloneWithGroupsAndEncodedNames) {
    MemoryMessage message(
        "From: a@x.test\nTo: =?utf-8?q?J=C3=BCrgen?= <Juergen@X.test>, Team: m1@x.test, \"Last, First\" "
        "<m2@x.test>;\n"
        "Cc: c@x.test\nSubject: s\n\nTo: body@x.test\n",
        7);
    EXPECT_EQ(HeaderRecipients(message),
              (std::set<std::string>{"juergen@x.test", "m1@x.test", "m2@x.test", "c@x.test"}));
    char first = 0;
    ASSERT_EQ(message.Read(&first, 1), 1U) << "the message is rewound for the send";
    EXPECT_EQ(first, 'F');
}

TEST(EwsRequestBody, StreamsTheMessageAsBase64BetweenTheHalvesAndRewinds) {
    for (const std::size_t length : {0UL, 1UL, 2UL, 3UL, 49151UL, 49152UL, 49153UL, 200001UL}) {
        std::string bytes(length, '\0');
        for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>((i * 7919U) % 256U);
        MemoryMessage message(bytes, 1000);
        RequestBody body("<head>", message, "</tail>");
        const std::string expected = "<head>" + Base64Encode(bytes) + "</tail>";
        ASSERT_EQ(body.Size(), expected.size()) << length;
        for (int pass = 0; pass < 2; ++pass) {
            std::string sent;
            char chunk[777];
            for (std::size_t n; (n = body.Read(chunk, sizeof chunk)) > 0;) sent.append(chunk, n);
            EXPECT_EQ(sent, expected) << length << " pass " << pass;
            body.Rewind();
        }
    }
}

TEST(EwsSoapResponse, ReadsMessagesAndFaultsWhateverThePrefixes) {
    const auto answer = SoapResponse::Parse(
        R"(<?xml version="1.0"?><env:Envelope xmlns:env="http://schemas.xmlsoap.org/soap/envelope/"><env:Body>)"
        R"(<CreateItemResponse xmlns="http://schemas.microsoft.com/exchange/services/2006/messages"><ResponseMessages>)"
        R"(<CreateItemResponseMessage ResponseClass="Error"><MessageText> At least one recipient isn't valid. </MessageText>)"
        R"(<ResponseCode>ErrorInvalidRecipients</ResponseCode><MessageXml><v:Value xmlns:v="x" Name="InvalidRecipient">)"
        R"(a@x.test</v:Value><v:Value xmlns:v="x" Name="InvalidRecipient">b@x.test</v:Value></MessageXml>)"
        R"(</CreateItemResponseMessage></ResponseMessages></CreateItemResponse></env:Body></env:Envelope>)");
    ASSERT_TRUE(answer.has_value());
    ASSERT_FALSE(answer->IsFault());
    ASSERT_EQ(answer->Messages().size(), 1U);
    const auto& message = answer->Messages().front();
    EXPECT_EQ(message.ResponseClass, "Error");
    EXPECT_EQ(message.ResponseCode, "ErrorInvalidRecipients");
    EXPECT_EQ(message.MessageText, "At least one recipient isn't valid.");
    EXPECT_EQ(message.MessageValues, (std::vector<std::string>{"a@x.test", "b@x.test"}));

    const auto fault = SoapResponse::Parse(
        R"(<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/"><s:Body><s:Fault><faultcode>a:ErrorSchemaValidation</faultcode>)"
        R"(<faultstring>The request failed schema validation.</faultstring><detail><e:ResponseCode xmlns:e="http://schemas.microsoft.com/exchange/services/2006/errors">)"
        R"(ErrorSchemaValidation</e:ResponseCode></detail></s:Fault></s:Body></s:Envelope>)");
    ASSERT_TRUE(fault.has_value());
    EXPECT_TRUE(fault->IsFault());
    EXPECT_EQ(fault->FaultText(), "The request failed schema validation. (ErrorSchemaValidation)");
}

// Each '<' may stand for an element and the text before it, each '=' for an attribute: an answer with more of
// them than the budget is not parsed at all; one at the budget is.
TEST(EwsSoapResponse, TakesNoMoreMarkupThanItsBudget) {
    const std::string head = R"(<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/"><s:Body>)";
    const std::string tail = "</s:Body></s:Envelope>";
    std::string filling;
    for (std::size_t n = 0; n < (MostMarkup - 6) / 2; ++n) filling += R"(<a b=""/>)";
    const std::string atBudget = head + filling + "<c/>" + tail;
    const std::string overBudget = head + filling + "<c/><c/>" + tail;
    EXPECT_TRUE(WithinMarkupBudget(atBudget));
    EXPECT_TRUE(SoapResponse::Parse(atBudget).has_value());
    EXPECT_FALSE(WithinMarkupBudget(overBudget));
    EXPECT_FALSE(SoapResponse::Parse(overBudget).has_value());
    EXPECT_FALSE(WithinMarkupBudget(std::string(MostMarkup + 1, '=')));
    EXPECT_TRUE(WithinMarkupBudget(std::string(MostMarkup, '=')));
    EXPECT_TRUE(WithinMarkupBudget(std::string(64 * MostMarkup, 'x')));
}

TEST(EwsSoapResponse, TakesNothingButASoapEnvelope) {
    for (const char* body :
         {"", "<html><body>500 Internal Server Error</body></html>",
          R"(<s:Envelope xmlns:s="urn:not-soap"><s:Body/></s:Envelope>)",
          R"(<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/">)",
          R"(<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/"><s:Header/></s:Envelope>)"}) {
        EXPECT_FALSE(SoapResponse::Parse(body).has_value()) << body;
    }
}

}  // namespace
