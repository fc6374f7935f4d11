/*
 * Cuts text into words and judges each one against the ignored words, the personal list and a
 * Hunspell dictionary. Construction only reads the personal list and picks a language code; the
 * first word that needs Hunspell loads its files through Loaded. Load is the one place that
 * replaces the dictionary and its code, and it does so as a pair. Changes made by the user end in
 * the Changed signal, on which SpellHighlighter schedules a new check.
 */
#include "SpellCheck.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QStandardPaths>

#include <hunspell.hxx>

#include "PersonalWordList.h"

namespace RTFEditor {
namespace {

bool IsWordCharacter(QChar c) {
    return c.isLetter() || c.isMark();
}

// Inside a word: a hyphen or apostrophe between two letters ("E-Mail", "geht's").
bool JoinsWord(const QString& text, qsizetype at) {
    const QChar c = text.at(at);
    const bool joiner = c == QChar(u'-') || c == QChar(u'\'') || c == QChar(0x2019);
    return joiner && at > 0 && at + 1 < text.size() && IsWordCharacter(text.at(at - 1)) &&
           IsWordCharacter(text.at(at + 1));
}

// A piece of an address, a link, a path or a number: not a word of the language.
bool IsTechnical(const QString& chunk) {
    // One such character rules out the whole chunk, so "and/or" or "Covid-19" yields no words at
    // all.
    for (const QChar c : chunk)
        if (c.isDigit() || c == QChar(u'@') || c == QChar(u'/') || c == QChar(u'\\') || c == QChar(u'_'))
            return true;
    return chunk.contains(QStringLiteral("www.")) || chunk.contains(QStringLiteral("://"));
}

}  // namespace

SpellCheck::SpellCheck(QObject* parent) : QObject(parent), dictionaries_(InstalledDictionaries()) {
    LoadPersonalWords();
    // Loaded on the first word to check, after the window's first paint: a dictionary takes tens of ms.
    language_ = PreferredDictionary(dictionaries_, QLocale::system());
}

// Defined here because the header only forward-declares Hunspell, and unique_ptr needs the
// complete type to delete it.
SpellCheck::~SpellCheck() = default;

bool SpellCheck::IsActive() const {
    // True as soon as a language is chosen, even before its dictionary is read: IsCorrect stops
    // early when this is false and would otherwise never trigger the load.
    return enabled_ && !language_.isEmpty();
}

Hunspell* SpellCheck::Loaded() const {
    // A failed load clears the code, so the files are not tried again for every further word.
    if (hunspell_ == nullptr && !language_.isEmpty() && !Load(language_)) language_.clear();
    return hunspell_.get();
}

void SpellCheck::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    emit Changed();
}

bool SpellCheck::SetLanguage(const QString& code) {
    // The preferred code is set before its dictionary is loaded, so an equal code alone does not
    // mean there is nothing to do.
    if (code == language_ && hunspell_) return true;
    if (!Load(code)) return false;
    emit Changed();
    return true;
}

bool SpellCheck::Load(const QString& code) const {
    for (const SpellDictionary& dictionary : dictionaries_) {
        if (dictionary.code != code) continue;
        // Built in a local first: a dictionary refused for its encoding leaves the current one and
        // language_ as they were.
        auto loaded = std::make_unique<Hunspell>(QFile::encodeName(dictionary.affixPath).constData(),
                                                 QFile::encodeName(dictionary.wordsPath).constData());
        // Only UTF-8 dictionaries are read; Debian's are.
        if (QString::fromStdString(loaded->get_dict_encoding())
                .compare(QStringLiteral("UTF-8"), Qt::CaseInsensitive) != 0)
            return false;
        hunspell_ = std::move(loaded);
        language_ = code;
        // Words given to add live only in that Hunspell object, so each new one needs the personal
        // list again.
        for (const QString& word : personal_) hunspell_->add(word.toStdString());
        return true;
    }
    return false;
}

bool SpellCheck::IsCorrect(const QString& word) const {
    // The word sets are asked before Loaded, so a word found there never causes a load. The match
    // is exact, including case.
    if (!IsActive() || word.isEmpty() || ignored_.contains(word) || personal_.contains(word)) return true;
    // Hunspell's limit; a longer run of letters is no word anyone looks up.
    if (word.size() > 100) return true;
    Hunspell* hunspell = Loaded();
    return hunspell == nullptr || hunspell->spell(word.toStdString());
}

QStringList SpellCheck::Suggestions(const QString& word) const {
    QStringList suggestions;
    Hunspell* hunspell = word.isEmpty() || word.size() > 100 ? nullptr : Loaded();
    if (hunspell == nullptr) return suggestions;
    for (const std::string& suggestion : hunspell->suggest(word.toStdString())) {
        if (suggestions.size() == MaxSuggestions) break;
        suggestions << QString::fromStdString(suggestion);
    }
    return suggestions;
}

void SpellCheck::AddToDictionary(const QString& word) {
    if (word.isEmpty() || personal_.contains(word)) return;
    // Goes in first and the signal last, so that whoever checks again on Changed already finds the
    // word accepted.
    personal_.insert(word);
    AddToHunspell(word);
    AppendToPersonalWordList(PersonalWordListPath(), word);
    emit Changed();
}

void SpellCheck::Ignore(const QString& word) {
    if (word.isEmpty() || ignored_.contains(word)) return;
    ignored_.insert(word);
    emit Changed();
}

void SpellCheck::AddToHunspell(const QString& word) const {
    if (Hunspell* hunspell = Loaded()) hunspell->add(word.toStdString());
}

void SpellCheck::LoadPersonalWords() {
    for (const QString& word : ReadPersonalWordList(PersonalWordListPath())) personal_.insert(word);
}

QString SpellCheck::PersonalWordListPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/skribol/woerterbuch.txt");
}

// "geht's um 10:30" gives {0, 6} and {7, 2}; the last chunk holds digits and is skipped.
QList<SpellWord> SpellCheck::Words(const QString& text) {
    QList<SpellWord> words;
    qsizetype at = 0;
    while (at < text.size()) {
        // One chunk between white space; a technical chunk is skipped whole.
        while (at < text.size() && text.at(at).isSpace()) ++at;
        qsizetype end = at;
        while (end < text.size() && !text.at(end).isSpace()) ++end;
        const QString chunk = text.mid(at, end - at);
        if (!chunk.isEmpty() && !IsTechnical(chunk)) {
            qsizetype i = at;
            while (i < end) {
                if (!IsWordCharacter(text.at(i))) {
                    ++i;
                    continue;
                }
                // Starts on a letter or mark, so a leading apostrophe or hyphen is never part of
                // the word.
                const qsizetype start = i;
                while (i < end && (IsWordCharacter(text.at(i)) || JoinsWord(text, i))) ++i;
                // A single letter is an abbreviation or a list mark more often than a word.
                if (i - start > 1) words.push_back({static_cast<int>(start), static_cast<int>(i - start)});
            }
        }
        at = end;
    }
    return words;
}

SpellWord SpellCheck::WordAt(const QString& text, int position) {
    for (const SpellWord& word : Words(text)) {
        // The position just behind the last letter still counts: in "geht's um", 6 finds "geht's"
        // and 7 finds "um".
        if (position >= word.start && position <= word.start + word.length) return word;
        // Words come in ascending order, so no later one can cover the position.
        if (word.start > position) break;
    }
    return {position, 0};
}

}  // namespace RTFEditor
