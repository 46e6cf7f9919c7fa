// The recording file: a lossless round trip of every byte, the documented layout, the hash, and
// each kind of damage refused with its own message and nothing returned; cancel and progress.

#include "files/FileFormats.h"
#include "files/RecordingFile.h"
#include "files/Sha256.h"

#include "platform/CancelToken.h"
#include "platform/Exception.h"
#include "platform/TempFolder.h"
#include "protocol/Progress.h"
#include "recordings/Samples.h"

#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <random>

namespace {
// The writers' progress and cancel, where nothing watches or cancels.
TNullProgress NoProgress;
const TCancelToken NoCancel;
} // namespace

namespace {

// Seed 7 and the standard's fixed mt19937 sequence give the same bytes on each call, so a failing
// test can be repeated and a shorter recording is a prefix of a longer one. Info is filled by
// position: a field inserted before Program would shift the values after it. Announced is not set
// here.
TRecordingData Varied(size_t count) {
    TRecordingData recording;
    recording.Info = {"DataSet #3 (2008.12.31 23:59:58.07)",
                      3,
                      "2027-01-03T05:44:38",
                      "/dev/ttyUSB0",
                      115200,
                      "Varnik 1.0.0"};
    std::mt19937 random(7);
    recording.Records.resize(count);
    // Every byte value in every field, float bit patterns included (NaN payloads, -0, subnormals).
    for (TFSData& r : recording.Records)
        for (size_t i = 0; i < sizeof r; ++i)
            reinterpret_cast<uint8_t*>(&r)[i] = static_cast<uint8_t>(random());
    return recording;
}

// Starts from a fresh recording, so whatever the caller checks came from the file. An exception
// from the reading passes through to the test.
TRecordingData Read(const std::string& file) {
    TNullProgress progress;
    TCancelToken cancel;
    TRecordingData recording;
    ReadRecordingFile(file, progress, cancel, recording);
    return recording;
}

TEST(Sha256Test, KnownDigests) {
    TSha256 empty;
    EXPECT_EQ(DigestToHex(empty.Final()),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // The digest must not depend on how the input is split, so state has to carry over from one
    // Update to the next.
    TSha256 pieces; // "abc" given in two pieces
    pieces.Update("a", 1);
    pieces.Update("bc", 2);
    EXPECT_EQ(DigestToHex(pieces.Final()),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(RecordingFileTest, EverySampleByteAndTheOriginComeBack) {
    TTempFolder folder;
    for (size_t count : {size_t{0}, size_t{1}, size_t{300000}}) { // 300000 spans several pieces
        const TRecordingData saved = Varied(count);
        // The same name for each count, so the second and third saves must replace an existing
        // file.
        const std::string file = folder.File("r.vrec");
        SaveRecordingFile(saved, file, NoProgress, NoCancel);
        const TRecordingData read = Read(file);
        ASSERT_EQ(read.Records.size(), count);
        // An empty vector may hold no storage at all, which memcmp must not be given.
        if (count > 0) {
            // Compared as bytes because a NaN never equals itself and -0 equals 0, so comparing
            // floats would both fail wrongly and miss changes. 16 is the size of one record.
            EXPECT_EQ(std::memcmp(read.Records.data(), saved.Records.data(), count * 16), 0);
        }
        EXPECT_EQ(read.Info.Caption, saved.Info.Caption);
        EXPECT_EQ(read.Info.CatalogIndex, 3);
        EXPECT_EQ(read.Info.Downloaded, saved.Info.Downloaded);
        EXPECT_EQ(read.Info.Port, "/dev/ttyUSB0");
        EXPECT_EQ(read.Info.BaudRate, 115200);
        EXPECT_EQ(read.Info.Program, "Varnik 1.0.0");
        EXPECT_EQ(read.Info.Announced, 0u);
    }
    // Three saves to one name must leave one entry; this has to be checked before cut.vrec is
    // added below.
    EXPECT_EQ(folder.Names().size(), 1u); // no temporary left behind
    // A download cut short keeps what it was to be.
    TRecordingData cut = Varied(10);
    cut.Info.Announced = 120000;
    SaveRecordingFile(cut, folder.File("cut.vrec"), NoProgress, NoCancel);
    EXPECT_EQ(Read(folder.File("cut.vrec")).Info.Announced, 120000u);
    EXPECT_EQ(IncompleteMark(10, 120000), " – neúplný, 10 z 120000 vzorků");
    EXPECT_EQ(IncompleteMark(10, 10), "");
}

// The layout that docs/recording-format.md gives, byte for byte, so that a script can read it.
TEST(RecordingFileTest, TheLayoutIsTheDocumentedOne) {
    TTempFolder folder;
    TRecordingData recording;
    recording.Info.Caption = "DataSet #0";
    // Index 0 still gets its "index=0" line, while the origin fields left unset here give no line
    // in the expected metadata.
    recording.Info.CatalogIndex = 0;
    recording.Records = {Sample({0x58, 0x59, 0x23, 0x31, 0x12, 0x08, 7}, 3.1415927f, 2, 1, 4, 5)};
    // Not zero, so that a writer which cleared or skipped this byte would be caught.
    recording.Records[0].Reserved = 0xAB;
    const std::string file = folder.File("r.vrec");
    SaveRecordingFile(recording, file, NoProgress, NoCancel);
    const std::string bytes = TTempFolder::Read(file);
    const std::string metadata = "caption=DataSet #0\nindex=0\n";
    // The explicit lengths keep the zero bytes, at which a plain literal would end. In order: 8
    // bytes of magic, the version (4), the metadata length (4), the metadata, the count (8), the
    // samples. The integers are little-endian, the float big-endian. Here the metadata is 19 + 8 =
    // 27 bytes, so the head is 12 + 4 + 27 + 8 + 16 = 67. Only the lowest length byte is computed,
    // so the metadata must stay under 256 bytes.
    const std::string head = std::string("\x89VREC\r\n\x1A\x01\0\0\0", 12) +
                             std::string(1, static_cast<char>(metadata.size())) +
                             std::string("\0\0\0", 3) + metadata +
                             std::string("\x01\0\0\0\0\0\0\0", 8) +
                             // the sample as the instrument sent it: AnalogIn 0x40490FDB
                             std::string("\x02\x01\x04\xAB\x58\x59\x23\x31\x12\x08\x07\x05"
                                         "\x40\x49\x0F\xDB",
                                         16);
    // 67 + 32 = 99 bytes. An assertion that ends the test, since substr below throws when its
    // start lies past the end.
    ASSERT_EQ(bytes.size(), head.size() + 32);
    EXPECT_EQ(bytes.substr(0, head.size()), head);
    TSha256 hash;
    // The hash covers everything before it, magic and version included, and is stored as 32 raw
    // bytes, not as hex.
    hash.Update(head.data(), head.size());
    const TSha256Digest digest = hash.Final();
    EXPECT_EQ(bytes.substr(head.size()), std::string(digest.begin(), digest.end()));
}

struct TDamage {
    const char* Name;
    // A plain function pointer, so the lambdas below cannot capture anything.
    void (*Change)(std::string& bytes);
    // Accented letters are single bytes, not UTF-8. The literals are split after some of them
    // because a hex escape swallows every hex digit that follows, such as the "e" after \xE8.
    const char* Message; // the start of it
};

class RecordingDamageTest : public testing::TestWithParam<TDamage> {};

TEST_P(RecordingDamageTest, IsRefusedWithItsOwnMessageAndNothingRead) {
    TTempFolder folder;
    const std::string file = folder.File("r.vrec");
    SaveRecordingFile(Varied(1000), file, NoProgress, NoCancel);
    std::string bytes = TTempFolder::Read(file);
    GetParam().Change(bytes);
    TTempFolder::Write(file, bytes);
    TNullProgress progress;
    TCancelToken cancel;
    // Filled beforehand, so that the empty checks at the end prove a refused file clears the
    // caller's old data.
    TRecordingData recording = Varied(2);
    try {
        ReadRecordingFile(file, progress, cancel, recording);
        FAIL() << "opened";
    } catch (const Exception& error) {
        // rfind with position 0 matches only at the start, so this is a "starts with" test.
        EXPECT_EQ(error.Message.rfind(GetParam().Message, 0), 0u) << error.Message;
    }
    EXPECT_TRUE(recording.Records.empty());
    EXPECT_TRUE(recording.Info.Caption.empty());
}

// The offsets follow the layout. Byte 20 lies in the key "caption", as the metadata starts at 16.
// Byte 8 is the version, which must be judged before the checksum, also wrong by then. In
// HugeCount, "program=Varnik 1.0.0" and its newline take 21 bytes, so program must stay the last
// metadata line; 7 further is the count's top byte. That count times 16 overflows 64 bits, yet
// must be refused as a cut file. Cutting 100 bytes takes the 32 of the hash and 68 of samples.
INSTANTIATE_TEST_SUITE_P(
    Damage, RecordingDamageTest,
    testing::Values(
        TDamage{"FlippedSampleByte", [](std::string& b) { b[b.size() / 2] ^= 0x10; },
                "Kontroln\xED sou\xE8"
                "et nesouhlas\xED"},
        TDamage{"FlippedCaptionByte", [](std::string& b) { b[20] ^= 0x01; },
                "Kontroln\xED sou\xE8"
                "et nesouhlas\xED"},
        TDamage{"FlippedChecksumByte", [](std::string& b) { b.back() ^= 0x80; },
                "Kontroln\xED sou\xE8"
                "et nesouhlas\xED"},
        TDamage{"CutInTheSamples", [](std::string& b) { b.resize(b.size() - 100); },
                "Soubor je zkr\xE1"
                "cen: po\xE8"
                "et vzork\xF9 v hlavi\xE8"
                "ce je 1000,"},
        TDamage{"CutInTheChecksum", [](std::string& b) { b.resize(b.size() - 5); },
                "Soubor je zkr\xE1"
                "cen"},
        TDamage{"CutInTheHeader", [](std::string& b) { b.resize(30); },
                "Soubor je zkr\xE1"
                "cen"},
        TDamage{"CutAfterTheMagic", [](std::string& b) { b.resize(10); },
                "Soubor je zkr\xE1"
                "cen"},
        TDamage{"BytesAppended", [](std::string& b) { b += "more"; },
                "Soubor je po\x9Akozen: za posledn\xEDm vzorkem n\xE1sleduje je\x9At\xEC 4 B"},
        TDamage{"LaterVersion", [](std::string& b) { b[8] = 2; },
                "Soubor m\xE1 verzi form\xE1tu 2"},
        TDamage{"HugeCount", [](std::string& b) { b[b.find("program=") + 21 + 7] = '\x7F'; },
                "Soubor je zkr\xE1"
                "cen"},
        TDamage{"NotOursAtAll", [](std::string& b) { b = "PK\3\4 a zip, say"; },
                "Soubor nen\xED z\xE1znam"},
        TDamage{"Empty", [](std::string& b) { b.clear(); }, "Soubor nen\xED z\xE1znam"}),
    [](const testing::TestParamInfo<TDamage>& param) { return param.param.Name; });

TEST(RecordingFileTest, AMissingFileOrAFolderSaysWhy) {
    TTempFolder folder;
    EXPECT_THROW(Read(folder.File("none.vrec")), Exception);
    try {
        Read(folder.Path.string());
        FAIL() << "a folder opened";
    } catch (const Exception& error) {
        // Only the first line is fixed; the reason after the line break is left open.
        EXPECT_EQ(error.Message.rfind("Soubor nelze otev\xF8\xEDt\n", 0), 0u) << error.Message;
    }
}

// Cancels from inside the progress call, so the cancel arrives at a known point of the reading
// without a second thread. It keeps a reference, so the token must outlive it.
class TCancelAfter : public TNullProgress {
public:
    TCancelAfter(TCancelToken& token, int after) : Token(token), After(after) {}
    void Start(const std::string&, const std::string&, int maximum) override { Maximum = maximum; }
    void SetPosition(int position) override {
        Last = position;
        if (position >= After)
            Token.Cancel();
    }
    TCancelToken& Token;
    int After, Maximum = 0, Last = 0;
};

TEST(RecordingFileTest, ProgressRunsToItsMaximumAndACancelStopsTheReading) {
    TTempFolder folder;
    const std::string file = folder.File("r.vrec");
    SaveRecordingFile(Varied(600000), file, NoProgress, NoCancel);
    TCancelToken token;
    // A threshold meant not to be reached: a position of 1000 or more would cancel the token,
    // which the second reading shares.
    TCancelAfter whole(token, 1000);
    TRecordingData recording;
    ReadRecordingFile(file, whole, token, recording);
    EXPECT_EQ(whole.Last, whole.Maximum);
    EXPECT_EQ(recording.Records.size(), 600000u);

    // Position 0 does not cancel yet, the first step beyond it does. The recording still holds the
    // 600000 samples of the first reading, so finding it empty shows that a cancelled reading
    // drops them.
    TCancelAfter early(token, 1);
    EXPECT_THROW(ReadRecordingFile(file, early, token, recording), ECancelled);
    EXPECT_TRUE(recording.Records.empty());
}

} // namespace
