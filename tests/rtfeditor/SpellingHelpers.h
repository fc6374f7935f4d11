#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QAction;
class QMenu;
class QAbstractScrollArea;
class QPlainTextEdit;
class QTextDocument;
class QTextEdit;

// Reading the spelling marks of a text box and driving its context menu with real events.

// The words under a spelling mark, in document order.
QStringList Marked(const QTextDocument& document);
QStringList Marked(const QTextEdit* area);
// How many blocks carry a mark.
int MarkedBlocks(const QTextEdit* area);
// Red pixels painted below the text from position, length characters wide.
int RedPixelsUnder(QTextEdit* area, int position, int length);
// The HTML that a box without any dictionary gives for the text.
QString BodyWithoutSpelling(const QString& text);

// Runs act on the next context menu that opens (from within its own event loop); act must close it.
void OnContextMenu(const std::function<void(QMenu*)>& act);
// A right click through the window at a position in the text, as the window system delivers it.
void RightClickAt(QTextEdit* area, int position);
void RightClickAt(QPlainTextEdit* box, int position);

// The texts of a menu's entries and submenus, without separators.
QStringList Texts(const QMenu* menu);
QAction* Entry(const QMenu* menu, const QString& text);
QMenu* Submenu(const QMenu* menu, const QString& title);
// A left click on an entry.
void ClickEntry(QMenu* menu, const QString& text);
void ClickSubmenuEntry(QMenu* menu, const QString& title, const QString& text);
