/*
 * Fills the switch and the file path of TraceSettings from environment variables; the size, count
 * and wait limits keep their defaults. Variables are read through the lookup passed in, so a
 * caller can supply other values than the real environment.
 */
#include "TraceSettings.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace Tolv {
namespace {

std::string Lower(std::string_view text) {
    std::string out(text);
    // The unsigned char parameter matters: tolower is undefined for negative values other than
    // EOF.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

bool MeansOn(const char* value) {
    if (value == nullptr) return false;
    static constexpr std::array<std::string_view, 4> yes{"1", "true", "yes", "on"};
    // The whole value must match, in any case: "ON" switches on, "2" or "on " does not.
    return std::find(yes.begin(), yes.end(), Lower(value)) != yes.end();
}

// XDG wants absolute paths; a relative one is ignored.
const char* AbsoluteOrNull(const char* path) {
    return path != nullptr && path[0] == '/' ? path : nullptr;
}

std::string DefaultFilePath(const EnvironmentLookup& lookup) {
    if (const char* state = AbsoluteOrNull(lookup("XDG_STATE_HOME")))
        return std::string(state) + "/varnok/trace.log";
    if (const char* home = AbsoluteOrNull(lookup("HOME")))
        return std::string(home) + "/.local/state/varnok/trace.log";
    // With no usable variable, user id 1000 gets /tmp/varnok-trace-1000/trace.log.
    const char* temp = AbsoluteOrNull(lookup("TMPDIR"));
    // A folder of the user's own, so nobody else can place or read the file.
    return std::string(temp != nullptr ? temp : "/tmp") + "/varnok-trace-" + std::to_string(::getuid()) +
           "/trace.log";
}

}  // namespace

TraceSettings SettingsFromEnvironment(const EnvironmentLookup& lookup) {
    TraceSettings settings;
    settings.On = MeansOn(lookup("TOLV_TRACE"));
    const char* file = lookup("TOLV_TRACE_FILE");
    // An empty variable counts as unset. A given path is taken as it is, even a relative one.
    settings.FilePath = file != nullptr && file[0] != '\0' ? std::string(file) : DefaultFilePath(lookup);
    return settings;
}

}  // namespace Tolv
