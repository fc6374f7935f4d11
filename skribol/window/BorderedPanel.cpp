/*
 * Paints a border as four filled strips just inside the widget's edges and leaves the middle
 * untouched.
 */
#include "window/BorderedPanel.h"

#include <QPainter>

namespace Skribol {

BorderedPanel::BorderedPanel(const QColor& border, QWidget* parent) : QWidget(parent), border_(border) {}

void BorderedPanel::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    painter.setBrush(border_);
    const QRect all = rect();
    painter.drawRect(all.x(), all.y(), all.width(), BorderWidth);
    // QRect's bottom() is y + height - 1, hence the + 1: at height 100 the strip ends on row 99.
    painter.drawRect(all.x(), all.bottom() + 1 - BorderWidth, all.width(), BorderWidth);
    painter.drawRect(all.x(), all.y(), BorderWidth, all.height());
    painter.drawRect(all.right() + 1 - BorderWidth, all.y(), BorderWidth, all.height());
}

}  // namespace Skribol
