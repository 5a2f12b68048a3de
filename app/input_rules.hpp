#pragma once
// The checks on the details of a new upload: title, tag list and description. Lengths count
// bytes; none of the checks changes its text or throws.
#include <string_view>

namespace reelpost {

// At most 100 bytes, without "<" or ">".
[[nodiscard]] bool is_valid_title(std::string_view title);

// At most 500 bytes, without "<" or ">", and every comma-separated tag 2 to 30 bytes long.
[[nodiscard]] bool is_valid_tags(std::string_view tags);

// At most 5000 bytes, without "<" or ">".
[[nodiscard]] bool is_valid_description(std::string_view text);

}  // namespace reelpost
