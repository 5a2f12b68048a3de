#include "vesk/http/detail/cookie_split.hpp"

namespace vesk::http::detail {

std::vector<std::string_view> split_quoted(std::string_view text, std::string_view separators) {
    constexpr char quote = '"';
    const auto is_separator = [&](char c) { return separators.find(c) != std::string_view::npos; };

    std::vector<std::string_view> pieces;
    std::size_t pos = 0;
    const std::size_t size = text.size();
    while (pos < size) {
        // The start: past separators and whole quoted sections.
        std::size_t start = pos;
        while (start < size) {
            if (text[start] == quote) {
                const std::size_t close = text.find(quote, start + 1);
                if (close == std::string_view::npos) {
                    // An unclosed quote before any piece: nothing more to cut.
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
        // The end: the next separator outside quotes.
        std::size_t end = start;
        while (end < size && !is_separator(text[end])) {
            if (text[end] == quote) {
                // An unclosed quote inside a piece takes the rest of the text with it.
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

}  // namespace vesk::http::detail
