#pragma once
// The texts that the program's message boxes and varnik-cli both show, in Windows-1250: the
// heading of each failure, to which the failure's own message is appended where it is shown.

#include <string>

class Exception;

extern const char* const ConnectFailedHeading; // followed by the port name and a line break
extern const char* const CatalogFailedHeading;
extern const char* const DataFailedHeading;
extern const char* const ClockSetFailedHeading;
extern const char* const ClockSyncFailedHeading;
extern const char* const BankSaveFailedHeading;
extern const char* const BankRecallFailedHeading;
extern const char* const EraseFailedHeading;

// The failure's message; a port failure also says why, when the system told (absent, busy, not
// permitted).
std::string FailureText(const Exception& failure);
