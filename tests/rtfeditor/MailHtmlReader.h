#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// A body's HTML as Python's html.parser reads it (read_mail_html.py); the script refuses markup mail
// programs drop. The text of a run has no-break spaces as plain spaces.
struct ReadHtml {
    bool ok = false;
    QString problems;
    QStringList blocks;
    QJsonArray runs;
    QStringList tagNames;
    QJsonArray tags;

    // The tags and inline styles around the run holding text, or empty when no run holds it.
    [[nodiscard]] QJsonObject RunWith(const QString& text) const;
    [[nodiscard]] QStringList TagsAround(const QString& text) const;
    [[nodiscard]] QString StylesAround(const QString& text) const;
    [[nodiscard]] QStringList HrefsAround(const QString& text) const;
    // Whether some element of that name carries the attribute with that value.
    [[nodiscard]] bool HasAttribute(const QString& tag, const QString& name, const QString& value) const;
    [[nodiscard]] QString PlainBlocks() const { return blocks.join(u'\n'); }
};

ReadHtml ReadMailHtml(const QString& html);
