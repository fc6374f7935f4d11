/*
 * Times one transfer against its bounds and words the German message for a cut-off. Start resets
 * the state, the byte count then grows as data crosses, and the first reply data opens the rate
 * window. Check compares both clocks with that count and returns its verdict, leaving it to the
 * caller to end the transfer. OverrunText turns a verdict into text.
 */
#include "components/curl/TransferBounds.h"

namespace Varnok::Components {

std::string ByteSize(std::size_t bytes) {
    constexpr std::size_t KiB = 1024;
    // A unit is used only when it divides evenly, so no figure is rounded: 65536 gives "64 KiB",
    // 1536 stays "1536 Bytes".
    if (bytes >= KiB * KiB && bytes % (KiB * KiB) == 0) return std::to_string(bytes / (KiB * KiB)) + " MiB";
    if (bytes >= KiB && bytes % KiB == 0) return std::to_string(bytes / KiB) + " KiB";
    return std::to_string(bytes) + " Bytes";
}

void TransferPace::Start(const TransferBounds& bounds, long stallSeconds, Clock::time_point now) noexcept {
    bounds_ = bounds;
    stallSeconds_ = stallSeconds;
    started_ = now;
    crossed_ = 0;
    // windowStart_ needs no reset here, because Check reads it only while flowing_ is true and
    // ReplyFlows sets it first.
    flowing_ = false;
    windowCrossed_ = 0;
}

void TransferPace::ReplyFlows(Clock::time_point now) noexcept {
    // Later calls must not move the window, or a steady trickle would keep postponing its own
    // check.
    if (flowing_) return;
    flowing_ = true;
    windowStart_ = now;
    windowCrossed_ = crossed_;
}

Overrun TransferPace::Check(Clock::time_point now) noexcept {
    using std::chrono::seconds;
    // EarnBytes must be above zero for the division below. With BaseSeconds 60, EarnBytes 65536
    // and 200000 bytes crossed, 3 whole seconds are earned and the limit is 63 s.
    if (bounds_.BaseSeconds > 0 && bounds_.EarnBytes > 0) {
        const auto earned = seconds(static_cast<long>(crossed_ / bounds_.EarnBytes));
        if (now - started_ > seconds(bounds_.BaseSeconds) + earned) return Overrun::Time;
    }
    if (bounds_.FloorBytesPerSecond > 0 && stallSeconds_ > 0 && flowing_ &&
        now - windowStart_ >= seconds(stallSeconds_)) {
        // At a floor of 100 bytes a second and a stall time of 30 s, a window must have brought
        // 3000 bytes. A window that passes is followed by a fresh one, so an early burst can't pay
        // for a later trickle.
        if (crossed_ - windowCrossed_ < bounds_.FloorBytesPerSecond * static_cast<std::size_t>(stallSeconds_))
            return Overrun::Trickle;
        windowStart_ = now;
        windowCrossed_ = crossed_;
    }
    return Overrun::None;
}

std::string OverrunText(Overrun overrun, const TransferBounds& bounds, long stallSeconds,
                        const OverrunSubject& subject) {
    const std::string server = std::string(subject.Server) + "-Server";
    const std::string what = std::string(subject.What);
    const std::string host = std::string(subject.Host);
    switch (overrun) {
        case Overrun::Size:
            return "Die Antwort des " + server + "s " + host + " ist zu groß: mehr als " +
                   ByteSize(bounds.MaxBytes) + " für " + what + "; die Verbindung wurde beendet";
        case Overrun::Lines:
            return "Die Antwort des " + server + "s " + host + " ist zu groß: mehr als " +
                   ByteSize(ResponseLinesLimit) + " Antwortzeilen für " + what +
                   "; die Verbindung wurde beendet";
        case Overrun::Time:
            return "Zeitüberschreitung beim " + server + " " + host + ": die Antwort für " + what +
                   " dauert länger als " + std::to_string(bounds.BaseSeconds) + " s (und 1 s mehr je " +
                   ByteSize(bounds.EarnBytes) + "); die Verbindung wurde beendet";
        case Overrun::Trickle:
            return "Zeitüberschreitung beim " + server + " " + host + ": die Antwort für " + what +
                   " kommt mit weniger als " + ByteSize(bounds.FloorBytesPerSecond) + "/s (gemessen über " +
                   std::to_string(stallSeconds) + " s); die Verbindung wurde beendet";
        case Overrun::None: break;
    }
    return "Die Übertragung vom " + server + " " + host + " wurde abgebrochen";
}

}  // namespace Varnok::Components
