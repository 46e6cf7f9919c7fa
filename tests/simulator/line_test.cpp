// The line itself: pacing at the rate the port was set to, closing and reopening the port, and
// the trace of every byte.
#include "SimTestUtil.h"
#include "support/SimPort.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

TSimulatorOptions Paced() {
    TSimulatorOptions options;
    options.Pacing = true;
    return options;
}

// Loads a card of the given size, then measures from just before the query until the whole block
// is read, so the result covers the transfer and not the making of the recording. Each sample
// takes 16 bytes in the block.
double TimeBlock(TSimPort& sim, size_t samples) {
    {
        auto lock = sim.Lock();
        sim.Instrument().Card = {MakeRecording(samples)};
    }
    const auto start = Clock::now();
    sim.Send(":DATA:REC? 0,1");
    EXPECT_EQ(ReadRawBlock(sim.Port).size(), samples * 16);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A byte costs ten bits on the line, hence 960 bytes a second: 60 * 16 + 6 = 966 bytes take about
// 1.006 s. The upper bound only has to tell a slow machine from a stall.
TEST(Pacing, NineThousandSixHundredBaudCarriesNineHundredSixtyBytesASecond) {
    TSimPort sim(Paced(), 5000);
    sim.Port.Setup(9600, 8, 0, 0, false, true);
    const double seconds = TimeBlock(sim, 60); // 960 bytes of samples, 5 of header, 1 trailer
    EXPECT_GE(seconds, 0.8);
    EXPECT_LT(seconds, 5.0);
}

TEST(Pacing, FollowsTheRateTheProgramSet) {
    TSimPort sim(Paced(), 5000);
    const double fast = TimeBlock(sim, 1440); // 23 040 bytes: 0.5 s at 460800 baud
    EXPECT_GE(fast, 0.45);
    EXPECT_LT(fast, 5.0);
    // The rate changes on an open port. A quarter of the bytes at a quarter of the rate takes the
    // same 0.5 s; had the simulator kept 460800 baud, 5 760 bytes would pass in 0.125 s and miss
    // the lower bound.
    sim.Port.Setup(115200, 8, 0, 0, false, true);
    const double slow = TimeBlock(sim, 360); // 5 760 bytes: 0.5 s at 115200 baud
    EXPECT_GE(slow, 0.45);
    EXPECT_LT(slow, 5.0);
}

TEST(Pacing, OffSendsFarFasterThanTheLine) {
    TSimPort sim(TSimPort::Unpaced(), 5000);
    // 1.6 MB: 35 s at 460800 baud.
    EXPECT_LT(TimeBlock(sim, 100000), 10.0);
}

TEST(Line, ProgramCanCloseAndReopenThePort) {
    TSimPort sim;
    // Set once, before any reopening, so each 42 read below shows that the setting outlives a
    // closed port.
    EXPECT_EQ(sim.Query(":TRIG:COUN 42"), "");
    for (int i = 0; i < 3; ++i) {
        sim.Reopen();
        EXPECT_EQ(sim.Query(":TRIG:COUN?"), "42");
    }
    sim.Port.Close();
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // no one on the line a while
    sim.Open();
    EXPECT_EQ(sim.Query("*IDN?"), "Varnik simulator,0,1.0");
    // One setting, three queries and *IDN? make five; a line lost or repeated by a reopening would
    // change the count.
    EXPECT_EQ(sim.Sim.ReceivedLines().size(), 5u);
}

TEST(Line, AnswerLeftUnreadIsDiscardedByAPurge) {
    TSimPort sim;
    sim.Send("*IDN?");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_GT(sim.Port.InQueue(), 0u);
    // Without this the next query would find the old *IDN? answer ahead of its own.
    sim.Port.Purge(true, true);
    EXPECT_EQ(sim.Query(":TRIG:COUN?"), "100");
}

TEST(Trace, LogsEveryByteBothWaysWithTimes) {
    // mkstemp writes the unique name over the X's, so this must be a writable array.
    char pattern[] = "/tmp/varnik-trace-XXXXXX";
    const int fd = mkstemp(pattern);
    ASSERT_GE(fd, 0);
    ::close(fd);
    TSimulatorOptions options = TSimPort::Unpaced();
    options.TraceFile = pattern;
    {
        TSimPort sim(options);
        EXPECT_EQ(sim.Query("*IDN?"), "Varnik simulator,0,1.0");
        EXPECT_EQ(sim.Query(":TRIG:COUN?"), "100");
    }
    std::ifstream in(pattern);
    std::string header, line;
    std::getline(in, header);
    EXPECT_EQ(header.rfind("# varnik-sim trace", 0), 0u);
    std::vector<std::string> lines;
    while (std::getline(in, line))
        lines.push_back(line);
    std::filesystem::remove(pattern);
    // An ASSERT, because lines[0] and lines[1] are indexed next.
    ASSERT_GE(lines.size(), 5u);
    EXPECT_NE(lines[0].find(" rx 2A 49 44 4E 3F 0A "), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("*IDN?."), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find(" tx 56 61 72 6E 69 6B "), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("Varnik simulator"), std::string::npos) << lines[1];
    double previous = 0;
    for (const std::string& l : lines) {
        // stod reads the number that leads the line and throws if there is none, so every line
        // must begin with its time.
        const double t = std::stod(l);
        EXPECT_GE(t, previous);
        previous = t;
    }
}

} // namespace
