#pragma once
// In-place trimming of the white-space set " \f\n\r\t\v" from either or both ends of a
// std::string or vesk::istring; each returns the same string. White space only becomes empty.
#include <string>

#include "vesk/text/ascii.hpp"

namespace vesk {

// Removes the white space at the start.
template <class Traits, class Alloc>
std::basic_string<char, Traits, Alloc>& trim_left(std::basic_string<char, Traits, Alloc>& text) {
    std::size_t first = 0;
    while (first < text.size() && is_ascii_space(text[first])) {
        ++first;
    }
    text.erase(0, first);
    return text;
}

// Removes the white space at the end.
template <class Traits, class Alloc>
std::basic_string<char, Traits, Alloc>& trim_right(std::basic_string<char, Traits, Alloc>& text) {
    std::size_t size = text.size();
    while (size > 0 && is_ascii_space(text[size - 1])) {
        --size;
    }
    text.resize(size);
    return text;
}

// Removes the white space at both ends.
template <class Traits, class Alloc>
std::basic_string<char, Traits, Alloc>& trim(std::basic_string<char, Traits, Alloc>& text) {
    return trim_left(trim_right(text));
}

}  // namespace vesk
