#include "vesk/platform/direct_read.hpp"

#include <utility>

namespace vesk::platform {

// Where no direct reads are built (Windows, POSIX systems other than Linux) files are read as
// usual. On Windows the cache manager fills the cache on its own threads, ahead of a reader of a
// file opened with FILE_FLAG_SEQUENTIAL_SCAN (regular_file), so the reader pays no filling.
struct direct_read::state {};

direct_read::direct_read(std::unique_ptr<state> s) : state_(std::move(s)) {}

direct_read::~direct_read() = default;

std::unique_ptr<direct_read> direct_read::open_uncached(std::FILE*) {
    return nullptr;
}

direct_read::piece direct_read::next(std::size_t) {
    return {};
}

}  // namespace vesk::platform
