#include "app/line_printer.hpp"

#include <gtest/gtest.h>

#include "test_console.hpp"

namespace reelpost {
namespace {

TEST(LinePrinter, FollowsTheCursorColumnAcrossLineStarts) {
    testing::test_console console(true);
    line_printer& out = console.printer();
    EXPECT_EQ(out.cursor_column(), 0u);
    out.print("abc");
    EXPECT_EQ(out.cursor_column(), 3u);
    out.print("de");
    EXPECT_EQ(out.cursor_column(), 5u);
    out.print("line\nxy");
    EXPECT_EQ(out.cursor_column(), 2u);
    out.print("back\r1234");
    EXPECT_EQ(out.cursor_column(), 4u);
    out.print("\n");
    EXPECT_EQ(out.cursor_column(), 0u);
}

TEST(LinePrinter, KnowsNoColumnOnAStreamThatIsNoConsole) {
    testing::test_console console(false);
    console.printer().print("abc");
    EXPECT_EQ(console.printer().cursor_column(), std::nullopt);
}

TEST(LinePrinter, RedrawIsOneWriteAndOneFlushWithTheTitleInFront) {
    testing::test_console console(true);
    console.printer().redraw("\r line", "50%");
    EXPECT_EQ(console.text(), "<title:50%>\r line");
    EXPECT_EQ(console.writes(), 1);
    EXPECT_EQ(console.flushes(), 1);
    // The title escape takes no room on the line.
    EXPECT_EQ(console.printer().cursor_column(), 5u);
}

TEST(LinePrinter, PrintWaitsForAFlush) {
    testing::test_console console;
    console.printer().print("a");
    console.printer().print("b");
    EXPECT_EQ(console.flushes(), 0);
    console.printer().print_flush("c");
    EXPECT_EQ(console.text(), "abc");
    EXPECT_EQ(console.flushes(), 1);
}

}  // namespace
}  // namespace reelpost
