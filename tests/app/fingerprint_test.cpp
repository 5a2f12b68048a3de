#include "app/fingerprint.hpp"

#include <openssl/evp.h>

#include <gtest/gtest.h>
#include <sys/stat.h>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "test_console.hpp"
#include "tests/support/temp_directory.hpp"

namespace reelpost {
namespace {

const std::string redirected_erase = "\r" + std::string(79, ' ') + "\r\x1b[2K\r    \r";

// One-shot digest of the same bytes, to check the block loop against.
std::string md5_of(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        static const char digits[] = "0123456789abcdef";
        text += digits[digest[i] >> 4];
        text += digits[digest[i] & 15];
    }
    return text;
}

std::string patterned(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
    }
    return bytes;
}

class FingerprintTest : public ::testing::Test {
  protected:
    file_fingerprint measure(const std::string& path) {
        return fingerprint_file(path, console.printer(), clock.function());
    }

    vesk::testing::temp_directory dir;
    testing::test_console console;
    testing::manual_clock clock;
};

TEST_F(FingerprintTest, ThreeBytes) {
    const file_fingerprint print = measure(dir.write("abc", "abc"));
    EXPECT_EQ(print.size, 3u);
    EXPECT_EQ(print.md5, "900150983cd24fb0d6963f7d28e17f72");
}

TEST_F(FingerprintTest, OneByteDrawsTwiceThenErases) {
    const file_fingerprint print = measure(dir.write("one", "A"));
    EXPECT_EQ(print.size, 1u);
    EXPECT_EQ(print.md5, "7fc56270e7a70fa81a5935b72eacbe29");
    const std::string line = "\r 1/1 [*************************] 100% 0 B/s";
    EXPECT_EQ(console.text(), line + line + redirected_erase);
    EXPECT_EQ(console.writes(), 3);
}

TEST_F(FingerprintTest, ErasesTheKnownColumnOnATerminal) {
    testing::test_console terminal(true);
    (void)fingerprint_file(dir.write("one", "A"), terminal.printer(), clock.function());
    const std::string line = "\r 1/1 [*************************] 100% 0 B/s";
    const std::string erase = "\r" + std::string(line.size() - 1, ' ') + "\r\x1b[2K\r    \r";
    const std::string title = "<title:100% 1/1>";
    EXPECT_EQ(terminal.text(), title + line + title + line + erase);
    EXPECT_EQ(terminal.printer().cursor_column(), 0u);
}

TEST_F(FingerprintTest, BlockSizedFilesDrawTwice) {
    for (const std::size_t size : {fingerprint_block_size, fingerprint_block_size + 1}) {
        const std::string bytes = patterned(size);
        console.clear();
        const file_fingerprint print = measure(dir.write("block", bytes));
        EXPECT_EQ(print.size, size);
        EXPECT_EQ(print.md5, md5_of(bytes)) << size;
        EXPECT_EQ(console.writes(), 3) << size << ": two draws and the erase";
        const std::string total = "/" + std::to_string(size) + " [";
        EXPECT_NE(console.text().find("\r " + std::to_string(fingerprint_block_size) + total),
                  std::string::npos);
        EXPECT_NE(console.text().find("\r " + std::to_string(size) + total +
                                      "*************************] 100%"),
                  std::string::npos);
    }
}

TEST_F(FingerprintTest, SeveralBlocksGiveTheDigestOfTheWhole) {
    const std::string bytes = patterned(2 * fingerprint_block_size + 12345);
    const file_fingerprint print = measure(dir.write("three", bytes));
    EXPECT_EQ(print.size, bytes.size());
    EXPECT_EQ(print.md5, md5_of(bytes));
    EXPECT_EQ(console.writes(), 4) << "three blocks and the erase";
}

#ifndef _WIN32
// A file out of the cache is read past it (where the file system can), and measures the same.
TEST_F(FingerprintTest, AFileOutOfTheCacheGivesTheSameDigest) {
    const std::string bytes = patterned(fingerprint_block_size + 3 * 1024 * 1024 + 777);
    const std::string path = dir.write("cold", bytes);
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ::fsync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
    const file_fingerprint print = measure(path);
    EXPECT_EQ(print.size, bytes.size());
    EXPECT_EQ(print.md5, md5_of(bytes));
    EXPECT_EQ(console.writes(), 3) << "two blocks and the erase";
}
#endif

TEST_F(FingerprintTest, UnreadablePathsGiveNothingAndPrintNothing) {
    // A FIFO without a writer would hold the open forever; a device would be read without end.
    const std::string fifo = dir.file("video.fifo");
#ifndef _WIN32  // Windows has no FIFOs among its files: there the name is missing
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
#endif
#ifdef _WIN32
    const std::string device = "NUL";
#else
    const std::string device = "/dev/zero";
#endif
    // The system's reason: nothing there, or something there that is no regular file.
    const std::pair<std::string, int> cases[] = {{dir.file("missing"), ENOENT},
                                                 {dir.path().string(), EINVAL},
                                                 {std::string(), ENOENT},
#ifndef _WIN32
                                                 {fifo, EINVAL},
#endif
                                                 {device, EINVAL}};
    for (const auto& [path, error] : cases) {
        const file_fingerprint print = measure(path);
        EXPECT_EQ(print.size, 0u) << path;
        EXPECT_EQ(print.md5, "") << path;
        EXPECT_EQ(print.error, error) << path;
    }
    EXPECT_EQ(console.text(), "");
}

TEST_F(FingerprintTest, EmptyFileIsNotReadAndDrawsNothing) {
    const file_fingerprint print = measure(dir.write("empty", ""));
    EXPECT_EQ(print.size, 0u);
    EXPECT_EQ(print.md5, "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(console.text(), "");
}

TEST_F(FingerprintTest, ReadErrorEndsTheLoopWithNothing) {
    int reads = 0;
    const block_reader failing_after_one_block = [&reads](char* buffer, std::size_t length) {
        ++reads;
        if (reads == 1) {
            const std::size_t count = std::min<std::size_t>(length, 1000);
            std::fill(buffer, buffer + count, 'x');
            return block_read{count, false, false};
        }
        return block_read{0, false, true, EIO};
    };
    const file_fingerprint print =
        fingerprint_blocks(3 * 1000, failing_after_one_block, console.printer(), clock.function());
    EXPECT_EQ(print.size, 0u);
    EXPECT_EQ(print.md5, "");
    EXPECT_EQ(print.error, EIO);
    EXPECT_EQ(reads, 2);
    // The one block was drawn; the line is erased before giving up.
    EXPECT_EQ(console.text(),
              "\r 1000/3000 [********-----------------] 33% 0 B/s" + redirected_erase);
}

TEST_F(FingerprintTest, ReadErrorOnTheFirstBlockPrintsNothing) {
    const block_reader failing = [](char*, std::size_t) { return block_read{0, false, true}; };
    EXPECT_EQ(fingerprint_blocks(10, failing, console.printer(), clock.function()).md5, "");
    EXPECT_EQ(console.text(), "");
}

TEST_F(FingerprintTest, ReaderIsAskedForAtMostOnePieceAndDrawnPerBlock) {
    std::vector<std::size_t> asked;
    const std::uint64_t size = std::uint64_t{5} << 30;  // above 4 GiB
    const std::size_t pieces_per_block = fingerprint_block_size / fingerprint_piece_size;
    // Two blocks in full pieces, then the source ends early.
    const block_reader reader = [&](char*, std::size_t length) {
        asked.push_back(length);
        return block_read{length, asked.size() == 2 * pieces_per_block, false};
    };
    const file_fingerprint print =
        fingerprint_blocks(size, reader, console.printer(), clock.function());
    EXPECT_EQ(asked, std::vector<std::size_t>(2 * pieces_per_block, fingerprint_piece_size));
    const std::string total = "/" + std::to_string(size) + " [";
    EXPECT_EQ(console.writes(), 3) << "a draw per block and the erase";
    EXPECT_NE(console.text().find("\r " + std::to_string(fingerprint_block_size) + total),
              std::string::npos);
    EXPECT_NE(console.text().find("\r " + std::to_string(2 * fingerprint_block_size) + total),
              std::string::npos);
    // 32 MiB of a 5 GiB source describe no file.
    EXPECT_EQ(print.size, 0u);
    EXPECT_EQ(print.md5, "");
}

TEST_F(FingerprintTest, TheLastPieceAsksOnlyForWhatTheBlockStillHolds) {
    // A source that behaves as a file: short only at its end, which it then reports.
    std::vector<std::size_t> asked;
    const std::uint64_t size = 2 * fingerprint_piece_size + 1000;
    std::uint64_t delivered = 0;
    const block_reader reader = [&](char* buffer, std::size_t length) {
        asked.push_back(length);
        const std::size_t count =
            static_cast<std::size_t>(std::min<std::uint64_t>(length, size - delivered));
        std::fill(buffer, buffer + count, 'x');
        delivered += count;
        return block_read{count, count < length, false};
    };
    const file_fingerprint print =
        fingerprint_blocks(size, reader, console.printer(), clock.function());
    EXPECT_EQ(asked, (std::vector<std::size_t>{fingerprint_piece_size, fingerprint_piece_size, 1000,
                                               fingerprint_piece_size}));
    EXPECT_EQ(print.size, size);
    EXPECT_EQ(print.md5, md5_of(std::string(size, 'x')));
    // The full block, then the empty read that finds the end: two draws at 100 %, as one read of
    // the whole block would give.
    const std::string line = "\r " + std::to_string(size) + "/" + std::to_string(size) +
                             " [*************************] 100% 0 B/s";
    EXPECT_EQ(console.text(), line + line + redirected_erase);
}

TEST_F(FingerprintTest, BytesReadOtherThanTheSizeGiveNothing) {
    struct count_case {
        const char* name;
        std::uint64_t size;
        std::vector<std::size_t> pieces;  // the last one ends the source
        std::string shown;                // the draws before the erase
    };
    const count_case cases[] = {
        {"five bytes of a nominal 4096",
         4096,
         {5},
         "\r 5/4096 [-------------------------] 0% 0 B/s"},
        {"cut after the first piece",
         1000,
         {600, 0},
         "\r 600/1000 [***************----------] 60% 0 B/s"
         "\r 600/1000 [***************----------] 60% 0 B/s"},
        {"grown by a byte", 1000, {1000, 1}, "\r 1000/1000 [*************************] 100% 0 B/s"},
        {"grown within the last block",
         1000,
         {999, 2},
         "\r 999/1000 [************************-] 99% 0 B/s"},
    };
    for (const count_case& c : cases) {
        console.clear();
        std::size_t next = 0;
        const block_reader reader = [&](char* buffer, std::size_t length) {
            const std::size_t count = std::min(length, c.pieces[next]);
            std::fill(buffer, buffer + count, 'x');
            ++next;
            return block_read{count, next == c.pieces.size(), false};
        };
        const file_fingerprint print =
            fingerprint_blocks(c.size, reader, console.printer(), clock.function());
        EXPECT_EQ(print.size, 0u) << c.name;
        EXPECT_EQ(print.md5, "") << c.name;
        // No system call failed: the file is not what was measured.
        EXPECT_EQ(print.error, 0) << c.name;
        EXPECT_EQ(console.text(), c.shown + (c.shown.empty() ? "" : redirected_erase)) << c.name;
    }
}

#ifdef __linux__
TEST_F(FingerprintTest, ASystemFileWithANominalSizeGivesNothing) {
    // sysfs gives every attribute the size of a page and delivers a few bytes.
    const std::string path = "/sys/devices/system/cpu/online";
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || info.st_size <= 0) {
        GTEST_SKIP() << "no sysfs here";
    }
    const file_fingerprint print = measure(path);
    EXPECT_EQ(print.size, 0u);
    EXPECT_EQ(print.md5, "");
}
#endif

TEST_F(FingerprintTest, AFileCutWhileItIsMeasuredGivesNothing) {
    // The meter takes its start time after the size was measured and before the first read: the
    // file is cut there.
    const std::string path = dir.write("video", patterned(3 * fingerprint_piece_size));
    bool cut = false;
    const TransferStats::clock cutting = [&] {
        if (!cut) {
            cut = true;
            std::filesystem::resize_file(path, fingerprint_piece_size);
        }
        return std::int64_t{1'000'000};
    };
    const file_fingerprint print = fingerprint_file(path, console.printer(), cutting);
    EXPECT_TRUE(cut);
    EXPECT_EQ(print.size, 0u);
    EXPECT_EQ(print.md5, "");
}

}  // namespace
}  // namespace reelpost
