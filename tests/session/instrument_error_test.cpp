// A catalog or a download that the instrument answers with no block: the failure's message gets
// the first entry of the instrument's error queue on a line of its own, read once, and only when
// the failure came from the instrument; a port that goes away or a cancel asks nothing.

#include "session/InstrumentSession.h"

#include "protocol/Failures.h"
#include "protocol/Progress.h"
#include "serial/uComPort.h"
#include "simulator/Simulator.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// "Neplatná hlavička bloku dat\n", as the program's texts are kept (Windows-1250).
const std::string BadHeader = "Neplatn\xE1 hlavi\xE8ka bloku dat\n";

enum class TRead { Catalog, Recording };

struct TErrorCase {
    const char* Name;
    TRead Read;
    uint32_t Index;    // the recording asked for
    TFaults Faults;    // the instrument's misbehaviour
    std::string Text;  // the failure's whole message
    bool AsksTheQueue; // whether ":SYST:ERR?" went out
};

TFaults Refusing(const std::string& prefix, const std::string& line) {
    TFaults faults;
    faults.RefuseCommand = prefix;
    faults.RefuseWith = line;
    return faults;
}

TFaults BrokenBlocks() {
    TFaults faults;
    faults.BadHeader = true;
    return faults;
}

TFaults Vanishing() {
    TFaults faults;
    faults.VanishAfterBytes = 100;
    return faults;
}

// Two recordings on the card.
class TwoRecordings : public testing::Test {
protected:
    void SetUp() override {
        Sim.Start();
        auto lock = Sim.Lock();
        TCardRecording recording;
        recording.Settings = TInstrument::DefaultTrigger();
        recording.Samples.resize(5000);
        Sim.Instrument().Card = {recording, recording};
    }
    TSimulator Sim;
};

class InstrumentError : public TwoRecordings, public testing::WithParamInterface<TErrorCase> {};

TEST_P(InstrumentError, FirstQueueEntryFollowsTheMessage) {
    const TErrorCase& c = GetParam();
    Sim.SetFaults(c.Faults);
    TInstrumentSession session;
    session.Connect({Sim.SlavePath(), 460800});
    TNullProgress progress;
    std::string text;
    try {
        if (c.Read == TRead::Catalog) {
            std::vector<TCatalogRecord> catalog;
            session.ReadCatalog(progress, catalog);
        } else {
            std::vector<TFSData> records;
            TRecordVector sink(records);
            session.ReadRecords(progress, c.Index, sink);
        }
        FAIL() << "the read succeeded";
    } catch (const Exception& e) {
        text = e.Message;
    }
    EXPECT_EQ(text, c.Text);
    const std::vector<std::string> lines = Sim.ReceivedLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), ":SYST:ERR?"), c.AsksTheQueue ? 1 : 0);
    if (!c.AsksTheQueue)
        return;
    // The entry shown is gone from the queue, and the line is clean for the next exchange.
    Sim.SetFaults({});
    std::vector<std::string> rest;
    session.ReadErrorQueue(progress, rest);
    EXPECT_EQ(rest, std::vector<std::string>{});
    std::vector<TCatalogRecord> catalog;
    session.ReadCatalog(progress, catalog);
    EXPECT_EQ(catalog.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, InstrumentError,
    testing::Values(
        TErrorCase{"RecordingNotOnTheCard",
                   TRead::Recording,
                   9,
                   {},
                   BadHeader + "-222,\"Data out of range\"",
                   true},
        TErrorCase{"CatalogRefused", TRead::Catalog, 0,
                   Refusing(":DATA:CAT", "-200,\"Execution error\""),
                   BadHeader + "-200,\"Execution error\"", true},
        TErrorCase{"RecordingRefused", TRead::Recording, 1,
                   Refusing(":DATA:REC", "-350,\"Queue overflow\""),
                   BadHeader + "-350,\"Queue overflow\"", true},
        // A broken block is no refusal: the message stays the program's own, and the queue is
        // not asked.
        TErrorCase{"CatalogBlockBroken", TRead::Catalog, 0, BrokenBlocks(), BadHeader, false},
        TErrorCase{"RecordingBlockBroken", TRead::Recording, 0, BrokenBlocks(), BadHeader, false}),
    [](const testing::TestParamInfo<TErrorCase>& testInfo) {
        return std::string(testInfo.param.Name);
    });

// A port that fails is no word from the instrument: nothing more is asked of it.
TEST_F(TwoRecordings, APortThatGoesAwayAsksNothing) {
    Sim.SetFaults(Vanishing());
    TInstrumentSession session;
    session.Connect({Sim.SlavePath(), 460800});
    TNullProgress progress;
    std::vector<TFSData> records;
    TRecordVector sink(records);
    EXPECT_THROW(session.ReadRecords(progress, 0, sink), EComPort);
    const std::vector<std::string> lines = Sim.ReceivedLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), ":SYST:ERR?"), 0);
}

TEST_F(TwoRecordings, ACancelAsksNothing) {
    TFaults silent;
    silent.Silent = true;
    Sim.SetFaults(silent);
    TInstrumentSession session;
    session.Connect({Sim.SlavePath(), 460800});
    TCancelToken cancel;
    session.SetCancel(&cancel);
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        cancel.Cancel();
    });
    TNullProgress progress;
    std::vector<TCatalogRecord> catalog;
    EXPECT_THROW(session.ReadCatalog(progress, catalog), ECancelled);
    canceller.join();
    // The cancelled query was read; a question after it would have come before the next one.
    Sim.SetFaults({});
    cancel.Reset();
    session.ReadCatalog(progress, catalog);
    const std::vector<std::string> lines = Sim.ReceivedLines();
    EXPECT_EQ(lines, (std::vector<std::string>{":DATA:CAT?", ":DATA:CAT?"}));
}

} // namespace
