// Runs one test class, named as the first argument, or all of them.
#include <QApplication>
#include <QLoggingCategory>
#include <QTest>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "TestClasses.h"

int main(int argc, char** argv) {
    // Qt's own warnings (the offscreen platform's missing features and the like) stay out of the output.
    QLoggingCategory::setFilterRules(
        QStringLiteral("qt.*=false\ndefault.warning=false\ndefault.debug=false"));
    QApplication app(argc, argv);

    const std::map<std::string, std::function<std::unique_ptr<QObject>()>> classes =
        SkribolTest::TestClasses();
    std::vector<char*> arguments(argv, argv + argc);
    std::string only;
    if (argc > 1 && argv[1][0] != '-') {
        only = argv[1];
        arguments.erase(arguments.begin() + 1);
        if (classes.find(only) == classes.end()) {
            std::fprintf(stderr, "no test class %s\n", only.c_str());
            return 2;
        }
    }
    int failures = 0;
    for (const auto& [name, make] : classes) {
        if (!only.empty() && name != only) continue;
        const std::unique_ptr<QObject> test = make();
        failures += QTest::qExec(test.get(), static_cast<int>(arguments.size()), arguments.data());
    }
    return failures == 0 ? 0 : 1;
}
