#include "vesk/platform/path.hpp"

#include <direct.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>
#include <string>

#include "tests/support/temp_directory.hpp"
#include "vesk/platform/detail/utf16.hpp"
#include "vesk/platform/file.hpp"

namespace {

using vesk::platform::full_path;
using vesk::platform::detail::to_utf8;

std::string current_directory() {
    wchar_t buffer[4096];
    return _wgetcwd(buffer, 4096) != nullptr ? to_utf8(buffer) : std::string();
}

// Runs each test inside a fresh temporary directory and goes back afterwards.
class PathTest : public ::testing::Test {
  protected:
    void SetUp() override {
        previous_ = current_directory();
        ASSERT_TRUE(vesk::platform::change_directory(dir_.path().string()));
        here_ = current_directory();
        ASSERT_GE(here_.size(), 3u);
        ASSERT_EQ(here_[1], ':') << here_;
    }
    void TearDown() override { ASSERT_TRUE(vesk::platform::change_directory(previous_)); }

    [[nodiscard]] std::string drive() const { return here_.substr(0, 2); }  // "Z:"

    vesk::testing::temp_directory dir_;
    std::string previous_;
    std::string here_;
};

TEST_F(PathTest, FullPathFollowsTheSystemsRules) {
    // Another drive with a current directory of its own, as cmd.exe records it.
    ASSERT_NE(SetEnvironmentVariableW(L"=Q:", L"Q:\\work\\clips"), 0);
    const struct {
        std::string path;
        std::string expected;
    } cases[] = {
        {"video.mp4", here_ + "\\video.mp4"},
        {"a/b\\..\\c//d", here_ + "\\a\\c\\d"},
        {".\\a\\.\\b", here_ + "\\a\\b"},
        {"D:\\x\\..\\y.mp4", "D:\\y.mp4"},
        {"d:/x/./y.mp4", "d:\\x\\y.mp4"},
        {"D:\\..\\..\\y", "D:\\y"},                      // ".." stops at the root
        {"\\clips\\v.mp4", drive() + "\\clips\\v.mp4"},  // the current drive's root
        {"\\", drive() + "\\"},
        {drive() + "rel.mp4", here_ + "\\rel.mp4"},  // the drive's own current directory
        {"Q:rel.mp4", "Q:\\work\\clips\\rel.mp4"},
        {"\\\\server\\share\\a\\..\\v.mp4", "\\\\server\\share\\v.mp4"},
        {"//server/share/v.mp4", "\\\\server\\share\\v.mp4"},
        {"\\\\server\\share\\..\\..\\v.mp4", "\\\\server\\share\\v.mp4"},  // the share is the root
        {"\xD0\x92\xD0\xB8\xD0\xB4\xD0\xB5\xD0\xBE.mp4",                   // Видео.mp4
         here_ + "\\\xD0\x92\xD0\xB8\xD0\xB4\xD0\xB5\xD0\xBE.mp4"},
        {"\xE6\x97\xA5\xE6\x9C\xAC/\xF0\x9F\x8E\xAC.mp4",  // 日本/🎬.mp4
         here_ + "\\\xE6\x97\xA5\xE6\x9C\xAC\\\xF0\x9F\x8E\xAC.mp4"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(full_path(c.path), c.expected) << '"' << c.path << '"';
    }
    SetEnvironmentVariableW(L"=Q:", nullptr);
}

TEST_F(PathTest, FullPathOfNothingOrOfBytesThatAreNotUtf8Fails) {
    EXPECT_EQ(full_path(""), "");
    EXPECT_EQ(full_path("video\xFF.mp4"), "");
}

TEST_F(PathTest, ChangeDirectoryTakesUnicodeNames) {
    const std::string name =
        "\xD0\x9A\xD0\xBB\xD0\xB8\xD0\xBF \xE6\x98\xA0\xE7\x94\xBB";  // Клип 映画
    ASSERT_EQ(_wmkdir(L"\x041A\x043B\x0438\x043F \x6620\x753B"), 0);
    ASSERT_TRUE(vesk::platform::change_directory(name));
    EXPECT_EQ(current_directory(), here_ + "\\" + name);
    EXPECT_EQ(full_path("v.mp4"), here_ + "\\" + name + "\\v.mp4");

    errno = 0;
    EXPECT_FALSE(vesk::platform::change_directory(here_ + "\\no-such-dir"));
    EXPECT_EQ(errno, ENOENT);
    errno = 0;
    EXPECT_FALSE(vesk::platform::change_directory("\xFF"));
    EXPECT_EQ(errno, EILSEQ);
    EXPECT_EQ(current_directory(), here_ + "\\" + name);
}

// The 8.3 name the system keeps beside a long one (Wine makes them up as asked).
std::string short_name(const std::string& path) {
    const std::wstring wide = L"\\\\?\\" + *vesk::platform::detail::to_utf16(path);
    std::wstring buffer(32767, L'\0');
    const DWORD length = GetShortPathNameW(wide.c_str(), buffer.data(), 32767);
    EXPECT_GT(length, 0u) << path;
    buffer.resize(length);
    return to_utf8(buffer.substr(4));
}

TEST_F(PathTest, LongFormNamesAFileByItsLongName) {
    std::string folder = here_ + "\\Some long folder";
    ASSERT_EQ(_wmkdir(vesk::platform::detail::to_utf16(folder)->c_str()), 0);
    // Deep enough for the "\\?\" form: the long name is found past the classic limit too.
    std::string deep = folder;
    for (int i = 0; i < 6; ++i) {
        deep += "\\" + std::string(45, static_cast<char>('a' + i)) + " part";
        const std::wstring wide = L"\\\\?\\" + *vesk::platform::detail::to_utf16(deep);
        ASSERT_NE(CreateDirectoryW(wide.c_str(), nullptr), 0);
    }
    const std::string video = folder + "\\Long video name.mp4";
    const std::string deep_video = deep + "\\Long video name.mp4";
    for (const std::string& name : {video, deep_video}) {
        const auto f = vesk::platform::open_file(name, "wb");
        ASSERT_TRUE(f) << errno;
    }
    const std::string short_video = short_name(video);
    const std::string short_deep = short_name(deep_video);
    ASSERT_NE(short_video, video);
    ASSERT_LT(short_deep.size(), deep_video.size());
    const struct {
        std::string path;
        std::string expected;
    } cases[] = {
        {short_video, video},
        {short_name(folder) + "\\Long video name.mp4", video},
        {folder + "\\" + short_video.substr(short_video.rfind('\\') + 1), video},
        {short_deep, deep_video},
        {video, video},
        {deep_video, deep_video},
        // A part that does not exist: nothing to look up, the path stays as typed.
        {short_name(folder) + "\\missing.mp4", short_name(folder) + "\\missing.mp4"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vesk::platform::long_form(c.path), c.expected) << c.path;
    }
}

}  // namespace
