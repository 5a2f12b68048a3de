#include "app/list_table.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "app/text_columns.hpp"

namespace reelpost {
namespace {

const std::deque<pending_upload> uploads = {
    {1, "/home/alice/videos/river walk at dusk.mp4", 6442450944,
     "9e107d9d372bb6826bd81d3542a419d6"},
    {12, "/home/alice/a.avi", 733, "e4d909c290d0fb1ca068ffaddf22cbd0"},
};

std::vector<std::string> rows_of(const std::string& text) {
    std::vector<std::string> rows;
    std::istringstream in(text);
    for (std::string row; std::getline(in, row);) {
        rows.push_back(row);
    }
    return rows;
}

TEST(ListTableTest, ColumnsAlignUnderTheTitlesWithFiguresRightAligned) {
    EXPECT_EQ(list_table(uploads, 120),
              "Continuation ID  File                                             Size  MD5\n"
              "              1  /home/alice/videos/river walk at dusk.mp4  6442450944  "
              "9e107d9d372bb6826bd81d3542a419d6\n"
              "             12  /home/alice/a.avi                                 733  "
              "e4d909c290d0fb1ca068ffaddf22cbd0\n");
}

TEST(ListTableTest, NarrowerWindowsShortenNamesInTheMiddleThenDropDigestsThenStackRows) {
    const struct {
        unsigned width;
        std::string shown;
    } cases[] = {
        // The digests leave the names too little room at 80 columns: they go first.
        {80,
         "Continuation ID  File                                             Size\n"
         "              1  /home/alice/videos/river walk at dusk.mp4  6442450944\n"
         "             12  /home/alice/a.avi                                 733\n"},
        {50,
         "Continuation ID  File                        Size\n"
         "              1  /home/al... dusk.mp4  6442450944\n"
         "             12  /home/alice/a.avi            733\n"},
        // Too narrow for the header's own title: its short form.
        {40,
         "ID  File                           Size\n"
         " 1  /home/alic...t dusk.mp4  6442450944\n"
         "12  /home/alice/a.avi               733\n"},
        {20,
         "ID  Size\n"
         "  File\n"
         " 1  6442450944\n"
         "  /home/a...usk.mp4\n"
         "12  733\n"
         "  /home/alice/a.avi\n"},
    };
    for (const auto& c : cases) {
        const std::string table = list_table(uploads, c.width);
        for (const std::string& row : rows_of(table)) {
            EXPECT_LT(text_columns(row), c.width) << c.width << ": " << row;
        }
        EXPECT_EQ(table, c.shown) << c.width;
    }
}

TEST(ListTableTest, NamesAreShownAsEverywhereElseAndMeasuredInColumns) {
    const std::deque<pending_upload> odd = {
        {3, "/v/line\nbreak\u202e.mp4", 12, "0123456789abcdef0123456789abcdef"},
        {4, "/v/\xe6\x97\xa5\xe6\x9c\xac.mp4", 5, "0123456789abcdef0123456789abcdef"},
    };
    const std::vector<std::string> rows = rows_of(list_table(odd, 100));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_NE(rows[1].find("/v/line\\x0abreak\\u202e.mp4"), std::string::npos) << rows[1];
    // Two wide characters take four columns: the sizes still end in one column.
    EXPECT_EQ(text_columns(rows[1].substr(0, rows[1].find(" 12 ") + 3)),
              text_columns(rows[2].substr(0, rows[2].find("  5 ") + 3)));
}

TEST(ListTableTest, AnEmptyListIsItsHeader) {
    EXPECT_EQ(list_table({}, 80), "Continuation ID  File  Size  MD5\n");
}

TEST(TextColumnsTest, ShortenedInTheMiddleWithoutSplittingACharacterOrAnEscape) {
    const struct {
        const char* text;
        std::size_t columns;
        const char* shown;
    } cases[] = {
        {"/videos/holiday.mp4", 19, "/videos/holiday.mp4"},
        {"/videos/holiday.mp4", 12, "/vid...y.mp4"},
        {"/v/\xc3\xa4\xc3\xb6\xc3\xbc\xc3\xa4\xc3\xb6\xc3\xbc.mp4", 10, "/v/....mp4"},
        {"ab\\x0acdefgh", 8, "ab...fgh"},
        {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe6\x97\xa5\xe6\x9c\xac", 7,
         "\xe6\x97\xa5...\xe6\x9c\xac"},
        {"abcdef", 3, "..."},
    };
    for (const auto& c : cases) {
        const std::string shown = shorten_middle(c.text, c.columns);
        EXPECT_EQ(shown, c.shown) << c.text << " in " << c.columns;
        EXPECT_LE(text_columns(shown), c.columns) << c.text;
    }
    EXPECT_EQ(text_columns("a\xcc\x81"), 1u);  // a combining accent takes no column
    EXPECT_EQ(text_columns("\xe6\x97\xa5"), 2u);
    EXPECT_EQ(text_columns("\xff"), 1u);  // no UTF-8: one column a byte
}

}  // namespace
}  // namespace reelpost
