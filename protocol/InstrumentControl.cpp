/*
 * Sends the settings bank, acquisition and card erase commands, each waiting for its
 * acknowledgement line, so a normal return means the instrument answered with an empty line and a
 * refusal arrives as ERefusal.
 */
#include "protocol/InstrumentControl.h"

#include "protocol/CommandChannel.h"
#include "protocol/Progress.h"
#include "serial/uComPort.h"

#include <string>

namespace {

// "Ukládám nastavení"
constexpr const char* SaveCaption = "Ukl\xE1"
                                    "d\xE1m nastaven\xED";
// "Načítám nastavení"
constexpr const char* RecallCaption = "Na\xE8\xEDt\xE1m nastaven\xED";

} // namespace

void SaveSettingsBank(ILine& port, IProgress& progress, uint16_t bank) {
    // The guard lives until the function is left, so it spans the wait for the answer and is
    // destroyed on a throw too.
    TProgressGuard guard(progress, SaveCaption, 100);
    SendCommand(port, "*SAV " + std::to_string(bank), true);
}

void RecallSettingsBank(ILine& port, IProgress& progress, uint16_t bank) {
    TProgressGuard guard(progress, RecallCaption, 100);
    SendCommand(port, "*RCL " + std::to_string(bank), true);
}

void StartAcquisition(ILine& port) {
    SendCommand(port, ":INIT", true);
}

void AbortAcquisition(ILine& port) {
    SendCommand(port, ":ABOR", true);
}

void EraseCard(ILine& port) {
    // Bytes left over from earlier must not be read as the erase's acknowledgement.
    PurgeLine(port);
    SendCommand(port, ":DATA:CLR", true);
}
