#include "ui/MessageBoxes.h"

#include <QPointer>

#include <tolvtrace/TolvTrace.h>

#include "protocol/Bounds.h"
#include "window/EmptyCaption.h"

namespace Skribol::Ui {

void ShowMessageBox(QWidget* parent, QMessageBox::Icon icon, const std::string& caption,
                    const std::string& text) {
    QPointer<QMessageBox> box =
        new QMessageBox(icon, QString::fromStdString(caption),
                        QString::fromStdString(Protocol::BoxText(text)), QMessageBox::Ok, parent);
    box->setWindowModality(parent != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    // An information or warning box has no caption, not the application's name.
    KeepCaptionEmpty(*box);
    box->exec();
    delete box.data();
}

void ReportFailure(const std::string& description) noexcept {
    Tolv::TOLV_TRACE::WriteToDebugLog("Fehler: " + description, __LINE__, __FILE__, "Skribol::ReportFailure");
    try {
        ShowMessageBox(nullptr, QMessageBox::Critical, "Fehler", description);
    } catch (...) {
        // The trace above holds the failure.
    }
}

}  // namespace Skribol::Ui
