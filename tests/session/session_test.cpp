// The instrument session on an in-memory line: every exchange starts on a clean line, so that a
// cancelled or broken answer is never read as the next one's, and a clean line costs no wait; and
// the worker that runs the exchanges one at a time.

#include "session/InstrumentSession.h"
#include "session/SessionWorker.h"

#include "protocol/CommandChannel.h"
#include "protocol/Failures.h"
#include "protocol/LineDrain.h"
#include "protocol/Progress.h"
#include "serial/MemoryLine.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using TMs = std::chrono::milliseconds;

TMs Elapsed(ILine& line, ILine::TClock::time_point since) {
    return std::chrono::duration_cast<TMs>(line.Now() - since);
}

// An instrument on the line: a block query is answered by `blockAnswer`, spread over `pieces`
// arrivals 5 ms apart; every acknowledged command gets its empty line at once.
struct TMemoryInstrument {
    explicit TMemoryInstrument(TMemoryLine& line) : Line(line) {
        Line.OnWrite = [this](std::string_view written) {
            Commands.emplace_back(written);
            if (written.rfind(":DATA:", 0) == 0 && written.find('?') != std::string_view::npos) {
                const size_t piece = (BlockAnswer.size() + Pieces - 1) / Pieces;
                for (size_t i = 0, at = 0; at < BlockAnswer.size(); ++i, at += piece)
                    Line.ArriveAfter(TMs(5 * i), BlockAnswer.substr(at, piece));
            } else if (written.find('?') == std::string_view::npos) {
                Line.Arrive("\n");
            }
        };
    }
    TMemoryLine& Line;
    std::string BlockAnswer;
    size_t Pieces = 1;
    std::vector<std::string> Commands;
};

std::string Block(size_t length) {
    const std::string digits = std::to_string(length);
    return "#" + std::to_string(digits.size()) + digits + std::string(length, 'x') + "\n";
}

// The answers that break a block off half-way, each with the rest of it still arriving.
struct TBrokenBlock {
    const char* Name;
    std::string Answer;
};

class BrokenBlock : public testing::TestWithParam<TBrokenBlock> {};

// After the block failed, :INIT reads its own acknowledgement, not the rest of the answer.
TEST_P(BrokenBlock, TheNextCommandReadsItsOwnReply) {
    TMemoryLine line;
    TMemoryInstrument instrument(line);
    instrument.BlockAnswer = GetParam().Answer;
    instrument.Pieces = 8;
    TInstrumentSession session(line);
    TNullProgress progress;
    std::vector<TCatalogRecord> catalog;
    EXPECT_THROW(session.ReadCatalog(progress, catalog), Exception);
    EXPECT_TRUE(session.Unsettled());
    EXPECT_NO_THROW(session.StartAcquisition());
    EXPECT_FALSE(session.Unsettled());
    EXPECT_EQ(instrument.Commands.back(), ":INIT\n");
}

INSTANTIATE_TEST_SUITE_P(
    Answers, BrokenBlock,
    testing::Values(TBrokenBlock{"Refused", "-222,\"Data out of range\"\n"},
                    TBrokenBlock{"BadHeader", "X3120" + std::string(120, 'x') + "\n"},
                    TBrokenBlock{"Truncated", "#3120" + std::string(40, 'x')}),
    [](const testing::TestParamInfo<TBrokenBlock>& testInfo) { return testInfo.param.Name; });

TEST(SessionLine, ACleanLineCostsNoWait) {
    TMemoryLine line;
    TMemoryInstrument instrument(line);
    instrument.BlockAnswer = Block(120);
    TInstrumentSession session(line);
    TNullProgress progress;
    std::vector<TCatalogRecord> catalog;
    const auto start = line.Now();
    session.ReadCatalog(progress, catalog);
    session.StartAcquisition();
    session.ReadCatalog(progress, catalog);
    // The answers arrive at once: no quiet time is waited for anywhere.
    EXPECT_EQ(Elapsed(line, start), TMs(0));
    EXPECT_EQ(catalog.size(), 4u);
}

// The line is quiet only after a silence as long as a read may wait for a byte: an instrument
// between two bytes is not through. The operator hears of every such wait.
TEST(SessionLine, WaitsOutTheQuietTimeAndTellsOfIt) {
    TMemoryLine line;
    line.ReadTimeout = 1000;
    TMemoryInstrument instrument(line);
    TInstrumentSession session(line);
    std::vector<bool> told;
    session.OnSettling = [&](bool settling) { told.push_back(settling); };
    TNullProgress progress;
    std::vector<TCatalogRecord> catalog;

    // A silent instrument: the time-out leaves the line unsettled; one quiet time settles it.
    instrument.BlockAnswer.clear();
    EXPECT_THROW(session.ReadCatalog(progress, catalog), EComPort);
    auto start = line.Now();
    session.Settle();
    EXPECT_EQ(Elapsed(line, start), TMs(1000));
    EXPECT_EQ(told, (std::vector<bool>{true, false}));
    EXPECT_FALSE(session.Unsettled());

    told.clear();
    instrument.BlockAnswer = "X" + std::string(400, 'x');
    instrument.Pieces = 20;
    EXPECT_THROW(session.ReadCatalog(progress, catalog), EProtocolFault);
    start = line.Now();
    session.Settle();
    EXPECT_EQ(told, (std::vector<bool>{true, false}));
    // The last piece came 95 ms after the query; then the quiet time.
    EXPECT_GE(Elapsed(line, start), TMs(95 - 5 + 1000 - 5));
    EXPECT_LE(Elapsed(line, start), TMs(95 + 1000 + 5));
}

// A line whose reads are cut off, as Ctrl+C does, once `CutAfter` bytes have been read.
class TCuttingLine : public TMemoryLine {
public:
    uint32_t Read(void* buffer, uint32_t count) override {
        if (CutAfter > 0 && Taken >= CutAfter)
            Cut.Cancel();
        return TMemoryLine::Read(buffer, count);
    }
    size_t CutAfter = 0;
    TCancelToken Cut;
};

// An instrument that sends one byte every `gap`: no gap shorter than the quiet time ends the
// drain, and the next answer is the instrument's own, never the rest of the old one.
class DrippingLine : public testing::TestWithParam<int> {};

TEST_P(DrippingLine, TheRestOfACutAnswerIsNeverTheNextAnswer) {
    const TMs gap(GetParam());
    TCuttingLine line;
    line.ReadTimeout = 10'000; // the port's own
    TInstrumentSession session(line);
    session.SetCancel(&line.Cut);
    line.OnWrite = [&](std::string_view written) {
        const std::string answer = written == ":SYST:TIME?\n" ? "12,34,56.789\n" : "2026,1,2\n";
        for (size_t i = 0; i < answer.size(); ++i)
            line.ArriveAfter(gap * static_cast<int>(i + 1), answer.substr(i, 1));
    };
    for (int round = 0; round < 3; ++round) {
        line.CutAfter = line.Taken + 3;
        EXPECT_THROW(session.Query(":SYST:DATE?"), ECancelled);
        line.Cut.Reset();
        line.CutAfter = 0;
        EXPECT_TRUE(session.Unsettled());
        EXPECT_EQ(session.Query(":SYST:TIME?"), "12,34,56.789");
        EXPECT_EQ(session.Query(":SYST:DATE?"), "2026,1,2");
    }
}

INSTANTIATE_TEST_SUITE_P(Gaps, DrippingLine, testing::Values(10, 50, 200));

TEST(SessionLine, AnInstrumentThatNeverStopsIsAnAnswerTooLong) {
    TMemoryLine line;
    line.ReadTimeout = 100;
    TInstrumentSession session(line);
    session.SettleLimit = TMs(500);
    line.Arrive("#9");
    line.Stream("zzzz", TMs(1));
    EXPECT_THROW(session.ReadBlockHeader(), EConvertError);
    const auto start = line.Now();
    try {
        session.StartAcquisition();
        FAIL() << "an endless stream was taken for a quiet line";
    } catch (const EProtocolFault& e) {
        EXPECT_EQ(e.Kind, TProtocolFault::AnswerTooLong);
    }
    EXPECT_GE(Elapsed(line, start), TMs(500));
    EXPECT_LE(Elapsed(line, start), TMs(510));
    // Nothing went out while it sent.
    EXPECT_EQ(line.Sent, "");
}

// A sink that cancels after some samples, as the operator's Esc does in the middle of a block.
class TCancellingSink : public IRecordSink {
public:
    TCancellingSink(TCancelToken& cancel, size_t after) : Cancel(cancel), After(after) {}
    void Take(const TFSData&) override {
        if (++Taken == After)
            Cancel.Cancel();
    }
    size_t Taken = 0;

private:
    TCancelToken& Cancel;
    size_t After;
};

TEST(SessionLine, ACancelEndsTheBlockAndTheNextDownloadIsWhole) {
    TMemoryLine line;
    TMemoryInstrument instrument(line);
    instrument.BlockAnswer = Block(16 * 1000);
    instrument.Pieces = 50;
    TInstrumentSession session(line);
    TCancelToken cancel;
    session.SetCancel(&cancel);
    TNullProgress progress;
    TCancellingSink sink(cancel, 100);
    EXPECT_THROW(session.ReadRecords(progress, 0, sink), ECancelled);
    EXPECT_EQ(sink.Taken, 100u);
    EXPECT_TRUE(session.Unsettled());

    cancel.Reset();
    std::vector<TFSData> records;
    TRecordVector all(records);
    session.ReadRecords(progress, 0, all);
    EXPECT_EQ(records.size(), 1000u);
    EXPECT_EQ(instrument.Commands.size(), 2u);
}

// A download of 1000 samples that the operator cancels after 100, the rest of its block still
// on its way in `pieces` arrivals.
struct TCutDownload {
    explicit TCutDownload(size_t pieces) : Instrument(Line), Session(Line) {
        Instrument.BlockAnswer = Block(16 * 1000);
        Instrument.Pieces = pieces;
        Session.SetCancel(&Cancel);
        TNullProgress progress;
        TCancellingSink sink(Cancel, 100);
        EXPECT_THROW(Session.ReadRecords(progress, 0, sink), ECancelled);
        Cancel.Reset();
    }
    static constexpr uint64_t Owed = 16 * 1000 + 1 - 16 * 100; // the rest and the trailer
    TMemoryLine Line;
    TMemoryInstrument Instrument;
    TInstrumentSession Session;
    TCancelToken Cancel;
};

// A block cut off by a cancel owes what its header announced: the drain takes exactly that, says
// how much is still to come, and the line is free the moment it has come, with no quiet time.
TEST(SessionLine, TheRestOfACancelledBlockIsDrainedForExactlyItsLength) {
    TCutDownload cut(100); // 160 bytes every 5 ms
    TInstrumentSession& session = cut.Session;
    TMemoryLine& line = cut.Line;
    session.BaudRate = 115200;
    std::vector<TDrainProgress> told;
    session.OnDrain = [&](const TDrainProgress& p) { told.push_back(p); };
    const uint64_t owed = TCutDownload::Owed;
    const auto start = line.Now();
    session.Settle();
    EXPECT_FALSE(session.Unsettled());
    // The last piece arrives 495 ms after the query; nothing is waited for after it.
    EXPECT_LE(Elapsed(line, start), TMs(500));
    ASSERT_GE(told.size(), 2u);
    EXPECT_TRUE(told.front().Known);
    EXPECT_EQ(told.front().Owed, owed);
    EXPECT_EQ(told.front().Discarded, 0u);
    EXPECT_EQ(told.front().TimeLeft, LineTime(owed, 115200));
    EXPECT_EQ(told.back().Owed, 0u);
    EXPECT_EQ(told.back().Discarded, owed);
    for (size_t i = 1; i < told.size(); ++i)
        EXPECT_LE(told[i].Owed, told[i - 1].Owed);
    // And the next exchange is the instrument's own answer.
    session.StartAcquisition();
    EXPECT_EQ(cut.Instrument.Commands.back(), ":INIT\n");
}

// A drain cut short (Odpojit, the program closing) leaves what the block still owes to the next.
TEST(SessionLine, ADrainCutShortLeavesTheRestOwed) {
    TCutDownload cut(100);
    TInstrumentSession& session = cut.Session;
    TMemoryLine& line = cut.Line;
    TCancelToken& cancel = cut.Cancel;
    const uint64_t owed = line.Owed();
    EXPECT_EQ(owed, TCutDownload::Owed);
    session.OnDrain = [&](const TDrainProgress& p) {
        if (p.Discarded > 0)
            cancel.Cancel();
    };
    EXPECT_THROW(session.Settle(), ECancelled);
    EXPECT_TRUE(session.Unsettled());
    EXPECT_LT(line.Owed(), owed);
    EXPECT_GT(line.Owed(), 0u);
    cancel.Reset();
    session.OnDrain = nullptr;
    session.Settle();
    EXPECT_FALSE(session.Unsettled());
    EXPECT_EQ(line.InQueue(), 0u);
    session.StartAcquisition();
    EXPECT_EQ(cut.Instrument.Commands.back(), ":INIT\n");
}

// Leftovers of unknown length are told of as they go: bytes discarded and the time left until
// the drain gives up, which then is "Příliš dlouhá odpověď přístroje" with the line unsettled.
TEST(SessionLine, AnEndlessStreamIsToldOfAndGivenUpAtTheBound) {
    TMemoryLine line;
    line.ReadTimeout = 100;
    TInstrumentSession session(line);
    session.SettleLimit = TMs(2000);
    std::vector<TDrainProgress> told;
    session.OnDrain = [&](const TDrainProgress& p) { told.push_back(p); };
    session.MarkUnsettled();
    line.Stream("zzzz", TMs(1));
    EXPECT_THROW(session.Settle(), EProtocolFault);
    EXPECT_TRUE(session.Unsettled());
    // At the start, then every DrainReportInterval.
    ASSERT_GE(told.size(), 8u);
    ASSERT_LE(told.size(), 10u);
    EXPECT_FALSE(told.front().Known);
    EXPECT_EQ(told.front().TimeLeft, TMs(2000));
    EXPECT_LE(told.back().TimeLeft, TMs(250));
    EXPECT_GT(told.back().Discarded, 4u * 1500);
}

// Stands for a slow instrument: every read takes `Delay` of real time, and entering a read while
// another is under way is counted as an overlap.
class TSlowLine : public ILine {
public:
    uint32_t Read(void* buffer, uint32_t count) override {
        if (Inside.fetch_add(1) != 0)
            ++Overlaps;
        Sleep(Delay);
        std::memset(buffer, '\n', count);
        --Inside;
        return count;
    }
    uint32_t Write(const void*, uint32_t count) override {
        ++Writes;
        return count;
    }
    bool Purge(bool, bool) override { return true; }
    uint32_t InQueue() override { return 0; }
    uint32_t ReadTimeoutMs() const override { return 1000; }

    TMs Delay{2};
    std::atomic<int> Inside{0}, Overlaps{0}, Writes{0};
};

TEST(SessionWorker, RunsTheJobsOneAtATimeInTheOrderGiven) {
    TSlowLine line;
    TInstrumentSession session(line);
    std::vector<int> order;
    std::vector<TCancelToken> tokens(40);
    {
        TSessionWorker worker(session);
        std::promise<void> last;
        for (int i = 0; i < 40; ++i)
            worker.Post(
                [&, i](TInstrumentSession& s) {
                    s.StartAcquisition();
                    order.push_back(i);
                },
                [&, i](std::exception_ptr) {
                    if (i == 39)
                        last.set_value();
                },
                tokens[i]);
        ASSERT_EQ(last.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    }
    EXPECT_EQ(line.Overlaps, 0);
    EXPECT_EQ(line.Writes, 40);
    std::vector<int> expected(40);
    for (int i = 0; i < 40; ++i)
        expected[i] = i;
    EXPECT_EQ(order, expected);
}

TEST(SessionWorker, HandsBackTheFailureAndEndsAWaitingJobWhenItGoes) {
    TSlowLine line;
    line.Delay = TMs(60'000);
    TInstrumentSession session(line);
    TCancelToken cancel;
    std::promise<std::exception_ptr> ended;
    const auto start = std::chrono::steady_clock::now();
    {
        TSessionWorker worker(session);
        worker.Post([](TInstrumentSession& s) { s.StartAcquisition(); },
                    [&](std::exception_ptr failure) { ended.set_value(failure); }, cancel);
        std::this_thread::sleep_for(TMs(50));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    const std::exception_ptr failure = ended.get_future().get();
    ASSERT_TRUE(failure);
    EXPECT_THROW(std::rethrow_exception(failure), ECancelled);
}

} // namespace
