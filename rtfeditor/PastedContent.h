#pragma once

#include <QString>
#include <QStringList>
#include <QTextDocumentFragment>

class QMimeData;

namespace RTFEditor {

// Pasted HTML reduced to what a mail body carries and the tool bar can make: bold, italic, underline,
// font family and size, text colour, web and mail links, lists and alignment. Images, file links, tables
// and other layout are left out; their text stays. Local resources the HTML names are never read.
QTextDocumentFragment CleanPastedHtml(const QString& html);

// The plain text of pasted or dropped data: its text, else the web and mail addresses among its URLs.
// Local files, images and other data give nothing.
QString PastedPlainText(const QMimeData& source);

// The files of pasted or dropped data that stands for local files (a file manager's copy or drag): every URL
// a local file, no HTML with text, and no text but their addresses or paths. Empty for any other data.
QStringList PastedFiles(const QMimeData& source);

// Whether pasted or dropped data stands for an image rather than a text: it holds an image, and either no
// HTML and no text beside it, or HTML without any text (a browser's copied image, whose text is its address).
bool IsPastedImage(const QMimeData& source);

// A plain text as the editor takes it in: Qt reads the noncharacters U+FDD0 and U+FDD1 as frame marks,
// which would split the paragraph.
QString EditableText(QString text);

}  // namespace RTFEditor
