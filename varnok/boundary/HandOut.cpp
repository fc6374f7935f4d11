#include <cstring>
#include <limits>

#include "boundary/HostEncoding.h"
#include "boundary/NativeBoundary.h"

namespace Varnok::Boundary {
namespace {

// A task-memory copy of the text in the host's encoding, or null when memory ran out.
char* CopyText(const std::string& utf8, const TaskMemory& memory) noexcept {
    std::string text;
    try {
        text = ToHostEncoding(utf8);
    } catch (...) {
        return nullptr;
    }
    auto* copy = static_cast<char*>(memory.Allocate(text.size() + 1));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
}

// An absent text stays a null pointer; a present one that cannot be copied fails the whole result.
bool CopyField(const std::optional<std::string>& text, const char*& field,
               const TaskMemory& memory) noexcept {
    field = nullptr;
    if (!text) return true;
    field = CopyText(*text, memory);
    // False means a failed copy of a present text; an absent one has already returned true above.
    return field != nullptr;
}

void ReleaseField(const char* field, const TaskMemory& memory) noexcept {
    memory.Release(const_cast<char*>(field));  // allocated here, handed out as const
}

void ReleaseContentRecord(VarnokMailContentInfo* record, const TaskMemory& memory) noexcept {
    // Fields that were never filled are null here, which free accepts; the Release of another
    // TaskMemory must accept null as well. The record must have been zeroed before its first field
    // was filled.
    for (const char* field :
         {record->From, record->To, record->CC, record->BCC, record->Subject, record->Attachments,
          record->AttachmentsPath, record->TextBody, record->HTMLBody}) {
        ReleaseField(field, memory);
    }
    memory.Release(record);
}

}  // namespace

void HandOutText(const std::optional<std::string>& text, char** out, const TaskMemory& memory) noexcept {
    if (out == nullptr) return;
    *out = text ? CopyText(*text, memory) : nullptr;
}

void HandOutStringArray(const std::vector<std::string>& items, char*** out,
                        const TaskMemory& memory) noexcept {
    if (out == nullptr) return;
    *out = nullptr;
    // The division keeps the multiplication below from wrapping round to a block that is too
    // small. The block carries neither a count nor an end marker, so the host must learn the
    // number of elements another way.
    if (items.empty() || items.size() > std::numeric_limits<std::size_t>::max() / sizeof(char*)) return;
    auto** block = static_cast<char**>(memory.Allocate(items.size() * sizeof(char*)));
    if (block == nullptr) return;
    for (std::size_t i = 0; i < items.size(); ++i) {
        block[i] = CopyText(items[i], memory);
        if (block[i] == nullptr) {
            // If the copy for index 2 fails, the strings at 0 and 1 are released, then the block;
            // *out is still null from above.
            for (std::size_t made = 0; made < i; ++made) memory.Release(block[made]);
            memory.Release(block);
            return;
        }
    }
    *out = block;
}

VarnokMailContentInfo* HandOutContentRecord(const SendMail::MailContentInfo& content,
                                            const TaskMemory& memory) noexcept {
    auto* record = static_cast<VarnokMailContentInfo*>(memory.Allocate(sizeof(VarnokMailContentInfo)));
    if (record == nullptr) return nullptr;
    *record = VarnokMailContentInfo{};
    // The chain stops at the first failed copy, so the fields after it keep the null from the
    // value initialisation above and ReleaseContentRecord can walk the whole record.
    const bool complete =
        CopyField(content.From, record->From, memory) && CopyField(content.To, record->To, memory) &&
        CopyField(content.CC, record->CC, memory) && CopyField(content.BCC, record->BCC, memory) &&
        CopyField(content.Subject, record->Subject, memory) &&
        CopyField(content.Attachments, record->Attachments, memory) &&
        CopyField(content.AttachmentsPath, record->AttachmentsPath, memory) &&
        CopyField(content.TextBody, record->TextBody, memory) &&
        CopyField(content.HTMLBody, record->HTMLBody, memory);
    if (!complete) {
        ReleaseContentRecord(record, memory);
        return nullptr;
    }
    record->Emfangsbestaetigung = ToHostBool(content.Emfangsbestaetigung);
    record->Wichtigkeit = content.Wichtigkeit;
    record->HtmlMail = ToHostBool(content.HtmlMail);
    return record;
}

void HandOutText(const std::optional<std::string>& text, char** out) noexcept {
    HandOutText(text, out, HostTaskMemory());
}

void HandOutStringArray(const std::vector<std::string>& items, char*** out) noexcept {
    HandOutStringArray(items, out, HostTaskMemory());
}

VarnokMailContentInfo* HandOutContentRecord(const SendMail::MailContentInfo& content) noexcept {
    return HandOutContentRecord(content, HostTaskMemory());
}

}  // namespace Varnok::Boundary
