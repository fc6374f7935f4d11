#pragma once

#include <QPointer>
#include <QWidget>

namespace Skribol {

// A ring in the highlight colour around the control of its window that has the keyboard focus, drawn over
// the window whatever the style draws: Fusion marks a focused button only faintly, and only after a Tab.
// It takes no input and no focus.
class FocusRing : public QWidget {
    Q_OBJECT

  public:
    // Outside the control, so that nothing of the control is covered.
    static constexpr int Gap = 1;
    static constexpr int Width = 2;

    explicit FocusRing(QWidget* window);

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Follow(QWidget* focused);
    void Place();

    QPointer<QWidget> target_;
};

}  // namespace Skribol
