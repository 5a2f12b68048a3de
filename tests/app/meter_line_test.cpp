#include "app/meter_line.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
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

meter_line on_screen(meter_phase phase, std::uint64_t position, std::uint64_t total,
                     std::optional<std::uint64_t> speed) {
    return {{}, 0, {}, {}, 0, {phase, position, total, speed}};
}

constexpr std::uint64_t gib = std::uint64_t{1} << 30;
constexpr std::uint64_t mib = std::uint64_t{1} << 20;

TEST(MeterLineTest, FittedLineShortensTheBarThenShortensOrDropsWholeFields) {
    // 1.42 GiB of 6 GiB held at 1.91 MiB/s: 2407 s left.
    const std::uint64_t six = 6 * gib;
    const std::uint64_t held = 1526726656;
    const std::uint64_t rate = 2000000;
    const meter_line big = on_screen(meter_phase::uploading, held, six, rate);
    const meter_line half = on_screen(meter_phase::uploading, 30 * mib, 60 * mib, 5 * mib / 2);
    const struct {
        const char* name;
        meter_line line;
        unsigned width;
        std::string fitted;
    } cases[] = {
        {"everything", half, 80,
         "\r Uploading 31457280/62914560 [**********-----------] 50% 2.50 MB/s 0:00:12 left"},
        {"a terminal that does not tell is 80 wide", half, 0,
         "\r Uploading 31457280/62914560 [**********-----------] 50% 2.50 MB/s 0:00:12 left"},
        {"a shorter bar", half, 70,
         "\r Uploading 31457280/62914560 [*****------] 50% 2.50 MB/s 0:00:12 left"},
        {"the bar gives way first", half, 60,
         "\r Uploading 31457280/62914560 50% 2.50 MB/s 0:00:12 left"},
        {"then the counts are shortened", half, 55,
         "\r Uploading 30.0/60.0 MiB 50% 2.50 MB/s 0:00:12 left"},
        {"6 GiB in 80 columns", big, 80,
         "\r Uploading 1526726656/6442450944 [***--------------] 23% 1.90 MB/s 0:40:58 left"},
        {"6 GiB in 40 columns", big, 40, "\r Uploading 1.42/6.00 GiB 23% 1.90 MB/s"},
        {"6 GiB in 20 columns", big, 20, "\r 1.42/6.00 GiB 23%"},
        {"6 GiB in 10 columns", big, 10, "\r 23%"},
        {"no room for any figure", big, 4, "\r"},
        {"no speed known yet: no figure for it or the time left",
         on_screen(meter_phase::uploading, held, six, std::nullopt), 80,
         "\r Uploading 1526726656/6442450944 [*****--------------------] 23%"},
        {"the file check says so", on_screen(meter_phase::checking, 637534208, six, 272 * mib), 80,
         "\r Checking the file 637534208/6442450944 [*-----------] 9% 272 MB/s 0:00:21 left"},
        {"waiting for the service", on_screen(meter_phase::waiting, six, six, rate), 80,
         "\r Waiting for the service 6442450944/6442450944 [*************************] 100%"},
        {"waiting in 40 columns", on_screen(meter_phase::waiting, six, six, rate), 40,
         "\r Waiting for the service 100%"},
        {"waiting in 20 columns", on_screen(meter_phase::waiting, six, six, rate), 20,
         "\r Waiting 100%"},
        {"done, with the run's rate", on_screen(meter_phase::done, 60 * mib, 60 * mib, rate), 80,
         "\r Uploaded 62914560/62914560 [*************************] 100% 1.90 MB/s"},
        {"days left", on_screen(meter_phase::uploading, 0, 60 * mib, 100), 80,
         "\r Uploading 0/62914560 [-------------------------] 0% 100 B/s 7 d 06:45:46 left"},
    };
    for (const auto& c : cases) {
        const std::string fitted = c.line.fitted(c.width);
        EXPECT_EQ(fitted, c.fitted) << c.name;
        EXPECT_LE(fitted.size() - 1, (c.width == 0 ? 80 : c.width) - 1) << c.name;
    }
}

TEST(MeterLineTest, ShortFiguresAreCutNeverRoundedUp) {
    const struct {
        std::uint64_t position;
        std::uint64_t total;
        std::string fitted;
    } cases[] = {
        // 0.9999 GiB is not yet 1.00 of it; 99.99 % is not yet 100 %.
        {gib - 1, gib, "\r 0.99/1.00 GiB 99%"},
        {15 * mib - 1, 15 * mib, "\r 14.9/15.0 MiB 99%"},
        {999 * mib + mib / 2, 1000 * mib, "\r 999/1000 MiB 99%"},
        {1000, 1023, "\r 1000/1023 B 97%"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(on_screen(meter_phase::uploading, c.position, c.total, std::nullopt).fitted(20),
                  c.fitted);
    }
}

TEST(MeterLineTest, TitleNamesThePhase) {
    EXPECT_EQ(on_screen(meter_phase::checking, 9, 100, std::nullopt).title(),
              "Checking the file 9%");
    EXPECT_EQ(on_screen(meter_phase::uploading, 23, 100, 5).title(), "Uploading 23%");
    EXPECT_EQ(on_screen(meter_phase::waiting, 100, 100, 5).title(), "Waiting for the service");
    EXPECT_EQ(on_screen(meter_phase::done, 100, 100, 5).title(), "Uploaded");
}

}  // namespace
}  // namespace reelpost
