#include "vesk/platform/regular_file.hpp"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>

#include "vesk/platform/detail/descriptor_stream.hpp"
#include "vesk/platform/detail/open_mode.hpp"
#include "vesk/platform/detail/system_error.hpp"
#include "vesk/platform/detail/system_path.hpp"

namespace vesk::platform {

namespace {

bool is_directory(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// A file on disk that is not a directory; devices (NUL, CON, COM1) and pipes are character or
// pipe types.
bool is_regular(HANDLE handle) {
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    return GetFileInformationByHandle(handle, &info) != 0 &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

file_handle open_regular_file(const std::string& path, const char* mode) {
    if (!detail::is_read_mode(mode)) {
        errno = EINVAL;
        return nullptr;
    }
    const std::optional<std::wstring> converted = detail::system_path(path);
    if (!converted) {
        return nullptr;
    }
    const std::wstring& wide = *converted;
    if (wide.empty()) {
        errno = ENOENT;
        return nullptr;
    }
    // Shared like fopen's streams: other programs may read, write or rename the file meanwhile.
    // Such files are read from start to end: the cache manager reads ahead of the reader.
    const HANDLE handle = CreateFileW(
        wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // A directory is refused for what it is, not for the access its open would need.
        errno =
            error == ERROR_ACCESS_DENIED && is_directory(wide) ? EINVAL : detail::errno_of(error);
        return nullptr;
    }
    if (!is_regular(handle)) {
        CloseHandle(handle);
        errno = EINVAL;
        return nullptr;
    }
    const int text = std::strcmp(mode, "rb") == 0 ? _O_BINARY : _O_TEXT;
    const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_RDONLY | text);
    if (fd < 0) {
        CloseHandle(handle);
        errno = EMFILE;
        return nullptr;
    }
    return detail::stream_over_descriptor(fd, mode);
}

}  // namespace vesk::platform
