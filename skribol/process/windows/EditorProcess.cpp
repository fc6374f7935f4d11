#include "process/EditorProcess.h"

// bcrypt.h needs the types windows.h declares.
#include <windows.h>

#include <bcrypt.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <tolvtrace/TolvTrace.h>

#include "process/EditorProgram.h"
#include "protocol/windows/Handle.h"

namespace Skribol::Process {
namespace {

using Protocol::Handle;

// What one frame is likely to need; a larger one simply waits for the reader.
constexpr DWORD PipeBufferBytes = 64U * 1024U;
// Well before the program's own minute runs out, so that a call never meets it on its way out.
constexpr std::chrono::seconds IdleUse{50};

void Trace(const std::string& text, int line) {
    Tolv::TOLV_TRACE::WriteToDebugLog(text, line, __FILE__, "Skribol::EditorProcess");
}

// The program kept idle for the next call. Any thread may take it: the job that ends it is the process's.
// Never destroyed, so that nothing of it runs at the host's exit while a call may still be blocked.
struct Programs {
    std::mutex mutex;
    std::unique_ptr<EditorProcess> idle;
};

Programs& State() {
    static auto* programs = new Programs();  // NOLINT(cppcoreguidelines-owning-memory): see above
    return *programs;
}

// Windows lets a program take the foreground only when the foreground process hands it on: the host's thread
// does, for each call, so that the editor comes to the front. A host that is not in front cannot; that is no
// failure.
void LetComeToFront(DWORD id) {
    ::AllowSetForegroundWindow(id);
}

[[noreturn]] void Fail(const char* what, DWORD error = ::GetLastError()) {
    throw EditorProcessError(std::string("Editorprogramm nicht gestartet: ") + what + ": Windows-Fehler " +
                             std::to_string(error));
}

// The job every editor program of this host runs in: held until the host ends, however it ends, and then
// closed by Windows, which ends the programs with it. Never closed here.
HANDLE HostJob() {
    static std::once_flag once;
    static HANDLE job = nullptr;
    std::call_once(once, [] {
        HANDLE made = ::CreateJobObjectW(nullptr, nullptr);
        if (made == nullptr) return;
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (::SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits, sizeof limits) ==
            FALSE) {
            ::CloseHandle(made);
            return;
        }
        job = made;
    });
    if (job == nullptr) Fail("CreateJobObject");
    return job;
}

// A name no other process can have taken first: FILE_FLAG_FIRST_PIPE_INSTANCE refuses one that exists.
std::wstring PipeName() {
    std::array<unsigned char, 16> random{};
    if (!BCRYPT_SUCCESS(
            ::BCryptGenRandom(nullptr, random.data(), random.size(), BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
        Fail("BCryptGenRandom", 0);
    std::wstring name = L"\\\\.\\pipe\\skribol-" + std::to_wstring(::GetCurrentProcessId()) + L"-";
    for (const unsigned char byte : random) {
        std::array<wchar_t, 3> hex{};
        std::swprintf(hex.data(), hex.size(), L"%02x", byte);
        name += hex.data();
    }
    return name;
}

std::filesystem::path FromUtf8(const std::string& utf8) {
    return {std::u8string(utf8.begin(), utf8.end())};
}

class AttributeList {
  public:
    explicit AttributeList(HANDLE inherited) : handle_(inherited) {
        SIZE_T size = 0;
        ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage_.resize(size);
        list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
        if (::InitializeProcThreadAttributeList(list_, 1, 0, &size) == FALSE) Fail("Attributliste");
        if (::UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &handle_, sizeof handle_,
                                        nullptr, nullptr) == FALSE) {
            ::DeleteProcThreadAttributeList(list_);
            Fail("Handle-Liste");
        }
    }
    ~AttributeList() { ::DeleteProcThreadAttributeList(list_); }
    AttributeList(const AttributeList&) = delete;
    AttributeList& operator=(const AttributeList&) = delete;
    [[nodiscard]] LPPROC_THREAD_ATTRIBUTE_LIST Get() const { return list_; }

  private:
    // Read by the list until it is deleted.
    HANDLE handle_;
    std::vector<unsigned char> storage_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

}  // namespace

struct EditorProcess::Native {
    Handle process;
    DWORD id;
    Handle pipe;
};

EditorProcess::EditorProcess(std::unique_ptr<Native> native, Protocol::EndHandle end)
    : native_(std::move(native)), channel_(end) {}

// Closing our end is the hang-up the program ends on; the job ends it only with the host.
EditorProcess::~EditorProcess() = default;

long EditorProcess::Pid() const {
    return static_cast<long>(native_->id);
}

std::unique_ptr<EditorProcess> EditorProcess::Start() {
    const std::string path = EditorProgramPath();
    const std::filesystem::path program = FromUtf8(path);
    HANDLE job = HostJob();
    const std::wstring name = PipeName();
    // Ours is never inherited; theirs is, but only by this child, named in the handle list.
    Handle ours(::CreateNamedPipeW(
        name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, PipeBufferBytes,
        PipeBufferBytes, 0, nullptr));
    if (!ours) Fail("CreateNamedPipe");
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Handle theirs(::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, &inheritable, OPEN_EXISTING,
                                FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION,
                                nullptr));
    if (!theirs) Fail("CreateFile");

    AttributeList attributes(theirs.Get());
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    // No standard handles: the program writes only to the trace.
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.lpAttributeList = attributes.Get();
    // The program's name quoted, as Windows splits the line; the handle value its only argument.
    std::wstring line =
        L"\"" + program.wstring() + L"\" " + std::to_wstring(reinterpret_cast<std::uintptr_t>(theirs.Get()));
    PROCESS_INFORMATION started{};
    // Suspended until it is in the job, so that nothing of it runs outside.
    if (::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                         CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT,
                         nullptr, nullptr, &startup.StartupInfo, &started) == FALSE)
        Fail("CreateProcess");
    Handle process(started.hProcess);
    const Handle thread(started.hThread);
    if (::AssignProcessToJobObject(job, process.Get()) == FALSE) {
        const DWORD error = ::GetLastError();
        ::TerminateProcess(process.Get(), 1);
        Fail("AssignProcessToJobObject", error);
    }
    ::ResumeThread(thread.Get());
    LetComeToFront(started.dwProcessId);
    Trace("Editorprogramm " + path + " gestartet, Prozess " + std::to_string(started.dwProcessId), __LINE__);
    const auto end = reinterpret_cast<Protocol::EndHandle>(ours.Get());
    return std::unique_ptr<EditorProcess>(new EditorProcess(
        std::make_unique<Native>(Native{std::move(process), started.dwProcessId, std::move(ours)}), end));
}

std::unique_ptr<EditorProcess> EditorProcess::Acquire() {
    std::unique_ptr<EditorProcess> idle;
    {
        auto& state = State();
        const std::lock_guard lock(state.mutex);
        idle = std::move(state.idle);
    }
    // One that said something while idle, or hung up, is not used.
    const bool fresh = idle && std::chrono::steady_clock::now() - idle->idleSince_ < IdleUse;
    if (fresh && !idle->channel_.Readable()) {
        idle->reused_ = true;
        LetComeToFront(idle->native_->id);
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
