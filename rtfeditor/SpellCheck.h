#pragma once

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

#include "SpellDictionaries.h"

class Hunspell;

namespace RTFEditor {

// A word in a text: where it starts and how long it is.
struct SpellWord {
    int start = 0;
    int length = 0;
};

// The spelling of one mail: the dictionary in use, the user's own word list, the words ignored in this
// mail, and whether checking is on. Shared by every box of the mail that is checked.
class SpellCheck : public QObject {
    Q_OBJECT

  public:
    static constexpr int MaxSuggestions = 5;

    explicit SpellCheck(QObject* parent = nullptr);
    ~SpellCheck() override;

    // Whether words are checked now: a dictionary is loaded and the user has not switched checking off.
    [[nodiscard]] bool IsActive() const;
    // Whether any dictionary is installed at all; without one nothing of the check is offered.
    [[nodiscard]] bool IsAvailable() const { return !dictionaries_.isEmpty(); }
    [[nodiscard]] bool IsEnabled() const { return enabled_; }
    void SetEnabled(bool enabled);

    [[nodiscard]] const QList<SpellDictionary>& Dictionaries() const { return dictionaries_; }
    [[nodiscard]] QString Language() const { return language_; }
    // Loads the dictionary of that code; an unknown code or one that fails to load changes nothing.
    bool SetLanguage(const QString& code);

    [[nodiscard]] bool IsCorrect(const QString& word) const;
    // Up to MaxSuggestions replacements, best first.
    [[nodiscard]] QStringList Suggestions(const QString& word) const;
    // Into the user's own word list (kept under $XDG_DATA_HOME) and into the dictionary in use.
    void AddToDictionary(const QString& word);
    // Accepted in this mail only.
    void Ignore(const QString& word);

    // The words of a text that are checked: letters with inner hyphens or apostrophes, leaving out what
    // belongs to an address, a link or a number.
    [[nodiscard]] static QList<SpellWord> Words(const QString& text);
    // The word that covers position, or one of length 0.
    [[nodiscard]] static SpellWord WordAt(const QString& text, int position);

    // Where the user's own word list lives.
    [[nodiscard]] static QString PersonalWordListPath();

  signals:
    // What counts as misspelt has changed: language, the word lists, or the switch.
    void Changed();

  private:
    void LoadPersonalWords();
    void AddToHunspell(const QString& word) const;
    // The dictionary of language_, loaded on first use; none when it cannot be loaded (language_ is then
    // cleared: no check).
    [[nodiscard]] Hunspell* Loaded() const;
    bool Load(const QString& code) const;

    QList<SpellDictionary> dictionaries_;
    mutable QString language_;
    mutable std::unique_ptr<Hunspell> hunspell_;
    bool enabled_ = true;
    QSet<QString> ignored_;
    QSet<QString> personal_;
};

}  // namespace RTFEditor
