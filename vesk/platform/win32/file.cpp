#include "vesk/platform/file.hpp"

#include <io.h>
#include <share.h>

#include <cerrno>
#include <limits>

namespace vesk::platform {

void file_closer::operator()(std::FILE* f) const noexcept {
    if (f != nullptr) {
        std::fclose(f);
    }
}

file_handle open_file(const std::string& path, const char* mode) {
    // Shared like fopen's streams: other programs may read the file meanwhile.
    return file_handle(_fsopen(path.c_str(), mode, _SH_DENYNO));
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
