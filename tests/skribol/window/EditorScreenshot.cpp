// Builds the editor prefilled as a host would, with a formatted body that holds one misspelt word, and saves
// it as a PNG. Usage: skribol_editor_screenshot OUT.png
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextListFormat>
#include <QTimer>

#include <cstdio>

#include <rtfeditor/RTFBox.h>

#include "window/MailEditor.h"

namespace {

// True only when every byte was accepted, so a short write counts as a failure. An existing file
// of that name is emptied first.
bool WriteFile(const QString& path, qint64 bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    return file.write(QByteArray(bytes, 'x')) == bytes;
}

// One cursor writes everything and moves along with each insertion, so the order of the calls is
// the order of the text.
void WriteFormattedBody(QTextEdit* area) {
    area->clear();
    QTextCursor cursor(area->document());
    // Passed explicitly with each ordinary text, because insertText() without a format takes over
    // the format at the cursor, and bold or red would run on.
    QTextCharFormat plain;
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    QTextCharFormat red;
    red.setForeground(QColor(0xB2, 0x22, 0x22));

    cursor.insertText(QStringLiteral("Guten Tag Frau Berger,"), plain);
    cursor.insertBlock();
    cursor.insertBlock();
    cursor.insertText(QStringLiteral("anbei erhalten Sie die "), plain);
    cursor.insertText(QStringLiteral("Rechnung für März"), bold);
    // "Angbot" is the misspelt word the picture is meant to show, so it must stay as it is.
    cursor.insertText(QStringLiteral(" und das Angbot. Bitte beachten Sie:"), plain);
    QTextListFormat list;
    list.setStyle(QTextListFormat::ListDisc);
    // insertList() opens a new paragraph and makes it the first item, so no insertBlock() is
    // needed before it.
    cursor.insertList(list);
    cursor.insertText(QStringLiteral("Zahlbar innerhalb von "), plain);
    cursor.insertText(QStringLiteral("14 Tagen"), red);
    // Takes over the current paragraph's format and with it the list membership, which makes the
    // next text the second item.
    cursor.insertBlock();
    cursor.insertText(QStringLiteral("Das Angebot gilt bis Ende April"), plain);
    // A fresh block format carries no list membership, so this paragraph ends the list.
    cursor.insertBlock(QTextBlockFormat());
    cursor.insertBlock();
    cursor.insertText(QStringLiteral("Mit freundlichen Grüßen"), plain);
    cursor.insertBlock();
    cursor.insertText(QStringLiteral("Thomas Krüger"), plain);
}

}  // namespace

// Exits with 0 when the picture was saved, 1 when a file could not be written and 2 when the
// argument is missing.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT.png\n", argv[0]);
        return 2;
    }
    // Arguments arrive in the local encoding, so this keeps umlauts in the path intact.
    const QString out = QString::fromLocal8Bit(argv[1]);

    // Declared before the editor and so removed after it; the attachment files exist for the
    // window's whole life.
    QTemporaryDir folder;
    if (!folder.isValid() ||
        !WriteFile(folder.filePath(QStringLiteral("Rechnung-2024-03.pdf")), 84 * 1024 + 7) ||
        !WriteFile(folder.filePath(QStringLiteral("Angebot.docx")), 23 * 1024)) {
        std::fprintf(stderr, "cannot write the attachment files\n");
        return 1;
    }

    Varnok::SendMail::MailContentInfo content;
    content.From = "thomas.krueger@example.org";
    content.To = "anna.berger@example.com; buchhaltung@example.com";
    content.CC = "vertrieb@example.org";
    content.Subject = "Rechnung und Angebot für März";
    content.AttachmentsPath = folder.path().toStdString();
    // The names must match the files written above, which lie in the folder given as
    // AttachmentsPath.
    content.Attachments = "Rechnung-2024-03.pdf; Angebot.docx";
    content.Emfangsbestaetigung = true;
    content.Wichtigkeit = 2;
    content.HtmlMail = true;

    // No title and five empty operations: nothing is sent, cancelled or searched for a picture.
    Skribol::MailEditor editor(std::nullopt, {}, {}, {}, {}, {},
                               Skribol::Globals::MailEditorControlSettings{}, content);
    // Runs after construction so that the formatted text replaces whatever body the window started
    // with.
    WriteFormattedBody(editor.findChild<RTFEditor::RTFBox*>(QStringLiteral("rtfBox"))->TextArea());
    editor.show();

    // Starts as a failure, so closing the window before the timer fires does not report a picture
    // that was never taken.
    int result = 1;
    // Leaves the event loop 300 ms to lay out and paint the window before it is grabbed. With the
    // editor as context, the call is dropped if the editor is gone.
    QTimer::singleShot(300, &editor, [&] {
        const QPixmap shot = editor.grab();
        result = shot.save(out, "PNG") ? 0 : 1;
        if (result != 0) std::fprintf(stderr, "cannot write %s\n", argv[1]);
        editor.close();
        app.quit();
    });
    app.exec();
    return result;
}
