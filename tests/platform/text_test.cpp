// SameText: ASCII letters match in either case; every other byte, a code page's letters among
// them, must be equal.

#include "platform/Text.h"

#include <gtest/gtest.h>
#include <string_view>

namespace {

using namespace std::string_view_literals;

TEST(SameTextTest, AsciiLettersMatchInEitherCase) {
    EXPECT_TRUE(SameText("TriggerSource", "triggersource"));
    EXPECT_TRUE(SameText("com3", "COM3"));
    EXPECT_TRUE(SameText("AZaz", "azAZ"));
    EXPECT_TRUE(SameText("", ""));
}

TEST(SameTextTest, DifferentLengthsDiffer) {
    EXPECT_FALSE(SameText("Port", "Port "));
    EXPECT_FALSE(SameText("", "a"));
}

TEST(SameTextTest, PunctuationNextToTheLettersIsNotFolded) {
    // Each pair lies 0x20 apart, as a letter and its other case do.
    EXPECT_FALSE(SameText("@", "`"));
    EXPECT_FALSE(SameText("[", "{"));
    EXPECT_FALSE(SameText("\\", "|"));
    EXPECT_FALSE(SameText("]", "}"));
    EXPECT_FALSE(SameText("^", "~"));
    EXPECT_FALSE(SameText("1", "\x11"));
}

TEST(SameTextTest, LettersOutsideAsciiAreComparedAsBytes) {
    EXPECT_FALSE(SameText("\xC9", "\xE9")); // É and é in Windows-1250 and Latin-1
    EXPECT_FALSE(SameText("\x8A", "\x9A")); // Š and š in Windows-1250
    EXPECT_TRUE(SameText("\xE8"
                         "as",
                         "\xE8"
                         "AS"));
}

TEST(SameTextTest, AZeroByteIsAByteLikeAnyOther) {
    EXPECT_TRUE(SameText("a\0b"sv, "A\0B"sv));
    EXPECT_FALSE(SameText("a\0b"sv, "a\0c"sv));
}

} // namespace
