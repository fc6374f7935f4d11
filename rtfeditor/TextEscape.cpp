/*
 * Escapes text for three places in generated HTML: element content, double-quoted attributes and
 * CSS strings. The two Append functions add to the caller's string, while CssString returns a new
 * one with its quotes.
 */
#include "TextEscape.h"

namespace RTFEditor {

void AppendEscaped(QString& out, QStringView text) {
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text[i];
        const char16_t u = c.unicode();
        // A valid pair is copied whole and its second half skipped: D83D DE00 stays one character,
        // while either half alone becomes U+FFFD.
        if (c.isHighSurrogate() && i + 1 < size && text[i + 1].isLowSurrogate()) {
            out += c;
            out += text[++i];
            continue;
        }
        if (c.isSurrogate() || u == 0xFFFE || u == 0xFFFF) {
            out += QChar(QChar::ReplacementCharacter);
            continue;
        }
        switch (u) {
            case u'&': out += QLatin1String("&amp;"); break;
            case u'<': out += QLatin1String("&lt;"); break;
            case u'>': out += QLatin1String("&gt;"); break;
            case u'"': out += QLatin1String("&quot;"); break;
            case u'\'': out += QLatin1String("&#39;"); break;
            default:
                // CR and LF are dropped here too, so line breaks do not survive in the output.
                if ((u < 0x20 && u != u'\t') || u == 0x7F) break;
                out += c;
        }
    }
}

// Apostrophes pass unescaped, so the value must stand in double quotes.
void AppendAttribute(QString& out, QStringView value) {
    for (const QChar c : value) {
        switch (c.unicode()) {
            case u'&': out += QLatin1String("&amp;"); break;
            case u'<': out += QLatin1String("&lt;"); break;
            case u'>': out += QLatin1String("&gt;"); break;
            case u'"': out += QLatin1String("&quot;"); break;
            default: out += c;
        }
    }
}

QString CssString(const QString& text) {
    QString quoted = QStringLiteral("'");
    for (const QChar c : text) {
        // A family name ends at its quote; a backslash or line break inside would end the declaration.
        if (c == u'\'' || c == u'\\') {
            // A'B becomes 'A\'B'.
            quoted += u'\\';
            quoted += c;
        } else if (c.unicode() >= 0x20 && c.unicode() != 0x7F) {
            quoted += c;
        }
    }
    quoted += u'\'';
    return quoted;
}

}  // namespace RTFEditor
