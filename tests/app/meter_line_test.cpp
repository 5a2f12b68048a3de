#include "app/meter_line.hpp"

#include <gtest/gtest.h>

#include <string>

namespace reelpost {
namespace {

// 30 MiB of a 60 MiB upload at 2.5 MiB/s, 12 s left.
const meter_line half_way{"31457280/62914560", 50, " 2.5 MB/s", "  0:00:00:12", 4};

TEST(MeterLineTest, TextIsTheMeterLineWithItsPadding) {
    EXPECT_EQ(half_way.text(),
              "\r 31457280/62914560 [************-------------] 50% 2.5 MB/s  0:00:00:12    ");
    const meter_line start{"1/100", 1, " 0 B/s", "", 0};
    EXPECT_EQ(start.text(), "\r 1/100 [-------------------------] 1% 0 B/s");
}

TEST(MeterLineTest, FittedLineShortensTheBarThenDropsFieldsFromTheRight) {
    const meter_line large{"6442450944/12884901888", 50, " 1023.99 MB/s", "  0:00:00:06", 0};
    const meter_line done{"62914560/62914560", 100, " 2.5 MB/s", "  0:00:00:00", 0};
    const struct {
        const char* name;
        const meter_line& line;
        unsigned width;
        std::string fitted;
    } cases[] = {
        {"all of it, without the padding", half_way, 80,
         "\r 31457280/62914560 [************-------------] 50% 2.5 MB/s  0:00:00:12"},
        {"a terminal that does not tell is 80 wide", half_way, 0,
         "\r 31457280/62914560 [************-------------] 50% 2.5 MB/s  0:00:00:12"},
        {"a shorter bar", half_way, 60,
         "\r 31457280/62914560 [******-------] 50% 2.5 MB/s  0:00:00:12"},
        {"the bar gives way before the time left", half_way, 45,
         "\r 31457280/62914560 50% 2.5 MB/s  0:00:00:12"},
        {"time left dropped, the bar back", half_way, 40,
         "\r 31457280/62914560 [**---] 50% 2.5 MB/s"},
        {"at 100 % the bar is full", done, 41, "\r 62914560/62914560 [*****] 100% 2.5 MB/s"},
        {"the wider percentage leaves no room for the bar", done, 40,
         "\r 62914560/62914560 100% 2.5 MB/s"},
        {"speed dropped", half_way, 30, "\r 31457280/62914560 50%"},
        {"percentage dropped", half_way, 20, "\r 31457280/62914560"},
        {"counts cut at the edge", half_way, 10, "\r 31457280"},
        {"no room at all", half_way, 1, "\r"},
        {"a 12 GiB file in 80 columns", large, 80,
         "\r 6442450944/12884901888 [************------------] 50% 1023.99 MB/s  0:00:00:06"},
    };
    for (const auto& c : cases) {
        const std::string fitted = c.line.fitted(c.width);
        EXPECT_EQ(fitted, c.fitted) << c.name;
        EXPECT_LE(fitted.size() - 1, (c.width == 0 ? 80 : c.width) - 1) << c.name;
    }
}

}  // namespace
}  // namespace reelpost
