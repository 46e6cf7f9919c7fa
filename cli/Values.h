#pragma once
// What the command line's values mean and how results are printed: the trigger settings by name,
// the clock's text, a bank, a recording's position, and the catalog and the settings as the
// dialogs show them. Texts that come from the instrument or the windows stay Windows-1250 here;
// the caller decodes them where they are printed.

#include "session/Texts.h"

#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "protocol/Records.h"
#include "protocol/Trigger.h"

#include <string>
#include <string_view>
#include <vector>

// Bad input on the command line: nothing is sent, the exit code is 2.
class EUsage : public Exception {
public:
    using Exception::Exception;
};

// An entry refused with the text of the Varnik program's own error box, shown as it stands.
class ERefused : public EUsage {
public:
    using EUsage::EUsage;
};

// Sets the setting named `key` (any case) from its text, with the configuration dialog's
// conversions and texts: Count a whole integer, the four numbers decimal with the point and
// within a float's range, TriggerSource tokens joined by commas (none for an empty set), the
// masks 0 to 255 or "#B" and eight binary digits. Throws EUsage for an unknown key and
// EConvertError (the dialog's text) or EUsage for a value that does not convert.
void ApplySetting(TTriggerSettings& settings, std::string_view key, std::string_view value);

// "KEY=VALUE" arguments, all checked before any is applied to `settings`. A key given twice, or an
// argument without "=", is refused.
void ApplySettings(TTriggerSettings& settings, const std::vector<std::string>& assignments);

// "Name=text" lines with each setting's text as the dialog shows it, which `config set` takes
// back.
std::string SettingsText(const TTriggerSettings& settings);
std::string SettingsJson(const TTriggerSettings& settings);

// A row's texts in the catalog dialog's columns.
std::vector<std::string> CatalogRow(size_t index, const TCatalogRecord& record);
// A header line and one line per entry, tab-separated.
std::string CatalogText(const std::vector<TCatalogRecord>& catalog);
std::string CatalogJson(const std::vector<TCatalogRecord>& catalog);

// "YYYY-MM-DD HH:MM:SS[.mmm]": the date within 2000-01-01 to 2100-12-31, else ERefused
// "Neplatné datum"; then the time, else ERefused "Neplatný čas" (the clock dialog's texts, in
// Windows-1250).
struct TClockSetting {
    TDateTime Date = 0, Time = 0;
};
TClockSetting ParseClock(std::string_view text);

// A settings bank 0 to 3, else ERefused with `refusal`, the bank prompt's own text
// (BankSaveRefusal or BankRecallRefusal).
uint16_t ParseBank(std::string_view text, const char* refusal);

// A recording's 0-based position in the catalog, 0 to 65535.
uint16_t ParsePosition(std::string_view text);

// The file name of one recording in a folder download: its position and first time stamp.
std::string RecordingFileName(size_t position, const std::vector<TFSData>& records);

// A JSON string with its quotes, from UTF-8 text.
std::string JsonString(std::string_view utf8);
// A float as a JSON number (the shortest text that reads back the same); null when not finite.
std::string JsonNumber(float value);
