#pragma once
// One progress line in its fields, left to right: the byte counts, the bar, the percentage, the
// speed and the time left. Written to a file or pipe the line is exactly the meter's text. A
// terminal or console shows the figures instead, as a person reads them: the phase that runs,
// the bytes the peer holds, the rate it receives them at and the time left at that rate, or no
// rate at all while it is not known; fitted to the width so that it never wraps (a wrapped
// redraw leaves a trail of lines). Fitting shortens the bar first, then shortens or drops whole
// fields; it never cuts a figure.
#include <cstdint>
#include <optional>
#include <string>

namespace reelpost {

// What the operation behind a meter is doing.
enum class meter_phase {
    checking,   // reading the file for its fingerprint
    uploading,  // sending it
    waiting,    // the peer holds every byte; its answer is awaited
    done,       // the upload is complete
};

// The figures a terminal shows.
struct meter_figures {
    meter_phase phase = meter_phase::uploading;
    std::uint64_t position = 0;  // bytes done: held by the peer, or read by the file check
    std::uint64_t total = 0;
    std::optional<std::uint64_t> speed;  // bytes per second, when known
};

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
    meter_figures figures{};

    // "\r 500000/1000000 [************-------------] 50% 2 KB/s  0:00:04:04" and the padding.
    [[nodiscard]] std::string text() const;
    // "\r" and the figures in at most width − 1 columns (0: the assumed width), the last column
    // left free because some consoles wrap as soon as it is written; no padding.
    // "\r Uploading 31457280/62914560 [*****-----] 50% 2.50 MB/s 0:00:12 left"
    [[nodiscard]] std::string fitted(unsigned width) const;
    // The window title of the figures: "Uploading 50%", "Waiting for the service".
    [[nodiscard]] std::string title() const;
};

}  // namespace reelpost
