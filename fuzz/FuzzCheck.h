#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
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
// once per input byte or two overflows it at sizes the fuzzer tries. It is one thread for the whole run: a
// new thread per input leaves GLib's per-thread blocks (its slice magazines) to be freed by the next one, so
// an input seems to keep memory, and after a thousand such inputs libFuzzer stops its leak check per input.
class SmallStackThread {
  public:
    static SmallStackThread& Instance() {
        static SmallStackThread thread;
        return thread;
    }

    void Run(void (*call)(void*), void* argument) {
        std::unique_lock lock(mutex_);
        call_ = call;
        argument_ = argument;
        ++given_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return done_ == given_; });
    }

    SmallStackThread(const SmallStackThread&) = delete;
    SmallStackThread& operator=(const SmallStackThread&) = delete;

  private:
    static constexpr std::size_t StackBytes = 256 * 1024;

    SmallStackThread() {
        pthread_attr_t attributes;
        Require(
            pthread_attr_init(&attributes) == 0 && pthread_attr_setstacksize(&attributes, StackBytes) == 0,
            "a thread with a small stack");
        auto loop = [](void* self) -> void* {
            static_cast<SmallStackThread*>(self)->Serve();
            return nullptr;
        };
        Require(pthread_create(&thread_, &attributes, loop, this) == 0, "a thread started");
        pthread_attr_destroy(&attributes);
    }
    // At the process's end, between inputs.
    ~SmallStackThread() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        pthread_join(thread_, nullptr);
    }

    void Serve() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return given_ != done_ || stopping_; });
            if (stopping_) return;
            lock.unlock();
            call_(argument_);
            lock.lock();
            ++done_;
            changed_.notify_all();
        }
    }

    pthread_t thread_{};
    std::mutex mutex_;
    std::condition_variable changed_;
    void (*call_)(void*) = nullptr;
    void* argument_ = nullptr;
    std::uint64_t given_ = 0;
    std::uint64_t done_ = 0;
    bool stopping_ = false;
};

template <class Work>
void OnSmallStack(Work&& work) {
    SmallStackThread::Instance().Run(
        [](void* argument) { (*static_cast<std::remove_reference_t<Work>*>(argument))(); }, &work);
}

}  // namespace Varnok::Fuzz
