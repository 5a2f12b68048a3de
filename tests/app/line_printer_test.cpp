#include "app/line_printer.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "test_console.hpp"

namespace reelpost {
namespace {

TEST(LinePrinterTest, FollowsTheCursorColumnAcrossLineStarts) {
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

TEST(LinePrinterTest, KnowsNoColumnOnAStreamThatIsNoConsole) {
    testing::test_console console(false);
    console.printer().print("abc");
    EXPECT_EQ(console.printer().cursor_column(), std::nullopt);
}

TEST(LinePrinterTest, RedrawIsOneWriteAndOneFlushWithTheTitleInFront) {
    testing::test_console console(true);
    console.printer().redraw("\r line", "50%");
    EXPECT_EQ(console.text(), "<title:50%>\r line");
    EXPECT_EQ(console.writes(), 1);
    EXPECT_EQ(console.flushes(), 1);
    // The title escape takes no room on the line.
    EXPECT_EQ(console.printer().cursor_column(), 5u);
}

// The subject is a file's name, which may hold controls and characters that reorder or hide
// the text around them: the title shows them as the File: line does.
TEST(LinePrinterTest, TheTitlesSubjectShowsWhatItsNameHides) {
    const struct {
        const char* name;
        const char* shown;
    } cases[] = {
        {"clip.avi", "clip.avi"},
        {"e\u202Enib.exe", "e\\u202enib.exe"},
        {"a\u200Bb\u2028c", "a\\u200bb\\u2028c"},
        {"x\x1b]0;y\a\nz", "x\\x1b]0;y\\x07\\x0az"},
    };
    for (const auto& c : cases) {
        testing::test_console console(true, nullptr, 80);
        console.printer().set_title_subject(c.name);
        console.printer().show_title("Uploading");
        EXPECT_EQ(console.text(), std::string("<title:Uploading - ") + c.shown + ">") << c.name;
    }
}

TEST(LinePrinterTest, PrintWaitsForAFlush) {
    testing::test_console console;
    console.printer().print("a");
    console.printer().print("b");
    EXPECT_EQ(console.flushes(), 0);
    console.printer().print_flush("c");
    EXPECT_EQ(console.text(), "abc");
    EXPECT_EQ(console.flushes(), 1);
}

TEST(LinePrinterTest, EraseBlanksTheKnownColumnOrAClassicLineWidth) {
    const std::string controls = "\r\x1b[2K\r    \r";
    testing::test_console terminal(true);
    terminal.printer().print("abcdefg");
    terminal.printer().erase_line();
    EXPECT_EQ(terminal.text(), "abcdefg\r" + std::string(7, ' ') + controls);
    EXPECT_EQ(terminal.printer().cursor_column(), 0u);
    EXPECT_EQ(terminal.flushes(), 1);

    testing::test_console redirected;
    redirected.printer().erase_line();
    EXPECT_EQ(redirected.text(), "\r" + std::string(79, ' ') + controls);
}

TEST(LinePrinterTest, UnpacedPrinterWritesEveryRedrawEvenARepeatedOne) {
    testing::test_console console(true);
    console.printer().redraw("\r a", "t");
    console.printer().redraw("\r a", "t");
    EXPECT_EQ(console.text(), "<title:t>\r a<title:t>\r a");
    EXPECT_FALSE(console.printer().redraw_held());
}

class PacedLinePrinterTest : public ::testing::Test {
  protected:
    void after(std::chrono::milliseconds ms) { clock.now += ms; }

    testing::manual_steady_clock clock;
    testing::test_console console{true, clock.function()};
    line_printer& out = console.printer();
};

TEST_F(PacedLinePrinterTest, RedrawsComeAtMostOncePerIntervalAndTheNewestWaits) {
    using std::chrono::milliseconds;
    // One redraw every 10 ms: the first is written, then one each time 50 ms have passed since
    // the previous write.
    std::string written;
    for (int ms = 0; ms <= 120; ms += 10) {
        const std::string line = "\r " + std::to_string(ms);
        out.redraw(line, std::to_string(ms));
        if (ms % 50 == 0) {
            written += "<title:" + std::to_string(ms) + ">" + line;
        }
        EXPECT_EQ(console.text(), written) << ms;
        EXPECT_EQ(out.redraw_held(), ms % 50 != 0) << ms;
        after(milliseconds(10));
    }
    out.flush();
    EXPECT_EQ(console.text(), written + "<title:120>\r 120");
}

TEST_F(PacedLinePrinterTest, RepeatedRedrawIsSkippedAndDropsAnOlderHeldOne) {
    out.redraw("\r a", "t");
    after(line_printer::redraw_interval);
    out.redraw("\r a", "t");
    EXPECT_EQ(console.writes(), 1);
    // The title alone differing is a change.
    out.redraw("\r a", "u");
    EXPECT_EQ(console.text(), "<title:t>\r a<title:u>\r a");
    out.redraw("\r b", "u");
    EXPECT_TRUE(out.redraw_held());
    // Back to what the screen shows: the held line is out of date and never written.
    out.redraw("\r a", "u");
    EXPECT_FALSE(out.redraw_held());
    out.flush();
    EXPECT_EQ(console.text(), "<title:t>\r a<title:u>\r a");
}

TEST_F(PacedLinePrinterTest, RedrawAfterOtherOutputIsWrittenEvenIfUnchanged) {
    // A message below the meter, then the same meter again on the new line.
    out.redraw("\r a", "t");
    out.print_flush("\nConnection lost.\n");
    after(line_printer::redraw_interval);
    out.redraw("\r a", "t");
    EXPECT_EQ(console.text(), "<title:t>\r a\nConnection lost.\n<title:t>\r a");
}

TEST_F(PacedLinePrinterTest, HeldRedrawIsWrittenBeforeAnythingElse) {
    struct next_case {
        const char* what;
        std::function<void(line_printer&)> act;
        std::string after_held;
    };
    const std::string erase = "\r" + std::string(3, ' ') + "\r\x1b[2K\r    \r";
    const next_case cases[] = {
        {"print", [](line_printer& p) { p.print("x"); }, "x"},
        {"print_flush", [](line_printer& p) { p.print_flush("x\n"); }, "x\n"},
        {"flush", [](line_printer& p) { p.flush(); }, ""},
        // The erase blanks the held line's width, which is on the screen by then.
        {"erase", [](line_printer& p) { p.erase_line(); }, erase},
    };
    for (const next_case& c : cases) {
        testing::test_console paced(true, clock.function());
        paced.printer().redraw("\r a", "a");
        paced.printer().redraw("\r bb", "b");
        ASSERT_TRUE(paced.printer().redraw_held()) << c.what;
        c.act(paced.printer());
        EXPECT_EQ(paced.text(), "<title:a>\r a<title:b>\r bb" + c.after_held) << c.what;
        EXPECT_FALSE(paced.printer().redraw_held()) << c.what;
    }
}

TEST_F(PacedLinePrinterTest, HeldRedrawIsWrittenWhenThePrinterEnds) {
    std::ostringstream stream;
    {
        line_printer paced(
            stream, [](unsigned) { return std::nullopt; },
            [](std::string_view) { return std::string(); }, clock.function());
        paced.redraw("\r a", "a");
        paced.redraw("\r b", "b");
        EXPECT_EQ(stream.str(), "\r a");
    }
    EXPECT_EQ(stream.str(), "\r a\r b");
}

TEST_F(PacedLinePrinterTest, SlowWritesStretchTheInterval) {
    using std::chrono::milliseconds;
    // A console that takes 10 ms to set its title: the next redraw waits 20 times as long.
    std::ostringstream sink;
    line_printer slow_console(
        sink, [](unsigned) { return std::nullopt; },
        [this](std::string_view) {
            after(milliseconds(10));
            return std::string();
        },
        clock.function());
    slow_console.redraw("\r 1", "1");
    after(milliseconds(189));
    slow_console.redraw("\r 2", "2");
    EXPECT_EQ(sink.str(), "\r 1");
    after(milliseconds(1));
    slow_console.redraw("\r 3", "3");
    EXPECT_EQ(sink.str(), "\r 1\r 3");
}

// A terminal of a width the test sets, blanking the rest of a row as "<blank:column/width>".
class ScreenLinePrinterTest : public ::testing::Test {
  protected:
    line_printer terminal() {
        return line_printer(
            stream, [](unsigned known) -> std::optional<unsigned> { return known; },
            [](std::string_view) { return std::string(); }, nullptr,
            line_printer::screen{[this] { return width; },
                                 [](unsigned column, unsigned columns) {
                                     return "<blank:" + std::to_string(column) + "/" +
                                            std::to_string(columns) + ">";
                                 }});
    }

    unsigned width = 40;
    std::ostringstream stream;
    const meter_line line{
        "31457280/62914560", 50, " 2.5 MB/s",
        "  0:00:00:12",      3,  {meter_phase::uploading, 31457280, 62914560, 2621440}};
};

TEST_F(ScreenLinePrinterTest, MeterLineIsFittedToTheWidthNowAndBlanksTheRestOfItsRow) {
    line_printer out = terminal();
    out.redraw(line, "t");
    width = 20;  // the window changed
    out.redraw(line, "t");
    EXPECT_EQ(stream.str(),
              "\r Uploading 30.0/60.0 MiB 50% 2.50 MB/s<blank:38/40>"
              "\r 30.0/60.0 MiB 50%<blank:18/20>");
}

TEST_F(ScreenLinePrinterTest, FileOrPipeGetsTheMeterTextAsItIs) {
    testing::test_console file;
    file.printer().redraw(line, "t");
    file.printer().print("Server currently out of space, retrying in 1 seconds...\n");
    EXPECT_EQ(file.text(),
              line.text() + "Server currently out of space, retrying in 1 seconds...\n");
}

TEST_F(ScreenLinePrinterTest, OutputAfterAnOpenMeterLineStartsOnANewLine) {
    const struct {
        const char* text;
        std::string written;
    } cases[] = {
        {"Server currently out of space, retrying in 8 seconds...\n",
         "\nServer currently out of space, retrying in 8 seconds...\n"},
        // Texts that start a line of their own get no second line break.
        {"\nConnection lost.\n", "\nConnection lost.\n"},
        {"", ""},
    };
    for (const auto& c : cases) {
        stream.str({});
        line_printer out = terminal();
        out.redraw(line, "t");
        const std::string meter = stream.str();
        out.print_flush(c.text);
        out.print_flush("More.\n");  // the meter line is closed by then
        EXPECT_EQ(stream.str(), meter + c.written + (*c.text ? "" : "\n") + "More.\n") << c.text;
    }
}

TEST_F(ScreenLinePrinterTest, SaidLinesBreakBetweenWordsBeforeTheLastColumn) {
    const std::vector<std::string> words = {"Upload", "complete:", "16.0 MiB", "(16777216 bytes)",
                                            "sent",   "in",        "5.3 s."};
    const struct {
        unsigned width;
        const char* written;
    } cases[] = {
        {80, "Upload complete: 16.0 MiB (16777216 bytes) sent in 5.3 s.\n"},
        // 57 characters need 58 columns; one fewer breaks before the last word.
        {58, "Upload complete: 16.0 MiB (16777216 bytes) sent in 5.3 s.\n"},
        {57, "Upload complete: 16.0 MiB (16777216 bytes) sent in\n5.3 s.\n"},
        {20, "Upload complete:\n16.0 MiB\n(16777216 bytes)\nsent in 5.3 s.\n"},
        // Narrower than a word: the word stays whole, on a row of its own.
        {8, "Upload\ncomplete:\n16.0 MiB\n(16777216 bytes)\nsent in\n5.3 s.\n"},
        {0, "Upload complete: 16.0 MiB (16777216 bytes) sent in 5.3 s.\n"},
    };
    for (const auto& c : cases) {
        stream.str({});
        width = c.width;
        line_printer out = terminal();
        out.say(words);
        EXPECT_EQ(stream.str(), c.written) << c.width;
    }
    // Columns are characters: a name in UTF-8 takes one column a character.
    stream.str({});
    width = 12;
    line_printer out = terminal();
    out.say({"Fertig:", "\xc3\xa4\xc3\xb6\xc3\xbc"});
    EXPECT_EQ(stream.str(), "Fertig: \xc3\xa4\xc3\xb6\xc3\xbc\n");
    testing::test_console file;
    file.printer().say(words);
    EXPECT_EQ(file.text(), "") << "a file or pipe gets none of it";
}

TEST_F(ScreenLinePrinterTest, PrinterEndsAnOpenMeterLineWithALineBreak) {
    {
        line_printer out = terminal();
        out.print("Continuation ID: 1\n");
    }
    EXPECT_EQ(stream.str(), "Continuation ID: 1\n") << "no meter line, no line break";
    {
        line_printer out = terminal();
        out.redraw(line, "t");
    }
    EXPECT_EQ(stream.str().substr(stream.str().size() - 2), ">\n");
    std::ostringstream file;
    {
        line_printer out(file);
        out.redraw(line, "t");
    }
    EXPECT_EQ(file.str(), line.text());
}

TEST_F(ScreenLinePrinterTest, EraseBlanksNoFurtherThanTheWindowAndClosesTheLine) {
    line_printer out = terminal();
    out.print(std::string(70, 'x'));  // written before the window narrowed
    out.erase_line();
    EXPECT_EQ(stream.str(),
              std::string(70, 'x') + "\r" + std::string(39, ' ') + "\r\x1b[2K\r    \r");
    out.redraw(line, "t");
    out.erase_line();
    stream.str({});
    out.print("Size: 1\n");
    EXPECT_EQ(stream.str(), "Size: 1\n");
}

TEST_F(ScreenLinePrinterTest, EraseOnATerminalWithoutTheEraseControlIsTheBlanksAlone) {
    line_printer out(
        stream, [](unsigned known) -> std::optional<unsigned> { return known; },
        [](std::string_view) { return std::string(); }, nullptr,
        line_printer::screen{[this] { return width; },
                             [](unsigned, unsigned) { return std::string(); }, false});
    out.print("12345");
    out.erase_line();
    EXPECT_EQ(stream.str(), "12345\r     \r");
}

}  // namespace
}  // namespace reelpost
