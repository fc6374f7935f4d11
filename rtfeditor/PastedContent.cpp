/*
 * Decides what pasted or dropped data counts as: files, an image, formatted text or plain text.
 * HTML is rebuilt in a fresh document from a short list of permitted properties, so whatever is
 * not copied is dropped. The file and image tests use the same rebuild to ask whether the HTML
 * holds any content, and step back when it does.
 */
#include "PastedContent.h"

#include "MailLinks.h"

#include <QFont>
#include <QHash>
#include <QMimeData>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QUrl>

#include <algorithm>

namespace RTFEditor {

namespace {

// Pasted HTML names style sheets and images by URL; a paste must not make the editor open them.
class DetachedDocument : public QTextDocument {
  protected:
    QVariant loadResource(int /*type*/, const QUrl& /*name*/) override { return {}; }
};

// Starts from an empty format and copies only weight, italics, underline, font, size, colour and
// link. Backgrounds, for one, are lost because nothing here names them.
QTextCharFormat CleanCharFormat(const QTextCharFormat& in) {
    QTextCharFormat out;
    if (in.hasProperty(QTextFormat::FontWeight) && in.fontWeight() >= QFont::DemiBold) {
        out.setFontWeight(QFont::Bold);
    }
    if (in.fontItalic()) out.setFontItalic(true);
    if (in.fontUnderline()) out.setFontUnderline(true);
    // Qt keeps a family list and an older single family as separate properties; the single one
    // counts only when the list is empty.
    QStringList families = in.property(QTextFormat::FontFamilies).toStringList();
    const QString family = in.property(QTextFormat::FontFamily).toString();
    if (families.isEmpty() && !family.isEmpty()) families.append(family);
    if (!families.isEmpty()) out.setFontFamilies(families);
    qreal points = in.hasProperty(QTextFormat::FontPointSize) ? in.fontPointSize() : 0;
    if (points <= 0 && in.hasProperty(QTextFormat::FontPixelSize)) {
        // A CSS pixel is 1/96 inch and a point 1/72, so 16 pixels become 12 points.
        points = in.intProperty(QTextFormat::FontPixelSize) * 0.75;
    }
    if (points > 0) out.setFontPointSize(std::clamp<qreal>(points, 1, 400));
    if (in.hasProperty(QTextFormat::ForegroundBrush)) {
        const QBrush brush = in.foreground();
        if (brush.style() != Qt::NoBrush) out.setForeground(brush.color());
    }
    // A link that fails the test loses its target, but its text is still inserted.
    if (in.isAnchor() && IsMailLink(in.anchorHref())) {
        out.setAnchor(true);
        out.setAnchorHref(in.anchorHref());
    }
    return out;
}

QTextBlockFormat CleanBlockFormat(const QTextBlockFormat& in) {
    QTextBlockFormat out;
    if (in.hasProperty(QTextFormat::BlockAlignment)) {
        out.setAlignment(in.alignment() & (Qt::AlignHorizontal_Mask | Qt::AlignAbsolute));
    }
    return out;
}

QTextListFormat CleanListFormat(const QTextListFormat& in) {
    QTextListFormat out;
    // Real list styles are negative in Qt; zero or above becomes a plain bullet.
    out.setStyle(in.style() < 0 ? in.style() : QTextListFormat::ListDisc);
    out.setIndent(std::clamp(in.indent(), 1, 8));
    return out;
}

}  // namespace

// The result is empty when no content is left, and callers take that as a sign to try something
// else.
QTextDocumentFragment CleanPastedHtml(const QString& html) {
    DetachedDocument source;
    source.setHtml(html);
    QTextDocument clean;
    QTextCursor cursor(&clean);
    // Maps each source list to its copy, so items parted by an ordinary paragraph still join one
    // list and keep counting.
    QHash<const QTextList*, QTextList*> lists;
    // Rebuilding block by block flattens tables and frames into plain paragraphs.
    for (QTextBlock block = source.begin(); block.isValid(); block = block.next()) {
        // A new document already has one paragraph. Inserting another for the first block would
        // leave an empty line on top.
        if (block == source.begin()) {
            cursor.setBlockFormat(CleanBlockFormat(block.blockFormat()));
        } else {
            cursor.insertBlock(CleanBlockFormat(block.blockFormat()), QTextCharFormat());
        }
        if (const QTextList* list = block.textList()) {
            if (QTextList* target = lists.value(list)) {
                target->add(cursor.block());
            } else {
                lists.insert(list, cursor.createList(CleanListFormat(list->format())));
            }
        }
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (format.isImageFormat() || format.objectType() != QTextFormat::NoObject) continue;
            QString text = fragment.text();
            text.remove(QChar(QChar::ObjectReplacementCharacter));
            if (!text.isEmpty()) cursor.insertText(EditableText(std::move(text)), CleanCharFormat(format));
        }
    }
    if (clean.isEmpty()) return {};
    // The fragment holds its own copy, so it outlives the local document.
    return QTextDocumentFragment(&clean);
}

QString PastedPlainText(const QMimeData& source) {
    // QMimeData::text() can make a text out of the URLs when there is none, which would let file
    // addresses in; hence the test for a real plain text first.
    if (source.hasFormat(QStringLiteral("text/plain")) ||
        source.hasFormat(QStringLiteral("text/plain;charset=utf-8"))) {
        return source.text();
    }
    QStringList addresses;
    for (const QUrl& url : source.urls()) {
        const QString address = url.toString();
        if (!url.isLocalFile() && IsMailLink(address)) addresses.append(address);
    }
    return addresses.join(u'\n');
}

QStringList PastedFiles(const QMimeData& source) {
    QStringList paths;
    QSet<QString> spelled;
    for (const QUrl& url : source.urls()) {
        // All or nothing: a single URL that is no local file means the data is not treated as
        // files.
        if (!url.isLocalFile() || url.toLocalFile().isEmpty()) return {};
        paths.append(url.toLocalFile());
        spelled << url.toLocalFile() << url.toString() << url.toString(QUrl::FullyEncoded);
    }
    if (paths.isEmpty()) return {};
    if (source.hasHtml() && !CleanPastedHtml(source.html()).isEmpty()) return {};
    // A text of its own is what was meant, not the files it came with.
    for (const QString& line : source.text().split(u'\n', Qt::SkipEmptyParts)) {
        if (!spelled.contains(line.trimmed())) return {};
    }
    return paths;
}

// An image counts only when no content comes with it, so text that brings a picture of itself is
// pasted as text.
bool IsPastedImage(const QMimeData& source) {
    if (!source.hasImage()) return false;
    if (source.hasHtml()) return CleanPastedHtml(source.html()).isEmpty();
    return source.text().isEmpty();
}

// QTextDocument uses these two noncharacters internally as frame marks, so they must not arrive as
// text. Each is replaced one for one, and the length stays the same.
QString EditableText(QString text) {
    for (QChar& c : text) {
        if (c.unicode() == 0xFDD0 || c.unicode() == 0xFDD1) c = QChar(QChar::ReplacementCharacter);
    }
    return text;
}

}  // namespace RTFEditor
