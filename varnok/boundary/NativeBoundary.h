#pragma once

#include <optional>
#include <string>
#include <vector>

#include <varnok/varnok.h>

#include <varnok/boundary/TaskMemory.h>
#include <varnok/records/CxxInterface.h>
#include <varnok/records/GetMail.h>
#include <varnok/records/SendMail.h>

// Reading host records and handing results back in task memory. Reading throws only std::bad_alloc;
// handing out never throws.
namespace Varnok::Boundary {

// A host string: null stays absent; the rest is read in the host's encoding (UTF-8, invalid UTF-8 byte by
// byte as Windows-1252; the ANSI code page on Windows).
VARNOK_CXX_API std::optional<std::string> ReadHostString(const char* text);

VARNOK_CXX_API std::optional<GetMail::MailServerParamsGet> ReadRecord(
    const VarnokMailServerParamsGet* record);
VARNOK_CXX_API std::optional<SendMail::MailServerParamsSend> ReadRecord(
    const VarnokMailServerParamsSend* record);
VARNOK_CXX_API std::optional<SendMail::MailServerParamsSend> ReadRecord(
    const VarnokMailServerParamsSendEx* record);
VARNOK_CXX_API std::optional<SendMail::MailContentInfo> ReadRecord(const VarnokMailContentInfo* record);

inline VARNOK_BOOL ToHostBool(bool value) noexcept {
    return value ? 1 : 0;
}

// Stores a task-memory copy of the text at *out (a null out is ignored). An absent text stores null.
VARNOK_CXX_API void HandOutText(const std::optional<std::string>& text, char** out) noexcept;
// Stores one task-memory block of element pointers, each a task-memory string, or null when empty.
// On a failed allocation nothing half-filled reaches the host: null is stored.
VARNOK_CXX_API void HandOutStringArray(const std::vector<std::string>& items, char*** out) noexcept;
// A task-memory record in native form, or null if memory ran out.
VARNOK_CXX_API VarnokMailContentInfo* HandOutContentRecord(const SendMail::MailContentInfo& content) noexcept;

// The same with another allocator, so a failed allocation can be staged.
VARNOK_CXX_API void HandOutText(const std::optional<std::string>& text, char** out,
                                const TaskMemory& memory) noexcept;
VARNOK_CXX_API void HandOutStringArray(const std::vector<std::string>& items, char*** out,
                                       const TaskMemory& memory) noexcept;
VARNOK_CXX_API VarnokMailContentInfo* HandOutContentRecord(const SendMail::MailContentInfo& content,
                                                           const TaskMemory& memory) noexcept;

}  // namespace Varnok::Boundary
