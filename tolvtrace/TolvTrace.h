#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#ifndef TOLVTRACE_API
#define TOLVTRACE_API __attribute__((visibility("default")))
#endif

namespace Tolv {

// How an object is turned into trace text: a text as it is, an absent value as such, a record through
// its summary (ToString), anything else through a TraceText() found next to its type.
template <class T>
std::string RenderForTrace(const T& object);

namespace detail {
template <class T>
concept HasToString = requires(const T& t) {
    { t.ToString() } -> std::convertible_to<std::string>;
};
template <class T>
concept HasTraceText = requires(const T& t) {
    { TraceText(t) } -> std::convertible_to<std::string>;
};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
}  // namespace detail

inline constexpr std::string_view AbsentObject = "<null>";

template <class T>
std::string RenderForTrace(const T& object) {
    if constexpr (detail::IsOptional<T>::value) {
        return object ? RenderForTrace(*object) : std::string(AbsentObject);
    } else if constexpr (std::is_pointer_v<T>) {
        return object ? RenderForTrace(*object) : std::string(AbsentObject);
    } else if constexpr (std::convertible_to<const T&, std::string_view>) {
        return std::string(std::string_view(object));
    } else if constexpr (detail::HasToString<T>) {
        return object.ToString();
    } else if constexpr (detail::HasTraceText<T>) {
        return TraceText(object);
    } else {
        static_assert(detail::HasTraceText<T>, "no trace rendering for this type");
    }
}

class TOLVTRACE_API TOLV_TRACE {
  public:
    // Object form. The flags say what the object is to the caller: flag1 what it was called with, flag2 what
    // it hands back, flag3 a failure; the integer is a level (0: none). They are shown as words in the entry
    // and change nothing else.
    template <class T>
    static void WriteToDebugLog(const T& object, bool flag1, bool flag2, bool flag3, std::int32_t level,
                                std::int32_t line, std::string_view sourceFile,
                                std::string_view operation) noexcept {
        if (!IsOn()) return;
        try {
            WriteObject(RenderForTrace(object), flag1, flag2, flag3, level, line, sourceFile, operation);
        } catch (...) {
            // Tracing never disturbs the caller.
        }
    }

    // Text form.
    static void WriteToDebugLog(std::string_view text, std::int32_t line, std::string_view sourceFile,
                                std::string_view operation,
                                const std::function<void(std::string_view)>& callback = {}) noexcept;

    // Turns tracing on when it is off, and off when it is on.
    static void SWITCH() noexcept;

    static bool IsOn() noexcept;
    // Where the trace file lies (also while tracing is off).
    static std::string FilePath();

  private:
    static void WriteObject(const std::string& rendered, bool flag1, bool flag2, bool flag3,
                            std::int32_t level, std::int32_t line, std::string_view sourceFile,
                            std::string_view operation) noexcept;
};

}  // namespace Tolv
