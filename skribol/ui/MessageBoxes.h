#pragma once

#include <string>

#include <QMessageBox>

class QWidget;

namespace Skribol::Ui {

// Shows a box with an OK button and waits until it is confirmed: modal to its parent window, or to the editor
// program when it has none.
void ShowMessageBox(QWidget* parent, QMessageBox::Icon icon, const std::string& caption,
                    const std::string& text);

// The "Fehler" box of a failed editor call, traced as well. Never throws.
void ReportFailure(const std::string& description) noexcept;

}  // namespace Skribol::Ui
