// The host-side half of the test driver: no Qt. Loaded into a test host, it opens a hub (an abstract Unix
// socket) and has the editor programs that the host's library starts preload the agent, which connects to the
// hub; every call below asks the agents. Windows that are not ours (the host's own, WM_DELETE_WINDOW) go
// through xcb.
#include "EditorDriver.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "DriverWire.h"

namespace {

using Clock = std::chrono::steady_clock;
using Fields = std::vector<std::string>;

// Until when an agent may start on a request (a busy program drops it and its turn comes in the next round),
// and how much longer its answer may take to come: a request begun in time is never asked again.
constexpr int StartMs = 500;
// Together with StartMs, one agent can hold up a round for 500 + 2000 = 2500 ms, so a call may
// outlast the time-out it was given.
constexpr int AnswerGraceMs = 2000;

// One connected editor program. The link lives until its socket fails or closes, and its window
// ids go with it.
struct AgentLink {
    int fd;
    std::string buffer;
    // Ids this program reported to EditorDriverWaitEditor; they decide which agent a command on a
    // window goes to. An id stays here after its window has closed.
    std::set<uint64_t> windows;
    // Handed out already. Per program: the X server gives a new client the ids of one that left.
    std::set<uint64_t> seen;
};

// The mutex guards the list of agents and the request counter. One counter serves all agents, so
// no two requests share an id and a late answer cannot pass for a newer one.
struct Hub {
    std::mutex mutex;
    int listener = -1;
    std::vector<AgentLink> agents;
    std::uint64_t next = 1;
};

// Made on first use, because OpenHub already needs it while the library is being loaded, when the
// order of other static objects is not settled.
Hub& State() {
    static auto* hub = new Hub();
    return *hub;
}

std::int64_t Nanoseconds(Clock::time_point at) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
}

// The listener does not block, so accept4 fails as soon as no connection is waiting and the loop
// ends. The accepted sockets do block, which is why ReadLine polls before it receives. Call it
// with the hub's mutex held.
void AcceptAgents(Hub& hub) {
    for (;;) {
        const int fd = ::accept4(hub.listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        hub.agents.push_back({fd, {}, {}, {}});
    }
}

// One line from the agent, waiting until the deadline; nullopt when none came or the agent is gone.
std::optional<Fields> ReadLine(AgentLink& agent, Clock::time_point deadline, bool& gone) {
    for (;;) {
        // Lines already buffered come first, since an earlier recv may have brought more than one;
        // they are returned even when the deadline has passed.
        const std::size_t end = agent.buffer.find('\n');
        if (end != std::string::npos) {
            Fields fields = DriverWire::Split(std::string_view(agent.buffer).substr(0, end));
            agent.buffer.erase(0, end + 1);
            return fields;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return std::nullopt;
        pollfd entry{agent.fd, POLLIN, 0};
        // A time-out or an interrupted poll only leads back to the deadline check, which alone
        // decides whether to give up.
        if (::poll(&entry, 1, static_cast<int>(left)) <= 0) continue;
        char chunk[65536];
        const ssize_t n = ::recv(agent.fd, chunk, sizeof chunk, 0);
        // Zero means the program closed its end. Only this sets gone here; a program that is
        // merely slow keeps its link.
        if (n <= 0) {
            gone = true;
            return std::nullopt;
        }
        agent.buffer.append(chunk, static_cast<std::size_t>(n));
    }
}

// Asks one agent; its answer without the request id, or nullopt.
std::optional<Fields> Ask(Hub& hub, AgentLink& agent, const Fields& request, bool& gone) {
    const std::string id = std::to_string(hub.next++);
    const auto start = Clock::now() + std::chrono::milliseconds(StartMs);
    const auto deadline = start + std::chrono::milliseconds(AnswerGraceMs);
    // As request 1, {"editors", "C-Host"} becomes the fields 1, the start limit in nanoseconds,
    // editors, C-Host. The agent drops the request if it gets to it after that limit.
    Fields line{id, std::to_string(Nanoseconds(start))};
    line.insert(line.end(), request.begin(), request.end());
    const std::string text = DriverWire::Join(line);
    // A line sent in part would run into the next request, so it counts as a lost agent too.
    if (::send(agent.fd, text.data(), text.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(text.size())) {
        gone = true;
        return std::nullopt;
    }
    for (;;) {
        // The deadline is fixed before the loop, so skipping outdated answers does not lengthen
        // the wait.
        auto answer = ReadLine(agent, deadline, gone);
        if (!answer) return std::nullopt;
        // An answer to an earlier request that came too late.
        if (answer->empty() || answer->front() != id) continue;
        answer->erase(answer->begin());
        return answer;
    }
}

// Asks every agent (or the one that owns `window`) until `accept` takes an answer or the time runs out.
template <class Accept>
bool Poll(int timeoutMs, const Fields& request, uint64_t window, Accept accept) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        {
            auto& hub = State();
            // Held for the whole round, answers included, and released only for the pause between
            // rounds: a call from another thread waits meanwhile. accept runs under this lock too,
            // so it must not call Poll or lock the hub itself.
            const std::lock_guard lock(hub.mutex);
            // Repeated in each round, because an editor program may start and connect while the
            // call is already waiting.
            AcceptAgents(hub);
            // Window 0, or an id no agent has reported, is in no set; owned then stays false and
            // the request goes to all agents.
            bool owned = false;
            for (auto& agent : hub.agents) owned = owned || agent.windows.contains(window);
            for (auto it = hub.agents.begin(); it != hub.agents.end();) {
                if (owned && !it->windows.contains(window)) {
                    ++it;
                    continue;
                }
                bool gone = false;
                auto answer = Ask(hub, *it, request, gone);
                if (answer && accept(*it, *answer)) return true;
                if (gone) {
                    ::close(it->fd);
                    // erase already gives the next agent, so the iterator is advanced only in the
                    // other branches.
                    it = hub.agents.erase(it);
                } else {
                    ++it;
                }
            }
        }
        // Checked after the round, so even a time-out of 0 asks once.
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Commands on one window: answered once by its agent.
std::optional<Fields> OnWindow(uint64_t window, const Fields& request, int timeoutMs = 5000) {
    // "none" is not accepted, so a control that appears a little later is still found. The price
    // is that a wrong name fails only after the full time-out, 5 seconds by default.
    std::optional<Fields> result;
    Poll(timeoutMs, request, window, [&](AgentLink&, const Fields& answer) {
        if (answer.empty() || answer[0] != "ok") return false;
        result = answer;
        return true;
    });
    return result;
}

// Cuts the text to fit and always terminates it: "Hallo" in a buffer of 4 becomes "Hal". The cut
// counts bytes, not characters. A null buffer means the caller does not want the text.
void Copy(const std::string& from, char* to, int size) {
    if (to == nullptr || size <= 0) return;
    const std::size_t length = std::min<std::size_t>(from.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(to, from.data(), length);
    to[length] = '\0';
}

// The environment variable wins. Otherwise dladdr tells which file this very function was loaded
// from, and the agent is expected in the same directory.
std::string AgentPath() {
    if (const char* path = std::getenv("SKRIBOL_DRIVER_AGENT"); path != nullptr && *path != '\0') return path;
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&EditorDriverWaitEditor), &info) == 0 || info.dli_fname == nullptr)
        return {};
    return (std::filesystem::path(info.dli_fname).parent_path() / "libskribol_editor_agent.so").string();
}

// At load: the hub, and the preload for the programs this process starts from now on.
__attribute__((constructor)) void OpenHub() {
    auto& hub = State();
    const std::string name =
        "skribol-driver-" + std::to_string(::getpid()) + "-" + std::to_string(Nanoseconds(Clock::now()));
    hub.listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The copy has no bound of its own, so the name must fit behind the leading NUL, in 107 bytes
    // on Linux. The prefix has 15, the nanoseconds at most 19, and the process id and the dash add
    // only a few.
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    // The hub listens before the environment names it, so a program started afterwards can connect
    // at once and waits in the queue until AcceptAgents runs. On failure the environment stays
    // untouched and programs start without the agent.
    if (::bind(hub.listener, reinterpret_cast<sockaddr*>(&address),
               static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size())) != 0 ||
        ::listen(hub.listener, 64) != 0)
        return;
    ::setenv("SKRIBOL_DRIVER_HUB", name.c_str(), 1);
    // What SKRIBOL_PRELOAD names goes first, since a sanitizer runtime such as ASan's must be
    // loaded ahead of other libraries. An LD_PRELOAD set before is replaced.
    std::string preload;
    if (const char* sanitizers = std::getenv("SKRIBOL_PRELOAD"); sanitizers != nullptr && *sanitizers != '\0')
        preload = std::string(sanitizers) + ":";
    ::setenv("LD_PRELOAD", (preload + AgentPath()).c_str(), 1);
}

}  // namespace

// Asks all agents, because it is not yet known which program will show the window. Recording the
// id as the agent's own is what lets the later calls reach the right program.
extern "C" uint64_t EditorDriverWaitEditor(const char* caption, int timeoutMs) {
    uint64_t found = 0;
    Poll(timeoutMs, {"editors", caption}, 0, [&](AgentLink& agent, const Fields& answer) {
        if (answer.empty() || answer[0] != "ok") return false;
        for (std::size_t i = 1; i < answer.size(); ++i) {
            const uint64_t window = std::stoull(answer[i]);
            agent.windows.insert(window);
            // Only the first new window is handed out, so two editors with the same caption are
            // returned by two calls, one each.
            if (!agent.seen.insert(window).second) continue;
            found = window;
            return true;
        }
        return false;
    });
    return found;
}

// The agent answers after the last key, so on 0 the whole text has been typed.
extern "C" int EditorDriverType(uint64_t window, const char* control, const char* text) {
    return OnWindow(window, {"type", std::to_string(window), control, text}) ? 0 : -1;
}

// 0 tells that the button was found and its click queued, not that the click has run; wait for its
// effect with another call, such as EditorDriverAnswerBox.
extern "C" int EditorDriverClick(uint64_t window, const char* control) {
    return OnWindow(window, {"click", std::to_string(window), control}) ? 0 : -1;
}

extern "C" int EditorDriverGesture(uint64_t window) {
    return OnWindow(window, {"gesture", std::to_string(window)}) ? 0 : -1;
}

extern "C" int EditorDriverControl(uint64_t window, const char* control, int* enabled, int* visible,
                                   double* opacity) {
    const auto answer = OnWindow(window, {"control", std::to_string(window), control});
    // On -1 the outputs keep their old values; otherwise all three are written, so none may be
    // null.
    if (!answer || answer->size() < 4) return -1;
    *enabled = std::stoi((*answer)[1]);
    *visible = std::stoi((*answer)[2]);
    *opacity = std::stod((*answer)[3]);
    return 0;
}

// Asks for 2 seconds only. A missing window answers "none" until then, which ends in -1.
extern "C" int EditorDriverEnabled(uint64_t window) {
    const auto answer = OnWindow(window, {"enabled", std::to_string(window)}, 2000);
    if (!answer || answer->size() < 2) return -1;
    return std::stoi((*answer)[1]);
}

extern "C" int EditorDriverAnswerBox(int timeoutMs, char* caption, int captionSize, char* text, int textSize,
                                     int* icon, uint64_t* parent, int* modality) {
    const bool answered = Poll(timeoutMs, {"box"}, 0, [&](AgentLink&, const Fields& answer) {
        // "ok" and five values. The agent has confirmed the box by the time they arrive, so each
        // box is reported once. Outputs passed as null are left out.
        if (answer.size() < 6 || answer[0] != "ok") return false;
        Copy(answer[1], caption, captionSize);
        Copy(answer[2], text, textSize);
        if (icon != nullptr) *icon = std::stoi(answer[3]);
        if (parent != nullptr) *parent = std::stoull(answer[4]);
        if (modality != nullptr) *modality = std::stoi(answer[5]);
        return true;
    });
    return answered ? 0 : -1;
}

extern "C" int EditorDriverFileDialog(int timeoutMs, char* texts, int textsSize) {
    const bool answered = Poll(timeoutMs, {"file-dialog"}, 0, [&](AgentLink&, const Fields& answer) {
        if (answer.size() < 2 || answer[0] != "ok") return false;
        std::string joined;
        for (std::size_t i = 1; i < answer.size(); ++i) joined += answer[i] + "\n";
        Copy(joined, texts, textsSize);
        return true;
    });
    return answered ? 0 : -1;
}

// Asks with "showing", which only looks; "box" would confirm the box as well.
extern "C" int EditorDriverWaitBox(int timeoutMs) {
    const bool shown = Poll(timeoutMs, {"showing"}, 0, [](AgentLink&, const Fields& answer) {
        return !answer.empty() && answer[0] == "ok";
    });
    return shown ? 0 : -1;
}

extern "C" int EditorDriverClose(uint64_t window) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    // xcb_connect returns an object even when it fails, so the error has to be queried and the
    // object released all the same.
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        return -1;
    }
    auto atom = [&](const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t value = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return value;
    };
    // A user can close only a window that is on the screen.
    bool viewable = false;
    const auto end = Clock::now() + std::chrono::seconds(20);
    while (!viewable && Clock::now() < end) {
        xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
            connection, xcb_get_window_attributes(connection, static_cast<xcb_window_t>(window)), nullptr);
        // No reply means that the window does not exist, or not yet. Viewable requires that its
        // ancestors are mapped too, not just the window itself.
        viewable = attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        if (!viewable) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!viewable) {
        xcb_disconnect(connection);
        return -1;
    }
    // With an empty event mask the X server hands the event to the client that created the window.
    // 0 therefore says that the request was delivered; the editor may still ask or stay open,
    // which EditorDriverWaitGone finds out.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = static_cast<xcb_window_t>(window);
    message.type = atom("WM_PROTOCOLS");
    message.data.data32[0] = atom("WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    // Checked, so that the server has delivered the message before we hang up.
    xcb_generic_error_t* error = xcb_request_check(
        connection, xcb_send_event_checked(connection, 0, static_cast<xcb_window_t>(window),
                                           XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message)));
    const int result = error == nullptr ? 0 : -1;
    std::free(error);
    xcb_disconnect(connection);
    return result;
}

extern "C" int EditorDriverWaitGone(uint64_t window, int timeoutMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Only ids that EditorDriverWaitEditor has seen are recorded, so any other window counts
        // as gone at once.
        bool present = false;
        {
            auto& hub = State();
            const std::lock_guard lock(hub.mutex);
            for (auto& agent : hub.agents) present = present || agent.windows.contains(window);
        }
        // Its program gone (the agent hung up) or the window no longer there.
        if (!present) return 0;
        // A living program answers "ok" with 0 or 1, so this returns without using up its second.
        // No answer means that the program ended or is busy, and the check below tells the two
        // apart: a busy one still owns the window and the wait goes on.
        const auto answer = OnWindow(window, {"has", std::to_string(window)}, 1000);
        if (!answer) {
            // No agent owns it any more.
            auto& hub = State();
            const std::lock_guard lock(hub.mutex);
            bool owned = false;
            for (auto& agent : hub.agents) owned = owned || agent.windows.contains(window);
            if (!owned) return 0;
        } else if ((*answer)[1] == "0") {
            return 0;
        }
        if (Clock::now() > end) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

extern "C" uint64_t EditorDriverForeignWindow(int x, int y, int width, int height) {
    // Kept for the life of the process, as a host's window would be.
    static xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) != 0) return 0;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t window = xcb_generate_id(connection);
    // The values must stand in the order of the mask bits, the background before
    // override-redirect. The latter keeps the window manager out, so the window appears exactly
    // where it was asked for.
    const uint32_t values[] = {screen->white_pixel, 1};
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, static_cast<int16_t>(x),
                      static_cast<int16_t>(y), static_cast<uint16_t>(width), static_cast<uint16_t>(height), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(connection, window);
    // The X server handles a client's requests in order, so once this reply is here the window has
    // been created and mapped. The geometry itself is not used.
    xcb_get_geometry_reply_t* reply =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    std::free(reply);
    return window;
}

extern "C" int EditorDriverWindowPid(uint64_t window) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    int pid = -1;
    if (xcb_connection_has_error(connection) == 0) {
        // The length passed on leaves out the terminating NUL: sizeof gives 12 for the 11
        // characters.
        const char name[] = "_NET_WM_PID";
        xcb_intern_atom_reply_t* atom =
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
        if (atom != nullptr) {
            xcb_get_property_reply_t* property =
                xcb_get_property_reply(connection,
                                       xcb_get_property(connection, 0, static_cast<xcb_window_t>(window),
                                                        atom->atom, XCB_ATOM_CARDINAL, 0, 1),
                                       nullptr);
            // The request asks for one unit of 32 bits, which makes 4 bytes. A window without the
            // property gives length 0, and pid stays -1.
            if (property != nullptr && xcb_get_property_value_length(property) == 4)
                pid = static_cast<int>(*static_cast<uint32_t*>(xcb_get_property_value(property)));
            std::free(property);
        }
        std::free(atom);
    }
    xcb_disconnect(connection);
    return pid;
}
