#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/smtp/DotStuffing.h"

using Varnok::Components::DotStuffer;

namespace {

// The rule spelled out byte by byte: a dot after CR LF, or at the start, is doubled.
std::string Reference(const std::string& in) {
    std::string out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        const bool lineStart = i == 0 || (i >= 2 && in[i - 2] == '\r' && in[i - 1] == '\n');
        if (lineStart && in[i] == '.') out += '.';
        out += in[i];
    }
    return out;
}

// Every way of cutting the data in two or three chunks gives what the rule gives for the whole.
TEST(DotStuffing, DoublesALeadingDotWhereverTheChunksAreCut) {
    for (const std::string& data : std::vector<std::string>{
             ".a\r\n.\r\n..b\r\n",  // the start, a lone dot, two dots
             "x\r\n.\r\n",          // CR LF . CR LF inside content
             "x\n.y\r.z\r\n\r\n.",  // a bare LF or CR starts no line; an empty line does
             "\r\n\r\n\r\n.",       // only line ends
             "kein Punkt\r\nam Anfang",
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
                EXPECT_EQ(out, expected) << "cut at " << cut << " and " << second << " of \"" << data << "\"";
            }
        }
    }
}

}  // namespace
