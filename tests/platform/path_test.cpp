#include "vesk/platform/path.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "tests/support/temp_directory.hpp"

namespace {

std::string current_directory() {
    char buffer[4096];
    return getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string();
}

// Runs each test inside a fresh temporary directory and goes back afterwards.
class PathTest : public ::testing::Test {
  protected:
    void SetUp() override {
        previous_ = current_directory();
        ASSERT_EQ(chdir(dir_.path().c_str()), 0);
        here_ = current_directory();  // the physical name of the temporary directory
    }
    void TearDown() override { ASSERT_EQ(chdir(previous_.c_str()), 0); }

    vesk::testing::temp_directory dir_;
    std::string previous_;
    std::string here_;
};

struct full_path_case {
    const char* path;
    const char* from_here;  // result after the current directory; nullptr: absolute result
    const char* absolute;
};

TEST_F(PathTest, FullPathTable) {
    const full_path_case cases[] = {
        {"video.mp4", "/video.mp4", nullptr},
        {"a/b/c", "/a/b/c", nullptr},
        {"./a/./b", "/a/b", nullptr},
        {"a/../b", "/b", nullptr},
        {"a//b", "/a/b", nullptr},
        {"a/b/", "/a/b", nullptr},
        {"missing/dir/file", "/missing/dir/file", nullptr},
        {".", "", nullptr},
        {"/usr/./lib//x/../y", nullptr, "/usr/lib/y"},
        {"/", nullptr, "/"},
        {"//", nullptr, "/"},
        {"/..", nullptr, "/"},
        {"/a/../../b", nullptr, "/b"},
        {"/tmp/", nullptr, "/tmp"},
    };
    for (const full_path_case& c : cases) {
        const std::string expected =
            c.from_here != nullptr ? here_ + c.from_here : std::string(c.absolute);
        EXPECT_EQ(vesk::platform::full_path(c.path), expected) << '"' << c.path << '"';
    }
}

TEST_F(PathTest, FullPathClimbsOutOfTheCurrentDirectory) {
    const std::filesystem::path parent = std::filesystem::path(here_).parent_path();
    EXPECT_EQ(vesk::platform::full_path("../x"), (parent / "x").string());
}

TEST_F(PathTest, FullPathOfNothingFails) {
    EXPECT_EQ(vesk::platform::full_path(""), "");
}

TEST_F(PathTest, FullPathBelowALongCurrentDirectory) {
    // Deeper than the first buffer the current directory is read into.
    const std::string name(100, 'd');
    std::string deep = here_;
    for (int level = 0; level < 5; ++level) {
        deep += "/" + name;
        ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
    }
    ASSERT_EQ(chdir(deep.c_str()), 0);
    EXPECT_EQ(vesk::platform::full_path("video.mp4"), deep + "/video.mp4");
}

TEST_F(PathTest, FullPathFailsWithoutACurrentDirectory) {
    ASSERT_EQ(mkdir("gone", 0700), 0);
    ASSERT_EQ(chdir("gone"), 0);
    ASSERT_EQ(rmdir((here_ + "/gone").c_str()), 0);
    EXPECT_EQ(vesk::platform::full_path("video.mp4"), "");
    // An absolute path needs no current directory.
    EXPECT_EQ(vesk::platform::full_path("/srv/./video.mp4"), "/srv/video.mp4");
}

TEST_F(PathTest, ChangeDirectory) {
    ASSERT_EQ(mkdir("sub", 0700), 0);
    ASSERT_TRUE(vesk::platform::change_directory("sub"));
    EXPECT_EQ(current_directory(), here_ + "/sub");

    errno = 0;
    EXPECT_FALSE(vesk::platform::change_directory(here_ + "/no-such-dir"));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(current_directory(), here_ + "/sub");
}

// POSIX names have no second form: a link stays the link's name, a missing file its own.
TEST_F(PathTest, LongFormKeepsEveryPath) {
    ASSERT_EQ(mkdir("Some long folder", 0700), 0);
    std::filesystem::create_symlink(here_ + "/Some long folder", here_ + "/SOMELO~1");
    for (const std::string& path :
         {here_ + "/Some long folder", here_ + "/SOMELO~1", here_ + "/SOMELO~1/missing.mp4",
          std::string("relative"), std::string()}) {
        EXPECT_EQ(vesk::platform::long_form(path), path);
    }
}

}  // namespace
