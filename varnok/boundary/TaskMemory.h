#pragma once

#include <cstddef>

#include <varnok/records/CxxInterface.h>

// Memory that passes to the host, who releases it with free.
namespace Varnok::Boundary {

struct TaskMemory {
    void* (*Allocate)(std::size_t size) noexcept;
    void (*Release)(void* block) noexcept;
};

// malloc and free.
VARNOK_CXX_API const TaskMemory& HostTaskMemory() noexcept;

}  // namespace Varnok::Boundary
