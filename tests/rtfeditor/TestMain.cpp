#include "TestSuites.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <functional>
#include <vector>

// Runs the suite named as the first argument, or all of them; further arguments go to Qt Test.
int main(int argc, char** argv) {
    // Qt warns on every start without a runtime directory; the tests get a private one.
    QTemporaryDir runtimeDir;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && runtimeDir.isValid()) {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir.path()));
    }
    QApplication app(argc, argv);
    const std::vector<std::pair<const char*, std::function<std::unique_ptr<QObject>()>>> suites = {
        {"RoundTrip", MakeRoundTripTest}, {"Formatting", MakeFormattingTest}, {"Paste", MakePasteTest},
        {"MailHtml", MakeMailHtmlTest},   {"LargeBody", MakeLargeBodyTest},   {"Spelling", MakeSpellingTest},
        {"BodyFill", MakeBodyFillTest},
    };
    const char* only = argc > 1 && argv[1][0] != '-' ? argv[1] : nullptr;
    std::vector<char*> arguments(argv, argv + argc);
    if (only != nullptr) arguments.erase(arguments.begin() + 1);
    int failed = 0;
    bool found = false;
    for (const auto& [name, make] : suites) {
        if (only != nullptr && std::strcmp(only, name) != 0) continue;
        found = true;
        const std::unique_ptr<QObject> suite = make();
        failed += QTest::qExec(suite.get(), static_cast<int>(arguments.size()), arguments.data());
    }
    return found ? failed : 2;
}
