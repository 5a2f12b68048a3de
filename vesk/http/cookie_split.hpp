#pragma once
// The quote-aware splitter of Set-Cookie lines and cookie values: cuts a text at any of a set
// of separator characters, except where a double-quoted section hides them. Never yields empty
// pieces; pieces are views into the text.
#include <string_view>
#include <vector>

namespace vesk::http {

[[nodiscard]] std::vector<std::string_view> split_quoted(std::string_view text,
                                                         std::string_view separators);

}  // namespace vesk::http
