#pragma once

#include <QString>

class QTextDocument;

namespace RTFEditor {

// The document as a complete HTML page for a mail body: UTF-8, inline styles only, nothing a mail
// program drops or shows as noise. An empty document gives an empty string.
QString WriteMailHtml(const QTextDocument& document);

}  // namespace RTFEditor
