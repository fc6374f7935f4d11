// A host that calls SendMailWithEditor with a whole prefilled mail, several times in one process, and prints
// per call the time from the call until its window was first exposed (noted by the expose probe, which the
// editor programs preload and which then closes the window). The first call of the process is the cold one;
// at the end the host's own resident memory. With 0 calls it only loads the library.
//   skribol_editor_expose_bench CALLS DIR   (DIR: where the two attachments and the probe's notes are
//   written)
#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <skribol/skribol.h>

namespace {

std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void Release(VarnokMailContentInfo* record) {
    if (record == nullptr) return;
    for (const char* text :
         {record->From, record->To, record->CC, record->BCC, record->Subject, record->Attachments,
          record->AttachmentsPath, record->TextBody, record->HTMLBody})
        // NOLINTNEXTLINE(cppcoreguidelines-no-malloc,cppcoreguidelines-owning-memory)
        std::free(const_cast<char*>(text));
    std::free(record);  // NOLINT(cppcoreguidelines-no-malloc,cppcoreguidelines-owning-memory)
}

// The probe's notes of one kind, in the order they came.
std::vector<std::int64_t> Notes(const std::filesystem::path& file, const std::string& kind) {
    std::vector<std::int64_t> times;
    std::ifstream in(file);
    std::string what;
    std::int64_t at = 0;
    while (in >> what >> at)
        if (what == kind) times.push_back(at);
    return times;
}

// A line of /proc/self/status in kB.
long Status(const std::string& name) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with(name + ":")) return std::stol(line.substr(name.size() + 1));
    return -1;
}

std::string Body() {
    std::string body =
        "Guten Tag Frau Berger,\n\nanbei erhalten Sie die Rechnung für März und das Angebot.\n\n";
    for (int i = 1; i <= 40; ++i)
        body += "Position " + std::to_string(i) +
                ": Beratung und Umsetzung, Stunden nach Aufwand, Preis wie vereinbart.\n";
    return body + "\nMit freundlichen Grüßen\nJonas Krüger\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s CALLS DIR\n", argv[0]);
        return 2;
    }
    const int calls = std::atoi(argv[1]);
    const std::filesystem::path dir(argv[2]);
    std::ofstream(dir / "Rechnung-2024-03.pdf") << std::string(85 * 1024, 'x');
    std::ofstream(dir / "Angebot.docx") << std::string(23 * 1024, 'y');

    // The editor programs started from here on preload the probe and note into the file.
    const std::filesystem::path notes = dir / "expose-notes";
    setenv("LD_PRELOAD", EXPOSE_PROBE_PATH, 1);
    setenv("EXPOSE_PROBE_FILE", notes.c_str(), 1);
    const std::int64_t loadStart = Now();
    void* skribol = dlopen(SKRIBOL_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    const std::int64_t loaded = Now();
    if (skribol == nullptr) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    auto* call = reinterpret_cast<decltype(&SendMailWithEditor)>(dlsym(skribol, "SendMailWithEditor"));
    if (call == nullptr) return 2;
    std::printf("load %.3f\n", static_cast<double>(loaded - loadStart) / 1e6);

    const std::string body = Body();
    const std::string path = dir.string();
    const VarnokMailServerParamsSend server{"127.0.0.1", nullptr, nullptr, 25, 0, 0};
    VarnokMailContentInfo content{};
    content.From = "Jonas Krüger <jonas@example.org>";
    content.To = "anna.berger@example.com; buchhaltung@example.com";
    content.CC = "vertrieb@example.org";
    content.BCC = "archiv@example.org";
    content.Subject = "Rechnung und Angebot für März";
    content.Attachments = "Rechnung-2024-03.pdf; Angebot.docx";
    content.AttachmentsPath = path.c_str();
    content.TextBody = body.c_str();
    content.HtmlMail = 1;
    content.Emfangsbestaetigung = 1;
    content.Wichtigkeit = 2;
    const MailEditorControlSettings settings{1, 1, 1, 1, 0};

    for (int i = 0; i < calls; ++i) {
        VarnokMailContentInfo* output = nullptr;
        const std::int64_t start = Now();
        const int code = call("Rechnung senden", 0, &server, &content, &output, &settings, nullptr);
        const auto exposes = Notes(notes, "expose");
        const std::int64_t exposed = exposes.size() == static_cast<std::size_t>(i) + 1 ? exposes.back() : -1;
        Release(output);
        if (code != ABGEBROCHEN || exposed < 0) {
            std::fprintf(stderr, "call %d: result %d, exposed %lld\n", i, code,
                         static_cast<long long>(exposed));
            return 1;
        }
        std::printf("call %d %.3f\n", i, static_cast<double>(exposed - start) / 1e6);
        if (i == 0) {
            const auto made = Notes(notes, "application");
            if (!made.empty())
                std::printf("application %.3f\n", static_cast<double>(made.front() - start) / 1e6);
        }
    }
    std::printf("rss %ld\nhwm %ld\n", Status("VmRSS"), Status("VmHWM"));
    return 0;
}
