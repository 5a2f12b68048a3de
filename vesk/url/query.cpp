#include "vesk/url/query.hpp"

#include "vesk/text/ascii.hpp"
#include "vesk/text/parse_integer.hpp"
#include "vesk/text/percent_coding.hpp"

namespace vesk {

// Grammar, read left to right:
//  - one leading '?' is skipped; reading stops at the end or at the first '#';
//  - '&' ends a pair, and "&amp;" counts as one '&' (HTML-escaped links);
//  - the first '=' of a pair starts the value, later ones belong to it;
//  - "%XX" with two hex digits is that byte, any other '%' is an ordinary character;
//  - '+' is not a space here: it stays '+'.
// A pair is stored at its '&' even with an empty name; the last pair only with a name.
parameters parse_query(std::string_view text) {
    parameters result;
    std::string name;
    std::string value;
    bool in_value = false;
    std::size_t i = 0;
    if (!text.empty() && text.front() == '?') {
        i = 1;
    }
    for (; i < text.size() && text[i] != '#'; ++i) {
        const char c = text[i];
        if (c == '&') {
            if (text.substr(i, 5) == "&amp;") {
                i += 4;
            }
            result[std::move(name)] = std::move(value);
            name.clear();
            value.clear();
            in_value = false;
            continue;
        }
        if (c == '=' && !in_value) {
            in_value = true;
            continue;
        }
        std::string& target = in_value ? value : name;
        if (c == '%' && i + 2 < text.size() && is_ascii_hex_digit(text[i + 1]) &&
            is_ascii_hex_digit(text[i + 2])) {
            target += static_cast<char>(parse_hex<unsigned char>(text.substr(i + 1, 2)));
            i += 2;
            continue;
        }
        target += c;
    }
    if (!name.empty()) {
        result[std::move(name)] = std::move(value);
    }
    return result;
}

std::string encode_query(const parameters& fields) {
    std::string result;
    bool first = true;
    for (const auto& [name, value] : fields) {
        if (!first) {
            result += '&';
        }
        first = false;
        result += percent_encode(name, "");
        if (!value.empty()) {
            result += '=';
            result += percent_encode(value, "");
        }
    }
    return result;
}

}  // namespace vesk
