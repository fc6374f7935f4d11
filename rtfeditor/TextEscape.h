#pragma once

#include <QString>
#include <QStringView>

namespace RTFEditor {

// Text for HTML element content and attribute values: markup characters escaped, characters HTML cannot
// carry (C0 controls but tab, lone surrogates, noncharacters) left out or replaced.
void AppendEscaped(QString& out, QStringView text);

// A double-quoted attribute value: only what would end the value or start markup is escaped.
void AppendAttribute(QString& out, QStringView value);

// A font family as a quoted CSS string.
QString CssString(const QString& text);

}  // namespace RTFEditor
