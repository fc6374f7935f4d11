/*
 * Implements the records' summaries, the port-777 rule for both directions, and the copying and
 * tracing of mail content. The summaries put the fixed mask where the password belongs and never
 * read the password itself. The receive record applies the port rule in place when asked, while
 * the send record gets it during construction of the derived copy.
 */
#include "records/GetMail.h"
#include "records/Globals.h"
#include "records/SendMail.h"

namespace Varnok {
namespace {

const char* TrueFalse(bool value) {
    return value ? "True" : "False";
}

std::string Text(const std::optional<std::string>& s) {
    return Globals::NullStringToEmptyString(s);
}

// The first lines that every send summary shares.
std::string SendSummaryHead(const SendMail::MailServerParamsSend& r) {
    return "Server: " + Text(r.Server) + "\r\nBenutzer: " + Text(r.User) +
           "\r\nPasswort: " + Globals::PasswordMask + "\r\nPort: " + std::to_string(r.Port);
}

std::string SendSummaryTail(const SendMail::MailServerParamsSend& r) {
    return std::string("\r\nVerschlüsselte Verbindung: ") + TrueFalse(r.UseSSL) +
           "\r\nAnleldung erforderlich: " + TrueFalse(r.UseAuthentication);
}

// Marks EWS and is not a port to connect to: both users of it reset the port to 0.
constexpr std::int32_t EwsPort = 777;

}  // namespace

std::string GetMail::MailServerParamsGet::ToString() const {
    return "Server: " + Text(Server) + "\r\nBenutzer: " + Text(User) +
           "\r\nPasswort: " + Globals::PasswordMask + "\r\nPort: " + std::to_string(Port) +
           "\r\nProtokoll: " + Globals::ProtocolGet::ToString(Protocol) +
           "\r\nVerschlüsselte Verbindung: " + TrueFalse(UseSSL) +
           "\r\nVerschlüsselungstyp: " + Globals::AuthTypesGet::ToString(AuthType);
}

void GetMail::MailServerParamsGet::Murkse_Protokoll_ExchangeWebService_dran() {
    // Repeating the call changes nothing, because the port is 0 after the first match. Any other
    // port leaves the protocol as it was set.
    if (Port == EwsPort) {
        Protocol = Globals::ProtocolGet::ExchangeEWS;
        Port = 0;
    }
}

std::string SendMail::MailServerParamsSend::ToString() const {
    return SendSummaryHead(*this) + SendSummaryTail(*this);
}

SendMail::MailServerParamsSend_Neu::MailServerParamsSend_Neu(const MailServerParamsSend& source)
    : MailServerParamsSend(source) {
    // Works on the copied base, so the source keeps its 777. A source with port 25 gives SMTP and
    // still has port 25.
    if (Port == EwsPort) {
        Protocol = Globals::ProtocolSend::ExchangeEWS;
        Port = 0;
    } else {
        Protocol = Globals::ProtocolSend::SMTP;
    }
}

std::string SendMail::MailServerParamsSend_Neu::ToString() const {
    // The protocol line sits between the shared head and tail. For a source with port 777 the
    // summary shows port 0 and ExchangeEWS, since the constructor has already rewritten both.
    return SendSummaryHead(*this) + "\r\nProtokoll: " + Globals::ProtocolSend::ToString(Protocol) +
           SendSummaryTail(*this);
}

SendMail::MailContentInfo SendMail::MailContentInfo::Clone() const {
    // Absent texts become empty ones in the copy, so it can differ from its source: a trace shows
    // <absent> for the one and "" for the other.
    MailContentInfo copy;
    copy.From = Text(From);
    copy.To = Text(To);
    copy.CC = Text(CC);
    copy.BCC = Text(BCC);
    copy.Subject = Text(Subject);
    copy.Attachments = Text(Attachments);
    copy.AttachmentsPath = Text(AttachmentsPath);
    copy.TextBody = Text(TextBody);
    copy.HTMLBody = Text(HTMLBody);
    copy.Emfangsbestaetigung = Emfangsbestaetigung;
    copy.Wichtigkeit = Wichtigkeit;
    copy.HtmlMail = HtmlMail;
    return copy;
}

std::string TraceText(const SendMail::MailContentInfo& c) {
    auto field = [](const char* name, const std::optional<std::string>& value) {
        // Quotes set an empty value apart from an absent one. The value is not escaped, so a body
        // with line breaks spans several trace lines.
        return std::string(name) + ": " + (value ? "\"" + *value + "\"" : std::string("<absent>")) + "\n";
    };
    return "MailContentInfo\n" + field("From", c.From) + field("To", c.To) + field("CC", c.CC) +
           field("BCC", c.BCC) + field("Subject", c.Subject) + field("Attachments", c.Attachments) +
           field("AttachmentsPath", c.AttachmentsPath) + field("TextBody", c.TextBody) +
           field("HTMLBody", c.HTMLBody) + "Emfangsbestaetigung: " + TrueFalse(c.Emfangsbestaetigung) +
           "\nWichtigkeit: " + std::to_string(c.Wichtigkeit) + "\nHtmlMail: " + TrueFalse(c.HtmlMail);
}

}  // namespace Varnok
