#pragma once

#include <QColor>
#include <QWidget>

namespace Skribol {

// A panel with a one-unit border in a fixed colour; its children keep the window's own palette.
class BorderedPanel : public QWidget {
    Q_OBJECT

  public:
    static constexpr int BorderWidth = 1;

    explicit BorderedPanel(const QColor& border, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QColor border_;
};

}  // namespace Skribol
