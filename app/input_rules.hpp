#pragma once
// The rules for the details of a new upload, in one place: the limits the service accepts for
// title, tag list and description, the checks, and the messages that refuse them. Lengths count
// bytes; the checks neither change their text nor throw, the require_ forms throw the message.
#include <cstddef>
#include <string_view>

namespace reelpost {

inline constexpr std::size_t longest_title = 100;
inline constexpr std::size_t longest_tag_list = 500;
inline constexpr std::size_t longest_description = 5000;
inline constexpr std::size_t shortest_tag = 2;
inline constexpr std::size_t longest_tag = 30;

// The service shows these texts in web pages; it refuses markup in them.
[[nodiscard]] bool has_markup(std::string_view text);

// At most longest_title bytes, without "<" or ">".
[[nodiscard]] bool is_valid_title(std::string_view title);

// At most longest_tag_list bytes, without "<" or ">", and every comma-separated tag
// shortest_tag to longest_tag bytes long.
[[nodiscard]] bool is_valid_tags(std::string_view tags);

// At most longest_description bytes, without "<" or ">".
[[nodiscard]] bool is_valid_description(std::string_view text);

// Each throws std::runtime_error with the field's message when its check fails.
void require_valid_title(std::string_view title);
void require_valid_tags(std::string_view tags);
void require_valid_description(std::string_view text);

}  // namespace reelpost
