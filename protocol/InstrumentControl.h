#pragma once
// Settings banks, acquisition start and abort, and the card erase.

#include <cstdint>

class TComPort;
class IProgress;

// "*SAV <bank>" and "*RCL <bank>", acknowledged, under the progress window.
void SaveSettingsBank(TComPort& port, IProgress& progress, uint16_t bank);
void RecallSettingsBank(TComPort& port, IProgress& progress, uint16_t bank);

// ":INIT" and ":ABOR", acknowledged.
void StartAcquisition(TComPort& port);
void AbortAcquisition(TComPort& port);

// Purges both sides, then ":DATA:CLR", acknowledged.
void EraseCard(TComPort& port);
