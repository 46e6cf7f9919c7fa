// Windows-1250 to UTF-8 and back: every byte survives the round trip, the Czech letters map to
// their characters, and what the code page lacks (or is not UTF-8 at all) becomes '?'.

#include "platform/Cp1250.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

TEST(Cp1250Test, EveryByteSurvivesTheRoundTrip) {
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    const std::string utf8 = Cp1250ToUtf8(all);
    EXPECT_EQ(Utf8ToCp1250(utf8), all);

    // Each byte alone, so that no two bytes share a character.
    std::set<std::string> seen;
    for (int b = 0; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        const std::string decoded = Cp1250ToUtf8(one);
        EXPECT_TRUE(seen.insert(decoded).second) << "byte " << b;
        EXPECT_EQ(Utf8ToCp1250(decoded), one) << "byte " << b;
    }
}

struct TByteCase {
    unsigned char Byte;
    const char* Utf8;
};

class Cp1250ByteTest : public testing::TestWithParam<TByteCase> {};

TEST_P(Cp1250ByteTest, DecodesToItsCharacter) {
    const std::string byte(1, static_cast<char>(GetParam().Byte));
    EXPECT_EQ(Cp1250ToUtf8(byte), GetParam().Utf8);
    EXPECT_EQ(Utf8ToCp1250(GetParam().Utf8), byte);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, Cp1250ByteTest,
    testing::Values(TByteCase{'A', "A"}, TByteCase{0x7F, "\x7F"}, TByteCase{0x80, "\u20AC"},
                    TByteCase{0x8A, "\u0160"},                            // Š
                    TByteCase{0x8E, "\u017D"}, TByteCase{0x9A, "\u0161"}, // Ž š
                    TByteCase{0x9E, "\u017E"}, TByteCase{0xE8, "\u010D"}, // ž č
                    TByteCase{0xEC, "\u011B"}, TByteCase{0xF8, "\u0159"}, // ě ř
                    TByteCase{0xF9, "\u016F"}, TByteCase{0xFD, "\u00FD"}, // ů ý
                    TByteCase{0xE1, "\u00E1"}, TByteCase{0xED, "\u00ED"}, // á í
                    TByteCase{0xC8, "\u010C"}, TByteCase{0xD8, "\u0158"}, // Č Ř
                    TByteCase{0xA0, "\u00A0"}, TByteCase{0xFF, "\u02D9"}, // nbsp ˙
                    // The unassigned bytes stand for the C1 controls of the same value.
                    TByteCase{0x81, "\u0081"}, TByteCase{0x83, "\u0083"}, TByteCase{0x88, "\u0088"},
                    TByteCase{0x90, "\u0090"}, TByteCase{0x98, "\u0098"}));

TEST(Cp1250Test, CzechTextsConvertBothWays) {
    EXPECT_EQ(Utf8ToCp1250("Půběh"), "P\xF9"
                                     "b\xECh");
    EXPECT_EQ(Utf8ToCp1250("Nelze načíst data\n"), "Nelze na\xE8\xEDst data\n");
    EXPECT_EQ(Cp1250ToUtf8("Neplatn\xE9 datum"), "Neplatné datum");
    EXPECT_EQ(Cp1250ToUtf8("\xC8"
                           "asova\xE8"),
              "Časovač");
    EXPECT_EQ(Cp1250ToUtf8(""), "");
    EXPECT_EQ(Utf8ToCp1250(""), "");
}

struct TLossyCase {
    std::string Utf8;
    std::string Expected;
};

class Utf8ToCp1250LossyTest : public testing::TestWithParam<TLossyCase> {};

TEST_P(Utf8ToCp1250LossyTest, UnknownOrMalformedBecomesQuestionMark) {
    EXPECT_EQ(Utf8ToCp1250(GetParam().Utf8), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Utf8ToCp1250LossyTest,
    testing::Values(TLossyCase{"\u65E5\u672C", "??"},       // not in the code page
                    TLossyCase{"a\U0001F600b", "a?b"},      // one 4-byte character, one '?'
                    TLossyCase{"\u00E9\u00E8", "\xE9?"},    // é yes, è (Latin-1) no
                    TLossyCase{"x\xC3", "x?"},              // cut short at the end
                    TLossyCase{"\xC3(", "?("},              // continuation missing
                    TLossyCase{"\xC0\xAF", "??"},           // overlong '/'
                    TLossyCase{"\xED\xA0\x80z", "???z"},    // a UTF-16 surrogate
                    TLossyCase{"\xF4\x90\x80\x80", "????"}, // beyond U+10FFFF
                    TLossyCase{"\x80\xBF", "??"},           // stray continuations
                    TLossyCase{"\xFE\xFF", "??"}));

} // namespace
