/*
 * Turns a catalog entry into the texts of its row: the first two columns come straight from the
 * position and the record count, the other seven through RecordedSettings and SettingText, so
 * those are formatted as settings are elsewhere.
 */
#include "session/CatalogColumns.h"

#include "session/SettingTexts.h"

namespace {

uint8_t LowByte(uint32_t value) {
    // Drops the bits above the lowest eight: 0x0103 gives 0x03.
    return static_cast<uint8_t>(value & 0xFF);
}

// An entry carries the trigger settings, and shows them as the configuration dialog does.
template <TSetting Setting> std::string Recorded(const TCatalogRecord& record, int) {
    // The unnamed int is there so that each instantiation fits TCatalogColumn::Text.
    return SettingText(RecordedSettings(record), Setting);
}

} // namespace

constinit const TCatalogColumn CatalogColumns[CatalogColumnCount] = {
    {"Index", [](const TCatalogRecord&, int index) { return std::to_string(index); }},
    {"Records", [](const TCatalogRecord& r, int) { return std::to_string(r.RecordCount); }},
    {"Trigger", Recorded<TSetting::TriggerSource>},
    {"Timer", Recorded<TSetting::Timer>},
    {"Ext Rising", Recorded<TSetting::ExtRising>},
    {"Ext Falling", Recorded<TSetting::ExtFalling>},
    {"Alarm L", Recorded<TSetting::AlarmLow>},
    {"Alarm H", Recorded<TSetting::AlarmHigh>},
    {"Alarm T", Recorded<TSetting::AlarmTInt>},
};

TTriggerSettings RecordedSettings(const TCatalogRecord& r) {
    return {.TriggerSource = LowByte(r.TriggerSource),
            .Count = 0,
            .Timer = r.Timer,
            .ExtRising = LowByte(r.ExtRising),
            .ExtFalling = LowByte(r.ExtFalling),
            .AlarmLow = r.AlarmLow,
            .AlarmHigh = r.AlarmHigh,
            .AlarmTInt = r.AlarmTInt};
}
