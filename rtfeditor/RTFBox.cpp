#include "RTFBox.h"

#include "BodyTextEdit.h"
#include "FindBar.h"
#include "FormatToolBar.h"
#include "HtmlWriter.h"
#include "PastedContent.h"
#include "PlainText.h"
#include "SpellCheck.h"
#include "SpellHighlighter.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <utility>

namespace RTFEditor {

namespace {

void PutCursorAtEnd(QTextEdit& area) {
    area.moveCursor(QTextCursor::End);
    area.ensureCursorVisible();
}

// One piece of a large text per turn of the event loop: small enough that the window stays responsive.
constexpr qsizetype FillPiece = 512 * 1024;

}  // namespace

RTFBox::RTFBox(QWidget* parent)
    : QWidget(parent),
      textArea_(new BodyTextEdit(this)),
      toolBar_(new FormatToolBar(textArea_, this)),
      findBar_(new FindBar(textArea_, this)),
      spelling_(new SpellCheck(this)),
      highlighter_(new SpellHighlighter(textArea_, textArea_->document(), spelling_)) {
    textArea_->setObjectName(QStringLiteral("bodyTextArea"));
    textArea_->setAccessibleName(QStringLiteral("Nachrichtentext"));
    textArea_->SetSpelling(spelling_);
    textArea_->viewport()->installEventFilter(this);
    textArea_->installEventFilter(this);
    textArea_->setAcceptRichText(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(toolBar_);
    layout->addWidget(textArea_);
    layout->addWidget(findBar_);
    // The formatting shortcuts work wherever the focus is inside the control.
    addActions(toolBar_->ShortcutActions());
    BuildActions();
    setFocusProxy(textArea_);
    connect(textArea_, &BodyTextEdit::FilesGiven, this, &RTFBox::FilesGiven);
    connect(textArea_, &BodyTextEdit::ImageGiven, this, &RTFBox::ImageGiven);
}

void RTFBox::BuildActions() {
    const auto add = [this](const QString& name, const QList<QKeySequence>& keys, Qt::ShortcutContext context,
                            auto&& run) {
        auto* action = new QAction(this);
        action->setObjectName(name);
        action->setShortcuts(keys);
        action->setShortcutContext(context);
        connect(action, &QAction::triggered, this, run);
        addAction(action);
    };
    // Ctrl+= as well: where "+" lies on a shifted key.
    add(QStringLiteral("actionZoomIn"), {QKeySequence::ZoomIn, QKeySequence(Qt::CTRL | Qt::Key_Equal)},
        Qt::WidgetWithChildrenShortcut, [this] { SetZoom(zoom_ + ZoomStep); });
    add(QStringLiteral("actionZoomOut"), {QKeySequence::ZoomOut}, Qt::WidgetWithChildrenShortcut,
        [this] { SetZoom(zoom_ - ZoomStep); });
    add(QStringLiteral("actionZoomReset"), {QKeySequence(Qt::CTRL | Qt::Key_0)},
        Qt::WidgetWithChildrenShortcut, [this] { SetZoom(100); });
    // Finding in the body works from anywhere in the window.
    add(QStringLiteral("actionFind"), {QKeySequence::Find}, Qt::WindowShortcut, [this] { findBar_->Open(); });
}

void RTFBox::SetAcceptsFiles(bool accepts) {
    textArea_->SetAcceptsFiles(accepts);
}

void RTFBox::SetZoom(int percent) {
    percent = qBound(MinZoom, percent, MaxZoom);
    if (percent == zoom_) return;
    zoom_ = percent;
    if (zoom_ != 100) {
        // A device of the screen's resolution times the zoom: every size in points grows with it.
        const auto dotsPerMeter = [this](int dpi) { return qRound(dpi * zoom_ / 100.0 / 0.0254); };
        zoomDevice_ = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
        zoomDevice_.setDotsPerMeterX(dotsPerMeter(textArea_->logicalDpiX()));
        zoomDevice_.setDotsPerMeterY(dotsPerMeter(textArea_->logicalDpiY()));
    }
    ApplyZoom();
}

void RTFBox::ApplyZoom() const {
    QAbstractTextDocumentLayout* layout = textArea_->document()->documentLayout();
    QPaintDevice* device = zoom_ == 100 ? nullptr : const_cast<QImage*>(&zoomDevice_);
    if (layout->paintDevice() == device) return;
    layout->setPaintDevice(device);
    QTextDocument* document = textArea_->document();
    document->markContentsDirty(0, document->characterCount());
    textArea_->ensureCursorVisible();
}

RTFBox::~RTFBox() = default;

void RTFBox::SetText(const QString& text) {
    if (filling_) {
        delete filling_.data();
        pending_.clear();
        pendingAt_ = 0;
        // The cursor was to go to the end of that text; a new one starts with the cursor at its start.
        cursorToEndWhenFilled_ = false;
        textArea_->setReadOnly(false);
        textArea_->setPlaceholderText(QString());
    }
    textArea_->setWordWrapMode(WrapModeFor(text));
    if (text.size() <= LargeText) {
        ShowPlainText(EditableText(text));
        ReplayTypedAhead();
        return;
    }
    // The body stays empty until the text is in, and keys typed meanwhile wait for it: it is built in a
    // document of its own, which has no layout yet, and then takes the empty one's place.
    ShowPlainText(QString());
    pending_ = text;  // shared, not copied: each piece is made editable as it goes in
    filling_ = new QTextDocument(textArea_);
    const QTextDocument* shown = textArea_->document();
    filling_->setDefaultFont(shown->defaultFont());
    filling_->setDefaultTextOption(shown->defaultTextOption());
    filling_->setDocumentMargin(shown->documentMargin());
    filling_->setUndoRedoEnabled(false);
    textArea_->setReadOnly(true);
    // Shown in the body while it fills; what is typed meanwhile is applied once the text is in.
    textArea_->setPlaceholderText(QStringLiteral("Der Text wird noch geladen …"));
    if (fillStarted_) QTimer::singleShot(0, this, [this] { FillStep(); });
}

bool RTFBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == textArea_->viewport() && event->type() == QEvent::Wheel) {
        const auto* wheel = static_cast<const QWheelEvent*>(event);
        if ((wheel->modifiers() & Qt::ControlModifier) != 0) {
            const int delta = wheel->angleDelta().y();
            if (delta != 0) SetZoom(zoom_ + (delta > 0 ? ZoomStep : -ZoomStep));
            // The text area's own zoom would change the body's font, and with it the mail.
            return true;
        }
    }
    if (watched == textArea_->viewport() && event->type() == QEvent::Paint) ApplyZoom();
    // Nothing typed while the body fills is lost: it is applied once the body is in.
    if (watched == textArea_ && filling_) {
        const QEvent::Type type = event->type();
        if (type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::InputMethod) {
            typedAhead_.emplace_back(event->clone());
            return true;
        }
    }
    if (event->type() == QEvent::Paint && watched == textArea_->viewport() && !fillStarted_) {
        fillStarted_ = true;
        if (filling_) QTimer::singleShot(0, this, [this] { FillStep(); });
    }
    return QWidget::eventFilter(watched, event);
}

void RTFBox::FillStep() const {
    if (!filling_) return;
    qsizetype end = qMin(pending_.size(), pendingAt_ + FillPiece);
    // Cut after a line break near the piece's end, so that a CR LF never falls apart into two; a line
    // without one is cut where neither a CR LF nor a surrogate pair falls apart.
    if (end < pending_.size()) {
        // Looked for within one more piece only: every piece of one endless line would search to its end.
        const qsizetype lineEnd = QStringView(pending_).mid(end, FillPiece).indexOf(QChar(u'\n'));
        if (lineEnd >= 0) {
            end += lineEnd + 1;
        } else if (pending_.at(end - 1) == QChar(u'\r') || pending_.at(end - 1).isHighSurrogate()) {
            ++end;
        }
    }
    QTextCursor cursor(filling_);
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(EditableText(pending_.mid(pendingAt_, end - pendingAt_)), QTextCharFormat());
    pendingAt_ = end;
    if (pendingAt_ < pending_.size()) {
        QTimer::singleShot(0, this, [this] { FillStep(); });
        return;
    }
    pending_.clear();
    pendingAt_ = 0;
    // As a text set at once: undo from here on, the cursor at the start. The editor lays the new document
    // out as it is shown; the empty one it replaces goes with it.
    QTextDocument* full = filling_.data();
    filling_.clear();
    full->setUndoRedoEnabled(true);
    full->setModified(false);
    const QPointer<QTextDocument> previous = textArea_->document();
    textArea_->setDocument(full);
    if (previous && previous != full && previous->parent() == textArea_) delete previous.data();
    highlighter_->SetDocument(full);
    textArea_->setReadOnly(false);
    textArea_->setPlaceholderText(QString());
    if (std::exchange(cursorToEndWhenFilled_, false)) PutCursorAtEnd(*textArea_);
    ReplayTypedAhead();
}

void RTFBox::MoveCursorToEnd() {
    if (filling_) {
        cursorToEndWhenFilled_ = true;
        return;
    }
    PutCursorAtEnd(*textArea_);
}

void RTFBox::ReplayTypedAhead() const {
    for (auto& event : std::exchange(typedAhead_, {})) QCoreApplication::sendEvent(textArea_, event.get());
}

void RTFBox::FinishFill() const {
    while (filling_) FillStep();
}

QString RTFBox::GetPlainText() const {
    FinishFill();
    return WritePlainText(*textArea_->document(), QStringLiteral("\r\n"));
}

QString RTFBox::GetHTML() const {
    FinishFill();
    return WriteMailHtml(*textArea_->document());
}

bool RTFBox::FormattingEnabled() const {
    return formattingEnabled_;
}

void RTFBox::SetFormattingEnabled(bool enabled) {
    if (enabled == formattingEnabled_) return;
    formattingEnabled_ = enabled;
    textArea_->setAcceptRichText(enabled);
    toolBar_->SetFormattingEnabled(enabled);
    if (!enabled) DropFormatting();
}

QTextEdit* RTFBox::TextArea() const {
    return textArea_;
}

// A mail without formatting goes out as its plain text, so the body turns into that text at once (list
// marks kept as text) rather than showing formats the recipient never sees. The undo history goes with
// it: undo would otherwise bring formats back while formatting is off.
void RTFBox::DropFormatting() {
    QTextDocument* document = textArea_->document();
    if (CarriesFormatting(*document)) {
        const int position = PlainTextPosition(*document, textArea_->textCursor().position());
        ShowPlainText(WritePlainText(*document, QStringLiteral("\n")));
        QTextCursor cursor = textArea_->textCursor();
        cursor.setPosition(qMin(position, document->characterCount() - 1));
        textArea_->setTextCursor(cursor);
    }
    // Typing goes on unformatted even where the cursor had picked up a format.
    textArea_->setCurrentCharFormat(QTextCharFormat());
}

void RTFBox::ShowPlainText(const QString& text) {
    // QTextEdit gives new plain text the format at the cursor; plain text must come in unformatted.
    textArea_->setCurrentCharFormat(QTextCharFormat());
    textArea_->setPlainText(text);
}

}  // namespace RTFEditor
