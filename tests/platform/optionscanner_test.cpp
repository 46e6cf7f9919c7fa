// The option scanner: where an inline value starts, and which argument a value is taken from.

#include "platform/OptionScanner.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Each test steps a TOptionScanner through a vector of arguments: Next moves to an argument, then
// Arg, Option and HasInlineValue describe it. TakeValue yields the inline value or else uses up
// the following argument, so it changes where the next call of Next lands. With an empty vector
// Next is false at once.
TEST(OptionScannerTest, NoArgumentsNoOption) {
    const std::vector<std::string> args;
    TOptionScanner scan(args);
    EXPECT_FALSE(scan.Next());
}

TEST(OptionScannerTest, ALongOptionCarriesItsValueAfterTheFirstEqualsSign) {
    const std::vector<std::string> args = {"--refuse-with=-222,\"a=b\"", "next"};
    TOptionScanner scan(args);
    ASSERT_TRUE(scan.Next());
    EXPECT_EQ(scan.Arg(), "--refuse-with=-222,\"a=b\"");
    EXPECT_EQ(scan.Option(), "--refuse-with");
    EXPECT_TRUE(scan.HasInlineValue());
    // Only the first '=' splits, so the one inside the quotes stays in the value, as do the
    // quotes.
    EXPECT_EQ(scan.TakeValue(), "-222,\"a=b\"");
    // The inline value takes nothing from the arguments that follow.
    ASSERT_TRUE(scan.Next());
    EXPECT_EQ(scan.Arg(), "next");
    EXPECT_FALSE(scan.Next());
}

TEST(OptionScannerTest, AnEmptyInlineValueIsAValue) {
    const std::vector<std::string> args = {"--port=", "COM1"};
    TOptionScanner scan(args);
    ASSERT_TRUE(scan.Next());
    EXPECT_EQ(scan.Option(), "--port");
    EXPECT_TRUE(scan.HasInlineValue());
    // An empty value still counts as inline, so COM1 is not taken in its place.
    EXPECT_EQ(scan.TakeValue(), "");
    ASSERT_TRUE(scan.Next());
    EXPECT_EQ(scan.Arg(), "COM1");
}

// A single dash, a plain word and a lone '=' all stay whole, with Option equal to Arg.
TEST(OptionScannerTest, OnlyLongOptionsAreSplit) {
    const std::vector<std::string> args = {"-o=x", "Timer=0.5", "="};
    TOptionScanner scan(args);
    for (const std::string& arg : args) {
        ASSERT_TRUE(scan.Next());
        EXPECT_EQ(scan.Arg(), arg);
        EXPECT_EQ(scan.Option(), arg);
        EXPECT_FALSE(scan.HasInlineValue()) << arg;
    }
    EXPECT_FALSE(scan.Next());
}

TEST(OptionScannerTest, AValueIsTheNextArgumentWhichIsThenSkipped) {
    const std::vector<std::string> args = {"--card", "--demo", "--silent"};
    TOptionScanner scan(args);
    ASSERT_TRUE(scan.Next());
    EXPECT_FALSE(scan.HasInlineValue());
    // The following argument is taken even when it looks like an option itself.
    EXPECT_EQ(scan.TakeValue(), "--demo");
    // The current argument is still the option.
    EXPECT_EQ(scan.Arg(), "--card");
    EXPECT_EQ(scan.Option(), "--card");
    ASSERT_TRUE(scan.Next());
    EXPECT_EQ(scan.Arg(), "--silent");
    EXPECT_FALSE(scan.Next());
}

TEST(OptionScannerTest, TheLastArgumentHasNoValueToTake) {
    const std::vector<std::string> args = {"--baud"};
    TOptionScanner scan(args);
    ASSERT_TRUE(scan.Next());
    // No value is nullopt, not an empty string, which keeps "--baud" distinct from "--baud=".
    EXPECT_EQ(scan.TakeValue(), std::nullopt);
    EXPECT_FALSE(scan.Next());
}

TEST(OptionScannerTest, EachArgumentIsSplitAfresh) {
    const std::vector<std::string> args = {"--ini=a.ini", "--quiet"};
    TOptionScanner scan(args);
    ASSERT_TRUE(scan.Next());
    EXPECT_TRUE(scan.HasInlineValue());
    // The inline value was never taken, yet it must not carry over to "--quiet".
    ASSERT_TRUE(scan.Next());
    EXPECT_EQ(scan.Option(), "--quiet");
    EXPECT_FALSE(scan.HasInlineValue());
    EXPECT_EQ(scan.TakeValue(), std::nullopt);
}

} // namespace
