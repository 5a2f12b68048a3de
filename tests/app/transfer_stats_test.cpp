#include "app/transfer_stats.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "test_console.hpp"

namespace reelpost {
namespace {

class TransferStatsTest : public ::testing::Test {
  protected:
    TransferStats meter(std::uint64_t total) {
        return TransferStats(total, console.printer(), clock.function());
    }
    // The text of the last redraw only.
    std::string drawn(TransferStats& stats, std::uint64_t position) {
        console.clear();
        stats.update(position);
        return console.text();
    }

    testing::test_console console;
    testing::manual_clock clock;
};

TEST_F(TransferStatsTest, DrawsTheWorkedLine) {
    TransferStats stats = meter(1000000);
    ++clock.now;
    stats.update(2048);  // one second, 2048 bytes: every sample slot takes 2048
    EXPECT_EQ(stats.average, 2048u);
    EXPECT_EQ(drawn(stats, 500000),
              "\r 500000/1000000 [************-------------] 50% 2 KB/s  0:00:04:04");
}

TEST_F(TransferStatsTest, RedrawIsOneWriteWithTheTitleEscape) {
    testing::test_console terminal(true);
    TransferStats stats(1000000, terminal.printer(), clock.function());
    stats.update(500000);
    EXPECT_EQ(terminal.text(),
              "<title:50% 500000/1000000>\r 500000/1000000 [************-------------] 50% 0 B/s");
    EXPECT_EQ(terminal.writes(), 1);
    EXPECT_EQ(terminal.flushes(), 1);
}

TEST_F(TransferStatsTest, FirstDrawInTheStartingSecondShowsNoSpeedAndNoTimeLeft) {
    TransferStats stats = meter(100);
    stats.advance(1);
    EXPECT_EQ(console.text(), "\r 1/100 [-------------------------] 1% 0 B/s");
}

TEST_F(TransferStatsTest, BarHasOneCellPerFullFourPercent) {
    struct bar_case {
        std::uint64_t position;
        std::string bar;
    };
    const bar_case cases[] = {
        {0, "[-------------------------] 0%"},     {3, "[-------------------------] 3%"},
        {4, "[*------------------------] 4%"},     {99, "[************************-] 99%"},
        {100, "[*************************] 100%"},
    };
    for (const bar_case& c : cases) {
        TransferStats stats = meter(100);
        stats.position = c.position;
        console.clear();
        stats.draw();
        EXPECT_NE(console.text().find(c.bar), std::string::npos)
            << c.position << ": " << console.text();
    }
}

TEST_F(TransferStatsTest, PositionBeyondTotalIsDrawnAsTotal) {
    TransferStats stats = meter(10);
    stats.advance(15);
    EXPECT_EQ(stats.position, 10u);
    EXPECT_EQ(console.text(), "\r 10/10 [*************************] 100% 0 B/s");
}

TEST_F(TransferStatsTest, SpeedTexts) {
    struct speed_case {
        std::uint64_t average;
        std::string text;
    };
    const speed_case cases[] = {
        {0, " 0 B/s"},
        {1023, " 1023 B/s"},
        {1024, " 1 KB/s"},
        {1536, " 1.5 KB/s"},
        {1048575, " 1024 KB/s"},
        {1048576, " 1 MB/s"},
        {300000000, " 286.102 MB/s"},
        {1073741824, " 1 GB/s"},
        {1610612736, " 1.5 GB/s"},
    };
    for (const speed_case& c : cases) {
        TransferStats stats = meter(std::uint64_t{1} << 62);
        ++clock.now;
        stats.update(c.average);
        EXPECT_EQ(stats.average, c.average);
        const std::string line = console.text();
        EXPECT_NE(line.find(c.text), std::string::npos) << c.average << ": " << line;
        console.clear();
    }
}

TEST_F(TransferStatsTest, TimeLeftInDaysHoursMinutesSeconds) {
    TransferStats stats = meter(1000 + (1 * 86400 + 2 * 3600 + 3 * 60 + 4) * 1000);
    ++clock.now;
    stats.update(1000);  // 1000 B/s
    const std::string line = console.text();
    EXPECT_EQ(line.substr(line.rfind("B/s")), "B/s  1:02:03:04");
}

TEST_F(TransferStatsTest, ShrinkingSpeedTextIsPaddedOverTheOldOne) {
    TransferStats stats = meter(std::uint64_t{1} << 40);
    ++clock.now;
    stats.update(1048566);  // 1023.99 KB/s: thirteen characters
    EXPECT_NE(console.text().find(" 1023.99 KB/s  "), std::string::npos) << console.text();
    EXPECT_EQ(stats.printed_length, 13u);
    ++clock.now;
    // The new sample brings the 15-slot average to exactly 1 MB/s.
    const std::string line = drawn(stats, 1048566 + 1048716);
    EXPECT_EQ(stats.average, 1048576u);
    EXPECT_EQ(line.substr(line.find(" 1 MB/s")), " 1 MB/s  12:03:16:13" + std::string(6, ' '));
    EXPECT_EQ(stats.printed_length, 7u);
}

TEST_F(TransferStatsTest, ShrinkingSpeedWithoutTimeLeftPadsAfterTheSpeed) {
    TransferStats stats = meter(1000);
    ++clock.now;
    stats.update(1000);  // " 1000 B/s" with nothing left to send
    EXPECT_NE(console.text().find(" 1000 B/s  0:00:00:00"), std::string::npos) << console.text();
    // A meter whose last speed text was longer than the new one, and no time left to show.
    TransferStats fresh = meter(1000);
    fresh.printed_length = 9;
    fresh.update(10);
    EXPECT_EQ(console.text().substr(console.text().rfind('%')), "% 0 B/s   ");
}

// Spaces at the end of the text.
std::size_t trailing_spaces(const std::string& text) {
    return text.size() - text.find_last_not_of(' ') - 1;
}

TEST_F(TransferStatsTest, PaddingCoversTheSpeedTextOnTheScreenWhenARedrawWasHeld) {
    testing::manual_steady_clock steady;
    testing::test_console paced(false, steady.function());
    TransferStats stats(std::uint64_t{1} << 40, paced.printer(), clock.function());
    ++clock.now;
    stats.update(1048566);  // " 1023.99 KB/s", written
    ++clock.now;
    stats.update(1048566 + 1048716);  // " 1 MB/s", held back
    EXPECT_TRUE(paced.printer().redraw_held());
    EXPECT_EQ(stats.printed_length, 13u);
    steady.now += line_printer::redraw_interval;
    paced.clear();
    stats.update(1048566 + 1048716 + 1000);  // the same second: " 1 MB/s" again, written
    EXPECT_NE(paced.text().find(" 1 MB/s  "), std::string::npos) << paced.text();
    EXPECT_EQ(trailing_spaces(paced.text()), 6u) << "the 13 characters on the screen are covered";
    EXPECT_EQ(stats.printed_length, 7u);
    steady.now += line_printer::redraw_interval;
    paced.clear();
    stats.update(1048566 + 1048716 + 2000);
    EXPECT_EQ(trailing_spaces(paced.text()), 0u) << paced.text();
}

TEST_F(TransferStatsTest, PaddingFollowsAHeldRedrawWrittenByOtherOutput) {
    testing::manual_steady_clock steady;
    testing::test_console paced(false, steady.function());
    TransferStats stats(std::uint64_t{1} << 40, paced.printer(), clock.function());
    ++clock.now;
    stats.update(1048566);
    ++clock.now;
    stats.update(1048566 + 1048716);  // held, then written before the text
    paced.printer().print("\n");
    EXPECT_FALSE(paced.printer().redraw_held());
    paced.clear();
    steady.now += line_printer::redraw_interval;
    stats.update(1048566 + 1048716 + 1000);
    EXPECT_EQ(trailing_spaces(paced.text()), 0u) << paced.text();
}

TEST_F(TransferStatsTest, PacedMeterShowsTheTotalAtOnceAndSkipsRepeats) {
    testing::manual_steady_clock steady;
    testing::test_console paced(false, steady.function());
    TransferStats stats(1000, paced.printer(), clock.function());
    stats.update(500);
    stats.update(600);  // within the interval: held
    stats.update(1000);
    EXPECT_EQ(paced.text(),
              "\r 500/1000 [************-------------] 50% 0 B/s"
              "\r 1000/1000 [*************************] 100% 0 B/s");
    EXPECT_FALSE(paced.printer().redraw_held());
    // The fingerprint draws its last block twice; the screen shows it already.
    TransferStats fingerprint(1, paced.printer(), clock.function());
    paced.clear();
    fingerprint.advance(1);
    fingerprint.advance(0);
    EXPECT_EQ(paced.text(), "\r 1/1 [*************************] 100% 0 B/s");
}

TEST_F(TransferStatsTest, FirstSampleFillsEverySlotAndZeroSamplesWeighInOnce) {
    TransferStats stats = meter(std::uint64_t{1} << 40);
    ++clock.now;
    stats.update(1500);
    for (const std::uint64_t s : stats.samples) {
        EXPECT_EQ(s, 1500u);
    }
    ++clock.now;
    stats.update(1500);  // a second without progress
    EXPECT_EQ(stats.samples[0], 0u);
    EXPECT_EQ(stats.average, 1400u);
    ++clock.now;
    stats.update(3000);  // the zero is replaced instead of moving down
    EXPECT_EQ(stats.samples[0], 1500u);
    EXPECT_EQ(stats.samples[1], 1500u);
    EXPECT_EQ(stats.average, 1500u);
}

TEST_F(TransferStatsTest, SamplesOverSeveralSecondsAreAveragedPerSecond) {
    TransferStats stats = meter(1000000);
    clock.now += 4;
    stats.update(4000);
    EXPECT_EQ(stats.average, 1000u);
    EXPECT_EQ(stats.last_position, 4000u);
    EXPECT_EQ(stats.last_time, clock.now);
}

TEST_F(TransferStatsTest, SameSecondKeepsTheAverage) {
    TransferStats stats = meter(1000000);
    ++clock.now;
    stats.update(2000);
    stats.update(9000);
    EXPECT_EQ(stats.average, 2000u);
    EXPECT_EQ(stats.last_position, 2000u);
}

TEST_F(TransferStatsTest, PositionBelowTheLastSampleRestartsTheBaseWithoutASample) {
    TransferStats stats = meter(1000000);
    ++clock.now;
    stats.update(50000);
    ++clock.now;
    stats.update(20000);  // a new attempt from a lower offset
    EXPECT_EQ(stats.average, 50000u);
    EXPECT_EQ(stats.samples[0], 50000u);
    EXPECT_EQ(stats.last_position, 20000u);
    EXPECT_EQ(stats.last_time, clock.now);
    ++clock.now;
    stats.update(23000);
    EXPECT_EQ(stats.samples[0], 3000u);
}

TEST_F(TransferStatsTest, ResumedTransferMeasuresOnlyTheBytesThisRunSends) {
    // The service held 8 MB before the run; 300 kB go out in the first second.
    TransferStats stats = meter(10'000'000);
    stats.start_attempt(8'000'000);
    ++clock.now;
    EXPECT_EQ(drawn(stats, 8'300'000),
              "\r 8300000/10000000 [********************-----] 83% 292.969 KB/s  0:00:00:05");
    EXPECT_EQ(stats.average, 300'000u);
    // A new upload from 0 keeps its base: the figures of an upload without the call.
    TransferStats fresh = meter(1'000'000);
    fresh.start_attempt(0);
    ++clock.now;
    fresh.update(2048);
    EXPECT_EQ(drawn(fresh, 500000),
              "\r 500000/1000000 [************-------------] 50% 2 KB/s  0:00:04:04");
}

TEST_F(TransferStatsTest, AttemptThatStepsBackMeasuresFromItsStart) {
    TransferStats stats = meter(1'000'000);
    stats.start_attempt(0);
    ++clock.now;
    stats.update(50000);
    clock.now += 5;  // a wait, then the service holds only 20000 bytes
    stats.start_attempt(20000);
    EXPECT_EQ(stats.last_position, 20000u);
    EXPECT_EQ(stats.last_time, clock.now);
    EXPECT_EQ(stats.average, 50000u) << "the average so far stays";
    ++clock.now;
    stats.update(23000);
    EXPECT_EQ(stats.samples[0], 3000u);
    // An attempt from where the last one stopped goes on with the samples as they are.
    const std::int64_t sampled = stats.last_time;
    ++clock.now;
    stats.start_attempt(23000);
    EXPECT_EQ(stats.last_time, sampled);
    EXPECT_EQ(stats.last_position, 23000u);
}

TEST_F(TransferStatsTest, AttemptBelowAFinishedOneDrawsAgain) {
    // The service refused the whole body (413) and kept nothing: the upload runs once more.
    TransferStats stats = meter(5000);
    stats.start_attempt(0);
    stats.update(5000);
    EXPECT_EQ(drawn(stats, 2000), "") << "nothing after 100 % within the attempt";
    stats.start_attempt(0);
    EXPECT_EQ(drawn(stats, 2000), "\r 2000/5000 [**********---------------] 40% 0 B/s");
    stats.update(5000);
    EXPECT_EQ(drawn(stats, 3000), "");
}

TEST_F(TransferStatsTest, UpdateIgnoresReportsOnceTheTotalIsReached) {
    TransferStats stats = meter(5000);
    stats.update(5000);
    console.clear();
    stats.update(2000);
    EXPECT_EQ(console.text(), "");
    EXPECT_EQ(stats.position, 5000u);
}

TEST_F(TransferStatsTest, ZeroTotalDrawsNothing) {
    TransferStats stats = meter(0);
    stats.advance(0);
    stats.advance(10);
    stats.update(20);
    EXPECT_EQ(console.text(), "");
    EXPECT_EQ(console.writes(), 0);
}

TEST_F(TransferStatsTest, TransferProgressIgnoresTheFirstKibibyte) {
    TransferStats stats = meter(100000);
    transfer_progress(stats, 100000, 1023);
    EXPECT_EQ(console.text(), "");
    transfer_progress(stats, 100000, 1024);
    EXPECT_EQ(console.text(), "\r 1024/100000 [-------------------------] 1% 0 B/s");
}

// A meter on a terminal 80 columns wide: the figures of the peer, on clocks the test moves.
class ScreenMeterTest : public ::testing::Test {
  protected:
    ScreenMeterTest() : screen(true, nullptr, 80) {}

    TransferStats meter(std::uint64_t total) {
        TransferStats stats(total, screen.printer(), clock.function(), steady.function());
        stats.set_backlog([this] { return backlog; });
        return stats;
    }
    // What one report draws.
    std::string drawn(TransferStats& stats, std::uint64_t position) {
        screen.clear();
        stats.update(position);
        return screen.text();
    }
    // Reports every 100 ms for `ms` milliseconds at `rate` bytes per second from `position`.
    std::uint64_t run(TransferStats& stats, std::uint64_t position, int ms, std::uint64_t rate) {
        for (int t = 100; t <= ms; t += 100) {
            steady.now += std::chrono::milliseconds(100);
            clock.now = 1'000'000 + std::chrono::duration_cast<std::chrono::seconds>(
                                        steady.now.time_since_epoch() - std::chrono::hours(1))
                                        .count();
            position += rate / 10;
            stats.update(position);
        }
        return position;
    }

    testing::test_console screen;
    testing::manual_clock clock;
    testing::manual_steady_clock steady;
    std::optional<std::uint64_t> backlog = 0;
};

TEST_F(ScreenMeterTest, ShowsWhatThePeerHoldsNotWhatWasWritten) {
    TransferStats stats = meter(1000000);
    backlog = 300000;
    EXPECT_EQ(drawn(stats, 500000),
              "<title:Uploading 20%>\r Uploading 200000/1000000 [*****--------------------] 20%"
              "<blank>");
    // Written to the end, not yet held: the meter goes on, short of 100 %.
    backlog = 1000;
    EXPECT_EQ(drawn(stats, 1000000),
              "<title:Uploading 99%>\r Uploading 999000/1000000 [************************-] 99%"
              "<blank>");
    backlog = 0;
    EXPECT_EQ(drawn(stats, 1000000),
              "<title:Waiting for the service>\r Waiting for the service 1000000/1000000 "
              "[*************************] 100%<blank>");
    // A system that cannot tell: the written bytes are all there is to show.
    TransferStats blind = meter(1000000);
    backlog.reset();
    EXPECT_EQ(drawn(blind, 500000),
              "<title:Uploading 50%>\r Uploading 500000/1000000 [************-------------] 50%"
              "<blank>");
}

TEST_F(ScreenMeterTest, AFileOrPipeGetsTheMeterTextWhateverThePeerHolds) {
    testing::test_console file;
    TransferStats stats(1000000, file.printer(), clock.function(), steady.function());
    stats.set_backlog([] { return std::optional<std::uint64_t>(300000); });
    stats.update(500000);
    stats.update(1000000);
    stats.update(1000000);  // the peer catches up: nothing more for the file
    stats.finish();
    EXPECT_EQ(file.text(),
              "\r 500000/1000000 [************-------------] 50% 0 B/s"
              "\r 1000000/1000000 [*************************] 100% 0 B/s");
}

TEST_F(ScreenMeterTest, SpeedIsTheHeldRateFromTheFirstSecondsOnAndTheTimeLeftFollows) {
    TransferStats stats = meter(10'000'000);
    stats.start_attempt(0);
    // The buffers take 2 MB at once; the peer then takes 1 MB/s.
    backlog = 1'500'000;
    std::uint64_t position = 2'000'000;
    stats.update(position);
    position = run(stats, position, 2400, 1'000'000);
    EXPECT_EQ(screen.text().find("B/s"), std::string::npos) << "no rate known yet";
    screen.clear();
    position = run(stats, position, 600, 1'000'000);
    // 500000 + 3 s at 1 MB/s held; 6.5 MB left at 976 KiB/s: 7 s, rounded up.
    EXPECT_EQ(screen.text().substr(screen.text().rfind('\r')),
              "\r Uploading 3500000/10000000 [********---------------] 35% 976 KB/s 0:00:07 left"
              "<blank>");
    // A new attempt starts the rate over.
    stats.start_attempt(3'500'000);
    screen.clear();
    run(stats, position, 1000, 1'000'000);
    EXPECT_EQ(screen.text().find("B/s"), std::string::npos) << screen.text();
}

TEST_F(ScreenMeterTest, FinishShowsTheWholeFileAndTheRateUntilThePeerHeldIt) {
    TransferStats stats = meter(4'000'000);
    stats.start_attempt(0);
    const std::uint64_t end = run(stats, 0, 4000, 1'000'000);
    EXPECT_EQ(end, 4'000'000u);
    stats.update(end);  // held: the answer is awaited
    steady.now += std::chrono::seconds(6);
    screen.clear();
    stats.finish();
    EXPECT_EQ(screen.text(),
              "<title:Uploaded>\r Uploaded 4000000/4000000 [*************************] 100% "
              "976 KB/s<blank>");
}

TEST_F(ScreenMeterTest, AFileTheServiceHeldAlreadyGetsNoLine) {
    TransferStats stats = meter(4'000'000);
    steady.now += std::chrono::seconds(3);
    stats.finish();
    EXPECT_EQ(screen.text(), "");
}

TEST_F(ScreenMeterTest, TheFileCheckSaysSoAndCountsTheBytesRead) {
    TransferStats stats = meter(1000);
    stats.set_phase(meter_phase::checking);
    backlog = 900;  // no connection's business
    stats.advance(500);
    EXPECT_EQ(screen.text(),
              "<title:Checking the file 50%>\r Checking the file 500/1000 "
              "[************-------------] 50%<blank>");
}

}  // namespace
}  // namespace reelpost
