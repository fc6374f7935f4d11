#pragma once

#include <QList>
#include <QLocale>
#include <QString>

namespace RTFEditor {

// One installed Hunspell dictionary: its language code ("de_DE") and its two files.
struct SpellDictionary {
    QString code;
    QString affixPath;
    QString wordsPath;

    // What the language menu shows: "Deutsch (Deutschland)".
    [[nodiscard]] QString Label() const;
};

// The dictionaries installed on this machine, by code, each code once. Searched in Hunspell's own DICPATH
// when it is set, otherwise where Debian's packages put them.
[[nodiscard]] QList<SpellDictionary> InstalledDictionaries();

// The dictionary for the user's locale where one is installed, else German, else none (empty code).
[[nodiscard]] QString PreferredDictionary(const QList<SpellDictionary>& installed, const QLocale& locale);

}  // namespace RTFEditor
