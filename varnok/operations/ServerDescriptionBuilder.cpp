#include "operations/ServerDescriptionBuilder.h"

namespace Varnok {

Components::MailServer BuildMailServer(GetMail::MailServerParamsGet& record) {
    record.Murkse_Protokoll_ExchangeWebService_dran();
    Components::MailServer server;
    switch (record.Protocol) {
        case Globals::ProtocolGet::POP3: server.Protocol = Components::MailServer::ProtocolPop3; break;
        case Globals::ProtocolGet::IMAP4: server.Protocol = Components::MailServer::ProtocolImap4; break;
        case Globals::ProtocolGet::ExchangeEWS:
            server.Protocol = Components::MailServer::ProtocolExchangeEWS;
            break;
        default: server.Protocol = -1; break;
    }
    server.Server = Globals::NullStringToEmptyString(record.Server);
    server.User = Globals::NullStringToEmptyString(record.User);
    server.Password = Globals::NullStringToEmptyString(record.Password);
    if (record.Port > 0) server.Port = record.Port;
    if (record.UseSSL) {
        server.SSLConnection = true;
        server.SSLType = 0;
    }
    switch (record.AuthType) {
        case Globals::AuthTypesGet::NTLM: server.AuthType = Components::MailServer::AuthNtlm; break;
        case Globals::AuthTypesGet::CRAM_MD5: server.AuthType = Components::MailServer::AuthCramMd5; break;
        case Globals::AuthTypesGet::OAUTH2: server.AuthType = Components::MailServer::AuthOAuth2; break;
        default: server.AuthType = Components::MailServer::AuthPlain; break;
    }
    return server;
}

Components::SmtpServer BuildSmtpServer(const SendMail::MailServerParamsSend_Neu& derived) {
    Components::SmtpServer server;
    server.Server = Globals::NullStringToEmptyString(derived.Server);
    server.Protocol = derived.Protocol == Globals::ProtocolSend::ExchangeEWS
                          ? Components::SmtpServer::ProtocolExchangeEWS
                          : Components::SmtpServer::ProtocolSmtp;
    if (derived.Port > 0) server.Port = derived.Port;
    server.ConnectType =
        derived.UseSSL ? Components::SmtpServer::ConnectEncrypted : Components::SmtpServer::ConnectPlain;
    if (derived.UseAuthentication) {
        server.User = Globals::NullStringToEmptyString(derived.User);
        server.Password = Globals::NullStringToEmptyString(derived.Password);
        switch (derived.AuthType) {
            case Globals::AuthTypesGet::CRAM_MD5:
                server.AuthType = Components::SmtpServer::AuthCramMd5;
                break;
            case Globals::AuthTypesGet::NTLM: server.AuthType = Components::SmtpServer::AuthNtlm; break;
            case Globals::AuthTypesGet::OAUTH2: server.AuthType = Components::SmtpServer::AuthOAuth2; break;
            default: server.AuthType = Components::SmtpServer::AuthBest; break;
        }
    }
    return server;
}

}  // namespace Varnok
