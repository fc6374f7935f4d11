/*
 * Turns the bytes of the word list into words and back, one word a line, and leaves all file
 * access to WordListFile.
 */
#include "PersonalWordList.h"

#include "PersonalWordListFile.h"

namespace RTFEditor {
namespace {

constexpr qint64 MaxListBytes = 4 * 1024 * 1024;

}  // namespace

QStringList ReadPersonalWordList(const QString& path) {
    QStringList words;
    const QByteArray content = WordListFile::Read(path, MaxListBytes).left(MaxListBytes);
    for (const QString& line : QString::fromUtf8(content).split(QChar(u'\n'), Qt::SkipEmptyParts)) {
        // Trimming also takes off the CR of a CR LF line end.
        const QString word = line.trimmed();
        if (!word.isEmpty()) words << word;
    }
    return words;
}

bool AppendToPersonalWordList(const QString& path, const QString& word) {
    // A word with a line feed inside would be read back as two.
    if (word.isEmpty() || word.contains(QChar(u'\n')) || word.contains(QChar(u'\r'))) return false;
    return WordListFile::Append(path, word.toUtf8() + '\n');
}

}  // namespace RTFEditor
