/*
 * Hands HTML to a Python script and turns its JSON answer into a ReadHtml that tests can question.
 * ReadMailHtml writes the HTML to a temporary file, waits for the script and fills blocks, runs
 * and tags; ok becomes true only at the very end, so each early return leaves it false, with what
 * is known of the cause in problems. The lookups by text go through RunWith, which picks the first
 * run containing it.
 */
#include "MailHtmlReader.h"

#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

namespace {

QString WithPlainSpaces(QString text) {
    return text.replace(QChar(0x00A0), u' ');
}

}  // namespace

QJsonObject ReadHtml::RunWith(const QString& text) const {
    for (const auto& run : runs) {
        // Spaces are evened out so that a search for "a b" also finds text held with a no-break
        // space.
        if (WithPlainSpaces(run[QStringLiteral("text")].toString()).contains(text)) return run.toObject();
    }
    return {};
}

QStringList ReadHtml::TagsAround(const QString& text) const {
    return RunWith(text)[QStringLiteral("tags")].toVariant().toStringList();
}

QString ReadHtml::StylesAround(const QString& text) const {
    return RunWith(text)[QStringLiteral("styles")].toVariant().toStringList().join(u';');
}

QStringList ReadHtml::HrefsAround(const QString& text) const {
    return RunWith(text)[QStringLiteral("hrefs")].toVariant().toStringList();
}

bool ReadHtml::HasAttribute(const QString& tag, const QString& name, const QString& value) const {
    for (const auto& element : tags) {
        if (element[QStringLiteral("tag")].toString() == tag &&
            element[QStringLiteral("attrs")][name].toString() == value) {
            return true;
        }
    }
    return false;
}

ReadHtml ReadMailHtml(const QString& html) {
    ReadHtml read;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("body.html"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(html.toUtf8()) < 0) {
        read.problems = QStringLiteral("cannot write ") + path;
        return read;
    }
    // Closing flushes the buffered text, so the script reads the whole file.
    file.close();
    QProcess python;
    python.start(QStringLiteral(RTFEDITOR_PYTHON),
                 {QStringLiteral(RTFEDITOR_TEST_DIR "/read_mail_html.py"), path});
    if (!python.waitForFinished(120000) || python.exitStatus() != QProcess::NormalExit) {
        read.problems = QStringLiteral("python did not finish: ") + python.errorString();
        return read;
    }
    const QByteArray output = python.readAllStandardOutput();
    // Kept on success too, so ok, and not an empty problems, tells whether the reading worked.
    read.problems = QString::fromUtf8(python.readAllStandardError());
    if (python.exitCode() != 0) return read;
    const QJsonObject result = QJsonDocument::fromJson(output).object();
    for (const auto& block : result[QStringLiteral("blocks")].toArray()) {
        read.blocks.append(WithPlainSpaces(block.toString()));
    }
    read.runs = result[QStringLiteral("runs")].toArray();
    read.tags = result[QStringLiteral("tags")].toArray();
    for (const auto& tag : read.tags) {
        read.tagNames.append(tag[QStringLiteral("tag")].toString());
    }
    read.ok = true;
    return read;
}
