// TfVarnik's exchanges with the instrument: each hands on to protocol/ with ComPort and the
// progress window.

#include "app/uMain.h"
#include "app/uProgress.h"
#include "dialogs/InstrumentLink.h"
#include "dialogs/QtText.h"
#include "protocol/Clock.h"
#include "protocol/CommandChannel.h"
#include "protocol/ErrorQueue.h"
#include "protocol/InstrumentControl.h"
#include "protocol/Progress.h"
#include "protocol/Records.h"
#include "protocol/Trigger.h"

#include <QStringList>

namespace {

// A main window made without the progress window (as in tests) shows no progress.
IProgress& Progress() {
    static TNullProgress unseen;
    if (fProgress)
        return *fProgress;
    return unseen;
}

} // namespace

void TfVarnik::SendCommand(const std::string& command, bool check) {
    ::SendCommand(ComPort, command, check);
}

int32_t TfVarnik::ReadBlockHeader() {
    return ::ReadBlockHeader(ComPort);
}

void TfVarnik::ReadCatalog(std::vector<TCatalogRecord>& catalog) {
    ::ReadCatalog(ComPort, Progress(), catalog);
}

void TfVarnik::ReadRecords(uint32_t index, std::vector<TFSData>& records) {
    ::ReadRecords(ComPort, Progress(), index, records);
}

void TfVarnik::ReadTriggerConfig(uint8_t& triggerSource, int32_t& count, float& timer,
                                 uint8_t& extRising, uint8_t& extFalling, float& alarmLow,
                                 float& alarmHigh, float& alarmTInt) {
    // A reply that does not convert leaves its value as the caller had it.
    TTriggerSettings settings{triggerSource, count,    timer,     extRising,
                              extFalling,    alarmLow, alarmHigh, alarmTInt};
    ::ReadTriggerConfig(ComPort, settings);
    triggerSource = settings.TriggerSource;
    count = settings.Count;
    timer = settings.Timer;
    extRising = settings.ExtRising;
    extFalling = settings.ExtFalling;
    alarmLow = settings.AlarmLow;
    alarmHigh = settings.AlarmHigh;
    alarmTInt = settings.AlarmTInt;
}

void TfVarnik::WriteTriggerConfig(uint8_t triggerSource, int32_t count, float timer,
                                  uint8_t extRising, uint8_t extFalling, float alarmLow,
                                  float alarmHigh, float alarmTInt) {
    const TTriggerSettings settings{triggerSource, count,    timer,     extRising,
                                    extFalling,    alarmLow, alarmHigh, alarmTInt};
    ::WriteTriggerConfig(ComPort, settings);
}

void TfVarnik::SetInstrumentDate(TDateTime date) {
    ::SetInstrumentDate(ComPort, date);
}

void TfVarnik::SetInstrumentTime(TDateTime time) {
    ::SetInstrumentTime(ComPort, time);
}

void TfVarnik::ReadErrorQueue(QStringList& lines) {
    lines.clear();
    std::vector<std::string> entries;
    ::ReadErrorQueue(ComPort, Progress(), entries);
    for (const std::string& entry : entries)
        lines.append(FromCp1250(entry));
}

void TfVarnik::SaveSettingsBank(uint16_t bank) {
    ::SaveSettingsBank(ComPort, Progress(), bank);
}

void TfVarnik::RecallSettingsBank(uint16_t bank) {
    ::RecallSettingsBank(ComPort, Progress(), bank);
}

void TfVarnik::StartAcquisition() {
    ::StartAcquisition(ComPort);
}

void TfVarnik::AbortAcquisition() {
    ::AbortAcquisition(ComPort);
}

void TfVarnik::EraseCard() {
    ::EraseCard(ComPort);
}

TInstrumentLink TfVarnik::DialogLink() {
    TInstrumentLink link;
    link.Line = &ComPort;
    link.IsOpen = [this] { return ComPort.Handle != InvalidHandle; };
    link.SendCommand = [this](const std::string& command, bool check) {
        SendCommand(command, check);
    };
    link.ReadInstrumentClock = [this](std::string& text) {
        return ::ReadInstrumentClock(ComPort, text);
    };
    link.SetInstrumentTime = [this](TDateTime time) { SetInstrumentTime(time); };
    link.SetInstrumentDate = [this](TDateTime date) { SetInstrumentDate(date); };
    return link;
}
