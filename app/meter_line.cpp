#include "app/meter_line.hpp"

#include <array>

namespace reelpost {

namespace {

// " [" cells "]": the bar takes three columns more than its cells.
constexpr std::size_t bar_frame = 3;

std::string bar(std::uint64_t percent, std::size_t cells) {
    const std::size_t filled = static_cast<std::size_t>(percent * cells / 100);
    std::string text = " [";
    text.append(filled, '*');
    text.append(cells - filled, '-');
    text += ']';
    return text;
}

}  // namespace

std::string meter_line::text() const {
    std::string line = "\r " + counts + bar(percent, full_bar_cells) + ' ' +
                       std::to_string(percent) + '%' + speed + remaining;
    line.append(padding, ' ');
    return line;
}

std::string meter_line::fitted(unsigned width) const {
    const std::size_t columns = (width == 0 ? assumed_width : width) - 1;
    const std::string percent_text = ' ' + std::to_string(percent) + '%';
    // The fields after the bar, in the order they are dropped from the right.
    const std::array<const std::string*, 3> fields = {&percent_text, &speed, &remaining};
    for (std::size_t kept = fields.size() + 1; kept-- > 0;) {
        std::string tail;
        for (std::size_t i = 0; i < kept; ++i) {
            tail += *fields[i];
        }
        const std::size_t used = 1 + counts.size() + tail.size();
        if (used > columns) {
            continue;
        }
        const std::size_t room = columns - used;
        // The bar gives way before any field does.
        if (room < bar_frame + fewest_bar_cells) {
            return "\r " + counts + tail;
        }
        const std::size_t cells = std::min<std::size_t>(full_bar_cells, room - bar_frame);
        return "\r " + counts + bar(percent, cells) + tail;
    }
    // Not even the counts fit: as much of them as does.
    return ("\r " + counts).substr(0, columns + 1);
}

}  // namespace reelpost
