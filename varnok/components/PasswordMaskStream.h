#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "components/PasswordMask.h"

namespace Varnok::Components {

// A text that arrives in pieces, masked as PasswordMask::MaskQuoted masks it whole, a form split between two
// pieces included. Only what a form could still claim waits for the next piece: never more than the longest
// form and one character. Each byte is read once per form, whatever the form and the text repeat.
class PasswordMaskStream {
  public:
    // What of the text so far may be shown now. Give the same mask each time; a form it remembers meanwhile
    // is looked for from then on.
    [[nodiscard]] std::string Push(const PasswordMask& mask, std::string_view piece);
    // The text's end: what waited, masked. The stream then starts a new text.
    [[nodiscard]] std::string Finish(const PasswordMask& mask);
    // How many bytes wait for what follows.
    [[nodiscard]] std::size_t Waiting() const noexcept { return received_ - shown_; }

  private:
    // A form found whole, waiting for the character after it to tell whether it stands alone.
    struct Found {
        std::size_t Form;
        std::size_t End;  // in the whole text
    };

    [[nodiscard]] bool Decide(const PasswordMask& mask, const Found& found, bool ended);
    [[nodiscard]] unsigned char At(std::size_t position) const noexcept;
    [[nodiscard]] std::string Show(std::size_t until);

    // Positions count from the text's start. bytes_ holds the text from base_: a few bytes already shown
    // (what stands before a form decides whether it stands alone), then those that wait.
    std::string bytes_;
    std::vector<std::size_t> maskedUntil_;  // per byte of bytes_: the end of a masked form starting there
    std::size_t base_ = 0;
    std::size_t shown_ = 0;
    std::size_t received_ = 0;
    std::size_t reach_ = 0;  // the end of the masked forms shown so far
    bool masking_ = false;   // the last thing shown was the mask, and what follows still belongs to it
    std::vector<std::size_t> matched_;  // per form: how much of it the text's end matches
    std::deque<Found> found_;
};

}  // namespace Varnok::Components
