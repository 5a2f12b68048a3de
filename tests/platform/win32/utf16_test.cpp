#include "vesk/platform/detail/utf16.hpp"

#include <gtest/gtest.h>

namespace {

using vesk::platform::detail::to_utf16;
using vesk::platform::detail::to_utf16_shown;
using vesk::platform::detail::to_utf8;

TEST(Utf16Test, TextRoundTripsBetweenUtf8AndUtf16) {
    const struct {
        const char* utf8;
        std::wstring_view utf16;
    } cases[] = {
        {"", L""},
        {"video.mp4", L"video.mp4"},
        {"\xD0\x92\xD0\xB8\xD0\xB4\xD0\xB5\xD0\xBE", L"\x0412\x0438\x0434\x0435\x043E"},  // Видео
        {"\xE6\x97\xA5\xE6\x9C\xAC", L"\x65E5\x672C"},                                    // 日本
        {"\xF0\x9F\x8E\xAC", L"\xD83C\xDFAC"},  // U+1F3AC, a surrogate pair
    };
    for (const auto& c : cases) {
        const std::optional<std::wstring> wide = to_utf16(c.utf8);
        ASSERT_TRUE(wide) << c.utf8;
        EXPECT_EQ(*wide, c.utf16) << c.utf8;
        EXPECT_EQ(to_utf8(c.utf16), c.utf8);
    }
    // A zero byte is text like any other: nothing is cut there.
    EXPECT_EQ(to_utf16(std::string_view("a\0b", 3)), std::wstring(L"a\0b", 3));
    EXPECT_EQ(to_utf8(std::wstring_view(L"a\0b", 3)), std::string("a\0b", 3));
}

TEST(Utf16Test, BytesThatAreNotUtf8NameNoFileButShowAsReplacement) {
    for (const char* bad : {"\xFF", "a\xC3", "\xC0\xAF", "\xED\xA0\x80", "\x80x"}) {
        EXPECT_EQ(to_utf16(bad), std::nullopt) << bad;
        EXPECT_NE(to_utf16_shown(bad).find(L'\xFFFD'), std::wstring::npos) << bad;
    }
    EXPECT_EQ(to_utf16_shown("ok \xFF"), L"ok \xFFFD");
}

TEST(Utf16Test, UnpairedSurrogateBecomesReplacement) {
    EXPECT_EQ(to_utf8(L"a\xD800z"), "a\xEF\xBF\xBDz");
    EXPECT_EQ(to_utf8(L"\xDC00"), "\xEF\xBF\xBD");
}

}  // namespace
