#pragma once
// The texts that the program's message boxes and varnik-cli both show, in Windows-1250: the
// heading of each failure, to which the failure's own message is appended where it is shown, the
// refusals of what the operator entered, and the program's version.

#include <string>

class Exception;
class TIniFile;

extern const char* const ConnectFailedHeading; // followed by the port name and a line break
extern const char* const CatalogFailedHeading;
extern const char* const DataFailedHeading;
extern const char* const ClockSetFailedHeading;
extern const char* const ClockSyncFailedHeading;
extern const char* const BankSaveFailedHeading;
extern const char* const BankRecallFailedHeading;
extern const char* const EraseFailedHeading;
extern const char* const OpenFileFailedHeading; // followed by the file's name and a line break
extern const char* const IniUnreadableHeading;  // followed by the file's name, a line break and why

extern const char* const ProgramVersion;   // "1.0.0": the about box's and varnik-cli --version's
extern const char* const RecordingProgram; // "Varnik 1.0.0": who downloaded a recording

extern const char* const BankSaveRefusal;
extern const char* const BankRecallRefusal;
extern const char* const InvalidDateRefusal;
extern const char* const InvalidTimeRefusal;

// The failure's message; a port failure also says why, when the system told (absent, busy, not
// permitted).
std::string FailureText(const Exception& failure);

// Why a settings file that is there is not read: it is no regular file, or it is too large. Empty
// when it is neither.
std::string IniShapeProblem(const TIniFile& ini);
