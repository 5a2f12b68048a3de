#include "vesk/platform/file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>

#include "vesk/platform/detail/descriptor_stream.hpp"
#include "vesk/platform/detail/open_mode.hpp"

namespace vesk::platform {

static_assert(sizeof(off_t) >= sizeof(std::int64_t), "64-bit file offsets are needed");

namespace {

// Permissions of a file open_private_file creates: owner read and write; open_file leaves them
// to the umask, as fopen does.
constexpr mode_t private_file_mode = S_IRUSR | S_IWUSR;
constexpr mode_t shared_file_mode = S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH;

int open_flags(const detail::open_mode& mode) {
    int flags = 0;
    switch (mode.base) {
        case detail::open_mode::kind::read:
            flags = mode.update ? O_RDWR : O_RDONLY;
            break;
        case detail::open_mode::kind::write:
            flags = (mode.update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
            break;
        case detail::open_mode::kind::append:
            flags = (mode.update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
            break;
    }
    if (mode.exclusive) {
        flags |= O_EXCL;
    }
    if (mode.close_on_exec) {
        flags |= O_CLOEXEC;
    }
    return flags;
}

file_handle open_with_permissions(const std::string& path, const char* mode, mode_t permissions) {
    const std::optional<detail::open_mode> parsed = detail::parse_open_mode(mode);
    if (!parsed) {
        errno = EINVAL;
        return nullptr;
    }
    const int fd = ::open(path.c_str(), open_flags(*parsed), permissions);
    if (fd < 0) {
        return nullptr;
    }
    return detail::stream_over_descriptor(fd, detail::stream_access(*parsed));
}

}  // namespace

void detail::close_keeping_errno(int fd) noexcept {
    const int error = errno;
    ::close(fd);
    errno = error;
}

file_handle detail::stream_over_descriptor(int fd, const char* access) {
    std::FILE* const f = ::fdopen(fd, access);
    if (f == nullptr) {
        detail::close_keeping_errno(fd);
    }
    return file_handle(f);
}

file_handle open_file(const std::string& path, const char* mode) {
    return open_with_permissions(path, mode, shared_file_mode);
}

file_handle open_private_file(const std::string& path, const char* mode) {
    return open_with_permissions(path, mode, private_file_mode);
}

bool seek_file(std::FILE* f, std::int64_t offset, int origin) {
    return fseeko(f, static_cast<off_t>(offset), origin) == 0;
}

std::int64_t tell_file(std::FILE* f) {
    return static_cast<std::int64_t>(ftello(f));
}

bool truncate_file(std::FILE* f, std::uint64_t size) {
    if (size > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
        errno = EFBIG;
        return false;
    }
    // Buffered bytes would otherwise land after the cut.
    if (std::fflush(f) != 0) {
        return false;
    }
    return ftruncate(fileno(f), static_cast<off_t>(size)) == 0;
}

}  // namespace vesk::platform
