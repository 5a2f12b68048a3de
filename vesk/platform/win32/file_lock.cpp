#include "vesk/platform/file_lock.hpp"

#include <windows.h>

#include <cerrno>
#include <optional>

#include "vesk/platform/detail/system_error.hpp"
#include "vesk/platform/detail/system_path.hpp"

namespace vesk::platform {

// The system also releases the lock when the process ends.
void byte_lock::release(std::intptr_t handle) noexcept {
    const int error = errno;
    CloseHandle(reinterpret_cast<HANDLE>(handle));
    errno = error;
}

byte_lock try_lock_byte(const std::string& path, std::uint64_t offset) {
    byte_lock lock;
    const std::optional<std::wstring> wide = detail::system_path(path);
    if (!wide) {
        return lock;
    }
    // Shared for every use, so that other runs can open it to try their own bytes. A symbolic
    // link or junction is opened as itself, never followed (a dangling one would have the file
    // created wherever it points), and refused (ELOOP).
    const HANDLE file =
        CreateFileW(wide->c_str(), GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        detail::set_errno_from_last_error();
        return lock;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(file, &information)) {
        detail::set_errno_from_last_error();
        CloseHandle(file);
        return lock;
    }
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        CloseHandle(file);
        errno = ELOOP;
        return lock;
    }
    OVERLAPPED range{};
    range.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    range.OffsetHigh = static_cast<DWORD>(offset >> 32);
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &range)) {
        const DWORD code = GetLastError();
        errno = code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING ? EWOULDBLOCK
                                                                         : detail::errno_of(code);
        CloseHandle(file);
        return lock;
    }
    lock.handle_ = reinterpret_cast<std::intptr_t>(file);
    return lock;
}

}  // namespace vesk::platform
