#include "boundary/NativeBoundary.h"

#include "boundary/HostEncoding.h"

namespace Varnok::Boundary {

std::optional<std::string> ReadHostString(const char* text) {
    if (text == nullptr) return std::nullopt;
    return FromHostEncoding(text);
}

namespace {
bool ReadHostBool(VARNOK_BOOL value) {
    // Any nonzero value counts as true, while ToHostBool hands back exactly 1 or 0.
    return value != 0;
}
}  // namespace

std::optional<GetMail::MailServerParamsGet> ReadRecord(const VarnokMailServerParamsGet* record) {
    if (record == nullptr) return std::nullopt;
    GetMail::MailServerParamsGet r;
    r.Server = ReadHostString(record->Server);
    r.User = ReadHostString(record->User);
    r.Password = ReadHostString(record->Password);
    r.Port = record->Port;
    r.Protocol = record->Protocol;
    r.UseSSL = ReadHostBool(record->UseSSL);
    r.AuthType = record->AuthType;
    return r;
}

std::optional<SendMail::MailServerParamsSend> ReadRecord(const VarnokMailServerParamsSend* record) {
    if (record == nullptr) return std::nullopt;
    SendMail::MailServerParamsSend r;
    r.Server = ReadHostString(record->Server);
    r.User = ReadHostString(record->User);
    r.Password = ReadHostString(record->Password);
    r.Port = record->Port;
    r.UseSSL = ReadHostBool(record->UseSSL);
    r.UseAuthentication = ReadHostBool(record->UseAuthentication);
    return r;
}

std::optional<SendMail::MailServerParamsSend> ReadRecord(const VarnokMailServerParamsSendEx* record) {
    if (record == nullptr) return std::nullopt;
    const VarnokMailServerParamsSend head{record->Server, record->User,   record->Password,
                                          record->Port,   record->UseSSL, record->UseAuthentication};
    std::optional<SendMail::MailServerParamsSend> r = ReadRecord(&head);
    r->AuthType = record->AuthType;
    return r;
}

std::optional<SendMail::MailContentInfo> ReadRecord(const VarnokMailContentInfo* record) {
    if (record == nullptr) return std::nullopt;
    // HandOutContentRecord writes these same fields in the other direction, so a new field needs a
    // line in both, and a text also one in ReleaseContentRecord.
    SendMail::MailContentInfo r;
    r.From = ReadHostString(record->From);
    r.To = ReadHostString(record->To);
    r.CC = ReadHostString(record->CC);
    r.BCC = ReadHostString(record->BCC);
    r.Subject = ReadHostString(record->Subject);
    r.Attachments = ReadHostString(record->Attachments);
    r.AttachmentsPath = ReadHostString(record->AttachmentsPath);
    r.TextBody = ReadHostString(record->TextBody);
    r.HTMLBody = ReadHostString(record->HTMLBody);
    r.Emfangsbestaetigung = ReadHostBool(record->Emfangsbestaetigung);
    r.Wichtigkeit = record->Wichtigkeit;
    r.HtmlMail = ReadHostBool(record->HtmlMail);
    return r;
}

}  // namespace Varnok::Boundary
