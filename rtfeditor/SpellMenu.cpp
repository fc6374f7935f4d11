/*
 * Builds the spelling part of a context menu for the word under a cursor and connects each entry
 * to the document or to SpellCheck. Entries go in front of the action that was first on entry, so
 * they keep the order in which they are added here. Word entries come first, then the language
 * submenu and the switch.
 */
#include "SpellMenu.h"

#include <QActionGroup>
#include <QMenu>
#include <QTextBlock>
#include <QTextCursor>

#include "SpellCheck.h"

namespace RTFEditor {

void AddSpellingEntries(QMenu& menu, SpellCheck& check, const QTextCursor& at) {
    if (!check.IsAvailable()) return;
    // Null for an empty menu, in which case insertAction appends.
    QAction* before = menu.actions().isEmpty() ? nullptr : menu.actions().front();
    const auto add = [&](const QString& text, const char* name) {
        auto* action = new QAction(text, &menu);
        action->setObjectName(QString::fromLatin1(name));
        menu.insertAction(before, action);
        return action;
    };

    const QTextBlock block = at.block();
    const SpellWord found = SpellCheck::WordAt(block.text(), at.positionInBlock());
    const QString word = block.text().mid(found.start, found.length);
    // IsCorrect accepts every word while checking is off, so only the language menu and the switch
    // remain then.
    if (found.length > 0 && !check.IsCorrect(word)) {
        // Selects the word now; the cursor follows any edit made while the menu is open.
        QTextCursor selection(block);
        // WordAt counts from the start of the block, a cursor from the start of the document,
        // hence the added block position.
        selection.setPosition(block.position() + found.start);
        selection.setPosition(block.position() + found.start + found.length, QTextCursor::KeepAnchor);
        const QStringList suggestions = check.Suggestions(word);
        for (const QString& suggestion : suggestions) {
            QAction* replace = add(suggestion, "spellSuggestion");
            // Inserting over a selection replaces it; the lambda is mutable because insertText
            // changes its captured cursor.
            QObject::connect(replace, &QAction::triggered,
                             [selection, suggestion]() mutable { selection.insertText(suggestion); });
        }
        if (suggestions.isEmpty())
            add(QStringLiteral("Keine Vorschläge"), "spellNoSuggestion")->setEnabled(false);
        // With check as context object the connection ends when check is destroyed, so the
        // captured reference is not used after that.
        QObject::connect(add(QStringLiteral("Zum Wörterbuch hinzufügen"), "spellAddToDictionary"),
                         &QAction::triggered, &check, [&check, word] { check.AddToDictionary(word); });
        QObject::connect(add(QStringLiteral("Ignorieren"), "spellIgnore"), &QAction::triggered, &check,
                         [&check, word] { check.Ignore(word); });
        menu.insertSeparator(before);
    }

    auto* languages = new QMenu(QStringLiteral("Sprache"), &menu);
    languages->setObjectName(QStringLiteral("spellLanguages"));
    // An action group is exclusive by default, so at most one language is ticked.
    auto* group = new QActionGroup(languages);
    for (const SpellDictionary& dictionary : check.Dictionaries()) {
        QAction* language = languages->addAction(dictionary.Label());
        language->setObjectName(QStringLiteral("spellLanguage_") + dictionary.code);
        language->setCheckable(true);
        // Read after the IsCorrect call above, which may have cleared the language when its
        // dictionary failed to load.
        language->setChecked(dictionary.code == check.Language());
        group->addAction(language);
        const QString code = dictionary.code;
        QObject::connect(language, &QAction::triggered, &check, [&check, code] { check.SetLanguage(code); });
    }
    menu.insertMenu(before, languages);
    QAction* enabled = add(QStringLiteral("Rechtschreibung prüfen"), "spellEnabled");
    enabled->setCheckable(true);
    // Set before toggled is connected, so building the menu does not call SetEnabled.
    enabled->setChecked(check.IsEnabled());
    QObject::connect(enabled, &QAction::toggled, &check, [&check](bool on) { check.SetEnabled(on); });
    if (before != nullptr) menu.insertSeparator(before);
}

}  // namespace RTFEditor
