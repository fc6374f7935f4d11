#pragma once

#include <QString>

namespace RTFEditor {

// Whether a link can go out in a mail body: web and mail addresses only, never a local file.
bool IsMailLink(const QString& href);

}  // namespace RTFEditor
