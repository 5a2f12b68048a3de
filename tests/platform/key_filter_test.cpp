#include "vesk/platform/detail/key_filter.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using vesk::platform::detail::key_filter;

struct filter_case {
    const char* name;
    std::string keys;
    std::string editor_gets;
    bool in_paste_after = false;
};

std::string filtered(key_filter& filter, const std::string& keys) {
    std::string out;
    for (const char c : keys) {
        filter.take(static_cast<unsigned char>(c), out);
    }
    return out;
}

TEST(KeyFilterTest, KeysTheEditorKnowsPassAndOtherSequencesGoWhole) {
    const filter_case cases[] = {
        {"text and UTF-8", "caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},
        {"editing control keys", "a\x01\x05\x7F\x08\r", "a\x01\x05\x7F\x08\r"},
        {"cursor keys", "\x1b[A\x1b[B\x1b[C\x1b[D", "\x1b[A\x1b[B\x1b[C\x1b[D"},
        {"Home, End, Delete", "\x1b[H\x1b[F\x1b[1~\x1b[4~\x1b[3~",
         "\x1b[H\x1b[F\x1b[1~\x1b[4~\x1b[3~"},
        {"application mode keys", "\x1bOA\x1bOH\x1bOF", "\x1bOA\x1bOH\x1bOF"},
        {"word moves and Alt+letter",
         "\x1b[1;5D\x1b[1;3Cx\x1b"
         "b",
         "\x1b[1;5D\x1b[1;3Cx\x1b"
         "b"},
        {"function keys", "a\x1b[15~b\x1bOPc\x1b[24;5~d", "abcd"},
        {"shifted cursor key", "a\x1b[1;2Ab", "ab"},
        {"colour and screen clear", "a\x1b[31m\x1b[2Jb", "ab"},
        {"title set ended by BEL",
         "a\x1b]0;owned\x07"
         "b",
         "ab"},
        {"clipboard write ended by ST", "a\x1b]52;c;ZXZpbA==\x1b\\b", "ab"},
        {"device control string", "a\x1bPq#0;1\x1b\\b", "ab"},
        {"CSI in UTF-8",
         "a\xC2\x9B"
         "31mb",
         "ab"},
        {"other C1 controls in UTF-8",
         "a\xC2\x85\xC2\x90"
         "b",
         "ab"},
        {"other characters after 0xC2", "\xC2\xA9\xC2\xA0", "\xC2\xA9\xC2\xA0"},
        {"ESC ESC", "\x1b\x1b[Dx", "\x1b[Dx"},
        {"a sequence broken off by a control byte", "a\x1b[12\rb", "a\rb"},
        {"parameters too long for any key", "\x1b[" + std::string(40, '1') + "~x", "x"},
        {"ESC before a line end", "ab\x1b\r", "ab\r"},
    };
    for (const filter_case& c : cases) {
        key_filter filter;
        EXPECT_EQ(filtered(filter, c.keys), c.editor_gets) << c.name;
        EXPECT_FALSE(filter.in_paste()) << c.name;
    }
}

TEST(KeyFilterTest, APasteIsTextWithItsMarksTakenOut) {
    const filter_case cases[] = {
        {"marks around lines", "\x1b[200~one\rtwo\r\x1b[201~", "one\rtwo\r", false},
        {"empty lines", "\x1b[200~a\r\r\rb\x1b[201~", "a\r\r\rb", false},
        {"CR LF is one line end, a lone LF one too", "\x1b[200~a\r\n\r\nb\nc\x1b[201~", "a\r\rb\rc",
         false},
        {"control bytes other than TAB are dropped",
         "\x1b[200~a\tb\x01\x03\x7F\x08"
         "c\x1b[201~",
         "a\tbc", false},
        {"keys and escape sequences are dropped",
         "\x1b[200~a\x1b[D\x1b[H\x1bOA\x1b"
         "b\x1b]0;t\x07"
         "c\x1b[201~",
         "abc", false},
        {"typing goes on after the paste", "\x1b[200~a\x1b[201~\x1b[Db\r", "a\x1b[Db\r", false},
        {"a paste still open", "\x1b[200~a\r", "a\r", true},
        {"UTF-8 in a paste",
         "\x1b[200~\xC3\xA9\xC2\x9B"
         "1m\x1b[201~",
         "\xC3\xA9", false},
    };
    for (const filter_case& c : cases) {
        key_filter filter;
        EXPECT_EQ(filtered(filter, c.keys), c.editor_gets) << c.name;
        EXPECT_EQ(filter.in_paste(), c.in_paste_after) << c.name;
    }
}

TEST(KeyFilterTest, APauseEndsASequenceBegun) {
    key_filter filter;
    std::string out;
    filter.take(0x1B, out);
    EXPECT_TRUE(filter.inside_sequence());
    filter.pause();
    EXPECT_FALSE(filter.inside_sequence());
    EXPECT_EQ(filtered(filter, "[Dx"), "[Dx") << "after the pause the bytes are text";
    EXPECT_EQ(out, "");
    EXPECT_EQ(filtered(filter, "\x1b[20"), "");
    filter.pause();
    EXPECT_EQ(filtered(filter, "0~y"), "0~y");
    EXPECT_FALSE(filter.in_paste());
}

}  // namespace
