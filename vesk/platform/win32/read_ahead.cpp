#include "vesk/platform/read_ahead.hpp"

namespace vesk::platform {

// open_regular_file opens every file with FILE_FLAG_SEQUENTIAL_SCAN: the cache manager then
// reads ahead of a sequential reader on its own threads, twice as far as by default, which is
// what both hints ask for. A file opened otherwise keeps the default read-ahead.
void read_sequentially(std::FILE*) noexcept {}

void read_ahead(std::FILE*, std::uint64_t, std::uint64_t) noexcept {}

}  // namespace vesk::platform
