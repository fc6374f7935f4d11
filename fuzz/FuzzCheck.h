#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <type_traits>

#include <pthread.h>

// What every fuzz target shares: the input as text, and a broken promise as a finding.
namespace Varnok::Fuzz {

inline std::string_view Text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// libFuzzer keeps the input that made the process abort.
inline void Require(bool promise, const char* what) {
    if (promise) return;
    std::fprintf(stderr, "broken promise: %s\n", what);
    std::abort();
}

// Runs `work` on a thread with the small stack a host's worker thread may have, so a reader that recurses
// once per input byte or two overflows it at sizes the fuzzer tries.
template <class Work>
void OnSmallStack(Work&& work) {
    constexpr std::size_t StackBytes = 256 * 1024;
    pthread_attr_t attributes;
    Require(pthread_attr_init(&attributes) == 0 && pthread_attr_setstacksize(&attributes, StackBytes) == 0,
            "a thread with a small stack");
    pthread_t thread;
    auto run = [](void* argument) -> void* {
        (*static_cast<std::remove_reference_t<Work>*>(argument))();
        return nullptr;
    };
    Require(pthread_create(&thread, &attributes, run, &work) == 0, "a thread started");
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

}  // namespace Varnok::Fuzz
