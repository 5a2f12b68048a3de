// The platform layer's one mapping from Win32 error codes to errno, seen through real failures of
// the system's calls.
#include "vesk/platform/detail/system_error.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>
#include <share.h>
#include <windows.h>

#include <cerrno>
#include <string>

#include "tests/support/temp_directory.hpp"
#include "vesk/platform/regular_file.hpp"

namespace {

// What the C library's own open sets for the same path: a failure reads the same whichever
// layer met it.
int c_library_errno(const std::string& path) {
    errno = 0;
    const int fd = _sopen(path.c_str(), _O_RDONLY | _O_BINARY, _SH_DENYNO);
    if (fd >= 0) {
        _close(fd);
        return 0;
    }
    return errno;
}

TEST(SystemErrorTest, FailedOpensReadAsTheCLibrarysDo) {
    const vesk::testing::temp_directory dir;
    const std::string locked = dir.write("locked.bin", "held");
    // Held with no sharing at all: every other open meets a sharing violation.
    const HANDLE holder = CreateFileA(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    const struct {
        const char* what;
        std::string path;
        int expected;
    } cases[] = {
        {"missing file", dir.file("missing.bin"), ENOENT},
        {"missing folder", dir.file("no-such-folder") + "\\clip.mp4", ENOENT},
        {"missing drive", "\\\\?\\B:\\clip.mp4", ENOENT},
        {"held without sharing", locked, EACCES},
    };
    for (const auto& c : cases) {
        errno = 0;
        EXPECT_FALSE(vesk::platform::open_regular_file(c.path, "rb")) << c.what;
        EXPECT_EQ(errno, c.expected) << c.what;
        EXPECT_EQ(c_library_errno(c.path), c.expected) << c.what;
    }
    CloseHandle(holder);
}

TEST(SystemErrorTest, LastErrorBecomesErrno) {
    const struct {
        DWORD code;
        int expected;
    } cases[] = {
        {ERROR_DISK_FULL, ENOSPC},
        {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
        {ERROR_NO_UNICODE_TRANSLATION, EILSEQ},
        {ERROR_BROKEN_PIPE, EPIPE},
        {ERROR_SUCCESS, EIO},  // a call that failed without saying why still failed
        {0xDEAD, EIO},
    };
    for (const auto& c : cases) {
        SetLastError(c.code);
        errno = 0;
        EXPECT_EQ(vesk::platform::detail::set_errno_from_last_error(), c.expected) << c.code;
        EXPECT_EQ(errno, c.expected) << c.code;
    }
}

}  // namespace
