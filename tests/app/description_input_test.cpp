#include "app/description_input.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "test_console.hpp"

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

}  // namespace
}  // namespace reelpost
