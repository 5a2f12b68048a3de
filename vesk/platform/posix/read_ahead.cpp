#include "vesk/platform/read_ahead.hpp"

#include <fcntl.h>

namespace vesk::platform {

void read_sequentially(std::FILE* f) noexcept {
    const int fd = fileno(f);
    if (fd >= 0) {
        static_cast<void>(::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL));
    }
}

void read_ahead(std::FILE* f, std::uint64_t offset, std::uint64_t length) noexcept {
    const int fd = fileno(f);
    // WILLNEED starts the reads and returns; a length of 0 would mean "to the end of the file".
    if (fd >= 0 && length > 0) {
        static_cast<void>(::posix_fadvise(fd, static_cast<off_t>(offset),
                                          static_cast<off_t>(length), POSIX_FADV_WILLNEED));
    }
}

}  // namespace vesk::platform
