#include "editor/Startup.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

namespace Skribol::Editor {
namespace {

constexpr int HostFd = 3;

}  // namespace

std::optional<Protocol::EndHandle> TakeHostEnd(int /*argc*/, char** /*argv*/) {
    // Ends with the host's thread that started it, even where the socket's end is not seen.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    struct stat status {};
    if (::fstat(HostFd, &status) != 0 || !S_ISSOCK(status.st_mode)) return std::nullopt;
    // The programs it opens attachments with must not hold the host's connection.
    ::fcntl(HostFd, F_SETFD, FD_CLOEXEC);
    return HostFd;
}

// Without a session bus the toolkit's bus library would start one of its own (dbus-launch), which outlives
// this program. Pointed at the place where the user's session bus lives, it connects to that bus when there
// is one and otherwise does without.
void PrepareForToolkit() {
    const char* given = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (given != nullptr && *given != '\0') return;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string folder = runtime != nullptr && *runtime == '/'
                                   ? std::string(runtime)
                                   : "/run/user/" + std::to_string(::getuid());
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + folder + "/bus").c_str(), 1);
}

}  // namespace Skribol::Editor
