// The session against the simulator on a pseudo-terminal: a cancel ends a wait on the real port at
// once, and a run that starts while an earlier one's answer is still coming works the first time.

#include "session/InstrumentSession.h"

#include "protocol/Progress.h"
#include "simulator/Simulator.h"

#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono;

// Fast enough that the rest of a block drains in about a second, paced as a real line is.
constexpr int FastLine = 4'000'000;

TCardRecording Recording(size_t samples) {
    TCardRecording recording;
    recording.Settings = TInstrument::DefaultTrigger();
    recording.Samples.resize(samples);
    for (size_t i = 0; i < samples; ++i) {
        recording.Samples[i].DigitalIn = static_cast<uint8_t>(i);
        recording.Samples[i].AnalogIn = static_cast<float>(i);
    }
    return recording;
}

class SessionSim : public testing::Test {
protected:
    void SetUp() override {
        Sim.Start();
        auto lock = Sim.Lock();
        Sim.Instrument().Card = {Recording(20'000)};
    }
    TSimulator Sim;
};

TEST_F(SessionSim, ACancelEndsAWaitOnThePortAtOnce) {
    TFaults silent;
    silent.Silent = true;
    Sim.SetFaults(silent);
    TInstrumentSession session;
    session.Connect({Sim.SlavePath(), FastLine});
    TCancelToken cancel;
    session.SetCancel(&cancel);
    std::thread canceller([&] {
        std::this_thread::sleep_for(milliseconds(100));
        cancel.Cancel();
    });
    const auto start = steady_clock::now();
    TNullProgress progress;
    std::vector<TCatalogRecord> catalog;
    EXPECT_THROW(session.ReadCatalog(progress, catalog), ECancelled);
    const auto took = steady_clock::now() - start;
    canceller.join();
    // The read time-out is ten seconds; the cancel is seen within a slice of the wait.
    EXPECT_LT(took, seconds(2)) << duration_cast<milliseconds>(took).count() << " ms";
}

TEST_F(SessionSim, ARunStartedWhileAnOldAnswerStillComesWorksTheFirstTime) {
    {
        // An earlier run asks for the recording and goes away a little way into it, as after
        // Ctrl+C; the instrument sends on.
        TComPort earlier;
        earlier.Open(Sim.SlavePath());
        earlier.Setup(FastLine, 8, 0, 0, false, true);
        WriteText(earlier, ":DATA:REC? 0,1\n");
        std::vector<char> some(4096);
        earlier.Read(some.data(), static_cast<uint32_t>(some.size()));
    }
    TInstrumentSession session;
    std::vector<bool> told;
    session.OnSettling = [&](bool settling) { told.push_back(settling); };
    session.Connect({Sim.SlavePath(), FastLine});
    TNullProgress progress;
    std::vector<TCatalogRecord> catalog;
    try {
        session.ReadCatalog(progress, catalog);
    } catch (const Exception& e) {
        FAIL() << "the catalog failed: " << e.Message;
    }
    ASSERT_EQ(catalog.size(), 1u);
    EXPECT_EQ(catalog[0].RecordCount, 20'000u);
    EXPECT_EQ(told, (std::vector<bool>{true, false}));

    // And the recording itself, whole and in order.
    std::vector<TFSData> records;
    TRecordVector sink(records);
    session.ReadRecords(progress, 0, sink);
    ASSERT_EQ(records.size(), 20'000u);
    EXPECT_EQ(records[19'999].AnalogIn, 19'999.0f);
}

TEST_F(SessionSim, TheSameRecordingAfterACancelIsByteForByteTheSame) {
    TInstrumentSession session;
    session.Connect({Sim.SlavePath(), FastLine});
    TNullProgress progress;
    std::vector<TFSData> first, second;
    {
        TRecordVector sink(first);
        session.ReadRecords(progress, 0, sink);
    }
    TCancelToken cancel;
    session.SetCancel(&cancel);
    std::thread canceller([&] {
        std::this_thread::sleep_for(milliseconds(300));
        cancel.Cancel();
    });
    std::vector<TFSData> cut;
    {
        TRecordVector sink(cut);
        EXPECT_THROW(session.ReadRecords(progress, 0, sink), ECancelled);
    }
    canceller.join();
    EXPECT_LT(cut.size(), first.size());
    cancel.Reset();
    {
        TRecordVector sink(second);
        session.ReadRecords(progress, 0, sink);
    }
    ASSERT_EQ(second.size(), first.size());
    EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(TFSData)), 0);
}

} // namespace
