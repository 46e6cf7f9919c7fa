// The instrument's state over the line: the four banks, the running and settable clock, and the
// error queue with its order, its code 0 and its overflow.
#include "SimTestUtil.h"
#include "support/SimPort.h"

#include <thread>

namespace {

// With real time off the clock stands still between queries and moves by Advance, so the tests can
// compare exact times.
TSimulatorOptions Frozen() {
    TSimulatorOptions options = TSimPort::Unpaced();
    options.RealTime = false;
    return options;
}

std::vector<std::string> TriggerAnswers(TSimPort& sim) {
    std::vector<std::string> answers;
    for (const char* query :
         {":TRIG:SOUR?", ":TRIG:COUN?", ":TRIG:TIM?", ":TRIG:EXTR?", ":TRIG:EXTF?",
          ":TRIG:ALAR:LOW?", ":TRIG:ALAR:HIGH?", ":TRIG:ALAR:TINT?"})
        answers.push_back(sim.Query(query));
    return answers;
}

// A failed ASSERT_EQ leaves this helper only; the calling test carries on with the remaining
// steps.
void WriteSettings(TSimPort& sim, const std::vector<std::string>& commands) {
    for (const std::string& command : commands)
        ASSERT_EQ(sim.Query(command), "") << command;
}

TEST(Banks, EachBankKeepsAllEightSettings) {
    TSimPort sim;
    WriteSettings(sim, {":TRIG:SOUR IMM,TIM", ":TRIG:COUN 100", ":TRIG:TIM 0.50", ":TRIG:EXTR 3",
                        ":TRIG:EXTF 128", ":TRIG:ALAR:LOW 2.500", ":TRIG:ALAR:HIGH 7.500",
                        ":TRIG:ALAR:TINT 0.25"});
    // Numbers come back without trailing zeros: 0.50 is answered as 0.5 and 2.500 as 2.5. These
    // answers are the reference for the recall of bank 2.
    const auto first = TriggerAnswers(sim);
    EXPECT_EQ(first, (std::vector<std::string>{"IMM,TIM", "100", "0.5", "3", "128", "2.5", "7.5",
                                               "0.25"}));
    EXPECT_EQ(sim.Query("*SAV 2"), "");
    // All eight values differ from the first set, so a setting that a bank failed to keep would
    // show up after a recall.
    WriteSettings(sim, {":TRIG:SOUR EXT", ":TRIG:COUN 7", ":TRIG:TIM 9.00", ":TRIG:EXTR 255",
                        ":TRIG:EXTF 0", ":TRIG:ALAR:LOW -1.000", ":TRIG:ALAR:HIGH 1.000",
                        ":TRIG:ALAR:TINT 60.00"});
    const auto second = TriggerAnswers(sim);
    EXPECT_EQ(sim.Query("*SAV 3"), "");
    EXPECT_EQ(sim.Query("*RCL 2"), "");
    EXPECT_EQ(TriggerAnswers(sim), first);
    EXPECT_EQ(sim.Query("*RCL 3"), "");
    EXPECT_EQ(TriggerAnswers(sim), second);
    EXPECT_EQ(sim.Query("*RST"), "");
    EXPECT_EQ(sim.Query("*RCL 0"), ""); // never saved: the defaults
    EXPECT_EQ(TriggerAnswers(sim),
              (std::vector<std::string>{"TIM", "100", "1", "0", "0", "2", "8", "1"}));
}

TEST(Clock, SetThenQueryAndAdvanceAcrossMidnight) {
    TSimPort sim(Frozen());
    // Half a second before midnight, on 28 February of a leap year: adding 0.75 s must give 0.25 s
    // past midnight on the 29th, not on 1 March.
    EXPECT_EQ(sim.Query(":SYST:TIME 23,59,59.500"), "");
    EXPECT_EQ(sim.Query(":SYST:DATE 2024,02,28"), "");
    EXPECT_EQ(sim.Query(":SYST:DATE?"), "2024,2,28");
    EXPECT_EQ(sim.Query(":SYST:TIME?"), "23,59,59.50");
    {
        auto lock = sim.Lock();
        sim.Instrument().Advance(0.75);
    }
    EXPECT_EQ(sim.Query(":SYST:DATE?"), "2024,2,29");
    EXPECT_EQ(sim.Query(":SYST:TIME?"), "0,0,0.25");
    {
        auto lock = sim.Lock();
        const TClock clock = sim.Instrument().Clock();
        // Packs the date into one number, 2024 * 10000 + 2 * 100 + 29, so that one comparison
        // covers all three fields.
        EXPECT_EQ(clock.Year * 10000 + clock.Month * 100 + clock.Day, 20240229);
        EXPECT_DOUBLE_EQ(clock.Seconds, 0.25);
        EXPECT_EQ(TimeStampToStr(sim.Instrument().StampNow()), "2024.02.29 00:00:00.25");
    }
}

TEST(Clock, RunsWithRealTime) {
    TSimPort sim;
    EXPECT_EQ(sim.Query(":SYST:TIME 10,00,00.000"), "");
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    const std::string time = sim.Query(":SYST:TIME?");
    unsigned hour = 99, minute = 99;
    float seconds = -1;
    ASSERT_EQ(std::sscanf(time.c_str(), "%u,%u,%f", &hour, &minute, &seconds), 3) << time;
    EXPECT_EQ(hour, 10u);
    EXPECT_EQ(minute, 0u);
    // A hundredth below the 1.1 s slept, which leaves room for the answer's two decimals.
    EXPECT_GE(seconds, 1.09f);
    EXPECT_LT(seconds, 10.0f); // loose: a loaded machine may be slow to answer
}

TEST(Clock, StartsAtTheHostsLocalTime) {
    TInstrument instrument;
    const TClock clock = instrument.Clock();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    EXPECT_EQ(clock.Year, local.tm_year + 1900);
    EXPECT_EQ(clock.Month, local.tm_mon + 1);
    // Compared as minutes of the day with a tolerance of one, since the minute may turn between
    // the two readings: 10:59 against 11:00 is 659 against 660.
    EXPECT_NEAR(clock.Hour * 60 + clock.Minute, local.tm_hour * 60 + local.tm_min, 1);
}

TEST(Clock, StampsKeepTheYear2100InTheTensNibble) {
    const TBcdTimeStamp stamp = MicrosToStamp(ClockToMicros({2100, 12, 31, 23, 59, 59.99}));
    // The year counts from 2000, and 100 is split into ten tens and no units: A in the high
    // nibble, 0 in the low one.
    EXPECT_EQ(stamp.Year, 0xA0);
    // A plain binary 99, unlike the year; packed by nibbles it would be 0x99, which is 153.
    EXPECT_EQ(stamp.Hundredths, 99);
    // The program decodes it as 2100 (46 022 days after 30 December 1899).
    EXPECT_NEAR(TimeStampToDateTime(stamp), EncodeDate(2100, 12, 31) + EncodeTime(23, 59, 59, 990),
                1e-9);
}

TEST(ErrorQueue, OldestFirstThenCodeZero) {
    TSimPort sim;
    // A refused command is answered with its error at once, and the same error also joins the
    // queue. Three different errors make the order of reading visible.
    EXPECT_EQ(sim.Query(":NOPE"), "-113,\"Undefined header\"");
    EXPECT_EQ(sim.Query("*SAV 9"), OutOfRange);
    EXPECT_EQ(sim.Query(":TRIG:SOUR XYZ"), "-224,\"Illegal parameter value\"");
    EXPECT_EQ(sim.Query(":SYST:ERR?"), "-113,\"Undefined header\"");
    EXPECT_EQ(sim.Query(":SYST:ERR?"), OutOfRange);
    EXPECT_EQ(sim.Query(":SYST:ERR?"), "-224,\"Illegal parameter value\"");
    // Each read has taken its entry out, so the queue is now empty; asking again keeps giving code
    // 0.
    EXPECT_EQ(sim.Query(":SYST:ERR?"), "0,\"No error\"");
    EXPECT_EQ(sim.Query(":SYST:ERR?"), "0,\"No error\"");
}

TEST(ErrorQueue, OverflowReplacesTheLastEntry) {
    TSimPort sim;
    // The count has to exceed ErrorQueueCapacity for the overflow to happen. Refusals are still
    // answered as usual once the queue is full.
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(sim.Query(":NOPE"), "-113,\"Undefined header\"");
    // Reads one entry fewer than the capacity: the oldest errors must survive, and only the last
    // place holds the overflow entry.
    for (size_t i = 0; i + 1 < TInstrument::ErrorQueueCapacity; ++i)
        ASSERT_EQ(sim.Query(":SYST:ERR?"), "-113,\"Undefined header\"") << i;
    EXPECT_EQ(sim.Query(":SYST:ERR?"), "-350,\"Queue overflow\"");
    // However many errors found the queue full, they leave a single overflow entry behind.
    EXPECT_EQ(sim.Query(":SYST:ERR?"), "0,\"No error\"");
}

TEST(ErrorQueue, ClearStatusEmptiesIt) {
    TSimPort sim;
    {
        auto lock = sim.Lock();
        for (int i = 0; i < 10; ++i)
            sim.Instrument().PushError("-100,\"Command error\"");
    }
    // Takes one of the ten equal errors, which shows that the queue was filled; the code 0 after
    // *CLS then means that the rest were dropped.
    EXPECT_EQ(sim.Query(":SYST:ERR?"), "-100,\"Command error\"");
    EXPECT_EQ(sim.Query("*CLS"), "");
    EXPECT_EQ(sim.Query(":SYST:ERR?"), "0,\"No error\"");
}

} // namespace
