/*
 * Keeps a frame around the focused control of one window. Each focus change of the application
 * reaches Follow, which picks the target and moves the event filter to it; Place then fits the
 * frame to the target or hides it. Filters on the target and on the window call Place again when
 * either moves, resizes, shows or hides.
 */
#include "window/FocusRing.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>

namespace Skribol {
namespace {

// The control the ring goes round: an editable list's input stands for the list.
QWidget* RingedControl(QWidget* focused) {
    if (focused == nullptr) return nullptr;
    if (auto* list = qobject_cast<QComboBox*>(focused->parentWidget());
        list != nullptr && static_cast<QWidget*>(list->lineEdit()) == focused)
        return list;
    return focused;
}

}  // namespace

FocusRing::FocusRing(QWidget* window) : QWidget(window) {
    setObjectName(QStringLiteral("focusRing"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
    window->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* /*old*/, QWidget* now) { Follow(now); });
}

void FocusRing::Follow(QWidget* focused) {
    QWidget* control = RingedControl(focused);
    // Focus in another window, or nowhere, leaves no target, so Place hides the ring. The check
    // also guarantees that the parent is an ancestor of the target, which mapTo needs.
    if (control != nullptr && (control->window() != parentWidget() || control == this)) control = nullptr;
    if (control == target_.data()) {
        Place();
        return;
    }
    if (target_) target_->removeEventFilter(this);
    target_ = control;
    if (target_) target_->installEventFilter(this);
    Place();
}

void FocusRing::Place() {
    if (!target_ || !target_->isVisible()) {
        hide();
        return;
    }
    // 1 + 2 = 3 units on each side: a control of 100 x 20 at (10, 10) gets a ring of 106 x 26 at
    // (7, 7).
    const int outside = Gap + Width;
    setGeometry(QRect(target_->mapTo(parentWidget(), QPoint(0, 0)), target_->size())
                    .adjusted(-outside, -outside, outside, outside));
    raise();
    show();
    update();
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            if (watched == target_) Place();
            // The window's layout moves the control after the window's own change: follow once it has.
            if (watched == parentWidget()) QTimer::singleShot(0, this, [this] { Place(); });
            break;
        case QEvent::LayoutRequest:
            if (watched == parentWidget()) QTimer::singleShot(0, this, [this] { Place(); });
            break;
        default: break;
    }
    return QWidget::eventFilter(watched, event);
}

void FocusRing::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    QPen pen(palette().color(QPalette::Active, QPalette::Highlight), Width);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The pen is centred on its path, so without this inset of 1 half of the line would be clipped
    // at the widget's edge.
    const qreal half = Width / 2.0;
    painter.drawRect(QRectF(rect()).adjusted(half, half, -half, -half));
}

}  // namespace Skribol
