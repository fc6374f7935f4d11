#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <string>

#include "components/curl/TransferBounds.h"

namespace Varnok::Components {
namespace {

using Clock = TransferPace::Clock;
using std::chrono::seconds;

constexpr std::size_t KiB = 1024;
// A header's bounds: 20 s, a second more per 64 KiB, at least 1 KiB/s once it flows; 6 s stall time-out.
constexpr TransferBounds HeaderBounds{8 * 1024 * KiB, 20, 64 * KiB, 1 * KiB};
constexpr long StallSeconds = 6;

struct PaceCase {
    const char* name;
    std::size_t bytesPerSecond;
    long cutAfter;    // the second the pace cuts the reply off; 0: never within `seconds`
    Overrun overrun;  // why
};

class ReplyAtASteadyRate : public ::testing::TestWithParam<PaceCase> {};

// A reply flowing at a steady rate, checked once a second as the wire does.
TEST_P(ReplyAtASteadyRate, IsCutOffOnlyWhenItsRateEarnsTooLittleTime) {
    const PaceCase& c = GetParam();
    const Clock::time_point start{};
    TransferPace pace;
    pace.Start(HeaderBounds, StallSeconds, start);
    long cut = 0;
    Overrun overrun = Overrun::None;
    for (long second = 1; second <= 120 && overrun == Overrun::None; ++second) {
        const Clock::time_point now = start + seconds(second);
        pace.ReplyFlows(now);
        pace.Crossed(c.bytesPerSecond);
        overrun = pace.Check(now);
        cut = second;
    }
    EXPECT_EQ(overrun, c.overrun);
    if (c.overrun != Overrun::None) {
        EXPECT_EQ(cut, c.cutAfter);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rates, ReplyAtASteadyRate,
    ::testing::Values(
        // 32 KiB/s earns half a second a second: 20 s + 20 s for the 1.25 MiB that crossed in 40 s.
        PaceCase{"LargeHeaderAtARealRate", 32 * KiB, 41, Overrun::Time},
        // Faster than 64 KiB/s earns more than the time it takes.
        PaceCase{"FastReplyNeverRunsOut", 128 * KiB, 0, Overrun::None},
        PaceCase{"JustAboveTheFloorHasTheBaseTime", 2 * KiB, 21, Overrun::Time},
        // Less than 1 KiB/s over the 6 s after the first data (at the first second).
        PaceCase{"BelowTheFloorTrickles", 512, 7, Overrun::Trickle}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TransferPace, WaitingForTheFirstDataIsNoTrickle) {
    const Clock::time_point start{};
    TransferPace pace;
    pace.Start(HeaderBounds, StallSeconds, start);
    // Silence is the stall time-out's: the floor's window starts with the first data.
    EXPECT_EQ(pace.Check(start + seconds(15)), Overrun::None);
    pace.ReplyFlows(start + seconds(15));
    pace.Crossed(10 * KiB);
    EXPECT_EQ(pace.Check(start + seconds(20)), Overrun::None);
    EXPECT_EQ(pace.Check(start + seconds(21)), Overrun::Time);
}

}  // namespace
}  // namespace Varnok::Components
