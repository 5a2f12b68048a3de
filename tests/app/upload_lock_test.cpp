#include "app/upload_lock.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>

#include "tests/app/working_directory.hpp"
#include "tests/support/temp_directory.hpp"

namespace reelpost {
namespace {

std::string refusal(std::int64_t id, const std::string& path) {
    try {
        (void)lock_upload(id, path);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "no exception";
}

TEST(UploadLockTest, ASecondRunOfTheSameIdIsRefused) {
    vesk::testing::temp_directory dir;
    testing::working_directory inside(dir.path());
    const vesk::platform::byte_lock first = lock_upload(7);
    EXPECT_TRUE(first.held());
    EXPECT_TRUE(std::filesystem::exists(dir.file("reelpost.db.lock")));
    EXPECT_EQ(refusal(7, upload_lock_file), "Continuation ID is being uploaded by another run.");
    EXPECT_TRUE(lock_upload(8).held());
}

TEST(UploadLockTest, ALockFileThatCannotBeMadeIsReported) {
    vesk::testing::temp_directory dir;
    EXPECT_EQ(refusal(1, dir.file("missing/reelpost.db.lock")),
              std::string("Could not mark the upload as in use: ") + std::strerror(ENOENT));
}

TEST(UploadLockTest, ALockFileThatIsALinkIsRefusedByName) {
    vesk::testing::temp_directory dir;
    testing::working_directory inside(dir.path());
    std::error_code made;
    std::filesystem::create_symlink(dir.file("owned"), upload_lock_file, made);
    if (made) {
        GTEST_SKIP() << "no symbolic link can be made here: " << made.message();
    }
    EXPECT_EQ(refusal(3, upload_lock_file),
              "Could not mark the upload as in use: reelpost.db.lock is a symbolic link, which is "
              "never followed; remove it and run again.");
    EXPECT_FALSE(std::filesystem::exists(dir.file("owned")));
}

}  // namespace
}  // namespace reelpost
