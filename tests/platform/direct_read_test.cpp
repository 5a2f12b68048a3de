#include "vesk/platform/direct_read.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/temp_directory.hpp"
#include "vesk/platform/regular_file.hpp"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

using vesk::platform::direct_read;

std::string patterned(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
    }
    return bytes;
}

// Puts the file on the disk and out of the cache, as a video copied some days ago is.
void drop_from_cache(const std::string& path) {
#ifndef _WIN32
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ::fsync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
#else
    static_cast<void>(path);
#endif
}

// Sizes around the reads' edges and past the reads kept in flight, read in the fingerprint's
// pieces: the bytes come in order and whole, then the end.
TEST(DirectReadTest, AnUncachedFileIsReadWholeAndInOrder) {
    const vesk::testing::temp_directory dir;
    const std::size_t read = direct_read::read_size;
    const std::size_t piece = 128 * 1024;
    for (const std::size_t size : {std::size_t{1}, std::size_t{4095}, read, read + 1,
                                   direct_read::reads_in_flight * read * 2 + 12345}) {
        const std::string bytes = patterned(size);
        const std::string path = dir.write("video" + std::to_string(size), bytes);
        drop_from_cache(path);
        const vesk::platform::file_handle f = vesk::platform::open_regular_file(path, "rb");
        ASSERT_TRUE(f);
        const auto reader = direct_read::open_uncached(f.get());
        if (!reader) {
#ifdef __linux__
            GTEST_SKIP() << "this file system reads nothing past the cache";
#else
            GTEST_SKIP() << "direct reads are Linux only";
#endif
        }
        std::string got;
        for (;;) {
            const direct_read::piece p = reader->next(piece);
            ASSERT_EQ(p.error, 0) << size;
            got.append(p.bytes, p.count);
            if (p.count < piece) {
                break;
            }
        }
        EXPECT_EQ(got.size(), size);
        EXPECT_TRUE(got == bytes) << size;
        EXPECT_EQ(reader->next(piece).count, 0u) << "after the end, " << size;
    }
}

// A file the cache holds (one just written) is left to the usual reads, which cost nothing to
// fill the cache with.
TEST(DirectReadTest, ACachedFileIsReadAsUsual) {
    const vesk::testing::temp_directory dir;
    const std::string path = dir.write("fresh.bin", patterned(300000));
    const vesk::platform::file_handle f = vesk::platform::open_regular_file(path, "rb");
    ASSERT_TRUE(f);
    EXPECT_FALSE(direct_read::open_uncached(f.get()));
}

}  // namespace
