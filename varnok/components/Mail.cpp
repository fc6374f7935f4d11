#include "components/Mail.h"

#include "components/mime/HeaderSubject.h"
#include "components/mime/PlainSubject.h"

namespace Varnok::Components {

void Mail::Load(std::string_view bytes) {
    content_.assign(bytes);
    subject_.reset();
    // Most subjects need no decoding: read without building a message.
    if (PlainSubject plain = ReadPlainSubject(content_); plain.Decided) {
        subject_ = std::move(plain.Subject);
        return;
    }
    subject_ = DecodedSubject(content_);
}

}  // namespace Varnok::Components
