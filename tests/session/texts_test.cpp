// The texts that the program and varnik-cli share: each trigger setting's text and name, and the
// catalog's columns, which show an entry's settings as the configuration dialog shows them.

#include "session/CatalogColumns.h"
#include "session/SettingTexts.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Both tests use these values, each chosen so that its text shows a rule: 0x45 sets three source
// bits, 0x81 the two outermost bits of a mask, and 9.9996 rounds up into one more digit.
TTriggerSettings Example() {
    return {.TriggerSource = 0x45,
            .Count = -12,
            .Timer = 0.125f,
            .ExtRising = 0x81,
            .ExtFalling = 0,
            .AlarmLow = -0.0005f,
            .AlarmHigh = 9.9996f,
            .AlarmTInt = 3600};
}

TEST(SettingTexts, AsTheDialogShowsThem) {
    // 0.125 is exact in binary, so 0.13 also fixes the rule for ties: away from zero, where
    // rounding to even would give 0.12.
    EXPECT_EQ(SettingTexts(Example()),
              (std::vector<std::string>{"IMM,EXT,USR", "-12", "0.13", "#B10000001", "#B00000000",
                                        "-0.001", "10.000", "3600.00"}));
    EXPECT_EQ(std::string(SettingNames[static_cast<int>(TSetting::AlarmTInt)]), "AlarmTInt");
}

TEST(CatalogColumns, ShowAnEntrysSettingsAsTheSettingsAre) {
    // 0x145, 0x281 and 0x100 must come back as their low bytes 0x45, 0x81 and 0; the record count
    // is above 2147483647, so it must be printed as unsigned.
    const TCatalogRecord entry = {.RecordCount = 4000000000u,
                                  .TriggerSource = 0x145,
                                  .ExtRising = 0x281,
                                  .ExtFalling = 0x100,
                                  .Timer = 0.125f,
                                  .AlarmLow = -0.0005f,
                                  .AlarmHigh = 9.9996f,
                                  .AlarmTInt = 3600};
    TTriggerSettings recorded = Example();
    // A catalog entry carries no trigger count, so the settings rebuilt from it hold 0.
    recorded.Count = 0;
    EXPECT_EQ(RecordedSettings(entry), recorded);

    const std::vector<std::string> settings = SettingTexts(recorded);
    std::vector<std::string> cells, captions;
    for (const TCatalogColumn& column : CatalogColumns) {
        cells.push_back(column.Text(entry, 7));
        captions.push_back(column.Caption);
    }
    // settings[1], the trigger count, has no column, hence the step from 0 to 2.
    EXPECT_EQ(cells,
              (std::vector<std::string>{"7", "4000000000", settings[0], settings[2], settings[3],
                                        settings[4], settings[5], settings[6], settings[7]}));
    EXPECT_EQ(captions,
              (std::vector<std::string>{"Index", "Records", "Trigger", "Timer", "Ext Rising",
                                        "Ext Falling", "Alarm L", "Alarm H", "Alarm T"}));
}

} // namespace
