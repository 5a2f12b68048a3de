#include "vesk/platform/file_lock.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>

#include "tests/support/temp_directory.hpp"

namespace vesk::platform {
namespace {

class ByteLockTest : public ::testing::Test {
  protected:
    vesk::testing::temp_directory dir;
    const std::string path = dir.file("marks.lock");
};

TEST_F(ByteLockTest, AByteHasOneHolderAtATime) {
    byte_lock first = try_lock_byte(path, 7);
    ASSERT_TRUE(first.held());
    errno = 0;
    const byte_lock again = try_lock_byte(path, 7);
    EXPECT_FALSE(again.held()) << "a second open of the file, in the same process";
    EXPECT_EQ(errno, EWOULDBLOCK);
    EXPECT_TRUE(try_lock_byte(path, 8).held()) << "the next byte is another mark";
    first = byte_lock();
    EXPECT_TRUE(try_lock_byte(path, 7).held()) << "released with its holder";
}

TEST_F(ByteLockTest, OffsetsBeyondFourGibibytesAreTheirOwnBytes) {
    // A 32-bit cut of the offset would make these one byte.
    const std::uint64_t high = (std::uint64_t{1} << 32) + 7;
    const byte_lock low_mark = try_lock_byte(path, 7);
    const byte_lock high_mark = try_lock_byte(path, high);
    EXPECT_TRUE(low_mark.held());
    EXPECT_TRUE(high_mark.held());
    EXPECT_FALSE(try_lock_byte(path, high).held());
    EXPECT_TRUE(try_lock_byte(path, std::uint64_t{1} << 61).held());
}

TEST_F(ByteLockTest, AMovedLockStaysHeldAndTheFileStaysEmpty) {
    byte_lock lock = try_lock_byte(path, 1);
    byte_lock moved = std::move(lock);
    EXPECT_FALSE(lock.held());  // NOLINT(bugprone-use-after-move): moved-from state is specified
    EXPECT_TRUE(moved.held());
    EXPECT_FALSE(try_lock_byte(path, 1).held());
    moved = byte_lock();
    EXPECT_TRUE(try_lock_byte(path, 1).held());
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
}

TEST_F(ByteLockTest, AFileThatCannotBeCreatedSaysWhy) {
    errno = 0;
    const byte_lock lock = try_lock_byte(dir.file("missing/marks.lock"), 1);
    EXPECT_FALSE(lock.held());
    EXPECT_EQ(errno, ENOENT);
}

// A link at the lock file's place, dangling or not, is refused and its target never made or
// touched. Windows makes symbolic links only where the system lets this user (Wine makes none).
TEST_F(ByteLockTest, ALinkInPlaceOfTheFileIsRefusedAndNeverFollowed) {
    const std::string missing = dir.file("elsewhere.lock");
    const std::string existing = dir.file("existing.lock");
    std::ofstream(existing) << "kept";
    for (const std::string& target : {missing, existing}) {
        const std::string link =
            dir.file("link-to-" + std::filesystem::path(target).filename().string());
        std::error_code made;
        std::filesystem::create_symlink(target, link, made);
        if (made) {
            GTEST_SKIP() << "no symbolic link can be made here: " << made.message();
        }
        errno = 0;
        const byte_lock lock = try_lock_byte(link, 1);
        EXPECT_FALSE(lock.held()) << target;
        EXPECT_EQ(errno, ELOOP) << target;
        EXPECT_TRUE(std::filesystem::is_symlink(link)) << target;
    }
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_EQ(std::filesystem::file_size(existing), 4u);
    EXPECT_TRUE(try_lock_byte(existing, 1).held()) << "the file itself is locked as ever";
}

}  // namespace
}  // namespace vesk::platform
