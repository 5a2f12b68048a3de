#include "vesk/platform/direct_read.hpp"

namespace vesk::platform {

// The cache manager reads ahead on its own threads (FILE_FLAG_SEQUENTIAL_SCAN, regular_file), so
// the reading thread pays no filling of the cache: files are read as usual.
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
