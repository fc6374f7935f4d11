// A host that runs a QApplication of its own and whose GUI thread waits for the editor call: it joins the
// thread that calls, without turning its event loop meanwhile. The editor is served all the same, and the
// host's application and message handler are untouched by it.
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

// Drives one editor from a thread of its own: types into the subject and presses "Später senden".
std::thread Drive(const char* caption) {
    return std::thread([caption] {
        const uint64_t window = EditorDriverWaitEditor(caption, 20000);
        if (window == 0) return;
        EditorDriverType(window, "txtBetreff", "!");
        EditorDriverClick(window, "btnSpaeterSenden");
        char boxCaption[64], text[256];
        int icon = 0, modality = 0;
        uint64_t parent = 0;
        EditorDriverAnswerBox(20000, boxCaption, sizeof boxCaption, text, sizeof text, &icon, &parent,
                              &modality);
    });
}

}  // namespace

int main(int argc, char** argv) {
    qInstallMessageHandler(HostHandler);
    QApplication application(argc, argv);
    int failures = 0;

    QTimer::singleShot(0, [&] {
        auto driver = Drive("Vom Nebenthread");
        int code = -1;
        VarnokMailContentInfo* output = nullptr;
        std::thread caller([&] {
            auto content = Content("neben");
            code = SendMailWithEditor("Vom Nebenthread", 0, nullptr, &content, &output, nullptr, nullptr);
        });
        // The GUI thread blocks until the call is over.
        caller.join();
        driver.join();
        if (code != SPAETER_SENDEN || output == nullptr || std::strcmp(output->Subject, "neben!") != 0)
            ++failures;
        Release(output);
        QApplication::quit();
    });
    const int exitCode = QApplication::exec();
    const QtMessageHandler current = qInstallMessageHandler(nullptr);
    if (current != HostHandler) ++failures;
    std::printf("failures %d exit %d\n", failures, exitCode);
    return failures == 0 && exitCode == 0 ? 0 : 1;
}
