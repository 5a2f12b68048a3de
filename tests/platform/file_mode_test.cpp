#include "vesk/platform/file_mode.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "tests/support/temp_directory.hpp"

namespace {

TEST(FileModeTest, ReadableByOthers) {
    const vesk::testing::temp_directory dir;
    const std::string path = dir.file("credentials.txt");
    std::ofstream(path) << "secret\n";
    const struct {
        mode_t mode;
        bool shared;
    } cases[] = {
        {0600, false}, {0400, false}, {0700, false}, {0640, true},
        {0620, true},  {0604, true},  {0602, true},  {0644, true},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
        EXPECT_EQ(vesk::platform::readable_by_others(path), c.shared) << std::oct << c.mode;
    }
    EXPECT_FALSE(vesk::platform::readable_by_others(dir.file("missing")));
}

}  // namespace
