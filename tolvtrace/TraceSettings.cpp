/*
 * Turns environment variables, read through the caller's lookup, into trace settings; the sizes,
 * file count and wait time keep their defaults.
 */
#include "TraceSettings.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

#include "TraceSystem.h"

namespace Tolv {
namespace {

std::string Lower(std::string_view text) {
    std::string out(text);
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // bytes above 127 can be as plain char.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

bool MeansOn(const char* value) {
    if (value == nullptr) return false;
    static constexpr std::array<std::string_view, 4> yes{"1", "true", "yes", "on"};
    return std::find(yes.begin(), yes.end(), Lower(value)) != yes.end();
}

}  // namespace

TraceSettings SettingsFromEnvironment(const EnvironmentLookup& lookup) {
    TraceSettings settings;
    settings.On = MeansOn(lookup("TOLV_TRACE"));
    const char* file = lookup("TOLV_TRACE_FILE");
    // A variable set to an empty string counts as unset.
    settings.FilePath =
        file != nullptr && file[0] != '\0' ? std::string(file) : System::DefaultTraceFile(lookup);
    return settings;
}

}  // namespace Tolv
