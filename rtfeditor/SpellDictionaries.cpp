/*
 * Finds the Hunspell dictionaries on disk, labels them for display and picks one for a locale.
 * Order carries through all of it: the folders are searched in turn, the first complete dictionary
 * of a code is kept, and the pick takes the first match in the resulting list.
 */
#include "SpellDictionaries.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStringList>

namespace RTFEditor {
namespace {

QStringList SearchFolders() {
    const QString dicPath = qEnvironmentVariable("DICPATH");
    // DICPATH replaces the standard folders rather than adding to them; its entries are split at
    // the system's list separator, a colon on Unix.
    if (!dicPath.isEmpty()) return dicPath.split(QDir::listSeparator(), Qt::SkipEmptyParts);
#ifdef Q_OS_WIN
    // Windows has no shared place for them: they travel with the program.
    return {QCoreApplication::applicationDirPath() + QStringLiteral("/dictionaries")};
#else
    // An earlier folder wins where two hold the same code.
    return {QStringLiteral("/usr/share/hunspell"), QStringLiteral("/usr/share/myspell"),
            QStringLiteral("/usr/share/myspell/dicts")};
#endif
}

// German names for the languages people here write in; the locale's own name for any other.
QString LanguageName(const QLocale& locale) {
    switch (locale.language()) {
        case QLocale::German: return QStringLiteral("Deutsch");
        case QLocale::English: return QStringLiteral("Englisch");
        case QLocale::French: return QStringLiteral("Französisch");
        case QLocale::Italian: return QStringLiteral("Italienisch");
        case QLocale::Spanish: return QStringLiteral("Spanisch");
        case QLocale::Dutch: return QStringLiteral("Niederländisch");
        default: return locale.nativeLanguageName();
    }
}

// Falls back separately from the language name, so a label can mix languages: "en_CA" gives
// "Englisch (Canada)".
QString TerritoryName(const QLocale& locale) {
    switch (locale.territory()) {
        case QLocale::Germany: return QStringLiteral("Deutschland");
        case QLocale::Austria: return QStringLiteral("Österreich");
        case QLocale::Switzerland: return QStringLiteral("Schweiz");
        case QLocale::Belgium: return QStringLiteral("Belgien");
        case QLocale::Luxembourg: return QStringLiteral("Luxemburg");
        case QLocale::UnitedStates: return QStringLiteral("USA");
        case QLocale::UnitedKingdom: return QStringLiteral("Großbritannien");
        case QLocale::France: return QStringLiteral("Frankreich");
        default: return locale.nativeTerritoryName();
    }
}

}  // namespace

QString SpellDictionary::Label() const {
    const QLocale locale(code);
    // QLocale turns a code it cannot read into the C locale; the bare code tells the user more
    // than that locale's name.
    if (locale.language() == QLocale::C) return code;
    return LanguageName(locale) + QStringLiteral(" (") + TerritoryName(locale) + QChar(u')');
}

QList<SpellDictionary> InstalledDictionaries() {
    QList<SpellDictionary> found;
    QSet<QString> codes;
    for (const QString& folder : SearchFolders()) {
        const QDir dir(folder);
        // Sorted by name within one folder only; the list as a whole follows the folders.
        for (const QFileInfo& affix : dir.entryInfoList({QStringLiteral("*.aff")}, QDir::Files, QDir::Name)) {
            const QString code = affix.completeBaseName();
            const QString words = dir.filePath(code + QStringLiteral(".dic"));
            // Hyphenation and thesaurus files share the folder on some systems.
            if (codes.contains(code) || code.startsWith(QStringLiteral("hyph")) || !QFileInfo(words).isFile())
                continue;
            // Noted only once both files are there, so an affix file without its word list does
            // not hide a complete pair in a later folder.
            codes.insert(code);
            found.push_back({code, affix.filePath(), words});
        }
    }
    return found;
}

QString PreferredDictionary(const QList<SpellDictionary>& installed, const QLocale& locale) {
    const QString wanted = locale.name();  // "de_AT"
    const QString language = wanted.section(QChar(u'_'), 0, 0);
    // The first installed code that passes the test, or an empty string, which the loop below
    // skips.
    const auto first = [&](const auto& matches) -> QString {
        for (const SpellDictionary& dictionary : installed)
            if (matches(dictionary.code)) return dictionary.code;
        return {};
    };
    // The order of these searches is the order of preference: the exact locale, the same language
    // from any territory, de_DE, then any code starting with "de". For de_AT with de_CH and de_DE
    // installed in that order, the second search already gives de_CH. For en_US with only fr_FR
    // and de_AT, the last one gives de_AT.
    for (const QString& code :
         {first([&](const QString& c) { return c == wanted; }),
          first([&](const QString& c) { return c.section(QChar(u'_'), 0, 0) == language; }),
          first([](const QString& c) { return c == QStringLiteral("de_DE"); }),
          first([](const QString& c) { return c.startsWith(QStringLiteral("de")); })}) {
        if (!code.isEmpty()) return code;
    }
    return {};
}

}  // namespace RTFEditor
