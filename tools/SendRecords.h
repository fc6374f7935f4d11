#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <varnok/varnok.h>

#include "Options.h"

namespace VarnokCli {

// A sending server's record; it points into the texts it is made from, which must outlive it.
VarnokMailServerParamsSend SendServerRecord(const std::string& server, const std::optional<std::string>& user,
                                            const std::optional<std::string>& password, std::int32_t port,
                                            bool ssl);
// The same with the login's kind, for the Ex exports.
VarnokMailServerParamsSendEx SendServerRecordEx(const VarnokMailServerParamsSend& record,
                                                std::int32_t authType);

// The texts of a mail as the send commands take them from their options.
struct MailTexts {
    std::optional<std::string> From;
    std::optional<std::string> To;
    std::optional<std::string> CC;
    std::optional<std::string> BCC;
    std::optional<std::string> Subject;
    std::optional<std::string> TextBody;
    std::optional<std::string> HTMLBody;

    // The bodies from --text or --text-file and from --html-file.
    void ReadBodies(const Arguments& args);

    // A content record with these texts and everything else zero; it points into this object.
    [[nodiscard]] VarnokMailContentInfo Record() const;
};

}  // namespace VarnokCli
