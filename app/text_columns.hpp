#pragma once
// How many columns of a terminal a UTF-8 text takes, where to shorten it and where it may break,
// for the lines the console layer lays out itself. A character takes one column; East Asian wide
// characters and the wide emoji take two; combining marks take none. Bytes that are no UTF-8 take
// one each.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace reelpost {

[[nodiscard]] std::size_t text_columns(std::string_view text);

// The words of a text, split at its spaces (runs of them make no empty word), for a line the
// printer breaks between words (line_printer::say).
[[nodiscard]] std::vector<std::string> split_words(std::string_view text);

// The text in at most `columns` columns: as it is when it fits, else its start and its end with
// "..." between them, so that both ends (the folder and the file's own name) stay readable. An
// escape the show_controls family wrote ("\x0a", "\u202e") is kept whole or left out whole.
[[nodiscard]] std::string shorten_middle(std::string_view text, std::size_t columns);

}  // namespace reelpost
