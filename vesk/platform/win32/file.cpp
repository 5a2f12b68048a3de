#include "vesk/platform/file.hpp"

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

#include <cerrno>
#include <limits>
#include <optional>

#include "vesk/platform/detail/descriptor_stream.hpp"
#include "vesk/platform/detail/open_mode.hpp"
#include "vesk/platform/detail/system_path.hpp"

namespace vesk::platform {

namespace {

int open_flags(const detail::open_mode& mode) {
    int flags = 0;
    switch (mode.base) {
        case detail::open_mode::kind::read:
            flags = mode.update ? _O_RDWR : _O_RDONLY;
            break;
        case detail::open_mode::kind::write:
            flags = (mode.update ? _O_RDWR : _O_WRONLY) | _O_CREAT | _O_TRUNC;
            break;
        case detail::open_mode::kind::append:
            flags = (mode.update ? _O_RDWR : _O_WRONLY) | _O_CREAT | _O_APPEND;
            break;
    }
    // Without 'b' the platform's text mode: CR LF line ends on disk, LF inside the program.
    flags |= mode.binary ? _O_BINARY : _O_TEXT;
    if (mode.exclusive) {
        flags |= _O_EXCL;
    }
    if (mode.close_on_exec) {
        flags |= _O_NOINHERIT;
    }
    return flags;
}

}  // namespace

void detail::close_keeping_errno(int fd) noexcept {
    const int error = errno;
    _close(fd);
    errno = error;
}

file_handle detail::stream_over_descriptor(int fd, const char* access) {
    std::FILE* const f = _fdopen(fd, access);
    if (f == nullptr) {
        detail::close_keeping_errno(fd);
    }
    return file_handle(f);
}

file_handle open_file(const std::string& path, const char* mode) {
    const std::optional<detail::open_mode> parsed = detail::parse_open_mode(mode);
    if (!parsed) {
        errno = EINVAL;
        return nullptr;
    }
    const std::optional<std::wstring> wide = detail::system_path(path);
    if (!wide) {
        return nullptr;
    }
    // Shared like fopen's streams: other programs may read and write the file meanwhile.
    const int fd = _wsopen(wide->c_str(), open_flags(*parsed), _SH_DENYNO, _S_IREAD | _S_IWRITE);
    if (fd < 0) {
        return nullptr;
    }
    return detail::stream_over_descriptor(fd, detail::stream_access(*parsed));
}

// Windows files take the access rules of their folder; there is no owner-only mode to set.
file_handle open_private_file(const std::string& path, const char* mode) {
    return open_file(path, mode);
}

bool seek_file(std::FILE* f, std::int64_t offset, int origin) {
    return _fseeki64(f, offset, origin) == 0;
}

std::int64_t tell_file(std::FILE* f) {
    return _ftelli64(f);
}

bool truncate_file(std::FILE* f, std::uint64_t size) {
    if (size > static_cast<std::uint64_t>(std::numeric_limits<__int64>::max())) {
        errno = EFBIG;
        return false;
    }
    // Buffered bytes would otherwise land after the cut.
    if (std::fflush(f) != 0) {
        return false;
    }
    return _chsize_s(_fileno(f), static_cast<__int64>(size)) == 0;
}

}  // namespace vesk::platform
