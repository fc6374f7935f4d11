#pragma once

#include <optional>
#include <string>
#include <vector>

#include <varnok/varnok.h>

#include "../records/GetMail.h"
#include "../records/SendMail.h"
#include "TaskMemory.h"

// Reading host records and handing results back in task memory. Reading throws only std::bad_alloc;
// handing out never throws.
namespace Varnok::Boundary {

// A host string: null stays absent; invalid UTF-8 is read byte by byte as Windows-1252.
std::optional<std::string> ReadHostString(const char* text);

std::optional<GetMail::MailServerParamsGet> ReadRecord(const VarnokMailServerParamsGet* record);
std::optional<SendMail::MailServerParamsSend> ReadRecord(const VarnokMailServerParamsSend* record);
std::optional<SendMail::MailContentInfo> ReadRecord(const VarnokMailContentInfo* record);

inline VARNOK_BOOL ToHostBool(bool value) noexcept {
    return value ? 1 : 0;
}

// Stores a task-memory copy of the text at *out (a null out is ignored). An absent text stores null.
void HandOutText(const std::optional<std::string>& text, char** out) noexcept;
// Stores one task-memory block of element pointers, each a task-memory string, or null when empty.
// On a failed allocation nothing half-filled reaches the host: null is stored.
void HandOutStringArray(const std::vector<std::string>& items, char*** out) noexcept;
// A task-memory record in native form, or null if memory ran out.
VarnokMailContentInfo* HandOutContentRecord(const SendMail::MailContentInfo& content) noexcept;

// The same with another allocator, so a failed allocation can be staged.
void HandOutText(const std::optional<std::string>& text, char** out, const TaskMemory& memory) noexcept;
void HandOutStringArray(const std::vector<std::string>& items, char*** out,
                        const TaskMemory& memory) noexcept;
VarnokMailContentInfo* HandOutContentRecord(const SendMail::MailContentInfo& content,
                                            const TaskMemory& memory) noexcept;

}  // namespace Varnok::Boundary
