#include "vesk/http/cookie_split.hpp"

namespace vesk::http {

// Grammar: pieces are runs between separators; a '"' opens a section that runs to the next '"'
// and hides separators. A quote without its partner ends the current search: while looking for
// a piece's start there are no more pieces, while looking for its end the piece runs to the end.
// A quoted section met while looking for a start is skipped, so the piece begins after it.
std::vector<std::string_view> split_quoted(std::string_view text, std::string_view separators) {
    constexpr char quote = '"';
    const auto is_separator = [&](char c) { return separators.find(c) != std::string_view::npos; };

    std::vector<std::string_view> pieces;
    std::size_t pos = 0;
    const std::size_t size = text.size();
    while (pos < size) {
        // Step 1: the start.
        std::size_t start = pos;
        while (start < size) {
            if (text[start] == quote) {
                const std::size_t close = text.find(quote, start + 1);
                if (close == std::string_view::npos) {
                    return pieces;
                }
                start = close + 1;
            } else if (is_separator(text[start])) {
                ++start;
            } else {
                break;
            }
        }
        if (start >= size) {
            break;
        }
        // Step 2: the end.
        std::size_t end = start;
        while (end < size && !is_separator(text[end])) {
            if (text[end] == quote) {
                const std::size_t close = text.find(quote, end + 1);
                end = close == std::string_view::npos ? size : close + 1;
            } else {
                ++end;
            }
        }
        pieces.push_back(text.substr(start, end - start));
        pos = end;
    }
    return pieces;
}

}  // namespace vesk::http
