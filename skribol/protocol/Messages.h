#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <varnok/records/SendMail.h>

#include "controller/Globals.h"

// What the library and the editor program say to each other, one message per frame. The library opens an
// editor (or a failure box) and answers searches; the editor program asks for searches, reports the trace's
// state after the user's gesture, and ends with the result.
namespace Skribol::Protocol {

enum class Kind : std::uint8_t {
    // Library to editor program.
    Open = 1,
    FailureBox = 2,
    SearchAnswer = 3,
    // Editor program to library.
    SearchRequest = 11,
    TraceState = 12,
    Result = 13,
    BoxConfirmed = 14,
    // The request was taken: from here on the program's end is the call's end.
    Accepted = 15,
};

// Whether a byte names a kind that this side may receive.
bool IsKnownKind(std::uint8_t kind) noexcept;

struct OpenRequest {
    std::optional<std::string> Title;
    std::uint64_t HwndOwner = 0;
    // The host's trace: the editor program's follows it.
    bool TraceOn = false;
    std::optional<Varnok::SendMail::MailServerParamsSend> MailServerParams;
    Varnok::SendMail::MailContentInfo MailContentInfoInput;
    std::optional<Globals::MailEditorControlSettings> EditorControlSettings;
    bool HostSearch = false;
};

struct EditorResult {
    Globals::SendMailWithEditorRetVals RetVal = Globals::FEHLER;
    // Present exactly for GESENDET and SPAETER_SENDEN: what the window collected.
    std::optional<Varnok::SendMail::MailContentInfo> MailContentInfoOutput;
};

std::string EncodeOpen(const OpenRequest& request);
OpenRequest DecodeOpen(std::string_view payload);

std::string EncodeFailureBox(const std::string& description);
std::string DecodeFailureBox(std::string_view payload);

std::string EncodeSearchAnswer(const std::optional<std::string>& answer);
std::optional<std::string> DecodeSearchAnswer(std::string_view payload);

std::string EncodeSearchRequest(std::uint64_t hwnd);
std::uint64_t DecodeSearchRequest(std::string_view payload);

std::string EncodeTraceState(bool on);
bool DecodeTraceState(std::string_view payload);

std::string EncodeResult(const EditorResult& result);
EditorResult DecodeResult(std::string_view payload);

}  // namespace Skribol::Protocol
