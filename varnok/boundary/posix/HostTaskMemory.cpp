#include <cstdlib>

#include "boundary/TaskMemory.h"

namespace Varnok::Boundary {
namespace {

void* AllocateWithMalloc(std::size_t size) noexcept {
    // Memory for the host, who releases it with free.
    return std::malloc(size);  // NOLINT(cppcoreguidelines-no-malloc,cppcoreguidelines-owning-memory)
}
void ReleaseWithFree(void* block) noexcept {
    std::free(block);  // NOLINT(cppcoreguidelines-no-malloc,cppcoreguidelines-owning-memory): host memory
}

}  // namespace

const TaskMemory& HostTaskMemory() noexcept {
    static constexpr TaskMemory MallocAndFree{AllocateWithMalloc, ReleaseWithFree};
    return MallocAndFree;
}

}  // namespace Varnok::Boundary
