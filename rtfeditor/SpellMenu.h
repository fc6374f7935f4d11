#pragma once

class QMenu;
class QTextCursor;

namespace RTFEditor {

class SpellCheck;

// Puts the spelling entries at the top of a text box's context menu. Over a misspelt word: up to five
// suggestions that replace it, "Zum Wörterbuch hinzufügen" and "Ignorieren"; always, while a dictionary is
// installed: the language and the switch that turns the check off and on.
void AddSpellingEntries(QMenu& menu, SpellCheck& check, const QTextCursor& at);

}  // namespace RTFEditor
