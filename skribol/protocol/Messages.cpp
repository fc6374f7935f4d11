/*
 * Turns each message into the payload of a frame and back. The bytes carry no field names or
 * version, so the order of the calls is the format: each Encode function and the matching Decode
 * function, like each Put and its Get counterpart, must be changed together, and library and
 * editor program with them. Each decoder ends with End, which refuses leftover bytes, and some
 * then check that the values make sense together.
 */
#include "protocol/Messages.h"

#include "protocol/Bounds.h"
#include "protocol/Codec.h"

namespace Skribol::Protocol {
namespace {

using Varnok::SendMail;

// The order here is the one GetServer reads in.
void Put(Writer& out, const SendMail::MailServerParamsSend& server) {
    out.OptionalText(server.Server);
    out.OptionalText(server.User);
    out.OptionalText(server.Password);
    out.I32(server.Port);
    out.Bool(server.UseSSL);
    out.Bool(server.UseAuthentication);
    out.I32(server.AuthType);
}

SendMail::MailServerParamsSend GetServer(Reader& in) {
    SendMail::MailServerParamsSend server;
    server.Server = in.OptionalText();
    server.User = in.OptionalText();
    server.Password = in.OptionalText();
    server.Port = in.I32();
    server.UseSSL = in.Bool();
    server.UseAuthentication = in.Bool();
    server.AuthType = in.I32();
    return server;
}

void Put(Writer& out, const SendMail::MailContentInfo& content) {
    // Nine texts in a fixed order, each with its own mark for absent. GetContent lists the same
    // nine: two swapped in only one of the lists would still decode, but into the wrong fields.
    for (const auto* text :
         {&content.From, &content.To, &content.CC, &content.BCC, &content.Subject, &content.Attachments,
          &content.AttachmentsPath, &content.TextBody, &content.HTMLBody})
        out.OptionalText(*text);
    out.Bool(content.Emfangsbestaetigung);
    out.I32(content.Wichtigkeit);
    out.Bool(content.HtmlMail);
}

SendMail::MailContentInfo GetContent(Reader& in) {
    SendMail::MailContentInfo content;
    // Pointers, so that the loop fills the fields of content itself.
    for (auto* text : {&content.From, &content.To, &content.CC, &content.BCC, &content.Subject,
                       &content.Attachments, &content.AttachmentsPath, &content.TextBody, &content.HTMLBody})
        *text = in.OptionalText();
    content.Emfangsbestaetigung = in.Bool();
    content.Wichtigkeit = in.I32();
    content.HtmlMail = in.Bool();
    return content;
}

void Put(Writer& out, const Globals::MailEditorControlSettings& settings) {
    // Five bytes, one for each switch, in the order GetSettings reads them.
    for (const bool value : {settings.BtnToActive, settings.BtnCCActive, settings.BtnBCCActive,
                             settings.BtnSendLaterVisible, settings.BtnAlleAbbrechenVisible})
        out.Bool(value);
}

Globals::MailEditorControlSettings GetSettings(Reader& in) {
    Globals::MailEditorControlSettings settings;
    for (bool* value : {&settings.BtnToActive, &settings.BtnCCActive, &settings.BtnBCCActive,
                        &settings.BtnSendLaterVisible, &settings.BtnAlleAbbrechenVisible})
        *value = in.Bool();
    return settings;
}

}  // namespace

// The switch has no default, so a compiler that checks enum switches can point out a new kind that
// is not listed. The cast is valid for any byte because Kind has a fixed underlying type: 3 is
// SearchAnswer, while 4 matches no case and gives false.
bool IsKnownKind(std::uint8_t kind) noexcept {
    switch (static_cast<Kind>(kind)) {
        case Kind::Open:
        case Kind::FailureBox:
        case Kind::SearchAnswer:
        case Kind::SearchRequest:
        case Kind::TraceState:
        case Kind::Result:
        case Kind::BoxConfirmed:
        case Kind::Accepted: return true;
    }
    return false;
}

std::string EncodeOpen(const OpenRequest& request) {
    Writer out;
    out.OptionalText(request.Title);
    out.U64(request.HwndOwner);
    out.Bool(request.TraceOn);
    // A flag byte goes ahead of each optional group; when it is 0, the group's fields are left out
    // entirely and the next field follows at once.
    out.Bool(request.MailServerParams.has_value());
    if (request.MailServerParams) Put(out, *request.MailServerParams);
    Put(out, request.MailContentInfoInput);
    out.Bool(request.EditorControlSettings.has_value());
    if (request.EditorControlSettings) Put(out, *request.EditorControlSettings);
    out.Bool(request.HostSearch);
    return out.Bytes();
}

OpenRequest DecodeOpen(std::string_view payload) {
    Reader in(payload);
    OpenRequest request;
    request.Title = in.OptionalText();
    request.HwndOwner = in.U64();
    request.TraceOn = in.Bool();
    // Without the flag the member stays empty, and reading goes on with the mail content.
    if (in.Bool()) request.MailServerParams = GetServer(in);
    request.MailContentInfoInput = GetContent(in);
    if (in.Bool()) request.EditorControlSettings = GetSettings(in);
    request.HostSearch = in.Bool();
    // Comes before the bounds check, so a message of the wrong shape is reported as such first.
    in.End();
    // The library refuses such a prefill before it starts a window; another sender gets no window for it.
    if (auto beyond = PrefillBeyondBounds(request.MailContentInfoInput)) throw ProtocolError(*beyond);
    return request;
}

std::string EncodeFailureBox(const std::string& description) {
    Writer out;
    out.Text(description);
    return out.Bytes();
}

std::string DecodeFailureBox(std::string_view payload) {
    Reader in(payload);
    std::string description = in.Text();
    in.End();
    return description;
}

std::string EncodeSearchAnswer(const std::optional<std::string>& answer) {
    Writer out;
    // An absent answer and an empty one stay distinct on the way to DecodeSearchAnswer.
    out.OptionalText(answer);
    return out.Bytes();
}

std::optional<std::string> DecodeSearchAnswer(std::string_view payload) {
    Reader in(payload);
    std::optional<std::string> answer = in.OptionalText();
    in.End();
    return answer;
}

// Always eight bytes, which is exactly what MaxPayloadFor allows for this kind.
std::string EncodeSearchRequest(std::uint64_t hwnd) {
    Writer out;
    out.U64(hwnd);
    return out.Bytes();
}

std::uint64_t DecodeSearchRequest(std::string_view payload) {
    Reader in(payload);
    const std::uint64_t hwnd = in.U64();
    in.End();
    return hwnd;
}

std::string EncodeTraceState(bool on) {
    Writer out;
    out.Bool(on);
    return out.Bytes();
}

bool DecodeTraceState(std::string_view payload) {
    Reader in(payload);
    const bool on = in.Bool();
    in.End();
    return on;
}

std::string EncodeResult(const EditorResult& result) {
    Writer out;
    out.I32(result.RetVal);
    // The flag follows the member, not RetVal; a result whose two do not match is encoded all the
    // same and refused by DecodeResult.
    out.Bool(result.MailContentInfoOutput.has_value());
    if (result.MailContentInfoOutput) Put(out, *result.MailContentInfoOutput);
    return out.Bytes();
}

EditorResult DecodeResult(std::string_view payload) {
    Reader in(payload);
    EditorResult result;
    const std::int32_t code = in.I32();
    // Tested while still a plain integer, so that no number outside this range becomes a RetVal.
    if (code < Globals::FEHLER || code > Globals::ALLE_ABGEBROCHEN)
        throw ProtocolError("unbekanntes Ergebnis " + std::to_string(code));
    result.RetVal = static_cast<Globals::SendMailWithEditorRetVals>(code);
    if (in.Bool()) result.MailContentInfoOutput = GetContent(in);
    in.End();
    const bool withContent = result.RetVal == Globals::GESENDET || result.RetVal == Globals::SPAETER_SENDEN;
    // Refuses both mismatches: GESENDET without content, and a code such as FEHLER that brings
    // some. Callers can therefore rely on RetVal alone to know whether the content is there.
    if (withContent != result.MailContentInfoOutput.has_value())
        throw ProtocolError("Ergebnis " + std::to_string(code) + " mit falschem Inhalt");
    return result;
}

}  // namespace Skribol::Protocol
