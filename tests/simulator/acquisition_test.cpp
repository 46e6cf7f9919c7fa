// Acquisition driven by Advance: each trigger source, the sample contents (sources, inputs, analog
// value, the clock's time stamp), the count, :ABOR, and the catalog entry it leaves.
#include "SimTestUtil.h"
#include "support/SimPort.h"

#include "protocol/varnik.h"
#include "simulator/Wire.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

// The day count times 86400. The tests use only differences of two results, with a tolerance for
// stamps that are kept in hundredths of a second.
double Seconds(const TFSData& sample) {
    return TimeStampToDateTime(sample.Time) * 86400.0;
}

// The clock starts two seconds before the year ends, so a run longer than that carries its time
// stamps over every date field. Time moves only when a test calls Advance, which makes sample
// counts and stamps exact.
class Acquisition : public ::testing::Test {
protected:
    void SetUp() override { Inst.SetClock({2025, 12, 31, 23, 59, 58}); }
    // Sets the trigger directly, past the :TRIG commands, so a test can use any values. A failed
    // ASSERT here leaves only Start, not the test that called it.
    void Start(const TTriggerSettings& settings) {
        Inst.Trigger = settings;
        ASSERT_EQ(Inst.Execute(":INIT"), "\n");
        ASSERT_TRUE(Inst.Acquiring());
    }
    // The newest recording, which is the running one after :INIT. The card must not be empty, so
    // this cannot be called after :DATA:CLR.
    const std::vector<TFSData>& Samples() { return Inst.Card.back().Samples; }

    TInstrument Inst;
};

TEST_F(Acquisition, TimerTakesCountSamplesTimerApartThenStops) {
    // The fields are source, count, timer, rising mask, falling mask, low limit, high limit and
    // alarm interval.
    Start({tsTIM, 10, 0.5f, 0, 0, 2, 8, 1});
    // The first sample comes one interval after :INIT, not at once: by 4.9 s those at 0.5 to 4.5 s
    // are taken, which is nine. The tenth falls on 5.0 s and its count ends the acquisition.
    Inst.Advance(4.9);
    EXPECT_EQ(Samples().size(), 9u);
    EXPECT_TRUE(Inst.Acquiring());
    Inst.Advance(0.1);
    ASSERT_EQ(Samples().size(), 10u);
    EXPECT_FALSE(Inst.Acquiring());
    Inst.Advance(10);
    EXPECT_EQ(Samples().size(), 10u);
    for (size_t i = 0; i < Samples().size(); ++i) {
        const TFSData& s = Samples()[i];
        EXPECT_EQ(s.TriggerSource, tsTIM);
        EXPECT_EQ(s.ExtRising | s.ExtFalling | s.Reserved, 0);
        EXPECT_NEAR(Seconds(s) - Seconds(Samples()[0]), 0.5 * double(i), 0.006);
        EXPECT_EQ(s.AnalogIn, TInstrument::AnalogSignal(0.5 * double(i + 1)));
        // DigitalInputs takes hundredths of a second where AnalogSignal takes seconds: sample 0 at
        // 0.5 s is tick 50.
        EXPECT_EQ(s.DigitalIn, TInstrument::DigitalInputs(50 * int64_t(i + 1)));
    }
    // Across midnight at the year's end, as the clock ran.
    EXPECT_EQ(TimeStampToStr(Samples().front().Time), "2025.12.31 23:59:58.50");
    // 58 s plus ten intervals of 0.5 s is 63 s, three seconds into the new year.
    EXPECT_EQ(TimeStampToStr(Samples().back().Time), "2026.01.01 00:00:03.00");
}

TEST_F(Acquisition, ImmediateTakesOneSampleAtOnce) {
    // Count 0 sets no limit, so the acquisition stays on after its only sample. The timer value of
    // 1 has no effect because tsTIM is not among the sources.
    Start({tsIMM, 0, 1, 0, 0, 2, 8, 1});
    ASSERT_EQ(Samples().size(), 1u);
    EXPECT_EQ(Samples()[0].TriggerSource, tsIMM);
    EXPECT_EQ(TimeStampToStr(Samples()[0].Time), "2025.12.31 23:59:58.00");
    Inst.Advance(30);
    EXPECT_EQ(Samples().size(), 1u);
    EXPECT_TRUE(Inst.Acquiring()); // until :ABOR
    EXPECT_EQ(Inst.Execute(":ABOR"), "\n");
    EXPECT_FALSE(Inst.Acquiring());
}

TEST_F(Acquisition, ImmediateAndTimerTogether) {
    // The count covers the samples of all sources together: one at 0 s from tsIMM, then the
    // timer's at 2 s and 4 s. The remaining six seconds add nothing.
    Start({tsIMM | tsTIM, 3, 2, 0, 0, 2, 8, 1});
    Inst.Advance(10);
    ASSERT_EQ(Samples().size(), 3u);
    EXPECT_EQ(Samples()[0].TriggerSource, tsIMM);
    EXPECT_EQ(Samples()[1].TriggerSource, tsTIM);
    EXPECT_NEAR(Seconds(Samples()[2]) - Seconds(Samples()[0]), 4, 0.006);
}

TEST_F(Acquisition, AlarmsOnCrossingTheLimits) {
    // An alarm interval of 0 lets every crossing through, so each of the three periods gives one
    // high and one low alarm.
    Start({tsALRL | tsALRH, 0, 1, 0, 0, 2, 8, 0});
    Inst.Advance(60); // three periods of the 20 s sine
    ASSERT_EQ(Samples().size(), 6u);
    for (size_t i = 0; i < Samples().size(); ++i) {
        const TFSData& s = Samples()[i];
        // Rising through 8 V comes first (the sine starts at 5 V going up), then falling through 2.
        if (i % 2 == 0) {
            // The alarm comes on the crossing, not for as long as the signal stays beyond the
            // limit, so the value is still within 0.1 V of it.
            EXPECT_EQ(s.TriggerSource, tsALRH);
            EXPECT_GT(s.AnalogIn, 8.0f);
            EXPECT_LT(s.AnalogIn, 8.1f);
        } else {
            EXPECT_EQ(s.TriggerSource, tsALRL);
            EXPECT_LT(s.AnalogIn, 2.0f);
            EXPECT_GT(s.AnalogIn, 1.9f);
        }
    }
    // Two high alarms in a row are one sine period apart. The tolerance leaves room for a crossing
    // seen one 0.01 s tick earlier or later.
    EXPECT_NEAR(Seconds(Samples()[2]) - Seconds(Samples()[0]), 20, 0.011);
}

TEST_F(Acquisition, AlarmsNoMoreOftenThanTheAlarmInterval) {
    Start({tsALRH, 0, 1, 0, 0, 2, 8, 30});
    // A crossing that comes too early is dropped, not put off: after an alarm at t, the one at t +
    // 20 s is lost and the next sample is at t + 40 s.
    Inst.Advance(200); // ten crossings, of which only every second is 30 s after the last alarm
    ASSERT_EQ(Samples().size(), 5u);
    for (size_t i = 1; i < Samples().size(); ++i)
        EXPECT_GE(Seconds(Samples()[i]) - Seconds(Samples()[i - 1]), 30 - 0.006);
}

TEST_F(Acquisition, ExternalOnEdgesMatchingTheMasks) {
    Start({tsEXT, 0, 1, 0x01, 0x02, 2, 8, 1});
    Inst.Advance(14);
    // Input 0 rises once a second, input 1 falls once in 1.4 s.
    EXPECT_GE(Samples().size(), 20u);
    // 14 rises and 10 falls make 24 edges, but edges of both inputs in the same tick share one
    // sample, so there may be fewer samples than edges.
    EXPECT_LE(Samples().size(), 24u);
    int rises = 0, falls = 0;
    for (const TFSData& s : Samples()) {
        EXPECT_EQ(s.TriggerSource, tsEXT);
        // Only edges selected by the masks are recorded, though other inputs may change in the
        // same tick.
        EXPECT_EQ(s.ExtRising & ~0x01, 0);
        EXPECT_EQ(s.ExtFalling & ~0x02, 0);
        EXPECT_NE(s.ExtRising | s.ExtFalling, 0);
        if (s.ExtRising) {
            // DigitalIn holds the levels after the edge: set for a rise, clear for a fall.
            EXPECT_TRUE(s.DigitalIn & 0x01);
            ++rises;
        }
        if (s.ExtFalling) {
            EXPECT_FALSE(s.DigitalIn & 0x02);
            ++falls;
        }
    }
    // Counted per edge and not per sample, so these are exact even when a sample holds both.
    EXPECT_EQ(rises, 14);
    EXPECT_EQ(falls, 10);
}

TEST_F(Acquisition, BusAndUserTriggers) {
    EXPECT_EQ(Inst.Execute("*TRG"), "-211,\"Trigger ignored\"\n"); // nothing is running
    Start({tsBUS | tsUSR, 0, 1, 0, 0, 2, 8, 1});
    EXPECT_EQ(Inst.Execute("*TRG"), "\n");
    Inst.Advance(1);
    // The front-panel trigger has no answer line; its effect shows only in the samples.
    Inst.UserTrigger();
    ASSERT_EQ(Samples().size(), 2u);
    EXPECT_EQ(Samples()[0].TriggerSource, tsBUS);
    EXPECT_EQ(Samples()[1].TriggerSource, tsUSR);
    EXPECT_EQ(Inst.Execute(":ABOR"), "\n");
    EXPECT_EQ(Inst.Execute("*TRG"), "-211,\"Trigger ignored\"\n");
}

TEST_F(Acquisition, RecordingKeepsTheSettingsItWasStartedWith) {
    const TTriggerSettings started{tsTIM | tsEXT, 0, 0.25f, 0x0F, 0xF0, -1.5f, 9.5f, 0.75f};
    Start(started);
    Inst.Advance(2);
    EXPECT_EQ(Inst.Execute(":TRIG:TIM 5.00"), "\n"); // does not change the running recording
    Inst.Advance(1);
    EXPECT_EQ(Inst.Execute(":ABOR"), "\n");
    const size_t taken = Samples().size();
    // The timer alone gives 3 s / 0.25 s = 12 samples, and external edges can only add to that. An
    // interval of 5 s taken over at 2 s would leave the timer with 8.
    EXPECT_GE(taken, 12u);
    Inst.Advance(10);
    EXPECT_EQ(Samples().size(), taken);

    const std::string catalog = Inst.Execute(":DATA:CAT?");
    // The header is #, the number of length digits (2) and the length (60); the block ends with
    // one trailer byte.
    ASSERT_EQ(catalog.substr(0, 4), "#260");
    ASSERT_EQ(catalog.size(), 4 + 60 + 1u);
    unsigned long index, count;
    unsigned source, rising, falling;
    float timer, low, high, tint;
    ASSERT_EQ(std::sscanf(catalog.c_str() + 4, "%lu,%lu,#H%X,#H%X,#H%X,%f,%f,%f,%f", &index, &count,
                          &source, &rising, &falling, &timer, &low, &high, &tint),
              9);
    EXPECT_EQ(count, taken);
    EXPECT_EQ(source, started.TriggerSource);
    EXPECT_EQ(rising, started.ExtRising);
    EXPECT_EQ(falling, started.ExtFalling);
    // Exact comparison of floats is meant: the entry's text must read back as the very same value.
    EXPECT_EQ(timer, started.Timer);
    EXPECT_EQ(low, started.AlarmLow);
    EXPECT_EQ(high, started.AlarmHigh);
    EXPECT_EQ(tint, started.AlarmTInt);
}

TEST_F(Acquisition, InitWhileRunningAndTimerWithoutIntervalAreRefused) {
    // A timer source with interval 0 could never move on, so :INIT refuses it before any recording
    // is put on the card.
    Inst.Trigger = {tsTIM, 0, 0, 0, 0, 2, 8, 1};
    EXPECT_EQ(Inst.Execute(":INIT"), "-221,\"Settings conflict\"\n");
    EXPECT_TRUE(Inst.Card.empty());
    Inst.Trigger.Timer = 0.01f;
    EXPECT_EQ(Inst.Execute(":INIT"), "\n");
    EXPECT_EQ(Inst.Execute(":INIT"), "-213,\"Init ignored\"\n");
    Inst.Advance(1);
    // The refused second :INIT neither started another recording nor stopped the first.
    EXPECT_EQ(Inst.Card.size(), 1u);
    EXPECT_EQ(Inst.Card[0].Samples.size(), 100u); // one every tick
    // An error answered on the line is also queued, oldest first.
    EXPECT_EQ(Inst.ErrorQueue,
              (std::deque<std::string>{"-221,\"Settings conflict\"", "-213,\"Init ignored\""}));
}

TEST_F(Acquisition, EraseStopsAcquisitionAndEmptiesTheCard) {
    Inst.Card = {MakeRecording(4)};
    Start({tsTIM, 0, 0.1f, 0, 0, 2, 8, 1});
    // :INIT puts its recording on the card at once, before the first sample is taken.
    EXPECT_EQ(Inst.Card.size(), 2u);
    Inst.Advance(1);
    EXPECT_EQ(Inst.Execute(":DATA:CLR"), "\n");
    EXPECT_TRUE(Inst.Card.empty());
    EXPECT_FALSE(Inst.Acquiring());
    // Time goes on after the erase, and nothing may be added to the recording that is gone.
    Inst.Advance(1);
    EXPECT_TRUE(Inst.Card.empty());
    EXPECT_EQ(Inst.Execute(":DATA:CAT?"), "#10\n");
}

TEST_F(Acquisition, AdvanceInSmallStepsEqualsOneBigStep) {
    const TTriggerSettings settings{tsTIM | tsEXT | tsALRL | tsALRH, 0, 0.37f, 0x55, 0xAA, 3, 7, 2};
    TInstrument other;
    other.SetClock({2025, 12, 31, 23, 59, 58});
    other.Trigger = settings;
    ASSERT_EQ(other.Execute(":INIT"), "\n");
    Start(settings);
    // 0.0101 s is not a whole number of 0.01 s ticks. The remainder must be carried from call to
    // call: 4000 steps make 40.4 s, but would make only 40 s if each dropped its 0.0001 s.
    for (int i = 0; i < 4000; ++i)
        Inst.Advance(0.0101);
    other.Advance(40.4);
    ASSERT_EQ(Samples().size(), other.Card[0].Samples.size());
    for (size_t i = 0; i < Samples().size(); ++i)
        EXPECT_EQ(std::memcmp(&Samples()[i], &other.Card[0].Samples[i], sizeof(TFSData)), 0) << i;
}

TEST(AcquisitionOverThePort, InitAdvanceAbortThenCatalogAndRecords) {
    TSimulatorOptions options = TSimPort::Unpaced();
    // Without real time the simulator's clock stands still between commands, so the count below is
    // exact.
    options.RealTime = false;
    TSimPort sim(options);
    EXPECT_EQ(sim.Query(":TRIG:SOUR IMM,TIM"), "");
    EXPECT_EQ(sim.Query(":TRIG:COUN 0"), "");
    EXPECT_EQ(sim.Query(":TRIG:TIM 0.10"), "");
    EXPECT_EQ(sim.Query(":INIT"), "");
    {
        auto lock = sim.Lock();
        sim.Instrument().Advance(2.05);
    }
    EXPECT_EQ(sim.Query(":ABOR"), "");
    sim.Send(":DATA:CAT?");
    const std::string catalog = ReadRawBlock(sim.Port);
    ASSERT_EQ(catalog.size(), 60u);
    // One immediate sample and 20 timer samples in 2.05 s make 21; the sources IMM and TIM are
    // bits 1 and 2, together #H3.
    EXPECT_EQ(catalog.substr(0, 21), "0,21,#H3,#H0,#H0,0.1,");
    sim.Send(":DATA:REC? 0,1");
    const std::string records = ReadRawBlock(sim.Port);
    ASSERT_EQ(records.size(), 21 * 16u);
    EXPECT_EQ(DecodeSample(records.data()).TriggerSource, tsIMM);
    EXPECT_EQ(DecodeSample(records.data() + 16).TriggerSource, tsTIM);
}

TEST(AcquisitionOverThePort, RunsInRealTime) {
    TSimPort sim;
    EXPECT_EQ(sim.Query(":TRIG:SOUR TIM"), "");
    EXPECT_EQ(sim.Query(":TRIG:TIM 0.01"), "");
    EXPECT_EQ(sim.Query(":TRIG:COUN 0"), "");
    EXPECT_EQ(sim.Query(":INIT"), "");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(sim.Query(":ABOR"), "");
    auto lock = sim.Lock();
    ASSERT_EQ(sim.Instrument().Card.size(), 1u);
    // Pacing by the real clock allows only bounds: at least 25 of the expected 30.
    EXPECT_GE(sim.Instrument().Card[0].Samples.size(), 25u);  // 30 in 300 ms
    EXPECT_LE(sim.Instrument().Card[0].Samples.size(), 300u); // loose: a loaded machine is slow
}

} // namespace
