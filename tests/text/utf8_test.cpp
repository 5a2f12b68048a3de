#include "vesk/text/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

#include "vesk/text/istring.hpp"

namespace {

struct utf8_case {
    const char* name;
    std::string bytes;
    bool valid;
};

TEST(IsUtf8Test, Table) {
    using namespace std::string_literals;
    const utf8_case cases[] = {
        {"ascii and e-acute", "\x63\x61\x66\xC3\xA9", true},
        {"empty", "", true},
        {"NUL byte", "a\0b"s, true},
        {"overlong C0 80", "\xC0\x80", false},
        {"overlong C1 BF", "\xC1\xBF", false},
        {"surrogate ED A0 80", "\xED\xA0\x80", false},
        {"last before surrogates ED 9F BF", "\xED\x9F\xBF", true},
        {"above U+10FFFF F4 90 80 80", "\xF4\x90\x80\x80", false},
        {"U+10FFFF F4 8F BF BF", "\xF4\x8F\xBF\xBF", true},
        {"truncated E2 82", "\xE2\x82", false},
        {"bad continuation E2 28 A1", "\xE2\x28\xA1", false},
        {"euro sign E2 82 AC", "\xE2\x82\xAC", true},
        {"overlong 3-byte E0 9F BF", "\xE0\x9F\xBF", false},
        {"first 3-byte E0 A0 80", "\xE0\xA0\x80", true},
        {"overlong 4-byte F0 8F BF BF", "\xF0\x8F\xBF\xBF", false},
        {"first 4-byte F0 90 80 80", "\xF0\x90\x80\x80", true},
        {"lead F5", "\xF5\x80\x80\x80", false},
        {"lead FF", "\xFF", false},
        {"lone continuation", "a\x80", false},
        {"truncated 4-byte at the end", "ok\xF0\x9F\x98", false},
        {"emoji F0 9F 98 80", "\xF0\x9F\x98\x80", true},
        {"second byte check only applies right after the lead", "\xE0\xA0\xA0", true},
    };
    for (const utf8_case& c : cases) {
        EXPECT_EQ(vesk::is_utf8(c.bytes), c.valid) << c.name;
        EXPECT_EQ(vesk::is_utf8(vesk::to_istring(c.bytes)), c.valid) << c.name;
    }
}

TEST(IsUtf8Test, ExactSizeBufferIsNotReadPast) {
    // A truncated sequence at the very end of a buffer must be judged on its own bytes.
    const std::string lead_only = "\xC3";
    EXPECT_FALSE(vesk::is_utf8(std::string_view(lead_only.data(), 1)));
}

}  // namespace
