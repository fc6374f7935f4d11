// Drives the process-wide trace as a library would: each argument is one step.
//   text:WORD  writes WORD     switch  calls SWITCH     unsetenv  drops TOLV_TRACE     path  prints the file
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <tolvtrace/TolvTrace.h>

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view step(argv[i]);
        if (step.starts_with("text:")) {
            Tolv::TOLV_TRACE::WriteToDebugLog(step.substr(5), i, __FILE__, "Probe");
        } else if (step == "switch") {
            Tolv::TOLV_TRACE::SWITCH();
        } else if (step == "unsetenv") {
            ::unsetenv("TOLV_TRACE");
        } else if (step == "path") {
            std::printf("%s\n", Tolv::TOLV_TRACE::FilePath().c_str());
        } else {
            std::fprintf(stderr, "unknown step %s\n", argv[i]);
            return 2;
        }
    }
    return 0;
}
