#include "ui/MessageBoxes.h"

#include <QEventLoop>
#include <QPointer>

#include <tolvtrace/TolvTrace.h>

#include "ui/UiThread.h"
#include "window/EmptyCaption.h"

namespace Skribol::Ui {

void ShowMessageBox(QWidget* parent, QMessageBox::Icon icon, const std::string& caption,
                    const std::string& text) {
    QPointer<QMessageBox> box = new QMessageBox(icon, QString::fromStdString(caption),
                                                QString::fromStdString(text), QMessageBox::Ok, parent);
    box->setWindowModality(parent != nullptr ? Qt::WindowModal : Qt::NonModal);
    box->setAttribute(Qt::WA_QuitOnClose, false);
    // An information or warning box has no caption, not the application's name.
    KeepCaptionEmpty(*box);
    QEventLoop loop;
    QObject::connect(box, &QDialog::finished, &loop, &QEventLoop::quit);
    QObject::connect(box, &QObject::destroyed, &loop, &QEventLoop::quit);
    box->show();
    RegisterExitHandler();
    loop.exec();
    delete box.data();
}

void ReportFailure(const std::string& description) noexcept {
    Tolv::TOLV_TRACE::WriteToDebugLog("Fehler: " + description, __LINE__, __FILE__, "Skribol::ReportFailure");
    try {
        if (auto missing = EnsureApplication()) {
            Tolv::TOLV_TRACE::WriteToDebugLog("Kein Fenster fuer den Fehler: " + *missing, __LINE__, __FILE__,
                                              "Skribol::ReportFailure");
            return;
        }
        RunAndWait([&](const Finished& finished) {
            ShowMessageBox(nullptr, QMessageBox::Critical, "Fehler", description);
            finished();
        });
    } catch (...) {
        // The trace above holds the failure.
    }
}

}  // namespace Skribol::Ui
