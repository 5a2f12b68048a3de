#pragma once
// The pending uploads as a table for a terminal or console: the titles of the list's header over
// aligned columns, continuation IDs and sizes right-aligned, each MD5 whole, and the file names
// given the room that is left, a longer one shortened in its middle (the ID still finds it whole:
// --continue shows it). Names and digests are shown with their control and format characters
// written out, as everywhere else. A window too narrow for the digests leaves them out first; one
// too narrow for a row gives each upload two: its ID and size, then its name. A file or pipe
// never gets this table: it gets the list's specified rows.
#include <deque>
#include <string>

#include "app/upload_store.hpp"

namespace reelpost {

// The header and the rows, each ending in a line break, for a window `width` columns wide (0:
// the width is not known), none reaching its last column.
[[nodiscard]] std::string list_table(const std::deque<pending_upload>& records, unsigned width);

}  // namespace reelpost
