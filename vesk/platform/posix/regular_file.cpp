#include "vesk/platform/regular_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "vesk/platform/detail/descriptor_stream.hpp"
#include "vesk/platform/detail/open_mode.hpp"

namespace vesk::platform {

file_handle open_regular_file(const std::string& path, const char* mode) {
    if (!detail::is_read_mode(mode)) {
        errno = EINVAL;
        return nullptr;
    }
    // O_NONBLOCK makes the open of a FIFO without a writer return at once; O_NOCTTY keeps a
    // terminal device from becoming the controlling terminal before it is refused.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        detail::close_keeping_errno(fd);
        return nullptr;
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return nullptr;
    }
    // Reads of a regular file never wait anyway; the flag goes so the stream behaves as fopen's.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        detail::close_keeping_errno(fd);
        return nullptr;
    }
    return detail::stream_over_descriptor(fd, mode);
}

}  // namespace vesk::platform
