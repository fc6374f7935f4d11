#include "window/FailureBox.h"

#include <QMessageBox>
#include <QWidget>

namespace Skribol {

void ShowFailureBox(QWidget* owner, const QString& text) {
    QWidget* window = owner != nullptr ? owner->window() : nullptr;
    auto* box =
        new QMessageBox(QMessageBox::Critical, QStringLiteral("Fehler"), text, QMessageBox::Ok, window);
    // A file name is shown as it is, never read as markup.
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(window != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    box->open();
}

}  // namespace Skribol
