/*
 * Renders a document as plain text and tells what that rendering would lose and where a position
 * lands in it. Writing and position mapping build their list marks with the same helper, so a
 * change to the marks shifts both alike. The wrap mode is chosen from the bare text, without a
 * document.
 */
#include "PlainText.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>

#include <array>

namespace RTFEditor {

namespace {

QString ListMark(const QTextBlock& block, const QTextList& list) {
    const QTextListFormat format = list.format();
    QString mark(qsizetype{2} * qMax(0, format.indent() - 1), u' ');
    // Qt numbers its list styles downwards from disc (-1) to decimal (-4) and on to letters and
    // Roman numerals, so this takes the counted ones. A decimal item at indent 2 gives "  1. ", a
    // bullet there "  - ".
    mark += format.style() <= QTextListFormat::ListDecimal ? list.itemText(block) : QStringLiteral("-");
    mark += u' ';
    return mark;
}

bool IsFormatted(const QTextCharFormat& format) {
    static constexpr std::array kProperties = {
        QTextFormat::FontWeight,         QTextFormat::FontItalic,    QTextFormat::FontUnderline,
        QTextFormat::TextUnderlineStyle, QTextFormat::FontFamily,    QTextFormat::FontFamilies,
        QTextFormat::FontPointSize,      QTextFormat::FontPixelSize, QTextFormat::ForegroundBrush,
        QTextFormat::IsAnchor,           QTextFormat::FontStrikeOut, QTextFormat::BackgroundBrush};
    for (const int property : kProperties) {
        if (format.hasProperty(property)) return true;
    }
    return false;
}

}  // namespace

QString WritePlainText(const QTextDocument& document, const QString& lineEnd) {
    if (document.isEmpty()) return {};
    QString out;
    // characterCount already has one separator for each block, so only the rest of a longer line
    // end is added. List marks come on top.
    out.reserve(document.characterCount() + document.blockCount() * (lineEnd.size() - 1));
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block != document.begin()) out += lineEnd;
        if (const QTextList* list = block.textList()) out += ListMark(block, *list);
        QString text = block.text();
        // A soft break inside a block becomes a line of its own, without mark or indent.
        text.replace(QChar(QChar::LineSeparator), lineEnd);
        out += text;
    }
    return out;
}

int PlainTextPosition(const QTextDocument& document, int position) {
    const QTextBlock target = document.findBlock(position);
    int shift = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // The target's own mark counts too, as it stands before its text. With bullet items "ab"
        // and "cd", position 4 becomes 8.
        if (const QTextList* list = block.textList())
            shift += static_cast<int>(ListMark(block, *list).size());
        if (block == target) break;
    }
    return position + shift;
}

bool CarriesFormatting(const QTextDocument& document) {
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.textList() != nullptr) return true;
        if (block.blockFormat().alignment() & (Qt::AlignHCenter | Qt::AlignRight | Qt::AlignJustify))
            return true;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            // A property that is set counts whatever its value, even a normal weight.
            if (IsFormatted(it.fragment().charFormat())) return true;
        }
    }
    return false;
}

QTextOption::WrapMode WrapModeFor(const QString& text) {
    constexpr qsizetype LongestRun = 2000;
    qsizetype run = 0;
    for (const QChar c : text) {
        // White space starts the count again; the 2001st character in a row without any decides.
        run = c.isSpace() ? 0 : run + 1;
        if (run > LongestRun) return QTextOption::WrapAnywhere;
    }
    return QTextOption::WrapAtWordBoundaryOrAnywhere;
}

}  // namespace RTFEditor
