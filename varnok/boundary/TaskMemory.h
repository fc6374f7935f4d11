#pragma once

#include <cstddef>

#include <varnok/records/CxxInterface.h>

// Memory that passes to the host, who releases it with the system's task-memory release: free here,
// CoTaskMemFree on Windows.
namespace Varnok::Boundary {

struct TaskMemory {
    void* (*Allocate)(std::size_t size) noexcept;
    void (*Release)(void* block) noexcept;
};

// The system's task memory (malloc and free; CoTaskMemAlloc and CoTaskMemFree on Windows).
VARNOK_CXX_API const TaskMemory& HostTaskMemory() noexcept;

}  // namespace Varnok::Boundary
