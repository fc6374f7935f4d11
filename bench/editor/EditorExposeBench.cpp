// A host that calls SendMailWithEditor with a whole prefilled mail, several times in one process, and prints
// per call the time from the call until its window was first exposed (noted by the expose probe, which then
// closes the window). The first call of the process is the cold one.
//   skribol_editor_expose_bench CALLS DIR   (DIR: where the two attachments are written)
#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <skribol/skribol.h>

#include "ExposeProbe.h"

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

    const std::int64_t loadStart = Now();
    void* skribol = dlopen(SKRIBOL_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    const std::int64_t loaded = Now();
    void* probe = dlopen(EXPOSE_PROBE_PATH, RTLD_NOW | RTLD_LOCAL);
    if (skribol == nullptr || probe == nullptr) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    auto* call = reinterpret_cast<decltype(&SendMailWithEditor)>(dlsym(skribol, "SendMailWithEditor"));
    auto* exposedAt = reinterpret_cast<decltype(&expose_probe_time_ns)>(dlsym(probe, "expose_probe_time_ns"));
    auto* applicationAt =
        reinterpret_cast<decltype(&expose_probe_application_ns)>(dlsym(probe, "expose_probe_application_ns"));
    if (call == nullptr || exposedAt == nullptr || applicationAt == nullptr) return 2;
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
        const std::int64_t exposed = exposedAt(i);
        Release(output);
        if (code != ABGEBROCHEN || exposed < 0) {
            std::fprintf(stderr, "call %d: result %d, exposed %lld\n", i, code,
                         static_cast<long long>(exposed));
            return 1;
        }
        std::printf("call %d %.3f\n", i, static_cast<double>(exposed - start) / 1e6);
        if (i == 0) std::printf("application %.3f\n", static_cast<double>(applicationAt() - start) / 1e6);
    }
    return 0;
}
