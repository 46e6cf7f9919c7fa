// The catalog: parsing a 60-byte entry within its bounds, and ReadCatalog over the line.

#include "ExchangeFixture.h"

#include "protocol/Records.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// An entry as the instrument pads it: the text, blanks, and a line feed in the last byte.
std::string Entry(const std::string& text) {
    std::string entry = text;
    entry.resize(CatalogEntrySize - 1, ' ');
    return entry + "\n";
}

// Parses from a heap buffer of exactly 60 bytes, so that a read past it is caught by ASan.
TCatalogRecord ParseExact(const std::string& entry) {
    auto buffer = std::make_unique<char[]>(CatalogEntrySize);
    std::memcpy(buffer.get(), entry.data(), CatalogEntrySize);
    return ParseCatalogEntry(std::string_view(buffer.get(), CatalogEntrySize));
}

// Sixty bytes whose last field runs up to the entry's last byte, which holds `last`.
std::string LastDigitAtTheEnd(char last) {
    std::string text = "0,1,#H1,#H2,#H3,1.25,2.5,3.75,";
    text.resize(CatalogEntrySize - 1, '0');
    return text + last;
}

struct TEntryCase {
    const char* Name;
    std::string Text; // padded to 60 bytes unless it is longer
    TCatalogRecord Expected;
};

void PrintTo(const TEntryCase& c, std::ostream* os) {
    *os << c.Name;
}

class CatalogEntry : public ::testing::TestWithParam<TEntryCase> {};

TEST_P(CatalogEntry, Parses) {
    const TEntryCase& c = GetParam();
    const std::string entry = c.Text.size() >= CatalogEntrySize ? c.Text : Entry(c.Text);
    const TCatalogRecord r = ParseExact(entry);
    const TCatalogRecord& e = c.Expected;
    EXPECT_EQ(r.RecordCount, e.RecordCount);
    EXPECT_EQ(r.TriggerSource, e.TriggerSource);
    EXPECT_EQ(r.ExtRising, e.ExtRising);
    EXPECT_EQ(r.ExtFalling, e.ExtFalling);
    EXPECT_FLOAT_EQ(r.Timer, e.Timer);
    EXPECT_FLOAT_EQ(r.AlarmLow, e.AlarmLow);
    EXPECT_FLOAT_EQ(r.AlarmHigh, e.AlarmHigh);
    EXPECT_FLOAT_EQ(r.AlarmTInt, e.AlarmTInt);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CatalogEntry,
    ::testing::Values(
        TEntryCase{"Full",
                   "0,1000,#H3,#H81,#H0,1.5,2,7.5,0.126",
                   {1000, 3, 0x81, 0, 1.5f, 2, 7.5f, 0.126f}},
        TEntryCase{"HexAboveTheLowByte",
                   "1,5,#H103,#HFF,#Hab,0,0,0,0",
                   {5, 0x103, 0xFF, 0xAB, 0, 0, 0, 0}},
        TEntryCase{"BlanksBeforeNumbers",
                   " 2, 7,#H 1,#H2,#H3, 0.5,-1.25,1e1,.5",
                   {7, 1, 2, 3, 0.5f, -1.25f, 10, 0.5f}},
        // Hex digits beyond 32 bits: the low 32 bits are kept.
        TEntryCase{"HexWiderThan32Bits",
                   "0,1,#H123456789,#H0,#H0,0,0,0,0",
                   {1, 0x23456789, 0, 0, 0, 0, 0, 0}},
        TEntryCase{
            "DecimalWiderThan32Bits", "0,4294967297,#H1,#H0,#H0,0,0,0,0", {1, 1, 0, 0, 0, 0, 0, 0}},
        // The record is zeroed first; fields up to the first mismatch are kept.
        TEntryCase{"Garbage", "garbage", {}}, TEntryCase{"Empty", "", {}},
        TEntryCase{"StopsAtMissingHexMark", "0,9,3,#H1,#H2,1,2,3,4", {9, 0, 0, 0, 0, 0, 0, 0}},
        TEntryCase{
            "HashMustFollowTheCommaDirectly", "0,9,#H1, #H2,#H3,1,2,3,4", {9, 1, 0, 0, 0, 0, 0, 0}},
        TEntryCase{"StopsAtBadFloat", "0,9,#H1,#H2,#H3,1.5,x,2,3", {9, 1, 2, 3, 1.5f, 0, 0, 0}},
        // Sixty bytes of text with no terminator: the last number ends at the entry's end, and
        // the digits after it belong to the next entry.
        TEntryCase{"NumberRunsToTheEnd",
                   LastDigitAtTheEnd('3') + "55",
                   {1, 1, 2, 3, 1.25f, 2.5f, 3.75f, 3}},
        TEntryCase{"EmbeddedNulStops",
                   std::string("0,3,#H1\0,#H2,#H3,1,2,3,4", 24),
                   {3, 1, 0, 0, 0, 0, 0, 0}}),
    [](const auto& testInfo) { return std::string(testInfo.param.Name); });

TEST(CatalogEntryBounds, ConfinedToSixtyBytesOfALongerView) {
    // The view is longer than an entry; what follows byte 60 must not extend the last field.
    const std::string text = LastDigitAtTheEnd('7') + "999";
    EXPECT_FLOAT_EQ(ParseCatalogEntry(text).AlarmTInt, 7);
}

class Catalog : public TExchangeTest {
protected:
    TRecordingProgress Progress;
    std::vector<TCatalogRecord> Records;
};

TEST_F(Catalog, EmptyBlockLeavesTheCatalogEmpty) {
    Peer.Answer(":DATA:CAT?", "#10\n");
    ReadCatalog(Port, Progress, Records);
    EXPECT_TRUE(Records.empty());
    EXPECT_EQ(Progress.Calls,
              (std::vector<std::string>{"Start(Na\xE8\xEDt\xE1m seznam z\xE1znam\xF9," +
                                            ProgressText + ",100)",
                                        "SetRange(0,0)", "Close"}));
}

TEST_F(Catalog, ThreeEntriesInOrder) {
    Peer.Answer(":DATA:CAT?", "#3180" + Entry("0,10,#H103,#H81,#H0,1.5,2,7.5,0.1") +
                                  Entry("1,20,#H2,#H0,#H80,0.5,0,5,0.126") +
                                  Entry("2,30,#H7F,#HFF,#H1,10,-1,1,0") + "\n");
    ReadCatalog(Port, Progress, Records);
    ASSERT_EQ(Records.size(), 3u);
    EXPECT_EQ(Records[0].RecordCount, 10u);
    EXPECT_EQ(Records[0].TriggerSource & 0xFF, 3u);
    EXPECT_EQ(Records[0].ExtRising, 0x81u);
    EXPECT_FLOAT_EQ(Records[0].Timer, 1.5f);
    EXPECT_EQ(Records[1].RecordCount, 20u);
    EXPECT_EQ(Records[1].ExtFalling, 0x80u);
    EXPECT_FLOAT_EQ(Records[1].AlarmTInt, 0.126f);
    EXPECT_EQ(Records[2].RecordCount, 30u);
    EXPECT_FLOAT_EQ(Records[2].AlarmLow, -1.0f);
    EXPECT_EQ(Peer.ReceivedLines(), std::vector<std::string>{":DATA:CAT?"});
    EXPECT_EQ(Progress.Calls.at(1), "SetRange(0,180)");
    EXPECT_EQ(Progress.Calls.at(2), "SetPosition(60)");
    EXPECT_EQ(Progress.Calls.at(4), "SetPosition(180)");
    EXPECT_EQ(Progress.Calls.back(), "Close");
}

TEST_F(Catalog, LengthNotAMultipleOfSixtyTimesOutOnTheLastEntry) {
    Port.ReadTimeout = 200;
    Peer.Answer(":DATA:CAT?",
                "#3100" + Entry("0,10,#H1,#H0,#H0,1,2,3,4") + std::string(40, ' ') + "\n");
    try {
        ReadCatalog(Port, Progress, Records);
        FAIL() << "no time-out";
    } catch (const EComPort& e) {
        EXPECT_EQ(e.ErrorCode, 9998);
        EXPECT_EQ(e.Message, EComPort(9998).Message);
    }
    // The entry read before the failure stays.
    ASSERT_EQ(Records.size(), 1u);
    EXPECT_EQ(Records[0].RecordCount, 10u);
    EXPECT_EQ(Progress.Calls.back(), "Close");
}

TEST_F(Catalog, BadHeaderFailsWithItsMessage) {
    Peer.Answer(":DATA:CAT?", "X3180");
    EXPECT_EQ(MessageOf([&] { ReadCatalog(Port, Progress, Records); }),
              "Neplatn\xE1 hlavi\xE8ka bloku dat\n");
    EXPECT_TRUE(Records.empty());
    EXPECT_EQ(Progress.Calls.back(), "Close");
}

} // namespace
