#pragma once

#include <cstddef>

// Memory that passes to the host, who releases it with free.
namespace Varnok::Boundary {

struct TaskMemory {
    void* (*Allocate)(std::size_t size) noexcept;
    void (*Release)(void* block) noexcept;
};

// malloc and free.
const TaskMemory& HostTaskMemory() noexcept;

}  // namespace Varnok::Boundary
