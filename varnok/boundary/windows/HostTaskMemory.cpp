#include <objbase.h>
#include <windows.h>

#include "boundary/TaskMemory.h"

// The COM task allocator: the one heap a host built with any compiler and runtime shares with us.
namespace Varnok::Boundary {
namespace {

void* AllocateTaskMemory(std::size_t size) noexcept {
    return ::CoTaskMemAlloc(size);
}
void ReleaseTaskMemory(void* block) noexcept {
    ::CoTaskMemFree(block);
}

}  // namespace

const TaskMemory& HostTaskMemory() noexcept {
    static constexpr TaskMemory CoTaskMemory{AllocateTaskMemory, ReleaseTaskMemory};
    return CoTaskMemory;
}

}  // namespace Varnok::Boundary
