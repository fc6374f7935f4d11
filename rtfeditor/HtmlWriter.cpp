/*
 * Turns a text document into one HTML page by walking its blocks once, in order, and appending to
 * a single output string. A block outside lists becomes a paragraph and a list block an item; the
 * stack of open lists decides which tags must be closed or opened first. Within a block, text
 * fragments are wrapped in link, style and emphasis tags. The stack lasts across blocks and the
 * two space flags across the fragments of a block, so both must be written in document order.
 */
#include "HtmlWriter.h"

#include "MailLinks.h"
#include "TextEscape.h"

#include <QFont>
#include <QFontInfo>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>

#include <vector>

namespace RTFEditor {

namespace {

constexpr char16_t kLineSeparator = 0x2028;
constexpr char16_t kNoBreakSpace = 0x00A0;

// Points win when both are set. A size of zero or below counts as unset, as with a QFont sized in
// pixels, whose pointSizeF() is -1. Four significant digits keep 10.5 as 10.5pt. With neither size
// the result is empty.
QString SizeCss(qreal points, int pixels) {
    if (points > 0) return QStringLiteral("font-size:%1pt;").arg(points, 0, 'g', 4);
    if (pixels > 0) return QStringLiteral("font-size:%1px;").arg(pixels);
    return {};
}

// Qt may hold the family as a list or as a single name; the single one counts only when the list
// is empty.
QStringList FamiliesOf(const QTextCharFormat& format) {
    QStringList families = format.property(QTextFormat::FontFamilies).toStringList();
    const QString single = format.property(QTextFormat::FontFamily).toString();
    if (families.isEmpty() && !single.isEmpty()) families.append(single);
    return families;
}

// Tests single bits, since an alignment can combine a horizontal flag with AlignAbsolute: right
// with absolute still gives right. A plain left gives no CSS, leaving the side to the paragraph's
// direction.
QString AlignmentCss(Qt::Alignment alignment) {
    if (alignment & Qt::AlignHCenter) return QStringLiteral("text-align:center;");
    if (alignment & Qt::AlignJustify) return QStringLiteral("text-align:justify;");
    if (alignment & Qt::AlignRight) return QStringLiteral("text-align:right;");
    // An explicit left stays left in a right-to-left paragraph.
    if (alignment & Qt::AlignAbsolute) return QStringLiteral("text-align:left;");
    return {};
}

// Qt numbers its list styles downwards from ListDisc at -1, so ListDecimal at -4 and the letter
// and Roman styles below it are the ordered ones.
bool IsOrdered(QTextListFormat::Style style) {
    return style <= QTextListFormat::ListDecimal;
}

QString ListStyleCss(QTextListFormat::Style style) {
    switch (style) {
        case QTextListFormat::ListCircle: return QStringLiteral("list-style-type:circle;");
        case QTextListFormat::ListSquare: return QStringLiteral("list-style-type:square;");
        case QTextListFormat::ListDecimal: return QStringLiteral("list-style-type:decimal;");
        case QTextListFormat::ListLowerAlpha: return QStringLiteral("list-style-type:lower-alpha;");
        case QTextListFormat::ListUpperAlpha: return QStringLiteral("list-style-type:upper-alpha;");
        case QTextListFormat::ListLowerRoman: return QStringLiteral("list-style-type:lower-roman;");
        case QTextListFormat::ListUpperRoman: return QStringLiteral("list-style-type:upper-roman;");
        default: return QStringLiteral("list-style-type:disc;");
    }
}

class MailHtmlWriter {
  public:
    explicit MailHtmlWriter(const QTextDocument& document) : document_(document) {}

    QString Write() {
        out_.reserve(document_.characterCount() + document_.characterCount() / 4 + 512);
        out_ += QLatin1String(
            "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n</head>\n<body>\n<div style=\"");
        // The family the editor really draws with, not an alias such as "Sans Serif" that only this
        // machine's font configuration knows.
        const QFont font = document_.defaultFont();
        const QFontInfo drawn(font);
        const QString style =
            QLatin1String("font-family:") + CssString(drawn.family()) +
            (drawn.fixedPitch() ? QLatin1String(",monospace;") : QLatin1String(",sans-serif;")) +
            SizeCss(font.pointSizeF(), font.pixelSize());
        AppendAttribute(out_, style);
        out_ += QLatin1String("\">\n");
        for (QTextBlock block = document_.begin(); block.isValid(); block = block.next()) WriteBlock(block);
        // A document that ends inside a list has no later paragraph to close it.
        CloseListsDownTo(0);
        out_ += QLatin1String("</div>\n</body>\n</html>\n");
        return out_;
    }

  private:
    // One entry of the nesting stack, outermost list first. itemOpen says that the last item has
    // no end tag yet, which lets a deeper list be written inside that item.
    struct OpenList {
        const QTextList* list;
        bool itemOpen;
    };

    void WriteBlock(const QTextBlock& block) {
        const QTextList* list = block.textList();
        if (list == nullptr) {
            // An ordinary paragraph ends all nesting; a list that goes on after it is opened anew
            // by EnterList.
            CloseListsDownTo(0);
            out_ += QLatin1String("<p style=\"margin:0;white-space:pre-wrap;");
            out_ += AlignmentCss(block.blockFormat().alignment());
            out_ += u'"';
            WriteDirection(block);
            out_ += u'>';
            WriteContent(block);
            out_ += QLatin1String("</p>\n");
            return;
        }
        EnterList(block, list);
        out_ += QLatin1String("<li style=\"white-space:pre-wrap;");
        out_ += AlignmentCss(block.blockFormat().alignment());
        out_ += u'"';
        WriteDirection(block);
        out_ += u'>';
        WriteContent(block);
        // The item's end tag is left to EnterList or CloseListsDownTo, because the next block may
        // be a deeper list that belongs inside it.
        lists_.back().itemOpen = true;
    }

    // Lists nest by their indent; a list met again after a deeper one continues where it was.
    void EnterList(const QTextBlock& block, const QTextList* list) {
        // Searches from the innermost list outwards. With A and then B open, a block of A is found
        // at depth 1: B is closed, then A's pending item, and the caller starts a new one.
        for (size_t depth = lists_.size(); depth > 0; --depth) {
            if (lists_[depth - 1].list != list) continue;
            CloseListsDownTo(depth);
            if (lists_.back().itemOpen) out_ += QLatin1String("</li>");
            lists_.back().itemOpen = false;
            return;
        }
        const int indent = list->format().indent();
        // A list not open yet nests only in lists of smaller indent. With indents 1 and 2 open, a
        // new list of indent 2 closes the second and lands in the first one's open item.
        while (!lists_.empty() && lists_.back().list->format().indent() >= indent) {
            CloseListsDownTo(lists_.size() - 1);
        }
        const QTextListFormat::Style style = list->format().style();
        out_ += IsOrdered(style) ? QLatin1String("<ol") : QLatin1String("<ul");
        // Numbering goes on where an interrupted list resumes, as the editor shows it.
        const int number = list->itemNumber(block) + 1;
        // itemNumber() counts from 0: a list interrupted after two items resumes with number 3 and
        // start 3, while a first item needs no attribute.
        if (IsOrdered(style) && number > 1) out_ += QStringLiteral(" start=\"%1\"").arg(number);
        out_ += QLatin1String(" style=\"margin-top:0;margin-bottom:0;") + ListStyleCss(style) +
                QLatin1String("\">");
        lists_.push_back({list, false});
    }

    void CloseListsDownTo(size_t depth) {
        while (lists_.size() > depth) {
            const OpenList& top = lists_.back();
            if (top.itemOpen) out_ += QLatin1String("</li>");
            out_ += IsOrdered(top.list->format().style()) ? QLatin1String("</ol>") : QLatin1String("</ul>");
            lists_.pop_back();
            // Whitespace between list items would show as empty lines inside a pre-wrap item.
            if (lists_.empty()) out_ += u'\n';
        }
    }

    void WriteDirection(const QTextBlock& block) {
        if (block.textDirection() == Qt::RightToLeft) out_ += QLatin1String(" dir=\"rtl\"");
    }

    // Resets the space flags once for the block, not per fragment, so a run of spaces split by a
    // format change is still seen as one run.
    void WriteContent(const QTextBlock& block) {
        lineStart_ = true;
        afterSpace_ = false;
        bool wroteText = false;
        QChar last;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid()) continue;
            const QTextCharFormat format = fragment.charFormat();
            // Images and other objects cannot travel inline in a mail body.
            if (format.isImageFormat() || format.objectType() != QTextFormat::NoObject) continue;
            const QString text = fragment.text();
            if (text.isEmpty()) continue;
            WriteFragment(format, text);
            wroteText = true;
            last = text.back();
        }
        // An empty paragraph, or one ending in a line break, keeps its empty line.
        if (!wroteText || last == QChar(kLineSeparator)) out_ += QLatin1String("<br>");
    }

    // Opens tags from the outside in and prepends every end tag to closing, so they nest: link,
    // span, bold at the start ends as bold, span, link. A link that IsMailLink refuses loses its
    // tag but keeps its text.
    void WriteFragment(const QTextCharFormat& format, const QString& text) {
        QString closing;
        const QString href = format.isAnchor() ? format.anchorHref() : QString();
        if (IsMailLink(href)) {
            out_ += QLatin1String("<a href=\"");
            AppendEscaped(out_, href);
            out_ += QLatin1String("\">");
            closing.prepend(QLatin1String("</a>"));
        }
        QString style;
        const QStringList families = FamiliesOf(format);
        if (!families.isEmpty()) {
            style += QLatin1String("font-family:");
            for (qsizetype i = 0; i < families.size(); ++i) {
                if (i > 0) style += u',';
                style += CssString(families[i]);
            }
            style += u';';
        }
        if (format.hasProperty(QTextFormat::FontPointSize) ||
            format.hasProperty(QTextFormat::FontPixelSize)) {
            style += SizeCss(format.fontPointSize(), format.intProperty(QTextFormat::FontPixelSize));
        }
        // name() yields the form #rrggbb, so an alpha value is not carried over.
        if (format.hasProperty(QTextFormat::ForegroundBrush) && format.foreground().style() != Qt::NoBrush) {
            style += QLatin1String("color:") + format.foreground().color().name() + u';';
        }
        if (!style.isEmpty()) {
            out_ += QLatin1String("<span style=\"");
            AppendAttribute(out_, style);
            out_ += QLatin1String("\">");
            closing.prepend(QLatin1String("</span>"));
        }
        if (format.hasProperty(QTextFormat::FontWeight) && format.fontWeight() >= QFont::DemiBold) {
            out_ += QLatin1String("<b>");
            closing.prepend(QLatin1String("</b>"));
        }
        if (format.fontItalic()) {
            out_ += QLatin1String("<i>");
            closing.prepend(QLatin1String("</i>"));
        }
        if (format.fontUnderline()) {
            out_ += QLatin1String("<u>");
            closing.prepend(QLatin1String("</u>"));
        }
        WriteText(text);
        out_ += closing;
    }

    // Line breaks inside a paragraph become <br>; runs of spaces stay as wide as typed even where a mail
    // program ignores pre-wrap.
    void WriteText(const QString& text) {
        const QStringView view(text);
        qsizetype runStart = 0;
        for (qsizetype i = 0; i < view.size(); ++i) {
            const char16_t u = view[i].unicode();
            // Ordinary characters are only passed over here; they are copied as one run when a
            // special character or the end is reached.
            if (u != u' ' && u != kLineSeparator && u != kNoBreakSpace) {
                lineStart_ = false;
                afterSpace_ = false;
                continue;
            }
            AppendEscaped(out_, view.sliced(runStart, i - runStart));
            runStart = i + 1;
            if (u == kLineSeparator) {
                out_ += QLatin1String("<br>");
                lineStart_ = true;
                afterSpace_ = false;
            } else if (u == kNoBreakSpace || lineStart_ || afterSpace_) {
                // Three spaces after a letter give one plain and two non-breaking ones; at a line
                // start all are non-breaking. After a no-break space the flag is false, so the
                // space that follows may be plain.
                out_ += QLatin1String("&nbsp;");
                afterSpace_ = u == u' ';
            } else {
                out_ += u' ';
                afterSpace_ = true;
            }
        }
        AppendEscaped(out_, view.sliced(runStart));
    }

    const QTextDocument& document_;
    QString out_;
    std::vector<OpenList> lists_;
    bool lineStart_ = true;
    bool afterSpace_ = false;
};

}  // namespace

QString WriteMailHtml(const QTextDocument& document) {
    if (document.isEmpty()) return {};
    return MailHtmlWriter(document).Write();
}

}  // namespace RTFEditor
