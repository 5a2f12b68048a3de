#include "vesk/platform/file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

namespace vesk::platform {

static_assert(sizeof(off_t) >= sizeof(std::int64_t), "64-bit file offsets are needed");

namespace {

// Permissions of a file open_private_file creates: owner read and write.
constexpr mode_t private_file_mode = S_IRUSR | S_IWUSR;

// The open(2) flags of an fopen mode; -1 for a mode fopen would refuse.
int open_flags(const char* mode) {
    if (mode == nullptr) {
        return -1;
    }
    int flags = 0;
    switch (mode[0]) {
        case 'r':
            flags = 0;
            break;
        case 'w':
            flags = O_CREAT | O_TRUNC;
            break;
        case 'a':
            flags = O_CREAT | O_APPEND;
            break;
        default:
            return -1;
    }
    bool update = false;
    for (const char* p = mode + 1; *p != '\0'; ++p) {
        if (*p == '+') {
            update = true;
        } else if (*p == 'x' && mode[0] == 'w') {
            flags |= O_EXCL;
        } else if (*p == 'e') {
            flags |= O_CLOEXEC;
        } else if (*p != 'b') {
            return -1;
        }
    }
    if (update) {
        flags |= O_RDWR;
    } else {
        flags |= mode[0] == 'r' ? O_RDONLY : O_WRONLY;
    }
    return flags;
}

}  // namespace

void file_closer::operator()(std::FILE* f) const noexcept {
    if (f != nullptr) {
        std::fclose(f);
    }
}

file_handle open_file(const std::string& path, const char* mode) {
    return file_handle(std::fopen(path.c_str(), mode));
}

file_handle open_private_file(const std::string& path, const char* mode) {
    const int flags = open_flags(mode);
    if (flags < 0) {
        errno = EINVAL;
        return nullptr;
    }
    const int fd = ::open(path.c_str(), flags, private_file_mode);
    if (fd < 0) {
        return nullptr;
    }
    std::FILE* f = fdopen(fd, mode);
    if (f == nullptr) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return file_handle(f);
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
