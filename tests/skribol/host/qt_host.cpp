// A host that runs a QApplication of its own: the editor is served on the host's thread, called from that
// very thread (a local loop) and from another one, and the host's own message handler stays in place.
#include <cstdio>
#include <cstring>
#include <thread>

#include <QApplication>
#include <QTimer>

#include <skribol/skribol.h>

#include "driver/EditorDriver.h"

namespace {

int hostMessages = 0;

void HostHandler(QtMsgType, const QMessageLogContext&, const QString&) {
    ++hostMessages;
}

VarnokMailContentInfo Content(const char* subject) {
    VarnokMailContentInfo content{};
    content.To = "empfaenger@example.org";
    content.Subject = subject;
    return content;
}

void Release(VarnokMailContentInfo* record) {
    if (record == nullptr) return;
    for (const char* text :
         {record->From, record->To, record->CC, record->BCC, record->Subject, record->Attachments,
          record->AttachmentsPath, record->TextBody, record->HTMLBody})
        std::free(const_cast<char*>(text));  // NOLINT: the library's task memory
    std::free(record);                       // NOLINT
}

// Drives one editor from a thread of its own: types into the subject and presses "Abbrechen" or "Später
// senden".
std::thread Drive(const char* caption, const char* button) {
    return std::thread([caption, button] {
        const uint64_t window = EditorDriverWaitEditor(caption, 20000);
        if (window == 0) return;
        EditorDriverType(window, "txtBetreff", "!");
        EditorDriverClick(window, button);
        if (std::strcmp(button, "btnSpaeterSenden") == 0) {
            char boxCaption[64], text[256];
            int icon = 0, modality = 0;
            uint64_t parent = 0;
            EditorDriverAnswerBox(20000, boxCaption, sizeof boxCaption, text, sizeof text, &icon, &parent,
                                  &modality);
        }
    });
}

}  // namespace

int main(int argc, char** argv) {
    qInstallMessageHandler(HostHandler);
    QApplication application(argc, argv);
    int failures = 0;

    QTimer::singleShot(0, [&] {
        // On the application's own thread: the call runs a local loop and returns when its window is gone.
        auto driver = Drive("Auf dem Hauptthread", "btnSpaeterSenden");
        auto content = Content("haupt");
        VarnokMailContentInfo* output = nullptr;
        const int code =
            SendMailWithEditor("Auf dem Hauptthread", 0, nullptr, &content, &output, nullptr, nullptr);
        driver.join();
        if (code != SPAETER_SENDEN || output == nullptr || std::strcmp(output->Subject, "haupt!") != 0)
            ++failures;
        Release(output);

        // From another thread: served on this one while the application's own loop runs.
        std::thread caller([&] {
            auto driver2 = Drive("Vom Nebenthread", "btnAbbrechen");
            auto content2 = Content("neben");
            VarnokMailContentInfo* output2 = nullptr;
            const int code2 =
                SendMailWithEditor("Vom Nebenthread", 0, nullptr, &content2, &output2, nullptr, nullptr);
            driver2.join();
            if (code2 != ABGEBROCHEN || output2 == nullptr || std::strcmp(output2->Subject, "neben") != 0)
                ++failures;
            Release(output2);
            QMetaObject::invokeMethod(
                &application, [] { QApplication::quit(); }, Qt::QueuedConnection);
        });
        caller.detach();
    });
    // Closing the editors must not have quit the host's application: it still runs until the host says so.
    const int exitCode = QApplication::exec();
    const QtMessageHandler current = qInstallMessageHandler(nullptr);
    if (current != HostHandler) ++failures;
    std::printf("failures %d exit %d\n", failures, exitCode);
    return failures == 0 && exitCode == 0 ? 0 : 1;
}
