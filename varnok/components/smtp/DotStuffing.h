#pragma once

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
    // Hands each piece of `in` to `emit`, with an extra "." at every line start: no copy of the rest.
    template <class Emit>
    void Pieces(std::string_view in, Emit&& emit) {
        std::size_t from = 0;
        for (std::size_t i = 0; i < in.size(); ++i) {
            const char c = in[i];
            if (state_ == State::LineStart && c == '.') {
                emit(in.substr(from, i - from));
                emit(std::string_view("."));
                from = i;
            }
            state_ = c == '\r'                                 ? State::AfterCr
                     : (state_ == State::AfterCr && c == '\n') ? State::LineStart
                                                               : State::InLine;
        }
        emit(in.substr(from));
    }

  private:
    enum class State { LineStart, AfterCr, InLine };
    State state_ = State::LineStart;
};

}  // namespace Varnok::Components
