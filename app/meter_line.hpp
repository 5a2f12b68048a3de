#pragma once
// One progress line in its fields, left to right: the byte counts, the bar, the percentage, the
// speed and the time left. Written to a file or pipe the line is exactly the meter's text; on a
// terminal or console it is fitted to the width instead, so that it never wraps (a wrapped
// redraw leaves a trail of lines): the bar shortens first, then fields drop from the right.
#include <cstdint>
#include <string>

namespace reelpost {

struct meter_line {
    // The bar of the meter's text, one cell for every full 4 %.
    static constexpr unsigned full_bar_cells = 25;
    // A shorter bar than this tells too little to be worth its room.
    static constexpr unsigned fewest_bar_cells = 5;
    // A terminal that does not tell its width is taken to be this wide.
    static constexpr unsigned assumed_width = 80;

    std::string counts;     // "500000/1000000"
    std::uint64_t percent;  // 0 to 100
    std::string speed;      // " 2 KB/s", with its leading space
    std::string remaining;  // "  0:00:04:04", or "" when there is no speed to tell it
    std::size_t padding;    // spaces after the line, over a longer speed text before it

    // "\r 500000/1000000 [************-------------] 50% 2 KB/s  0:00:04:04" and the padding.
    [[nodiscard]] std::string text() const;
    // "\r" and the line in at most width − 1 columns (0: the assumed width), the last column
    // left free because some consoles wrap as soon as it is written; no padding.
    [[nodiscard]] std::string fitted(unsigned width) const;
};

}  // namespace reelpost
