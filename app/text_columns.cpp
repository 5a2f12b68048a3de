#include "app/text_columns.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace reelpost {

namespace {

constexpr std::string_view ellipsis = "...";

struct piece {
    std::string_view text;
    std::size_t columns = 0;
};

// The code point a UTF-8 sequence starting at `at` holds, and its length; a byte that starts no
// well-formed sequence is one piece of its own.
std::uint32_t decode(std::string_view text, std::size_t at, std::size_t& length) {
    const auto byte = static_cast<unsigned char>(text[at]);
    std::size_t count = 1;
    std::uint32_t value = byte;
    if (byte >= 0xC2 && byte <= 0xDF) {
        count = 2;
        value = byte & 0x1Fu;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
        count = 3;
        value = byte & 0x0Fu;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
        count = 4;
        value = byte & 0x07u;
    }
    if (at + count > text.size()) {
        length = 1;
        return byte;
    }
    for (std::size_t i = 1; i < count; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) {
            length = 1;
            return byte;
        }
        value = (value << 6) | (next & 0x3Fu);
    }
    length = count;
    return value;
}

// Columns of one character: the common combining marks take none, the wide ranges two.
std::size_t character_columns(std::uint32_t c) {
    struct range {
        std::uint32_t first, last;
    };
    static constexpr range combining[] = {
        {0x0300, 0x036F}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x20D0, 0x20FF}, {0xFE20, 0xFE2F}};
    static constexpr range wide[] = {{0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x33FF},
                                     {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
                                     {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE30, 0xFE4F},
                                     {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x1F300, 0x1F64F},
                                     {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD}};
    for (const range& r : combining) {
        if (c >= r.first && c <= r.last) {
            return 0;
        }
    }
    for (const range& r : wide) {
        if (c >= r.first && c <= r.last) {
            return 2;
        }
    }
    return 1;
}

// The text as pieces that are never split: a character, or a shown escape.
std::vector<piece> pieces_of(std::string_view text) {
    std::vector<piece> pieces;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t length = 1;
        if (text[at] == '\\' && at + 1 < text.size() &&
            (text[at + 1] == 'x' || text[at + 1] == 'u')) {
            length = text[at + 1] == 'x' ? 4 : 6;
            if (at + length <= text.size()) {
                pieces.push_back({text.substr(at, length), length});
                at += length;
                continue;
            }
            length = 1;
        }
        const std::uint32_t c = decode(text, at, length);
        pieces.push_back(
            {text.substr(at, length), length == 1 && c >= 0x80 ? 1 : character_columns(c)});
        at += length;
    }
    return pieces;
}

}  // namespace

std::size_t text_columns(std::string_view text) {
    std::size_t columns = 0;
    for (const piece& p : pieces_of(text)) {
        columns += p.columns;
    }
    return columns;
}

std::vector<std::string> split_words(std::string_view text) {
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(' ', start), text.size());
        if (end > start) {
            words.emplace_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return words;
}

std::string shorten_middle(std::string_view text, std::size_t columns) {
    const std::vector<piece> pieces = pieces_of(text);
    std::size_t total = 0;
    for (const piece& p : pieces) {
        total += p.columns;
    }
    if (total <= columns) {
        return std::string(text);
    }
    if (columns <= ellipsis.size()) {
        return std::string(ellipsis.substr(0, columns));
    }
    // The end holds the file's own name: it gets the larger half.
    const std::size_t room = columns - ellipsis.size();
    const std::size_t head_room = room / 2;
    std::size_t tail_room = room - head_room;
    std::string head;
    std::size_t used = 0;
    std::size_t first = 0;
    for (; first < pieces.size() && used + pieces[first].columns <= head_room; ++first) {
        head += pieces[first].text;
        used += pieces[first].columns;
    }
    // Room the head could not use (a wide character or an escape at its end) goes to the tail.
    tail_room += head_room - used;
    std::size_t last = pieces.size();
    std::size_t tail_used = 0;
    while (last > first && tail_used + pieces[last - 1].columns <= tail_room) {
        --last;
        tail_used += pieces[last].columns;
    }
    std::string tail;
    for (std::size_t i = last; i < pieces.size(); ++i) {
        tail += pieces[i].text;
    }
    return head + std::string(ellipsis) + tail;
}

}  // namespace reelpost
