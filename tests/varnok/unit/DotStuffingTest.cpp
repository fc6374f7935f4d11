#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/smtp/DotStuffing.h"

using Varnok::Components::DotStuffer;

namespace {

// The rule spelled out byte by byte: a LF with the CRs just before it, and every other CR, each become CR LF;
// a dot at the start of a line (at the very start, or after any line end) is doubled.
std::string Reference(const std::string& in) {
    std::string out;
    bool lineStart = true;
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (lineStart && in[i] == '.') out += '.';
        lineStart = false;
        if (in[i] == '\r') {
            std::size_t past = i;
            while (past < in.size() && in[past] == '\r') ++past;
            if (past < in.size() && in[past] == '\n') {
                out += "\r\n";
                i = past;
            } else {
                for (; i < past; ++i) out += "\r\n";
                --i;
            }
            lineStart = true;
        } else if (in[i] == '\n') {
            out += "\r\n";
            lineStart = true;
        } else {
            out += in[i];
        }
    }
    return out;
}

// Every way of cutting the data in two or three chunks gives what the rule gives for the whole.
TEST(DotStuffing, MakesLineEndsWholeAndDoublesALeadingDotWhereverTheChunksAreCut) {
    for (const std::string& data : std::vector<std::string>{
             ".a\r\n.\r\n..b\r\n",             // the start, a lone dot, two dots
             "x\r\n.\r\n",                     // CR LF . CR LF inside content
             "x\n.y\r.z\r\n\r\n.",             // a bare LF and a bare CR end lines too
             "\n.\nMAIL FROM:<b@x>\r\n",       // a bare-LF end of data with a command behind it
             "a\r.\rRCPT TO:<c@x>\r\r\n\n\r",  // bare CRs, CR CR LF, LF CR, a CR at the very end
             "a\r\r\r\n.b\r\r.c\r\r\r",        // CRs before a LF one line end, every other CR one each
             "\r\n\r\n\r\n.",                  // only line ends
             "kein Punkt\r\nam Anfang",
             "\r",
             "",
         }) {
        const std::string expected = Reference(data);
        for (std::size_t cut = 0; cut <= data.size(); ++cut) {
            for (std::size_t second = cut; second <= data.size(); ++second) {
                DotStuffer stuffer;
                std::string out;
                stuffer.Stuff(std::string_view(data).substr(0, cut), out);
                stuffer.Stuff(std::string_view(data).substr(cut, second - cut), out);
                stuffer.Stuff(std::string_view(data).substr(second), out);
                stuffer.Finish(out);
                EXPECT_EQ(out, expected) << "cut at " << cut << " and " << second << " of \"" << data << "\"";
            }
        }
    }
}

}  // namespace
