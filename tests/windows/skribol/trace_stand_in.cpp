// The trace, off, for programs that build the library's process files without the trace's DLL.
#include <tolvtrace/TolvTrace.h>

namespace Tolv {

void TOLV_TRACE::WriteToDebugLog(std::string_view /*text*/, std::int32_t /*line*/,
                                 std::string_view /*sourceFile*/, std::string_view /*operation*/,
                                 const std::function<void(std::string_view)>& /*callback*/) noexcept {}

bool TOLV_TRACE::IsOn() noexcept {
    return false;
}

}  // namespace Tolv
