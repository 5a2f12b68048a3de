#include "app/description_input.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/input_rules.hpp"
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>

#include "tests/platform/posix/redirected_fd.hpp"
#endif
#include "test_console.hpp"
#include "tests/support/temp_directory.hpp"
#include "vesk/text/trim.hpp"

namespace reelpost {
namespace {

const std::string prompt =
    "\nPlease enter a description. Press Enter/Return thrice when you are done.\n";

struct entry_case {
    const char* name;
    std::string typed;
    std::string description;
    std::string left_unread;
};

TEST(ReadDescriptionTest, ConsoleEntry) {
    const entry_case cases[] = {
        {"one line, Enter three times", "Hello\n\n\n", "Hello", ""},
        {"Enter three times at once", "\n\n\n", "", ""},
        {"stops at the third Enter", "Hello\n\n\nnot read\n", "Hello", "not read\n"},
        {"one empty line between paragraphs stays", "one\n\ntwo\n\n\n", "one\r\n\r\ntwo", ""},
        {"trailing spaces of each line go", "one  \t\ntwo \n\n\n", "one\r\ntwo", ""},
        {"spaces only are no empty line", "one\n   \n\n\n", "one", "\n"},
        {"leading white space of the text goes", "  \n  one\n\n\n", "one", ""},
        {"end of input keeps what was typed", "one\ntwo", "one\r\ntwo", ""},
        {"end of input at once", "", "", ""},
        // CR LF is a line end, as a console in text mode delivers it: the stop rule still holds.
        {"CR LF from the console", "one\r\n\r\n\r\nnot read\r\n", "one", "not read\r\n"},
        {"a lone CR is no line end", "one\rtwo\n\n\n", "one\rtwo", ""},
    };
    for (const entry_case& c : cases) {
        std::istringstream in(c.typed);
        testing::test_console console;
        EXPECT_EQ(read_description(in, true, console.printer()), c.description) << c.name;
        EXPECT_EQ(console.text(), prompt) << c.name;
        EXPECT_EQ(console.flushes(), 1) << c.name;
        std::string rest(std::istreambuf_iterator<char>(in), {});
        EXPECT_EQ(rest, c.left_unread) << c.name;
    }
}

TEST(ReadDescriptionTest, SpacesOnlyLineAddsAnEmptyLineToTheText) {
    std::istringstream in("one\n  \ntwo\n\n\n");
    testing::test_console console;
    EXPECT_EQ(read_description(in, true, console.printer()), "one\r\n\r\ntwo");
}

TEST(ReadDescriptionTest, PipedTextIsTakenWholeAndTrimmed) {
    std::istringstream in(" \t\nfirst\n\n\n\nsecond\r\n\r\n\v\f");
    testing::test_console console;
    EXPECT_EQ(read_description(in, false, console.printer()), "first\n\n\n\nsecond");
    EXPECT_EQ(console.text(), "") << "no prompt for a pipe";
}

TEST(ReadDescriptionTest, PipedTextKeepsItsBytes) {
    const std::string text = "caf\xC3\xA9\ttab\x01";
    std::istringstream in(text + "\n");
    testing::test_console console;
    EXPECT_EQ(read_description(in, false, console.printer()), text);
}

struct bounded_case {
    const char* name;
    std::string input;
    bool valid;
};

// Only the trimmed text counts toward the limit, so white space of any length around it is fine,
// while a text that can no longer be valid is refused as soon as that shows.
TEST(ReadDescriptionTest, PipedTextIsJudgedAfterTrimming) {
    const std::string limit(5000, 'd');
    const std::string spaces(300000, ' ');
    const bounded_case cases[] = {
        {"5000 bytes", limit, true},
        {"5000 bytes within long white space", spaces + "\n\t" + limit + "\r\n" + spaces, true},
        {"5001 bytes", limit + "d", false},
        {"white space inside counts", std::string(4999, 'd') + " d", false},
        {"white space inside up to the limit", std::string(4998, 'd') + " d", true},
        {"long white space inside", "a" + spaces + "b", false},
        {"markup at the end", "short<", false},
        {"markup after a long text", limit + ">", false},
        {"white space only", spaces, true},
    };
    for (const bounded_case& c : cases) {
        std::istringstream in(c.input);
        testing::test_console console;
        const std::string text = read_description(in, false, console.printer());
        EXPECT_EQ(is_valid_description(text), c.valid) << c.name;
        if (c.valid) {
            std::string trimmed = c.input;
            EXPECT_EQ(text, vesk::trim(trimmed)) << c.name;
        }
        EXPECT_LE(text.size(), 5001u) << c.name;
    }
}

TEST(ReadDescriptionTest, PipingStopsOnceTheTextCannotBeValid) {
    vesk::testing::temp_directory dir;
    const std::string video = dir.write("video.avi", std::string(8 << 20, 'v'));
    std::vector<std::string> paths = {video};
#ifndef _WIN32
    paths.push_back("/dev/zero");  // a device without end
#endif
    for (const std::string& path : paths) {
        std::ifstream in(path, std::ios::binary);
        ASSERT_TRUE(in) << path;
        testing::test_console console;
        EXPECT_FALSE(is_valid_description(read_description(in, false, console.printer()))) << path;
        in.clear();
        EXPECT_LE(in.tellg(), std::streamoff{64 * 1024}) << path << ": read beyond one block";
    }
}

TEST(ReadDescriptionTest, ATypedTextTooLongIsStillReadToTheEndOfTheEntry) {
    std::istringstream in(std::string(6000, 'x') + "\nmore\n\n\nfor the shell\n");
    testing::test_console console;
    EXPECT_FALSE(is_valid_description(read_description(in, true, console.printer())));
    std::string rest(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(rest, "for the shell\n");
}

struct typed_case {
    const char* name;
    std::vector<vesk::platform::typed_line> lines;
    std::string description;
    std::size_t lines_read;
};

vesk::platform::typed_line typed(std::string text) {
    return {std::move(text), false, true, 0};
}
vesk::platform::typed_line pasted(std::string text) {
    return {std::move(text), true, true, 0};
}

// Lines as the terminal's entry gives them: an Enter inside a marked paste is text, and only
// Enter typed outside a paste counts towards the three that stop the entry.
TEST(ReadDescriptionTest, TypedAndPastedLines) {
    const typed_case cases[] = {
        {"typed lines follow the stop rule",
         {typed("a"), typed(""), typed(""), typed("not read")},
         "a",
         3},
        {"empty lines of a paste are text",
         {pasted("a"), pasted(""), pasted(""), pasted("b"), typed(""), typed("")},
         "a\r\n\r\n\r\nb",
         6},
        {"a pasted empty line is not one of the two typed ones",
         {pasted("a"), pasted(""), typed(""), typed(""), typed("not read")},
         "a",
         4},
        {"a paste whose last line ends by a typed Enter",
         {pasted("a"), pasted(""), pasted(""), typed("b"), typed(""), typed("")},
         "a\r\n\r\n\r\nb",
         6},
        {"trailing white space of pasted lines goes",
         {pasted("a \t"), pasted("b "), typed(""), typed("")},
         "a\r\nb",
         4},
        {"end of input keeps the text", {typed("a"), {"b", false, false, 0}}, "a\r\nb", 2},
        {"end of input at once", {{"", false, false, 0}}, "", 1},
    };
    for (const typed_case& c : cases) {
        std::size_t read = 0;
        testing::test_console console;
        const std::string description = read_typed_description(
            [&](std::size_t, const vesk::platform::overflow_sink&) {
                return read < c.lines.size() ? c.lines[read++]
                                             : vesk::platform::typed_line{"", false, false, 0};
            },
            console.printer());
        EXPECT_EQ(description, c.description) << c.name;
        EXPECT_EQ(read, c.lines_read) << c.name;
        EXPECT_EQ(console.text(), prompt) << c.name;
    }
}

// A line that passes the room its read is given goes to the overflow, as the terminal's entry
// hands it over, in small pieces: the description is the one the whole lines would make.
TEST(ReadDescriptionTest, LinesPastTheirRoomMakeTheSameDescriptionThroughTheOverflow) {
    const std::string limit(longest_description, 'x');
    const struct {
        const char* name;
        std::vector<std::string> lines;  // typed, each followed by Enter, then Enter twice
        std::string description;         // "" : refused
    } cases[] = {
        {"text up to the limit, then blanks", {limit + std::string(100000, ' ')}, limit},
        {"blanks before the text of the first line", {std::string(100000, ' ') + "a"}, "a"},
        {"the limit reached over two lines", {"ab", limit.substr(4)}, "ab\r\n" + limit.substr(4)},
        {"one byte past the limit", {limit + "y"}, ""},
        {"blanks past the limit, then text", {limit + std::string(100, ' ') + "y"}, ""},
        {"a second line after a full one", {limit, "y"}, ""},
    };
    for (const auto& c : cases) {
        std::vector<vesk::platform::typed_line> lines;
        std::size_t read = 0;
        std::size_t most_room = 0;
        testing::test_console console;
        const auto source = [&](std::size_t room, const vesk::platform::overflow_sink& overflow) {
            most_room = std::max(most_room, room);
            const std::string text = read < c.lines.size() ? c.lines[read] : "";
            ++read;
            if (text.size() <= room) {
                return typed(text);
            }
            for (std::size_t at = 0; at < text.size(); at += 7) {
                overflow(std::string_view(text).substr(at, 7));
            }
            vesk::platform::typed_line cut = typed("");
            cut.cut = true;
            return cut;
        };
        std::string description;
        try {
            description = read_typed_description(source, console.printer());
            require_valid_description(description);
        } catch (const std::runtime_error&) {
            description.clear();
        }
        EXPECT_EQ(description, c.description) << c.name;
        EXPECT_EQ(read, c.lines.size() + 2) << c.name;
        EXPECT_LE(most_room, longest_description) << c.name;
    }
}

TEST(ReadDescriptionTest, AFailedReadIsReportedNotTakenForTheEnd) {
    const std::vector<vesk::platform::typed_line> lines = {typed("a"), {"b", false, false, EIO}};
    std::size_t read = 0;
    testing::test_console console;
    try {
        static_cast<void>(read_typed_description(
            [&](std::size_t, const vesk::platform::overflow_sink&) { return lines[read++]; },
            console.printer()));
        ADD_FAILURE() << "no report";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Error reading standard input: " + std::string(std::strerror(EIO)));
    }
}

#ifndef _WIN32
TEST(ReadDescriptionTest, ADirectoryAsStandardInputIsReported) {
    const int directory = open(".", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(directory, 0);
    testing::test_console console;
    std::string report;
    {
        const vesk::testing::redirected_fd in(STDIN_FILENO, directory);
        try {
            static_cast<void>(read_description(console.printer()));
        } catch (const std::runtime_error& e) {
            report = e.what();
        }
    }
    close(directory);
    EXPECT_EQ(report, "Error reading standard input: Is a directory");
    EXPECT_EQ(console.text(), "") << "no prompt for what is no terminal";
}
#endif

}  // namespace
}  // namespace reelpost
