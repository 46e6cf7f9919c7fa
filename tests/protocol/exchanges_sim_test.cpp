// Every exchange against the simulated instrument, whose received lines judge what went over the
// line: the block readers with the instrument's own encoding and its bad-day faults, the trigger
// round trip, the clock, the error queue, the banks, acquisition and the erase.

#include "ExchangeFixture.h"
#include "support/SimPort.h"

#include "platform/Conversions.h"
#include "protocol/Clock.h"
#include "protocol/CommandChannel.h"
#include "protocol/ErrorQueue.h"
#include "protocol/InstrumentControl.h"
#include "protocol/Records.h"
#include "protocol/Trigger.h"

#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// Runs the protocol functions through a TSimPort, whose simulated instrument interprets the
// commands and keeps state of its own. A test sets up the card, the error queue or a set of
// faults, calls a function on Sim.Port, then checks the returned data, the lines the instrument
// received and often its state. Wherever a test touches that state directly it holds Sim.Lock().
// The port is unpaced and the clock stands still, so expected clock texts can be exact.
TSimulatorOptions Options() {
    TSimulatorOptions options = TSimPort::Unpaced();
    options.RealTime = false; // the clock moves only when a test says so
    return options;
}

TFSData Sample(float analog, uint8_t hundredths) {
    // Zeroed first, so that the fields not set below have known values; one test compares whole
    // samples with memcmp.
    TFSData s{};
    s.TriggerSource = tsTIM;
    s.ExtRising = 0x81;
    // Each byte holds two decimal digits, in the order second, minute, hour, day, month, year:
    // 23:59:58 on 31.12.2008. The hundredths come last.
    s.Time = TBcdTimeStamp{0x58, 0x59, 0x23, 0x31, 0x12, 0x08, hundredths};
    s.DigitalIn = 0x3C;
    s.AnalogIn = analog;
    return s;
}

void ExpectSameSettings(const TTriggerSettings& a, const TTriggerSettings& b) {
    EXPECT_EQ(a.TriggerSource, b.TriggerSource);
    EXPECT_EQ(a.Count, b.Count);
    EXPECT_EQ(a.Timer, b.Timer);
    EXPECT_EQ(a.ExtRising, b.ExtRising);
    EXPECT_EQ(a.ExtFalling, b.ExtFalling);
    EXPECT_EQ(a.AlarmLow, b.AlarmLow);
    EXPECT_EQ(a.AlarmHigh, b.AlarmHigh);
    EXPECT_EQ(a.AlarmTInt, b.AlarmTInt);
}

class OnSimulator : public ::testing::Test {
protected:
    OnSimulator() : Sim(Options(), 1000) {}

    TInstrument& Instrument() { return Sim.Instrument(); }
    std::vector<std::string> Lines() const { return Sim.Sim.ReceivedLines(); }

    // Puts recordings on the card, replacing what was there.
    void Card(std::vector<TCardRecording> recordings) {
        auto lock = Sim.Lock();
        Instrument().Card = std::move(recordings);
    }

    // Replaces the whole set of faults, so passing {} switches them off again.
    void Faults(const TFaults& faults) { Sim.Sim.SetFaults(faults); }

    TSimPort Sim;
    TRecordingProgress Progress;
};

TEST_F(OnSimulator, CatalogListsTheCard) {
    TCardRecording a{ExampleTrigger(), {Sample(1, 0), Sample(2, 1)}};
    TCardRecording b{TInstrument::DefaultTrigger(), {}};
    b.Settings.TriggerSource = tsUSR | tsEXT;
    b.Settings.ExtFalling = 0x81;
    b.Settings.AlarmTInt = 0.126f;
    TCardRecording c{ExampleTrigger(), std::vector<TFSData>(1000, Sample(3, 2))};
    Card({a, b, c});
    std::vector<TCatalogRecord> catalog;
    ReadCatalog(Sim.Port, Progress, catalog);
    ASSERT_EQ(catalog.size(), 3u);
    EXPECT_EQ(catalog[0].RecordCount, 2u);
    EXPECT_EQ(catalog[0].TriggerSource, tsIMM | tsTIM);
    EXPECT_EQ(catalog[0].ExtRising, 3u);
    EXPECT_EQ(catalog[0].ExtFalling, 128u);
    EXPECT_FLOAT_EQ(catalog[0].Timer, 0.5f);
    EXPECT_FLOAT_EQ(catalog[0].AlarmLow, 2.5f);
    EXPECT_FLOAT_EQ(catalog[0].AlarmHigh, 7.5f);
    EXPECT_FLOAT_EQ(catalog[0].AlarmTInt, 0.25f);
    EXPECT_EQ(catalog[1].RecordCount, 0u);
    EXPECT_EQ(catalog[1].TriggerSource, tsUSR | tsEXT);
    EXPECT_EQ(catalog[1].ExtFalling, 0x81u);
    EXPECT_EQ(FormatFloat("0.00", catalog[1].AlarmTInt), "0.13");
    EXPECT_EQ(catalog[2].RecordCount, 1000u);
    EXPECT_EQ(Progress.Calls.at(1), "SetRange(0,180)");
    EXPECT_EQ(Lines(), std::vector<std::string>{":DATA:CAT?"});
}

TEST_F(OnSimulator, EmptyCardGivesAnEmptyCatalog) {
    Card({});
    std::vector<TCatalogRecord> catalog;
    ReadCatalog(Sim.Port, Progress, catalog);
    EXPECT_TRUE(catalog.empty());
    // A catalogue without entries is still a block, of length 0, and not an error.
    EXPECT_EQ(Progress.Calls.at(1), "SetRange(0,0)");
}

TEST_F(OnSimulator, RecordsArriveAsTheyAreOnTheCard) {
    std::vector<TFSData> samples;
    for (int i = 0; i < 500; ++i)
        samples.push_back(Sample(static_cast<float>(i) / 7, static_cast<uint8_t>(i % 100)));
    samples[0].AnalogIn = 3.1415927f;
    Card({TCardRecording{ExampleTrigger(), {}}, TCardRecording{ExampleTrigger(), samples}});
    std::vector<TFSData> records;
    ReadRecords(Sim.Port, Progress, 1, records);
    ASSERT_EQ(records.size(), samples.size());
    EXPECT_EQ(records[0].AnalogIn, 3.1415927f);
    EXPECT_EQ(std::memcmp(records.data(), samples.data(), samples.size() * sizeof(TFSData)), 0);
    EXPECT_EQ(Lines(), std::vector<std::string>{":DATA:REC? 1,1"});
    EXPECT_EQ(Progress.Calls.back(), "Close");
}

TEST_F(OnSimulator, HighIndexFetchesItsOwnRecording) {
    // Cut to 16 bits, entry 70000 would fetch entry 4464.
    std::vector<TCardRecording> card(70001);
    for (size_t i = 0; i < card.size(); ++i)
        card[i].Samples = {Sample(static_cast<float>(i), 0)};
    Card(std::move(card));
    std::vector<TFSData> records;
    ReadRecords(Sim.Port, Progress, 70000, records);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].AnalogIn, 70000.0f);
    ReadRecords(Sim.Port, Progress, 300, records);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].AnalogIn, 300.0f);
    EXPECT_EQ(Lines(), (std::vector<std::string>{":DATA:REC? 70000,1", ":DATA:REC? 300,1"}));
}

TEST_F(OnSimulator, BadDaysOfTheBlockReaders) {
    Card({TCardRecording{ExampleTrigger(), std::vector<TFSData>(10, Sample(1, 0))}});
    Sim.Port.ReadTimeout = 300;
    std::vector<TFSData> records;
    TFaults faults;

    faults.ShortBlockBy = 24; // 184 announced, 160 sent: the eleventh piece never completes
    Faults(faults);
    try {
        ReadRecords(Sim.Port, Progress, 0, records);
        ADD_FAILURE() << "a short block was read";
    } catch (const EComPort& e) {
        EXPECT_EQ(e.ErrorCode, 9998);
    }
    EXPECT_EQ(records.size(), 10u);

    faults = {};
    faults.BadHeader = true;
    Faults(faults);
    std::vector<TCatalogRecord> catalog;
    try {
        ReadCatalog(Sim.Port, Progress, catalog);
        ADD_FAILURE() << "a bad header was read";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, InvalidBlockHeaderMessage);
    }

    faults = {};
    faults.DropTrailer = true;
    Faults(faults);
    records.clear();
    try {
        ReadRecords(Sim.Port, Progress, 0, records);
        ADD_FAILURE() << "a block without its trailer was read";
    } catch (const EComPort& e) {
        EXPECT_EQ(e.ErrorCode, 9998);
    }
    EXPECT_EQ(records.size(), 10u);

    // Each transfer purged what the failed one left: a good one reads cleanly now.
    Faults({});
    records.clear();
    ReadRecords(Sim.Port, Progress, 0, records);
    EXPECT_EQ(records.size(), 10u);
    for (size_t i = 0; i + 1 < Progress.Calls.size(); ++i)
        if (Progress.Calls[i + 1].rfind("Start(", 0) == 0) {
            EXPECT_EQ(Progress.Calls[i], "Close") << "a window left open before call " << i + 1;
        }
}

TEST_F(OnSimulator, VanishedInstrumentIsAnIoError) {
    Card({TCardRecording{ExampleTrigger(), std::vector<TFSData>(100, Sample(1, 0))}});
    TFaults faults;
    faults.VanishAfterBytes = 500;
    Faults(faults);
    std::vector<TFSData> records;
    try {
        ReadRecords(Sim.Port, Progress, 0, records);
        ADD_FAILURE() << "read from a vanished instrument";
    } catch (const EComPort& e) {
        EXPECT_EQ(e.ErrorCode, 9996);
    }
    EXPECT_LT(records.size(), 100u);
    EXPECT_EQ(Progress.Calls.back(), "Close");
}

TEST_F(OnSimulator, TriggerRoundTrip) {
    WriteTriggerConfig(Sim.Port, ExampleTrigger());
    EXPECT_EQ(Lines(),
              (std::vector<std::string>{":TRIG:SOUR IMM,TIM", ":TRIG:COUN 100", ":TRIG:TIM 0.50",
                                        ":TRIG:EXTR 3", ":TRIG:EXTF 128", ":TRIG:ALAR:LOW 2.500",
                                        ":TRIG:ALAR:HIGH 7.500", ":TRIG:ALAR:TINT 0.25"}));
    {
        auto lock = Sim.Lock();
        // Looks at what the instrument made of the commands, apart from the reading back below,
        // which could hide an error made the same way in both directions. The inner block gives
        // the lock up before the next exchange.
        ExpectSameSettings(Instrument().Trigger, ExampleTrigger());
    }
    TTriggerSettings read;
    ReadTriggerConfig(Sim.Port, read);
    ExpectSameSettings(read, ExampleTrigger());
}

TEST_F(OnSimulator, TriggerRefusalStopsTheRest) {
    TFaults faults;
    // Given without its argument; the line it refuses is ":TRIG:EXTR 3".
    faults.RefuseCommand = ":TRIG:EXTR";
    faults.RefuseWith = "-222,\"Data out of range\"";
    Faults(faults);
    try {
        WriteTriggerConfig(Sim.Port, ExampleTrigger());
        ADD_FAILURE() << "a refusal was taken as success";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, "-222,\"Data out of range\"");
    }
    const std::vector<std::string> lines = Lines();
    // Source, count, timer and the refused command. Nothing follows, neither the other four
    // settings nor a line that restores the first three.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines.back(), ":TRIG:EXTR 3");
}

TEST_F(OnSimulator, ClockSetThenRead) {
    // The milliseconds go out in full as 09.250 and are read back as hundredths, 09.25. Setting
    // sends the time first here, while the read asks for the date first.
    SetInstrumentTime(Sim.Port, EncodeTime(13, 5, 9, 250));
    SetInstrumentDate(Sim.Port, EncodeDate(2008, 5, 17));
    std::string text;
    ASSERT_TRUE(ReadInstrumentClock(Sim.Port, text));
    EXPECT_EQ(text, "2008.05.17 13.05.09.25");
    EXPECT_EQ(Lines(), (std::vector<std::string>{":SYST:TIME 13,05,09.250", ":SYST:DATE 2008,05,17",
                                                 ":SYST:DATE?", ":SYST:TIME?"}));
}

TEST_F(OnSimulator, DateOutsideTheCalendarIsRefusedByTheInstrument) {
    // Beyond year 9999 the fields are zeros, which the instrument refuses with its own line.
    try {
        // Counted in days this is more than 27,000 years, far past the last year with four digits.
        SetInstrumentDate(Sim.Port, 1e7);
        ADD_FAILURE() << "the date 0000,00,00 was accepted";
    } catch (const Exception& e) {
        // Checks only that some text came, since the wording belongs to the instrument.
        EXPECT_FALSE(e.Message.empty());
    }
    // The zeros did go over the line: SetInstrumentDate does not hold the bad date back itself.
    EXPECT_EQ(Lines(), std::vector<std::string>{":SYST:DATE 0000,00,00"});
}

TEST_F(OnSimulator, ErrorQueueReadsEightOfTen) {
    {
        auto lock = Sim.Lock();
        // Removes whatever the simulator starts with, so the ten entries below are the whole
        // queue.
        Instrument().ErrorQueue.clear();
        for (int i = 1; i <= 10; ++i)
            Instrument().ErrorQueue.push_back("-" + std::to_string(200 + i) + ",\"Error\"");
    }
    std::vector<std::string> lines;
    ReadErrorQueue(Sim.Port, Progress, lines);
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], "-201,\"Error\"");
    EXPECT_EQ(lines[7], "-208,\"Error\"");
    EXPECT_EQ(Lines(), std::vector<std::string>(8, ":SYST:ERR?"));
    // The rest waits for the next opening.
    ReadErrorQueue(Sim.Port, Progress, lines);
    // The second call cleared the list and ended early at the zero reply, which is not listed.
    EXPECT_EQ(lines, (std::vector<std::string>{"-209,\"Error\"", "-210,\"Error\""}));
}

TEST_F(OnSimulator, BanksStoreAndRecall) {
    WriteTriggerConfig(Sim.Port, ExampleTrigger());
    SaveSettingsBank(Sim.Port, Progress, 3);
    RecallSettingsBank(Sim.Port, Progress, 0);
    {
        auto lock = Sim.Lock();
        ExpectSameSettings(Instrument().Banks[3], ExampleTrigger());
        // The recall replaced the active settings with those of bank 0, while bank 3 still holds
        // the example.
        ExpectSameSettings(Instrument().Trigger, Instrument().Banks[0]);
    }
    const std::vector<std::string> lines = Lines();
    // The eight trigger commands come first, so the bank commands stand at 8 and 9.
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[8], "*SAV 3");
    EXPECT_EQ(lines[9], "*RCL 0");
    // A bank the instrument does not have is its refusal, under a closed progress window.
    EXPECT_THROW(SaveSettingsBank(Sim.Port, Progress, 4), Exception);
    EXPECT_EQ(Progress.Calls.back(), "Close");
}

TEST_F(OnSimulator, AcquisitionStartAndAbort) {
    StartAcquisition(Sim.Port);
    {
        auto lock = Sim.Lock();
        EXPECT_TRUE(Instrument().Acquiring());
    }
    AbortAcquisition(Sim.Port);
    {
        auto lock = Sim.Lock();
        EXPECT_FALSE(Instrument().Acquiring());
    }
    EXPECT_EQ(Lines(), (std::vector<std::string>{":INIT", ":ABOR"}));
}

TEST_F(OnSimulator, EraseAfterAnUnreadAnswer) {
    Card({TCardRecording{ExampleTrigger(), {Sample(1, 0)}}});
    // An answer left unread, as a timed-out query or the terminal leaves it.
    Sim.Send(":SYST:ERR?");
    for (int i = 0; i < 200 && Sim.Port.InQueue() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GT(Sim.Port.InQueue(), 0u);
    EraseCard(Sim.Port);
    auto lock = Sim.Lock();
    EXPECT_TRUE(Instrument().Card.empty());
}

} // namespace
