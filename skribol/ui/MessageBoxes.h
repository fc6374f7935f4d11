#pragma once

#include <string>

#include <QMessageBox>

class QWidget;

namespace Skribol::Ui {

// Shows a box with an OK button and waits until it is confirmed, on the UI thread. With a parent the box is
// modal to that window only, so other editors stay usable; without one it is modal to nothing.
void ShowMessageBox(QWidget* parent, QMessageBox::Icon icon, const std::string& caption,
                    const std::string& text);

// The "Fehler" box of a failed editor call, from any thread; traced as well, and only traced when no window
// can be shown. Never throws.
void ReportFailure(const std::string& description) noexcept;

}  // namespace Skribol::Ui
