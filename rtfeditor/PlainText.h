#pragma once

#include <QString>

class QTextDocument;

namespace RTFEditor {

// The document as plain text, lines ended by lineEnd; list items keep their marks ("- ", "1. ") as text.
QString WritePlainText(const QTextDocument& document, const QString& lineEnd);

// Where a position in the document falls in its plain text written with a one-character line end.
int PlainTextPosition(const QTextDocument& document, int position);

// Whether anything in the document goes beyond plain text: character formats, alignment, lists.
bool CarriesFormatting(const QTextDocument& document);

}  // namespace RTFEditor
