// The number settings' text as a float, one conversion for the instrument's replies, the
// configuration dialog and varnik-cli: a decimal number with the point that a float can hold.

#include "platform/Exception.h"
#include "protocol/Trigger.h"

#include <cfloat>
#include <gtest/gtest.h>
#include <string>

namespace {

struct TFloatCase {
    const char* Text;
    bool Converts;
    float Value;
};

class SettingFloatTest : public testing::TestWithParam<TFloatCase> {};

TEST_P(SettingFloatTest, ConvertsOrRefuses) {
    const TFloatCase& c = GetParam();
    float value = -7;
    EXPECT_EQ(TryStrToSettingFloat(c.Text, value), c.Converts) << c.Text;
    if (c.Converts) {
        EXPECT_EQ(value, c.Value) << c.Text;
        EXPECT_EQ(StrToSettingFloat(c.Text), c.Value) << c.Text;
        return;
    }
    EXPECT_EQ(value, -7) << "changed by " << c.Text;
    try {
        StrToSettingFloat(c.Text);
        ADD_FAILURE() << "accepted " << c.Text;
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message, "'" + std::string(c.Text) + "' is not a valid floating point value");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SettingFloatTest,
    testing::Values(TFloatCase{"0.5", true, 0.5f}, TFloatCase{"-2.5e0", true, -2.5f},
                    TFloatCase{"3.4e38", true, 3.4e38f}, TFloatCase{"-3.4e38", true, -3.4e38f},
                    TFloatCase{"1e-60", true, 0.0f}, TFloatCase{"1e39", false, 0},
                    TFloatCase{"-1e39", false, 0}, TFloatCase{"1e400", false, 0},
                    TFloatCase{"1,5", false, 0}, TFloatCase{"", false, 0},
                    TFloatCase{"2.5 V", false, 0}, TFloatCase{"INF", false, 0}));

} // namespace
