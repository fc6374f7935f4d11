#pragma once

#include <cstring>
#include <string>
#include <string_view>

namespace Varnok::Components {

// Message data in SMTP's own form. Every line ends with CR LF: a bare CR or a bare LF becomes CR LF, since a
// server that ends lines at either would read "\n.\n" as the end of the data and what follows as commands.
// A line that starts with "." gets one more (the transparency rule), so no line of the message reads as the
// end of the data; a line starts at the very beginning and after every line end. Carries its state across
// chunks, so a CR LF split between two chunks stays one line end.
class DotStuffer {
  public:
    // Appends `in` to `out` in that form.
    void Stuff(std::string_view in, std::string& out);
    // The end of the data: where the last chunk ended with a CR, its LF.
    void Finish(std::string& out);

    // Hands `in` to `emit` in pieces, with the line ends made whole and an extra "." between two where a line
    // starts with one. A chunk in CR LF form without such a dot goes out as one piece.
    template <class Emit>
    void Pieces(std::string_view in, Emit&& emit) {
        if (in.empty()) return;
        std::size_t from = 0;
        std::size_t at = 0;
        if (crEnded_) {
            crEnded_ = false;
            if (in[0] == '\n') {
                at = 1;
            } else {
                emit(std::string_view("\n"));
            }
        }
        std::size_t nextCr = 0;
        std::size_t nextLf = 0;
        bool crSought = false;
        bool lfSought = false;
        while (at < in.size()) {
            if (lineStart_) {
                lineStart_ = false;
                if (in[at] == '.') {
                    emit(in.substr(from, at - from));
                    emit(std::string_view("."));
                    from = at;
                }
            }
            if (!crSought || nextCr < at) {
                nextCr = Find(in, '\r', at);
                crSought = true;
            }
            if (!lfSought || nextLf < at) {
                nextLf = Find(in, '\n', at);
                lfSought = true;
            }
            const std::size_t end = nextCr < nextLf ? nextCr : nextLf;
            if (end == std::string_view::npos) break;
            lineStart_ = true;
            if (in[end] == '\n') {
                // A bare LF: a CR LF is passed over at its CR.
                emit(in.substr(from, end - from));
                emit(std::string_view("\r\n"));
                from = end + 1;
                at = end + 1;
            } else if (end + 1 == in.size()) {
                // Whether its LF follows, the next chunk tells.
                crEnded_ = true;
                at = end + 1;
            } else if (in[end + 1] == '\n') {
                at = end + 2;
            } else {
                emit(in.substr(from, end + 1 - from));
                emit(std::string_view("\n"));
                from = end + 1;
                at = end + 1;
            }
        }
        emit(in.substr(from));
    }

  private:
    static std::size_t Find(std::string_view in, char c, std::size_t from) {
        const auto* found = static_cast<const char*>(std::memchr(in.data() + from, c, in.size() - from));
        return found == nullptr ? std::string_view::npos : static_cast<std::size_t>(found - in.data());
    }

    bool lineStart_ = true;
    bool crEnded_ = false;  // the latest chunk ended with a CR, handed on without its LF
};

}  // namespace Varnok::Components
