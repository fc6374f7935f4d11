#pragma once

#include <cstring>
#include <string>
#include <string_view>

namespace Varnok::Components {

// SMTP's transparency rule for message data: a line that starts with "." gets one more, so no line of the
// message reads as the end of the data. A line starts after CR LF and at the very beginning. Carries its
// state across chunks, so a CR LF split between two chunks is still seen.
class DotStuffer {
  public:
    // Appends `in` to `out` with a dot doubled at every line start.
    void Stuff(std::string_view in, std::string& out);
    // Hands `in` to `emit` in pieces, with an extra "." between two where a line starts with one.
    template <class Emit>
    void Pieces(std::string_view in, Emit&& emit) {
        std::size_t from = 0;
        std::size_t at = 0;
        while (at < in.size()) {
            if (lineStart_) {
                lineStart_ = false;
                if (in[at] == '.') {
                    emit(in.substr(from, at - from));
                    emit(std::string_view("."));
                    from = at;
                }
            }
            const auto* newline = static_cast<const char*>(std::memchr(in.data() + at, '\n', in.size() - at));
            if (newline == nullptr) {
                lastCr_ = in.back() == '\r';
                break;
            }
            const auto end = static_cast<std::size_t>(newline - in.data());
            lineStart_ = end > 0 ? in[end - 1] == '\r' : lastCr_;
            lastCr_ = false;
            at = end + 1;
        }
        emit(in.substr(from));
    }

  private:
    bool lineStart_ = true;
    bool lastCr_ = false;  // the latest chunk ended with CR
};

}  // namespace Varnok::Components
