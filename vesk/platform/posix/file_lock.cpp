#include "vesk/platform/file_lock.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace vesk::platform {

namespace {

// Linux's open-file-description locks belong to the descriptor, as on Windows, and closing
// another descriptor of the same file does not drop them; elsewhere the classic process locks.
#if defined(F_OFD_SETLK)
constexpr int set_lock = F_OFD_SETLK;
#else
constexpr int set_lock = F_SETLK;
#endif

}  // namespace

void byte_lock::release(std::intptr_t handle) noexcept {
    const int error = errno;
    ::close(static_cast<int>(handle));
    errno = error;
}

byte_lock try_lock_byte(const std::string& path, std::uint64_t offset) {
    byte_lock lock;
    // A write lock needs a descriptor open for writing. A symbolic link is never followed: a
    // dangling one would have the file created wherever it points (ELOOP).
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return lock;
    }
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_start = static_cast<off_t>(offset);
    range.l_len = 1;
    range.l_pid = 0;  // open-file-description locks require it
    if (::fcntl(fd, set_lock, &range) != 0) {
        // Both answers mean another holder, depending on the system.
        if (errno == EACCES || errno == EAGAIN) {
            errno = EWOULDBLOCK;
        }
        byte_lock::release(fd);
        return lock;
    }
    lock.handle_ = fd;
    return lock;
}

}  // namespace vesk::platform
