#include "process/EditorProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include <tolvtrace/TolvTrace.h>

#include "process/EditorProgram.h"

extern char** environ;  // NOLINT(readability-redundant-declaration): POSIX declares it nowhere

namespace Skribol::Process {
namespace {

constexpr int ChildFd = 3;
// Well before the program's own minute runs out, so that a call never meets it on its way out.
constexpr std::chrono::seconds IdleUse{50};

void Trace(const std::string& text, int line) {
    Tolv::TOLV_TRACE::WriteToDebugLog(text, line, __FILE__, "Skribol::EditorProcess");
}

std::string Display() {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return std::string(display != nullptr ? display : "") + "|" + (wayland != nullptr ? wayland : "");
}

// The idle program and the programs whose end was not yet seen; never destroyed, so that nothing of it runs
// at the host's exit while a call may still be blocked.
struct Programs {
    std::mutex mutex;
    std::unique_ptr<EditorProcess> idle;
    std::vector<pid_t> unreaped;
};

Programs& State() {
    static auto* programs = new Programs();  // NOLINT(cppcoreguidelines-owning-memory): see above
    return *programs;
}

// Reaps what has ended; the rest waits for a later call (or for the host's end, which hands them to init).
void ReapEnded(std::vector<pid_t>& pids) {
    std::erase_if(pids, [](pid_t pid) {
        const pid_t done = ::waitpid(pid, nullptr, WNOHANG);
        return done == pid || (done < 0 && errno == ECHILD);
    });
}

class FileActions {
  public:
    FileActions() { posix_spawn_file_actions_init(&actions_); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    posix_spawn_file_actions_t* Get() { return &actions_; }

  private:
    posix_spawn_file_actions_t actions_{};
};

class Attributes {
  public:
    Attributes() { posix_spawnattr_init(&attributes_); }
    ~Attributes() { posix_spawnattr_destroy(&attributes_); }
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;
    posix_spawnattr_t* Get() { return &attributes_; }

  private:
    posix_spawnattr_t attributes_{};
};

class Descriptor {
  public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    [[nodiscard]] int Get() const { return fd_; }
    int Release() { return std::exchange(fd_, -1); }
    void Reset(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

  private:
    int fd_;
};

void Check(int error, const char* what) {
    if (error != 0)
        throw EditorProcessError(std::string("Editorprogramm nicht gestartet: ") + what + ": " +
                                 std::strerror(error));
}

}  // namespace

struct EditorProcess::Native {
    pid_t pid;
    int fd;
    // The thread that started it: its end sends the parent-death signal.
    pid_t spawner;
    std::string display;
};

EditorProcess::EditorProcess(std::unique_ptr<Native> native, Protocol::EndHandle end)
    : native_(std::move(native)), channel_(end) {}

EditorProcess::~EditorProcess() {
    ::close(native_->fd);
    try {
        auto& state = State();
        const std::lock_guard lock(state.mutex);
        state.unreaped.push_back(native_->pid);
        ReapEnded(state.unreaped);
    } catch (...) {
        // Left to init.
    }
}

std::unique_ptr<EditorProcess> EditorProcess::Start() {
    const std::string program = EditorProgramPath();
    std::array<int, 2> pair{-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair.data()) != 0) Check(errno, "socketpair");
    Descriptor ours(pair[0]);
    Descriptor theirs(pair[1]);
    // Duplicated onto itself, descriptor 3 would keep its close-on-exec mark.
    if (theirs.Get() == ChildFd) {
        const int moved = ::fcntl(theirs.Get(), F_DUPFD_CLOEXEC, ChildFd + 1);
        if (moved < 0) Check(errno, "fcntl");
        theirs.Reset(moved);
    }

    FileActions actions;
    Check(posix_spawn_file_actions_addopen(actions.Get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0), "stdin");
    Check(posix_spawn_file_actions_addopen(actions.Get(), STDOUT_FILENO, "/dev/null", O_WRONLY, 0), "stdout");
    Check(posix_spawn_file_actions_adddup2(actions.Get(), theirs.Get(), ChildFd), "dup2");
    Check(posix_spawn_file_actions_addclosefrom_np(actions.Get(), ChildFd + 1), "closefrom");

    // The program starts with no signal blocked and the usual signals at their defaults, whatever the host's
    // thread had: an ignored SIGCHLD would break the program's own children.
    Attributes attributes;
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int signal : {SIGCHLD, SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM})
        sigaddset(&defaults, signal);
    Check(posix_spawnattr_setsigmask(attributes.Get(), &none), "sigmask");
    Check(posix_spawnattr_setsigdefault(attributes.Get(), &defaults), "sigdefault");
    Check(posix_spawnattr_setflags(attributes.Get(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF),
          "flags");

    std::string name = "skribol-editor";
    std::array<char*, 2> argv{name.data(), nullptr};
    pid_t pid = 0;
    Check(posix_spawn(&pid, program.c_str(), actions.Get(), attributes.Get(), argv.data(), environ),
          program.c_str());
    Trace("Editorprogramm " + program + " gestartet, Prozess " + std::to_string(pid), __LINE__);
    auto native = std::make_unique<Native>(Native{pid, ours.Get(), ::gettid(), Display()});
    return std::unique_ptr<EditorProcess>(new EditorProcess(std::move(native), ours.Release()));
}

long EditorProcess::Pid() const {
    return native_->pid;
}

std::unique_ptr<EditorProcess> EditorProcess::Acquire() {
    std::unique_ptr<EditorProcess> idle;
    {
        auto& state = State();
        const std::lock_guard lock(state.mutex);
        ReapEnded(state.unreaped);
        // Only the thread that started it may take it: the program ends with that thread.
        if (state.idle && state.idle->native_->spawner == ::gettid()) idle = std::move(state.idle);
    }
    // One that said something while idle, or hung up, or serves another display, is not used.
    const bool fresh = idle && std::chrono::steady_clock::now() - idle->idleSince_ < IdleUse;
    if (fresh && !idle->channel_.Readable() && idle->native_->display == Display()) {
        idle->reused_ = true;
        return idle;
    }
    idle.reset();
    return Start();
}

void EditorProcess::Release(std::unique_ptr<EditorProcess> process) {
    if (!process) return;
    process->reused_ = false;
    process->idleSince_ = std::chrono::steady_clock::now();
    std::unique_ptr<EditorProcess> dropped;
    {
        auto& state = State();
        const std::lock_guard lock(state.mutex);
        // The latest caller's is kept: it is the likeliest to call again.
        dropped = std::exchange(state.idle, std::move(process));
    }
}

}  // namespace Skribol::Process
