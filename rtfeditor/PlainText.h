#pragma once

#include <QString>
#include <QTextOption>

class QTextDocument;

namespace RTFEditor {

// The document as plain text, lines ended by lineEnd; list items keep their marks ("- ", "1. ") as text.
QString WritePlainText(const QTextDocument& document, const QString& lineEnd);

// Where a position in the document falls in its plain text written with a one-character line end.
int PlainTextPosition(const QTextDocument& document, int position);

// Whether anything in the document goes beyond plain text: character formats, alignment, lists.
bool CarriesFormatting(const QTextDocument& document);

// How a box wraps a text: at word boundaries, but anywhere once a run without a break opportunity is so
// long that breaking it inside would cost time that grows with the square of its length.
QTextOption::WrapMode WrapModeFor(const QString& text);

}  // namespace RTFEditor
