// Each fault, seen as the program sees it: through the program's port and its block reader.
#include "SimTestUtil.h"
#include "support/SimPort.h"

#include "platform/Exception.h"
#include "protocol/CommandChannel.h"
#include "protocol/Progress.h"
#include "protocol/Records.h"

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

// Seconds on the steady clock, so a change of the system time cannot upset the limits checked
// below.
double Since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// One fault and the way a download of 64 samples must end under it. With 0 and false for the two
// errors, the download succeeds.
struct TBlockFault {
    const char* Name;
    TFaults Faults;
    int32_t PortError;    // the EComPort code the download ends in, or 0 ...
    bool InvalidHeader;   // ... or the block-header error
    size_t SamplesBefore; // samples appended before the failure
};

class BlockFault : public ::testing::TestWithParam<TBlockFault> {};

// Builds a fault set inside the table below. The lambdas passed to it capture nothing, as they
// must convert to a plain function pointer.
TFaults Make(void (*set)(TFaults&)) {
    TFaults faults;
    set(faults);
    return faults;
}

TEST_P(BlockFault, DownloadFailsAsTheProgramExpects) {
    const TBlockFault& c = GetParam();
    TSimPort sim(TSimPort::Unpaced(), 1000);
    {
        auto lock = sim.Lock();
        sim.Instrument().Card = {MakeRecording(64)};
        sim.Instrument().Faults = c.Faults;
    }
    TNullProgress progress;
    std::vector<TFSData> records;
    int32_t portError = 0;
    bool invalidHeader = false;
    const auto start = Clock::now();
    try {
        ReadRecords(sim.Port, progress, 0, records);
    } catch (const EComPort& e) {
        portError = e.ErrorCode;
    } catch (const Exception& e) {
        // Any other message leaves this false, so a different failure is not taken for the header
        // error.
        invalidHeader = e.Message == InvalidBlockHeaderMessage;
    }
    EXPECT_EQ(portError, c.PortError);
    EXPECT_EQ(invalidHeader, c.InvalidHeader);
    // Samples that arrived whole before the failure stay in `records`; the download does not drop
    // them.
    EXPECT_EQ(records.size(), c.SamplesBefore);
    if (c.PortError == 9996) {
        EXPECT_LT(Since(start), 0.5); // at once, not after the read time-out
    }
}

// 64 samples of 16 bytes make 1024, announced by the 6 bytes \"#41024\". The vanish case lets
// through this header, ten whole samples and 5 bytes of the eleventh, so 10 are kept. The short
// block still carries all 64 samples, as only the 40 extra bytes it announces are missing, and
// without the trailer just the final line feed is. In both, all samples are in before the
// time-out.
INSTANTIATE_TEST_SUITE_P(
    Faults, BlockFault,
    ::testing::Values(
        TBlockFault{"none", {}, 0, false, 64},
        TBlockFault{"silent", Make([](TFaults& f) { f.Silent = true; }), 9998, false, 0},
        TBlockFault{"bad_header", Make([](TFaults& f) { f.BadHeader = true; }), 0, true, 0},
        TBlockFault{"short_block", Make([](TFaults& f) { f.ShortBlockBy = 40; }), 9998, false, 64},
        TBlockFault{"drop_trailer", Make([](TFaults& f) { f.DropTrailer = true; }), 9998, false,
                    64},
        TBlockFault{"vanish", Make([](TFaults& f) { f.VanishAfterBytes = 6 + 16 * 10 + 5; }), 9996,
                    false, 10}),
    [](const auto& testInfo) { return std::string(testInfo.param.Name); });

TEST(Faults, BadHeaderSendsXInPlaceOfTheMarker) {
    TSimPort sim;
    {
        auto lock = sim.Lock();
        sim.Instrument().Faults.BadHeader = true;
    }
    sim.Send(":DATA:CAT?");
    char raw[4] = {};
    sim.Port.Read(raw, 4);
    // The card is empty, so this is the whole answer: length 0 in one digit, and the line feed.
    EXPECT_EQ(std::string(raw, 4), "X10\n");
}

TEST(Faults, ShortBlockAnnouncesMoreThanItSends) {
    TSimPort sim(TSimPort::Unpaced(), 200);
    {
        auto lock = sim.Lock();
        sim.Instrument().Card = {MakeRecording(2)};
        sim.Instrument().Faults.ShortBlockBy = 3;
    }
    sim.Send(":DATA:REC? 0,1");
    char head[4] = {};
    sim.Port.Read(head, 4);
    // Two samples are 32 bytes, and the header claims 3 more. A read of 35 thus runs into the
    // time-out.
    EXPECT_EQ(std::string(head, 4), "#235");
    char body[36];
    EXPECT_EQ(PortErrorOf([&] { sim.Port.Read(body, 35); }), 9998);
}

TEST(Faults, SilentReadsButAnswersNothing) {
    TSimPort sim(TSimPort::Unpaced(), 200);
    sim.Sim.SetFaults(Make([](TFaults& f) { f.Silent = true; }));
    EXPECT_EQ(PortErrorOf([&] { sim.Query("*IDN?"); }), 9998);
    // The line was received and recorded; only its answer is held back.
    EXPECT_EQ(sim.Sim.ReceivedLines(), std::vector<std::string>{"*IDN?"});
    sim.Sim.SetFaults({});
    EXPECT_EQ(sim.Query("*IDN?"), "Varnik simulator,0,1.0");
}

TEST(Faults, StopReadingStallsTheProgramsWrites) {
    TSimPort sim;
    sim.Port.WriteTimeout = 200;
    sim.Sim.SetFaults(Make([](TFaults& f) { f.StopReading = true; }));
    const auto start = Clock::now();
    // 9999 is the port's code for a write that timed out.
    EXPECT_EQ(PortErrorOf([&] { sim.Send(":INIT"); }), 9999);
    // Somewhat below the 200 ms time-out, to allow for the timer's coarseness, but enough to show
    // that the write did wait.
    EXPECT_GE(Since(start), 0.15);
    sim.Sim.SetFaults({});
    // Discards what the stalled write left behind. Otherwise :INIT could reach the instrument
    // ahead of the query, now that it reads again.
    sim.Port.Purge(true, true);
    EXPECT_EQ(sim.Query("*IDN?"), "Varnik simulator,0,1.0");
    // Nothing of the stalled write reached the instrument.
    EXPECT_EQ(sim.Sim.ReceivedLines(), std::vector<std::string>{"*IDN?"});
}

TEST(Faults, StopReadingSetThroughTheLockTakesEffectShortly) {
    TSimPort sim;
    sim.Port.WriteTimeout = 200;
    {
        auto lock = sim.Lock();
        sim.Instrument().Faults.StopReading = true;
    }
    // Setting the field directly does not wake the simulator, which notices the change a little
    // later. The pause gives it time; without it the write could still get through.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(PortErrorOf([&] { sim.Send(":INIT"); }), 9999);
    {
        auto lock = sim.Lock();
        sim.Instrument().Faults.StopReading = false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    sim.Port.Purge(true, true);
    EXPECT_EQ(sim.Query("*IDN?"), "Varnik simulator,0,1.0");
}

TEST(Faults, StopReadingSurvivesReopeningThePort) {
    TSimPort sim;
    sim.Port.WriteTimeout = 200;
    sim.Sim.SetFaults(Make([](TFaults& f) { f.StopReading = true; }));
    sim.Reopen();
    // Set again so that the write gives up after 200 ms whatever time-out the reopened port starts
    // with.
    sim.Port.WriteTimeout = 200;
    EXPECT_EQ(PortErrorOf([&] { sim.Send("*IDN?"); }), 9999);
}

TEST(Faults, RefusalAnswersTheErrorLineAndQueuesIt) {
    TSimPort sim;
    {
        auto lock = sim.Lock();
        // Compared as a prefix, so it refuses both the command and its query, while :TRIG:TIM
        // passes.
        sim.Instrument().Faults.RefuseCommand = ":TRIG:COUN";
    }
    EXPECT_EQ(sim.Query(":TRIG:COUN 5"), OutOfRange);
    EXPECT_EQ(sim.Query(":TRIG:COUN?"), OutOfRange);
    EXPECT_EQ(sim.Query(":TRIG:TIM 2.00"), "");
    // Takes the first of the two errors queued so far; the second stays for the query after the
    // next refusal.
    EXPECT_EQ(sim.Query(":SYST:ERR?"), OutOfRange);
    {
        auto lock = sim.Lock();
        sim.Instrument().Faults.RefuseWith = "-221,\"Settings conflict\"";
    }
    EXPECT_THROW(SendCommand(sim.Port, ":TRIG:COUN 5", true), Exception);
    // Errors leave the queue in the order they came in: the remaining old refusal first, then the
    // new -221.
    EXPECT_EQ(sim.Query(":SYST:ERR?"), OutOfRange);
    EXPECT_EQ(sim.Query(":SYST:ERR?"), "-221,\"Settings conflict\"");
    {
        auto lock = sim.Lock();
        // Read straight from the instrument, because :TRIG:COUN? is itself refused while the fault
        // is set.
        EXPECT_EQ(sim.Instrument().Trigger.Count, 100); // refused: unchanged
    }
}

TEST(Faults, VanishEndsReadsAndWritesAtOnce) {
    TSimPort sim(TSimPort::Unpaced(), 5000);
    EXPECT_EQ(sim.Query("*IDN?"), "Varnik simulator,0,1.0");
    sim.Sim.Vanish();
    EXPECT_TRUE(sim.Sim.Vanished());
    const auto start = Clock::now();
    char byte;
    EXPECT_EQ(PortErrorOf([&] { sim.Port.Read(&byte, 1); }), 9996);
    // Far below the read time-out of 5000 ms, so the read ended because the port was lost and not
    // because it waited in vain.
    EXPECT_LT(Since(start), 1.0);
    sim.Sim.Stop(); // and stops cleanly after it
}

TEST(Faults, VanishAfterBytesCutsTheNextBlockOnly) {
    TSimPort sim(TSimPort::Unpaced(), 5000);
    {
        auto lock = sim.Lock();
        sim.Instrument().Card = {MakeRecording(4)};
        // Enough for the 4-byte header and one 16-byte sample. The identification below is 22
        // characters long, so it would be cut if lines counted towards the limit.
        sim.Instrument().Faults.VanishAfterBytes = 20;
    }
    EXPECT_EQ(sim.Query("*IDN?"), "Varnik simulator,0,1.0"); // a line is not a block
    sim.Send(":DATA:REC? 0,1");
    char first[20];
    sim.Port.Read(first, 20);
    // Four samples of 16 bytes: a length of 64, written in two digits.
    EXPECT_EQ(std::string(first, 4), "#264");
    const auto start = Clock::now();
    char more;
    EXPECT_EQ(PortErrorOf([&] { sim.Port.Read(&more, 1); }), 9996);
    EXPECT_LT(Since(start), 1.0);
    EXPECT_TRUE(sim.Sim.Vanished());
}

} // namespace
