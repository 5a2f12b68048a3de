#include "vesk/platform/regular_file.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/temp_directory.hpp"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#endif

namespace {

using vesk::platform::open_regular_file;

std::string read_all(std::FILE* f) {
    std::string text;
    char buffer[64];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        text.append(buffer, n);
    }
    return text;
}

TEST(RegularFileTest, RegularFileOpensAndReads) {
    const vesk::testing::temp_directory dir;
    const std::string path = dir.write("video.bin", std::string("a\r\nb\0c", 6));
#ifdef _WIN32
    const std::string as_text("a\nb\0c", 5);  // text mode takes CR LF for LF
#else
    const std::string as_text("a\r\nb\0c", 6);
#endif
    const struct {
        const char* mode;
        std::string contents;
    } cases[] = {{"rb", std::string("a\r\nb\0c", 6)}, {"r", as_text}};
    for (const auto& c : cases) {
        const vesk::platform::file_handle f = open_regular_file(path, c.mode);
        ASSERT_TRUE(f) << c.mode;
        EXPECT_EQ(read_all(f.get()), c.contents) << c.mode;
    }
}

TEST(RegularFileTest, MissingFileKeepsTheOpensError) {
    const vesk::testing::temp_directory dir;
    errno = 0;
    EXPECT_FALSE(open_regular_file(dir.file("missing"), "rb"));
    EXPECT_EQ(errno, ENOENT);
    errno = 0;
    EXPECT_FALSE(open_regular_file("", "rb"));
    EXPECT_EQ(errno, ENOENT);
}

TEST(RegularFileTest, DirectoryIsNotARegularFile) {
    const vesk::testing::temp_directory dir;
    errno = 0;
    EXPECT_FALSE(open_regular_file(dir.path().string(), "rb"));
    EXPECT_EQ(errno, EINVAL);
}

TEST(RegularFileTest, OnlyReadModesAreTaken) {
    const vesk::testing::temp_directory dir;
    const std::string path = dir.write("settings.txt", "kept\n");
    for (const char* mode : {"w", "r+", "a", "rw", ""}) {
        errno = 0;
        EXPECT_FALSE(open_regular_file(path, mode)) << mode;
        EXPECT_EQ(errno, EINVAL) << mode;
    }
    errno = 0;
    EXPECT_FALSE(open_regular_file(path, nullptr));
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(std::filesystem::file_size(path), 5u);
}

#ifdef _WIN32

TEST(RegularFileTest, DeviceIsNotARegularFile) {
    errno = 0;
    EXPECT_FALSE(open_regular_file("NUL", "rb"));
    EXPECT_EQ(errno, EINVAL);
    // CON opens only where the process has a console; refused either way.
    EXPECT_FALSE(open_regular_file("CON", "rb"));
}

#else

TEST(RegularFileTest, DeviceIsNotARegularFile) {
    for (const char* device : {"/dev/zero", "/dev/null"}) {
        errno = 0;
        EXPECT_FALSE(open_regular_file(device, "rb")) << device;
        EXPECT_EQ(errno, EINVAL) << device;
    }
}

TEST(RegularFileTest, LinksAreJudgedByWhatTheyPointTo) {
    const vesk::testing::temp_directory dir;
    const std::string target = dir.write("target.bin", "xyz");
    std::filesystem::create_symlink(target, dir.file("to-file"));
    std::filesystem::create_symlink("/dev/zero", dir.file("to-device"));
    const vesk::platform::file_handle f = open_regular_file(dir.file("to-file"), "rb");
    ASSERT_TRUE(f);
    EXPECT_EQ(read_all(f.get()), "xyz");
    errno = 0;
    EXPECT_FALSE(open_regular_file(dir.file("to-device"), "rb"));
    EXPECT_EQ(errno, EINVAL);
}

// An open of a FIFO without a writer waits for one; the harness plays the late writer after a
// few seconds, so a blocking open fails the test instead of hanging it.
TEST(RegularFileTest, FifoWithoutWriterIsRefusedAtOnce) {
    const vesk::testing::temp_directory dir;
    const std::string path = dir.file("pipe");
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    std::atomic<bool> returned{false};
    std::atomic<bool> rescued{false};
    std::thread watchdog([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!returned && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!returned) {
            rescued = true;
            const int fd = ::open(path.c_str(), O_WRONLY);
            if (fd >= 0) {
                ::close(fd);
            }
        }
    });
    errno = 0;
    const vesk::platform::file_handle f = open_regular_file(path, "r");
    const int error = errno;
    returned = true;
    watchdog.join();
    EXPECT_FALSE(rescued) << "the open waited for a writer";
    EXPECT_FALSE(f);
    EXPECT_EQ(error, EINVAL);
}

TEST(RegularFileTest, SocketIsRefused) {
    const vesk::testing::temp_directory dir;
    const std::string path = dir.file("sock");
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::copy(path.begin(), path.end(), address.sun_path);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    errno = 0;
    EXPECT_FALSE(open_regular_file(path, "rb"));
    EXPECT_NE(errno, 0);
    ::close(fd);
}

TEST(RegularFileTest, UnreadableFileKeepsTheOpensError) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "the superuser reads every file";
    }
    const vesk::testing::temp_directory dir;
    const std::string path = dir.write("secret", "x", 0000);
    errno = 0;
    EXPECT_FALSE(open_regular_file(path, "rb"));
    EXPECT_EQ(errno, EACCES);
}

#endif

}  // namespace
