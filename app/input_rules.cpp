#include "app/input_rules.hpp"

#include <stdexcept>
#include <string>

namespace reelpost {

namespace {

const std::string markup = " characters, or contains < or >";

}  // namespace

bool has_markup(std::string_view text) {
    return text.find_first_of("<>") != std::string_view::npos;
}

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

void require_valid_title(std::string_view title) {
    if (!is_valid_title(title)) {
        throw std::runtime_error("Title exceeds " + std::to_string(longest_title) + markup);
    }
}

void require_valid_tags(std::string_view tags) {
    if (!is_valid_tags(tags)) {
        throw std::runtime_error("Tags exceeds " + std::to_string(longest_tag_list) + markup +
                                 ", or one tag is not between " + std::to_string(shortest_tag) +
                                 " and " + std::to_string(longest_tag) + " characters in length");
    }
}

void require_valid_description(std::string_view text) {
    if (!is_valid_description(text)) {
        throw std::runtime_error("Description exceeds " + std::to_string(longest_description) +
                                 markup);
    }
}

}  // namespace reelpost
