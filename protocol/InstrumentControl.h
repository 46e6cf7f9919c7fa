#pragma once
// Settings banks, acquisition start and abort, and the card erase.

#include <cstdint>

class ILine;
class IProgress;

// "*SAV <bank>" and "*RCL <bank>", acknowledged, under the progress window.
void SaveSettingsBank(ILine& port, IProgress& progress, uint16_t bank);
void RecallSettingsBank(ILine& port, IProgress& progress, uint16_t bank);

// ":INIT" and ":ABOR", acknowledged.
void StartAcquisition(ILine& port);
void AbortAcquisition(ILine& port);

// Purges both sides, then ":DATA:CLR", acknowledged.
void EraseCard(ILine& port);
