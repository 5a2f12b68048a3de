#include "app/input_rules.hpp"

#include <cstddef>

namespace reelpost {

namespace {

// What the service accepts for each field.
constexpr std::size_t longest_title = 100;
constexpr std::size_t longest_tag_list = 500;
constexpr std::size_t longest_description = 5000;
constexpr std::size_t shortest_tag = 2;
constexpr std::size_t longest_tag = 30;

// The service shows these texts in web pages; it refuses markup in them.
bool has_markup(std::string_view text) {
    return text.find_first_of("<>") != std::string_view::npos;
}

}  // namespace

bool is_valid_title(std::string_view title) {
    return title.size() <= longest_title && !has_markup(title);
}

bool is_valid_description(std::string_view text) {
    return text.size() <= longest_description && !has_markup(text);
}

bool is_valid_tags(std::string_view tags) {
    if (tags.size() > longest_tag_list || has_markup(tags)) {
        return false;
    }
    // Empty pieces (leading, trailing or repeated commas) are skipped; pieces are not trimmed,
    // so a space after a comma counts toward the next tag.
    std::size_t start = tags.find_first_not_of(',');
    while (start != std::string_view::npos) {
        std::size_t end = tags.find(',', start);
        if (end == std::string_view::npos) {
            end = tags.size();
        }
        const std::size_t length = end - start;
        if (length < shortest_tag || length > longest_tag) {
            return false;
        }
        start = tags.find_first_not_of(',', end);
    }
    return true;
}

}  // namespace reelpost
