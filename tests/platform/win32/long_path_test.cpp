// Paths past the classic 260-character limit, through every platform call that makes a path
// absolute, opens a file or enters a folder; real folders on disk, made with the "\\?\" form.
#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "tests/support/temp_directory.hpp"
#include "vesk/platform/detail/system_path.hpp"
#include "vesk/platform/detail/utf16.hpp"
#include "vesk/platform/file.hpp"
#include "vesk/platform/path.hpp"
#include "vesk/platform/regular_file.hpp"

namespace {

using vesk::platform::full_path;
using vesk::platform::detail::system_path;
using vesk::platform::detail::to_utf16;
using vesk::platform::detail::to_utf8;

std::string current_directory() {
    std::wstring buffer(32768, L'\0');
    const DWORD length = GetCurrentDirectoryW(32768, buffer.data());
    buffer.resize(length);
    return to_utf8(buffer);
}

// `count` folders of 50 characters each under `base`, made on disk; returns the deepest.
std::string deep_folder(const std::string& base, int count) {
    std::string path = base;
    for (int i = 0; i < count; ++i) {
        path += "\\" + std::string(45, static_cast<char>('a' + i % 26)) + " part";
        const std::wstring wide = L"\\\\?\\" + *to_utf16(path);
        EXPECT_TRUE(CreateDirectoryW(wide.c_str(), nullptr) != 0) << GetLastError();
    }
    return path;
}

bool exists_on_disk(const std::string& absolute) {
    const std::wstring wide = L"\\\\?\\" + *to_utf16(absolute);
    return GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string read_all(const std::string& path) {
    const vesk::platform::file_handle f = vesk::platform::open_regular_file(path, "rb");
    if (!f) {
        return "(open failed, errno " + std::to_string(errno) + ")";
    }
    char buffer[64] = {};
    return std::string(buffer, std::fread(buffer, 1, sizeof buffer, f.get()));
}

class LongPathTest : public ::testing::Test {
  protected:
    void SetUp() override {
        previous_ = current_directory();
        ASSERT_TRUE(vesk::platform::change_directory(dir_.path().string()));
        here_ = current_directory();
    }
    void TearDown() override { ASSERT_TRUE(vesk::platform::change_directory(previous_)); }

    vesk::testing::temp_directory dir_;
    std::string previous_;
    std::string here_;
};

TEST_F(LongPathTest, FullPathReachesTheSystemsLimit) {
    const std::string part(99, 'v');
    std::string relative;
    while (relative.size() + here_.size() < 32000) {
        relative += part + "\\";
    }
    const std::string prefixed = "\\\\?\\" + here_ + "\\" + std::string(300, 'w') + ".mp4";
    const struct {
        std::string path;
        std::string expected;
    } cases[] = {
        {std::string(300, 'x') + ".mp4", here_ + "\\" + std::string(300, 'x') + ".mp4"},
        {part + "/../" + std::string(400, 'y'), here_ + "\\" + std::string(400, 'y')},
        {relative + "clip.mp4", here_ + "\\" + relative + "clip.mp4"},
        {"\\\\server\\share\\" + std::string(600, 'z'),
         "\\\\server\\share\\" + std::string(600, 'z')},
        {prefixed, prefixed},                    // typed so, shown so
        {relative + std::string(800, 'o'), ""},  // past 32,767 units: no path at all
    };
    for (const auto& c : cases) {
        EXPECT_EQ(full_path(c.path), c.expected) << c.path.size() << " characters";
    }
}

// The form a file call is handed: "\\?\" from the length on where the classic calls give up,
// the UNC form for a share; short paths, devices and the user's own "\\?\" pass as given.
TEST_F(LongPathTest, LongAbsolutePathsReachTheSystemInTheirLongForm) {
    const std::wstring here = *to_utf16(here_);
    const std::wstring long_name(300, L'n');
    const struct {
        std::string path;
        std::wstring expected;
    } cases[] = {
        {"clip.mp4", L"clip.mp4"},
        {here_ + "\\clip.mp4", here + L"\\clip.mp4"},
        {"NUL", L"NUL"},
        {to_utf8(long_name), L"\\\\?\\" + here + L"\\" + long_name},
        {here_ + "/a/../" + to_utf8(long_name), L"\\\\?\\" + here + L"\\" + long_name},
        {"\\\\server\\share\\" + to_utf8(long_name), L"\\\\?\\UNC\\server\\share\\" + long_name},
        {"\\\\?\\" + here_ + "\\" + to_utf8(long_name), L"\\\\?\\" + here + L"\\" + long_name},
        {"\\\\?\\" + here_ + "\\short.mp4", L"\\\\?\\" + here + L"\\short.mp4"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(system_path(c.path), c.expected) << c.path;
    }
}

// Past the classic limit a plain name is made absolute by the system's rules worked out here,
// since GetFullPathNameW may refuse it there (long paths off): the answer is the system's own
// wherever the system gives one (Wine always does).
TEST_F(LongPathTest, PlainPathsPastTheClassicLimitAreMadeAbsoluteByTheSystemsRules) {
    const std::string name(300, 'p');
    const std::string drive = here_.substr(0, 2);
    const std::string cases[] = {
        name,
        "a\\.\\b\\..\\" + name,
        "a/b//" + name,
        drive + name,  // the drive's own current folder
        drive + "..\\" + name,
        "\\" + here_.substr(3) + "\\" + name,                 // the root of the current drive
        here_ + "\\..\\..\\..\\..\\..\\..\\..\\..\\" + name,  // ".." stops at the root
        name + "\\sub\\",                                     // a separator at the end stays
        name + "\\last. . ",                                  // the last part loses dots and spaces
        name + ".\\kept. \\two..\\x",              // an inner part loses one period at its end
        "\\\\server\\share\\" + name + "\\..\\x",  // never above the share
    };
    for (const std::string& path : cases) {
        const std::wstring wide = *to_utf16(path);
        std::wstring system(32768, L'\0');
        const DWORD length = GetFullPathNameW(wide.c_str(), 32768, system.data(), nullptr);
        ASSERT_GT(length, 0u) << path;
        system.resize(length);
        EXPECT_EQ(full_path(path), to_utf8(system)) << path;
    }
}

// The name handed to a library that opens the file and files named after it (SQLite, its
// journal): the "\\?\" form at every length, a device as the system names it.
TEST_F(LongPathTest, TheFullSystemNameIsInTheLongFormAtEveryLength) {
    const std::string long_name(300, 'n');
    const struct {
        std::string path;
        std::string expected;
    } cases[] = {
        {"reelpost.db", "\\\\?\\" + here_ + "\\reelpost.db"},
        {"sub/../reelpost.db", "\\\\?\\" + here_ + "\\reelpost.db"},
        {here_ + "\\" + long_name, "\\\\?\\" + here_ + "\\" + long_name},
        {"\\\\server\\share\\x.db", "\\\\?\\UNC\\server\\share\\x.db"},
        {"\\\\?\\" + here_ + "\\x.db", "\\\\?\\" + here_ + "\\x.db"},
        {"NUL", "\\\\.\\NUL"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vesk::platform::full_system_name(c.path), c.expected) << c.path;
    }
}

TEST_F(LongPathTest, FilesPastTheClassicLimitAreCreatedOpenedAndRead) {
    for (const int depth : {6, 24}) {  // about 320 and 1,250 characters
        const std::string base = here_ + "\\" + std::to_string(depth);
        ASSERT_NE(CreateDirectoryW(to_utf16(base)->c_str(), nullptr), 0);
        const std::string folder = deep_folder(base, depth);
        const std::string file = folder + "\\Long video name.mp4";
        ASSERT_GT(file.size(), 260u);
        {
            const vesk::platform::file_handle f = vesk::platform::open_file(file, "wb");
            ASSERT_TRUE(f) << errno;
            std::fputs("frames", f.get());
        }
        EXPECT_TRUE(exists_on_disk(file));
        const std::string relative = file.substr(here_.size() + 1);
        std::string forward = file;
        for (char& c : forward) {
            c = c == '\\' ? '/' : c;
        }
        for (const std::string& name : {file, relative, "\\\\?\\" + file, forward}) {
            EXPECT_EQ(read_all(name), "frames") << name.size() << " characters: " << name;
        }
        {
            const vesk::platform::file_handle f = vesk::platform::open_file(relative, "ab");
            ASSERT_TRUE(f) << errno;
            std::fputs(" more", f.get());
        }
        EXPECT_EQ(read_all(file), "frames more");
        errno = 0;
        EXPECT_FALSE(vesk::platform::open_regular_file(folder + "\\missing.mp4", "rb"));
        EXPECT_EQ(errno, ENOENT);
        errno = 0;
        EXPECT_FALSE(vesk::platform::open_regular_file(folder, "rb"));
        EXPECT_EQ(errno, EINVAL);  // a folder is no regular file, long or not
    }
}

TEST_F(LongPathTest, ChangeDirectoryEntersALongFolderAndRecordsItForItsDrive) {
    const std::string folder = deep_folder(here_, 6);
    ASSERT_TRUE(vesk::platform::change_directory(folder));
    EXPECT_EQ(current_directory(), folder);
    EXPECT_EQ(full_path("clip.mp4"), folder + "\\clip.mp4");
    {
        const vesk::platform::file_handle f = vesk::platform::open_file("clip.mp4", "wb");
        ASSERT_TRUE(f) << errno;
    }
    EXPECT_TRUE(exists_on_disk(folder + "\\clip.mp4"));
    // Where "Z:clip.mp4" finds the drive's folder once the process is on another drive.
    wchar_t recorded[32768] = {};
    const wchar_t name[] = {L'=', static_cast<wchar_t>(folder[0]), L':', L'\0'};
    ASSERT_GT(GetEnvironmentVariableW(name, recorded, 32768), 0u);
    EXPECT_EQ(to_utf8(recorded), folder);

    const std::string file = folder + "\\clip.mp4";
    errno = 0;
    EXPECT_FALSE(vesk::platform::change_directory(file));
    EXPECT_EQ(errno, ENOTDIR);
    errno = 0;
    EXPECT_FALSE(vesk::platform::change_directory(folder + "\\missing"));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(current_directory(), folder);
}

}  // namespace
