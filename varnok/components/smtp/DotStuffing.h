#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace Varnok::Components {

// Message data in SMTP's own form. Every line ends with CR LF: a bare LF, and a CR that no LF follows, each
// become CR LF, since a server that ends lines at either would read "\n.\n" or "\r.\r" as the end of the data
// and what follows as commands. CRs just before a LF belong to that line end (CR CR LF is what a CR LF
// message becomes where a server adds a CR to each stored line). A line that starts with "." gets one more
// (the transparency rule), so no line of the message reads as the end of the data; a line starts at the very
// beginning and after every line end. Carries its state across chunks, so a line end split between two
// chunks stays what it is.
class DotStuffer {
  public:
    // Appends `in` to `out` in that form.
    void Stuff(std::string_view in, std::string& out);
    // The end of the data: the CRs that ended the last chunk, each as a line end.
    void Finish(std::string& out);

    // Hands `in` to `emit` in pieces, with the line ends made whole and an extra "." between two where a line
    // starts with one. A chunk in CR LF form without such a dot goes out as one piece.
    template <class Emit>
    void Pieces(std::string_view in, Emit&& emit) {
        std::size_t from = 0;
        std::size_t at = 0;
        if (heldCrs_ > 0) {
            // CRs that ended the chunk before: what follows them decides.
            while (at < in.size() && in[at] == '\r') ++at;
            if (at == in.size()) {
                heldCrs_ += at;
                return;
            }
            const bool lf = in[at] == '\n';
            EmitLineEnds(lf ? 1 : heldCrs_ + at, emit);
            heldCrs_ = 0;
            if (lf) ++at;
            from = at;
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
                // A bare LF: CRs before a LF are taken with their first.
                emit(in.substr(from, end - from));
                emit(std::string_view("\r\n"));
                from = end + 1;
                at = end + 1;
                continue;
            }
            std::size_t past = end + 1;
            while (past < in.size() && in[past] == '\r') ++past;
            if (past == in.size()) {
                // Whether a LF follows, the next chunk tells.
                emit(in.substr(from, end - from));
                heldCrs_ = past - end;
                from = past;
                at = past;
            } else if (in[past] != '\n') {
                emit(in.substr(from, end - from));
                EmitLineEnds(past - end, emit);
                from = past;
                at = past;
            } else if (past == end + 1) {
                at = past + 1;  // CR LF as it should be
            } else {
                emit(in.substr(from, end - from));
                EmitLineEnds(1, emit);
                from = past + 1;
                at = past + 1;
            }
        }
        if (from < in.size()) emit(in.substr(from));
    }

  private:
    static std::size_t Find(std::string_view in, char c, std::size_t from) {
        const auto* found = static_cast<const char*>(std::memchr(in.data() + from, c, in.size() - from));
        return found == nullptr ? std::string_view::npos : static_cast<std::size_t>(found - in.data());
    }
    template <class Emit>
    static void EmitLineEnds(std::size_t count, Emit& emit) {
        for (std::size_t i = 0; i < count; ++i) emit(std::string_view("\r\n"));
    }

    bool lineStart_ = true;
    std::size_t heldCrs_ = 0;  // CRs that ended the latest chunk, not handed on yet
};

}  // namespace Varnok::Components
