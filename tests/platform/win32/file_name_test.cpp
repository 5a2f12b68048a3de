// Files whose names lie outside any ANSI code page, through every platform call that takes a
// path: the name on disk is the UTF-16 of the UTF-8 the program holds.
#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "tests/support/temp_directory.hpp"
#include "vesk/platform/file.hpp"
#include "vesk/platform/regular_file.hpp"

namespace {

// "Видео 日本 🎬.bin" both ways.
const std::string utf8_name =
    "\xD0\x92\xD0\xB8\xD0\xB4\xD0\xB5\xD0\xBE \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\xAC.bin";
const std::wstring utf16_name = L"\x0412\x0438\x0434\x0435\x043E \x65E5\x672C \xD83C\xDFAC.bin";

TEST(FileNameTest, UnicodeNameRoundTripsThroughTheSystem) {
    const vesk::testing::temp_directory dir;
    // Not dir.file(): std::filesystem takes narrow names in the ANSI code page.
    const std::string path = dir.path().string() + "\\" + utf8_name;
    {
        const auto f = vesk::platform::open_private_file(path, "wb");
        ASSERT_TRUE(f) << errno;
        std::fputs("frame\r\n", f.get());
    }
    // The system sees exactly the name meant.
    const std::wstring wide_path = dir.path().wstring() + L"\\" + utf16_name;
    EXPECT_NE(GetFileAttributesW(wide_path.c_str()), INVALID_FILE_ATTRIBUTES);

    for (const auto& open : {vesk::platform::open_file, vesk::platform::open_regular_file}) {
        const auto f = open(path, "rb");
        ASSERT_TRUE(f) << errno;
        char buffer[16] = {};
        EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, f.get()), 7u);
        EXPECT_STREQ(buffer, "frame\r\n");
    }
}

TEST(FileNameTest, BytesThatAreNotUtf8OpenNothing) {
    const vesk::testing::temp_directory dir;
    errno = 0;
    EXPECT_FALSE(vesk::platform::open_file(dir.path().string() + "\\video\xFF.bin", "wb"));
    EXPECT_EQ(errno, EILSEQ);
    errno = 0;
    EXPECT_FALSE(vesk::platform::open_regular_file(dir.path().string() + "\\video\xC3.bin", "rb"));
    EXPECT_EQ(errno, EILSEQ);
}

}  // namespace
