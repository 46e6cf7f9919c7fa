// The terminal's progress bar: what one line shows (caption, bar, percentage, rate, time left)
// against a clock the test moves, its width, redraws held back between ticks, and the cleared line
// at the end.

#include "cli/TerminalProgress.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>

namespace {

// Checks the progress line with a clock that moves only when a test calls Advance, so rates and
// remaining times come out as exact figures. The bars take Now as their clock and draw to a
// stream; Written reads a temporary stream back, and Columns measures a line as shown. FakeNow is
// shared by the tests and not reset, so only differences in time matter.
TTerminalProgress::TClock::time_point FakeNow;

TTerminalProgress::TClock::time_point Now() {
    return FakeNow;
}

void Advance(std::chrono::milliseconds by) {
    FakeNow += by;
}

// Everything written to the stream so far.
std::string Written(FILE* stream) {
    // Flushing first makes the stream's position equal to its size. The final seek to the end lets
    // the bar go on appending after the read.
    std::fflush(stream);
    const long size = std::ftell(stream);
    std::string text(static_cast<size_t>(size), '\0');
    std::rewind(stream);
    EXPECT_EQ(std::fread(text.data(), 1, text.size(), stream), text.size());
    std::fseek(stream, 0, SEEK_END);
    return text;
}

// Counts UTF-8 characters by skipping continuation bytes, those of the form 10xxxxxx: á is two
// bytes but one column.
size_t Columns(const std::string& line) {
    size_t n = 0;
    for (const char c : line)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

TEST(TerminalProgress, ShowsRateAndTimeLeft) {
    FILE* out = std::tmpfile();
    TTerminalProgress bar(out, 80, &Now);
    // The caption goes in as Windows-1250 bytes and is expected in the line as UTF-8.
    bar.Start("Na\xE8\xEDt\xE1m data",
              "P\xF9"
              "b\xECh",
              100);
    bar.SetRange(0, 100000);
    Advance(std::chrono::seconds(2));
    // 25000 bytes in 2 seconds make 12.5 kB/s, and the remaining 75000 then take 6 seconds.
    bar.SetPosition(25000);
    const std::string line = bar.Line();
    EXPECT_EQ(line.rfind("Načítám data [", 0), 0u) << line;
    EXPECT_NE(line.find(" 25 %"), std::string::npos) << line;
    EXPECT_NE(line.find("12.5 kB/s"), std::string::npos) << line;
    EXPECT_NE(line.find("0:06 left"), std::string::npos) << line;
    // One column fewer than the terminal's 80.
    EXPECT_EQ(Columns(line), 79u) << line;
    // A quarter of the bar is filled.
    const size_t open = line.find('['), close = line.find(']');
    const std::string inside = line.substr(open + 1, close - open - 1);
    // The first dot's index is the number of filled cells, a quarter of the width rounded down.
    EXPECT_EQ(inside.find('.'), inside.size() / 4) << inside;
    EXPECT_NE(Written(out).rfind("\r" + line + "\033[K"), std::string::npos);

    bar.SetPosition(100000);
    EXPECT_NE(bar.Line().find("100 %"), std::string::npos);
    EXPECT_NE(bar.Line().find("done"), std::string::npos);
    EXPECT_EQ(Columns(bar.Line()), 79u); // the bar keeps its length
    bar.Close();
    const std::string all = Written(out);
    EXPECT_EQ(all.substr(all.size() - 4), "\r\033[K");
    std::fclose(out);
}

TEST(TerminalProgress, RedrawsAtMostEveryTenthOfASecond) {
    FILE* out = std::tmpfile();
    TTerminalProgress bar(out, 60, &Now);
    bar.Start("x", "", 100);
    bar.SetRange(0, 1000000);
    // A redraw writes one carriage return, so counting them counts the redraws.
    auto draws = [&] {
        const std::string all = Written(out);
        return std::count(all.begin(), all.end(), '\r');
    };
    const auto before = draws();
    Advance(std::chrono::milliseconds(1));
    for (int position = 16; position < 500000; position += 16)
        bar.SetPosition(position); // no time passes: nothing is redrawn
    EXPECT_EQ(draws(), before);
    Advance(std::chrono::milliseconds(150));
    bar.SetPosition(600000);
    EXPECT_EQ(draws(), before + 1);
    // The end is always shown.
    bar.SetPosition(1000000);
    // The final position is drawn although the clock has not moved since the last redraw.
    EXPECT_EQ(draws(), before + 2);
    std::fclose(out);
}

TEST(TerminalProgress, NarrowTerminalDropsTheCaption) {
    TTerminalProgress bar(stderr, 40, &Now);
    bar.Start("A long caption that cannot fit", "", 100);
    // With nothing to transfer there is no share to compute, and the line shows 0 %.
    bar.SetRange(0, 0); // an empty block
    EXPECT_EQ(bar.Line().front(), '[');
    EXPECT_LE(Columns(bar.Line()), 39u);
    EXPECT_NE(bar.Line().find("  0 %"), std::string::npos);
}

TEST(TerminalProgress, Figures) {
    // Units are steps of 1000, not 1024, so 46080 gives 46.1 kB/s. A negative time stands for
    // unknown, and a fraction of a second rounds up to 1.
    EXPECT_EQ(RateText(0), "-- B/s");
    EXPECT_EQ(RateText(999), "999 B/s");
    EXPECT_EQ(RateText(46080), "46.1 kB/s");
    EXPECT_EQ(RateText(2.5e6), "2.5 MB/s");
    EXPECT_EQ(TimeLeftText(-1), "--:-- left");
    EXPECT_EQ(TimeLeftText(0.2), "0:01 left");
    EXPECT_EQ(TimeLeftText(67), "1:07 left");
    EXPECT_EQ(TimeLeftText(3725), "1:02:05 left");
}

} // namespace
