#pragma once
// The quote-aware splitter of Set-Cookie lines and cookie values: cuts a text at any of a set of
// separator characters, except where a double-quoted section hides them. Pieces are views into
// the text, never empty.
//
// From where the last piece ended, the next piece starts at the first character that is not a
// separator and ends before the next separator, or at the end of the text. In both searches a
// '"' opens a quoted section that the search jumps over to the character after the closing '"',
// so separators inside quotes do not cut. A '"' with no closing partner ends the search: looking
// for a start, there are no more pieces; looking for an end, the piece runs to the end of the
// text. A quoted section met while looking for a start is skipped, so the piece begins after it.
#include <string_view>
#include <vector>

namespace vesk::http::detail {

[[nodiscard]] std::vector<std::string_view> split_quoted(std::string_view text,
                                                         std::string_view separators);

}  // namespace vesk::http::detail
