/*
 * Fills the library's C records from the command's C++ strings. The records carry borrowed
 * pointers and own nothing: the extended server record takes over the pointers of the plain one,
 * so it depends on the original strings but not on the plain record itself.
 */
#include "SendRecords.h"

#include "Inputs.h"

namespace VarnokCli {

VarnokMailServerParamsSend SendServerRecord(const std::string& server, const std::optional<std::string>& user,
                                            const std::optional<std::string>& password, std::int32_t port,
                                            bool ssl) {
    // The empty braces zero the record, so a field not set below is zero or null.
    VarnokMailServerParamsSend record{};
    record.Server = server.c_str();
    record.User = TextOrNull(user);
    record.Password = TextOrNull(password);
    record.Port = port;
    record.UseSSL = ssl ? 1 : 0;
    // A login is requested when a user is given, whether or not there is a password.
    record.UseAuthentication = user ? 1 : 0;
    return record;
}

VarnokMailServerParamsSendEx SendServerRecordEx(const VarnokMailServerParamsSend& record,
                                                std::int32_t authType) {
    VarnokMailServerParamsSendEx extended{};
    extended.Server = record.Server;
    extended.User = record.User;
    extended.Password = record.Password;
    extended.Port = record.Port;
    extended.UseSSL = record.UseSSL;
    extended.UseAuthentication = record.UseAuthentication;
    extended.AuthType = authType;
    return extended;
}

void MailTexts::ReadBodies(const Arguments& args) {
    TextBody = args.Value("text");
    // Read after --text, so the file wins when both are present; the caller has to exclude that
    // case beforehand. ReadBodies resets TextBody when neither option is given, but leaves
    // HTMLBody as it was.
    if (auto file = args.Value("text-file")) TextBody = ReadBody("text-file", *file);
    if (auto file = args.Value("html-file")) HTMLBody = ReadBody("html-file", *file);
}

VarnokMailContentInfo MailTexts::Record() const {
    VarnokMailContentInfo content{};
    content.From = TextOrNull(From);
    content.To = TextOrNull(To);
    content.CC = TextOrNull(CC);
    content.BCC = TextOrNull(BCC);
    content.Subject = TextOrNull(Subject);
    content.TextBody = TextOrNull(TextBody);
    content.HTMLBody = TextOrNull(HTMLBody);
    return content;
}

}  // namespace VarnokCli
