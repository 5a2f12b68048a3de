#include "vesk/text/show_controls.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

struct show_case {
    const char* name;
    std::string text;
    std::string shown;
};

TEST(ShowControlsTest, Table) {
    const show_case cases[] = {
        {"plain text stays", "Upload refused: quota", "Upload refused: quota"},
        {"tab and line ends stay", "a\tb\r\nc\n", "a\tb\r\nc\n"},
        {"window title sequence", "\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},
        {"clipboard write", "\x1b]52;c;ZXZpbA==\x1b\\", "\\x1b]52;c;ZXZpbA==\\x1b\\"},
        {"clear screen", "\x1b[2J\x1b[H", "\\x1b[2J\\x1b[H"},
        {"NUL, backspace, vertical tab, form feed", std::string("a\0b\b\v\f", 6),
         "a\\x00b\\x08\\x0b\\x0c"},
        {"DEL", "x\x7fy", "x\\x7fy"},
        {"UTF-8 CSI U+009B",
         "\xc2\x9b"
         "2J",
         "\\xc2\\x9b2J"},
        {"UTF-8 U+0080 and U+009F", "\xc2\x80\xc2\x9f", "\\xc2\\x80\\xc2\\x9f"},
        {"no-break space U+00A0 stays",
         "a\xc2\xa0"
         "b",
         "a\xc2\xa0"
         "b"},
        {"other UTF-8 stays", "Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xac",
         "Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xac"},
        {"lone 8-bit CSI",
         "\x9b"
         "31m",
         "\\x9b31m"},
        {"lone 0x80 and 0x9f", "\x80\x9f", "\\x80\\x9f"},
        {"continuation bytes above the C1 range stay", "\xa0\xbf", "\xa0\xbf"},
        {"truncated sequence before a C1 byte", "\xe2\x9b", "\xe2\\x9b"},
        {"overlong lead before a C1 byte", "\xc1\x9b", "\xc1\\x9b"},
        {"Latin-1 letters stay", "\xe9t\xe9", "\xe9t\xe9"},
        {"empty", "", ""},
        {"backslash stays", "C:\\videos\\x1b.avi", "C:\\videos\\x1b.avi"},
    };
    for (const show_case& c : cases) {
        EXPECT_EQ(vesk::show_controls(c.text), c.shown) << c.name;
    }
}

TEST(ShowControlsTest, CharactersThatHideOrReorderTheTextAreShownByTheirCodePoint) {
    // Each shows the same in a text of several lines and in one of one line.
    const show_case cases[] = {
        {"right-to-left override hiding .exe",
         "e\xe2\x80\xae"
         "nib.exe",
         "e\\u202enib.exe"},
        {"embeddings, pop, left-to-right override",
         "\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad", "\\u202a\\u202b\\u202c\\u202d"},
        {"isolates", "\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9",
         "\\u2066\\u2067\\u2068\\u2069"},
        {"marks LRM RLM ALM", "\xe2\x80\x8e\xe2\x80\x8f\xd8\x9c", "\\u200e\\u200f\\u061c"},
        {"line and paragraph separators",
         "a\xe2\x80\xa8"
         "b\xe2\x80\xa9",
         "a\\u2028b\\u2029"},
        {"zero-width space, non-joiner, joiner, word joiner",
         "a\xe2\x80\x8b\xe2\x80\x8c\xe2\x80\x8d\xe2\x81\xa0"
         "b",
         "a\\u200b\\u200c\\u200d\\u2060b"},
        {"byte order mark and Mongolian vowel separator", "\xef\xbb\xbf\xe1\xa0\x8e",
         "\\ufeff\\u180e"},
        {"neighbours stay: en quad, dash, ellipsis, narrow no-break space",
         "\xe2\x80\x80\xe2\x80\x93\xe2\x80\xa6\xe2\x80\xaf",
         "\xe2\x80\x80\xe2\x80\x93\xe2\x80\xa6\xe2\x80\xaf"},
        {"a separator cut short is no character", "\xe2\x80", "\xe2\\x80"},
    };
    for (const show_case& c : cases) {
        EXPECT_EQ(vesk::show_controls(c.text), c.shown) << c.name;
        EXPECT_EQ(vesk::show_line_controls(c.text), c.shown) << c.name;
    }
}

TEST(ShowControlsTest, OneLineTextsShowTheirLineEndsToo) {
    const show_case cases[] = {
        {"forged list row", "a.avi 1 x\n2 b.avi", "a.avi 1 x\\x0a2 b.avi"},
        {"carriage return over the line start", "a.avi\rFile: b", "a.avi\\x0dFile: b"},
        {"CR LF", "a\r\nb", "a\\x0d\\x0ab"},
        {"tab stays", "a\tb", "a\tb"},
        {"other controls as in texts of several lines", "\x1b[2J\xc2\x9b", "\\x1b[2J\\xc2\\x9b"},
        {"UTF-8 stays", "Caf\xc3\xa9", "Caf\xc3\xa9"},
    };
    for (const show_case& c : cases) {
        EXPECT_EQ(vesk::show_line_controls(c.text), c.shown) << c.name;
    }
}

}  // namespace
