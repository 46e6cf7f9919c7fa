// The two block answers on the line: catalog entries of exactly 60 bytes in the entry pattern,
// sample records with the analog value most significant byte first, the header, the trailer.
#include "SimTestUtil.h"
#include "support/SimPort.h"

#include "simulator/Wire.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The types must match the conversions in ParseEntry: unsigned long for %lu, unsigned for %X and
// float for %f. sscanf writes through these pointers unchecked.
struct TParsedEntry {
    unsigned long Index = 0, Count = 0;
    unsigned Source = 0, Rising = 0, Falling = 0;
    float Timer = 0, Low = 0, High = 0, TInt = 0;
};

// The entry pattern of the catalog, read as the program reads it; -1 unless all nine convert.
int ParseEntry(const std::string& entry, TParsedEntry& e) {
    const std::string text = entry; // NUL-terminated copy, so sscanf stays inside the entry
    return std::sscanf(text.c_str(), "%lu,%lu,#H%X,#H%X,#H%X,%f,%f,%f,%f", &e.Index, &e.Count,
                       &e.Source, &e.Rising, &e.Falling, &e.Timer, &e.Low, &e.High, &e.TInt);
}

// The trigger count of 5 differs from the number of samples the recording is given, so an entry
// that wrote the wrong one would be noticed.
TTriggerSettings Odd() {
    // Values whose shortest exact forms are long.
    return {0x7F, 5, 86399.99f, 0x81, 0xFF, -9.999999f, 9.8765432f, 0.1f};
}

TEST(Catalog, EntriesAreSixtyBytesAndParseBackExactly) {
    TSimPort sim;
    const std::vector<TTriggerSettings> settings = {
        TInstrument::DefaultTrigger(), Odd(), {0x03, 100, 0.5f, 3, 128, 2.5f, 7.5f, 0.25f}};
    {
        auto lock = sim.Lock();
        sim.Instrument().Card = {MakeRecording(3, settings[0]), MakeRecording(0, settings[1]),
                                 MakeRecording(17, settings[2])};
    }
    sim.Send(":DATA:CAT?");
    char trailer = 0;
    const std::string payload = ReadRawBlock(sim.Port, &trailer);
    EXPECT_EQ(trailer, '\n');
    ASSERT_EQ(payload.size(), 3 * CatalogEntrySize);
    // The entry's count is the number of samples taken. A recording with none still has its entry
    // and keeps its index.
    const size_t counts[] = {3, 0, 17};
    for (size_t i = 0; i < 3; ++i) {
        // Entries have no separator beyond their fixed size, so entry i starts at byte 60 * i.
        const std::string entry = payload.substr(i * CatalogEntrySize, CatalogEntrySize);
        EXPECT_EQ(entry.back(), '\n') << entry;
        // A NUL would end the text early for sscanf.
        EXPECT_EQ(entry.find('\0'), std::string::npos);
        TParsedEntry e;
        ASSERT_EQ(ParseEntry(entry, e), 9) << entry;
        EXPECT_EQ(e.Index, i);
        EXPECT_EQ(e.Count, counts[i]);
        const TTriggerSettings& s = settings[i];
        EXPECT_EQ(e.Source, s.TriggerSource);
        EXPECT_EQ(e.Rising, s.ExtRising);
        EXPECT_EQ(e.Falling, s.ExtFalling);
        // The decimal text must give back the same float, bit for bit in value, even for 86399.99
        // and -9.999999.
        EXPECT_EQ(e.Timer, s.Timer) << entry;
        EXPECT_EQ(e.Low, s.AlarmLow) << entry;
        EXPECT_EQ(e.High, s.AlarmHigh) << entry;
        EXPECT_EQ(e.TInt, s.AlarmTInt) << entry;
        // Blanks only between the last field and the line feed.
        const size_t end = entry.find(' ');
        ASSERT_NE(end, std::string::npos);
        // The first character after the run of blanks is the last one of the entry, byte 59, so
        // the padding is unbroken and nothing follows it but the line feed.
        EXPECT_EQ(entry.find_first_not_of(' ', end), CatalogEntrySize - 1);
    }
    // Nothing may remain after the trailer, or it would be read as the start of the next answer.
    EXPECT_EQ(sim.Port.InQueue(), 0u);
}

TEST(Catalog, EmptyCardIsAZeroLengthBlock) {
    TSimPort sim;
    sim.Send(":DATA:CAT?");
    char raw[4] = {};
    // Read raw to check the header itself: one length digit, the length 0, no payload, then the
    // trailer.
    sim.Port.Read(raw, 4);
    EXPECT_EQ(std::string(raw, 4), "#10\n");
}

TEST(Catalog, EntryNeverOverflowsEvenWithValuesNoCommandAccepts) {
    // Widest integers and floats whose shortest forms run to dozens of digits: decimals are given
    // up, never the 60 bytes.
    TCardRecording recording;
    // The index, count and three masks take 28 characters with their commas. That leaves 31 before
    // the line feed for four floats and three commas, too few for all of them in full.
    recording.Settings = {0xFF, 0, 1e-30f, 0xFF, 0xFF, -1.17549435e-38f, 1234567.875f, 7e-8f};
    const std::string entry = FormatCatalogEntry(4294967295u, recording);
    ASSERT_EQ(entry.size(), CatalogEntrySize);
    EXPECT_EQ(entry.back(), '\n');
    TParsedEntry e;
    ASSERT_EQ(ParseEntry(entry, e), 9) << entry;
    EXPECT_EQ(e.Index, 4294967295u);
    // Digits before the point must survive, while decimals may be lost: hence a tolerance of 1
    // here, and a Timer of 1e-30 may read back as 0.
    EXPECT_NEAR(e.High, 1234567.875f, 1.0f);
    EXPECT_NEAR(e.Timer, 0, 1e-6);
}

TEST(Catalog, ShortestFormsReadBackAsTheSameFloat) {
    // Comparing with == counts -0.0 and 0.0 as equal, so the sign of zero needs its own check
    // below.
    for (float v : {0.0f, -0.0f, 0.1f, 0.01f, 1.0f / 3, 2.5f, 86399.99f, -9.999999f, 1e-7f})
        EXPECT_EQ(std::strtof(FormatShortest(v).c_str(), nullptr), v) << FormatShortest(v);
    EXPECT_EQ(FormatShortest(-0.0f), "0");
    EXPECT_EQ(FormatShortest(0.5f), "0.5");
    EXPECT_EQ(FormatShortest(100.0f), "100");
}

TEST(Records, SampleBytesStandAsOnTheWire) {
    TSimPort sim;
    TFSData sample{};
    sample.TriggerSource = 0x18;
    sample.ExtRising = 0x81;
    sample.ExtFalling = 0x42;
    sample.Time = {0x58, 0x59, 0x23, 0x31, 0x12, 0x08, 7};
    sample.DigitalIn = 0xA5;
    sample.AnalogIn = 3.1415927f;
    TFSData second = sample;
    second.AnalogIn = -2.0f;
    {
        auto lock = sim.Lock();
        // The first recording is there only to show that index 1 picks the second.
        sim.Instrument().Card = {MakeRecording(2), {TTriggerSettings{}, {sample, second}}};
    }
    sim.Send(":DATA:REC? 1,1");
    char trailer = 0;
    const std::string payload = ReadRawBlock(sim.Port, &trailer);
    EXPECT_EQ(trailer, '\n');
    ASSERT_EQ(payload.size(), 32u);
    // Source, two edge masks, the reserved byte, seven time bytes, the inputs, then the analog
    // value: 3.1415927f is 0x40490FDB, sent from 0x40 down to 0xDB.
    const unsigned char expected[16] = {0x18, 0x81, 0x42, 0x00, 0x58, 0x59, 0x23, 0x31,
                                        0x12, 0x08, 0x07, 0xA5, 0x40, 0x49, 0x0F, 0xDB};
    EXPECT_EQ(std::memcmp(payload.data(), expected, 16), 0);
    const unsigned char minusTwo[4] = {0xC0, 0x00, 0x00, 0x00};
    // The second sample starts at byte 16 and its analog value 12 bytes further on.
    EXPECT_EQ(std::memcmp(payload.data() + 28, minusTwo, 4), 0);
    EXPECT_EQ(sim.Port.InQueue(), 0u);
}

TEST(Records, EachRecordingByItsPositionAndFromAChosenSample) {
    TSimPort sim;
    {
        auto lock = sim.Lock();
        sim.Instrument().Card = {MakeRecording(5), MakeRecording(0), MakeRecording(300)};
    }
    // Recordings are numbered from 0 but samples from 1, and a missing start means 1. Start 11 of
    // 300 skips ten and leaves 290, the first worth 10 * 0.5 V = 5. Start 6 of 5, just past the
    // end, is an empty block and not an error.
    struct {
        const char* Command;
        size_t Samples;
        float FirstValue;
    } cases[] = {{":DATA:REC? 0,1", 5, 0}, {":DATA:REC? 1,1", 0, 0},    {":DATA:REC? 2,1", 300, 0},
                 {":DATA:REC? 2", 300, 0}, {":DATA:REC? 2,11", 290, 5}, {":DATA:REC? 0,6", 0, 0}};
    for (const auto& c : cases) {
        sim.Send(c.Command);
        const std::string payload = ReadRawBlock(sim.Port);
        ASSERT_EQ(payload.size(), c.Samples * 16) << c.Command;
        if (c.Samples) {
            EXPECT_EQ(DecodeSample(payload.data()).AnalogIn, c.FirstValue) << c.Command;
        }
    }
}

TEST(Records, OutOfRangeIsAnErrorLineAndAQueueEntry) {
    TSimPort sim;
    {
        auto lock = sim.Lock();
        sim.Instrument().Card = {MakeRecording(5)};
    }
    // In turn: no such recording, twice; two past the last sample; a start below 1; and
    // 4294967296, which is 2^32 and would pass as recording 0 if cut to 32 bits.
    for (const char* command : {":DATA:REC? 1,1", ":DATA:REC? 300,1", ":DATA:REC? 0,7",
                                ":DATA:REC? 0,0", ":DATA:REC? 4294967296,1"})
        EXPECT_EQ(sim.Query(command), OutOfRange) << command;
    // Each refusal left one entry, and each :SYST:ERR? takes one out, so the sixth finds the queue
    // empty.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(sim.Query(":SYST:ERR?"), OutOfRange);
    EXPECT_EQ(sim.Query(":SYST:ERR?"), "0,\"No error\"");
}

TEST(Records, SampleEncodingRoundTrips) {
    TFSData sample = MakeSample(0x7F, ClockToMicros({2099, 12, 31, 23, 59, 59.99}), 0xFF, -1e-3f);
    sample.ExtRising = 1;
    sample.ExtFalling = 2;
    char wire[16];
    EncodeSample(sample, wire);
    const TFSData back = DecodeSample(wire);
    // Comparing whole structures covers the time and the reserved byte as well as the values.
    EXPECT_EQ(std::memcmp(&back, &sample, sizeof sample), 0);
}

} // namespace
