#include "TolvTrace.h"

#include <atomic>
#include <cstdlib>

namespace Tolv {
namespace {
// Placeholder until the file sink lands: tracing is accepted and dropped.
std::atomic<bool>& Switch() {
    static std::atomic<bool> on{std::getenv("TOLV_TRACE") != nullptr};
    return on;
}
}  // namespace

void TOLV_TRACE::WriteToDebugLog(std::string_view, std::int32_t, std::string_view, std::string_view,
                                 const std::function<void(std::string_view)>&) noexcept {}
void TOLV_TRACE::SWITCH() noexcept { Switch() = !Switch(); }
bool TOLV_TRACE::IsOn() noexcept { return Switch(); }
std::string TOLV_TRACE::FilePath() { return {}; }
void TOLV_TRACE::WriteObject(const std::string&, bool, bool, bool, std::int32_t, std::int32_t, std::string_view,
                             std::string_view) noexcept {}
}  // namespace Tolv
