/*
 * Converts command-line text to settings, clock times and numbers, and turns settings and catalogs
 * back into plain text or JSON. The parsers report bad input by throwing: EUsage for settings and
 * positions, ERefused for the clock and the bank. Settings are found by their position in
 * SettingNames, which is cast to TSetting and also pairs the names with SettingTexts, so the three
 * must keep the same order. Trigger sources likewise depend on the order of TriggerTokens, in both
 * directions.
 */
#include "cli/Values.h"

#include "session/CatalogColumns.h"
#include "session/SettingTexts.h"

#include "platform/Conversions.h"
#include "platform/Cp1250.h"
#include "platform/Text.h"
#include "protocol/Clock.h"
#include "protocol/varnik.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <set>

namespace {

// Plain ASCII arithmetic, so the result does not depend on the locale.
char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

int SettingIndex(std::string_view key) {
    for (int i = 0; i < SettingCount; ++i)
        if (SameText(key, SettingNames[i]))
            return i;
    return -1;
}

std::string Quoted(std::string_view text) {
    return "'" + std::string(text) + "'";
}

// "IMM, TIM, EXT, ALRL, ALRH, BUS, USR", for the usage messages.
template <size_t N> std::string Listed(const char* const (&names)[N]) {
    std::string list;
    for (const char* name : names)
        list += (list.empty() ? "" : ", ") + std::string(name);
    return list;
}

// Bit n of the mask stands for TriggerTokens[n]: the first and third tokens together give 1 | 4 =
// 5. Naming a source twice changes nothing, since the bits are ORed.
uint8_t ToSources(std::string_view text) {
    uint8_t mask = 0;
    // Empty text means no source at all. It has to return here, as the loop would take it for one
    // unknown token.
    if (text.empty())
        return mask;
    while (true) {
        // Without a comma, substr(0, npos) takes the whole rest, so the last token needs no case
        // of its own.
        const size_t comma = text.find(',');
        const std::string_view token = text.substr(0, comma);
        bool known = false;
        for (size_t bit = 0; bit < std::size(TriggerTokens); ++bit)
            if (SameText(token, TriggerTokens[bit])) {
                mask |= static_cast<uint8_t>(1u << bit);
                known = true;
            }
        if (!known)
            throw EUsage(Quoted(token) + " is not a trigger source (" + Listed(TriggerTokens) +
                         ")");
        if (comma == std::string_view::npos)
            return mask;
        text.remove_prefix(comma + 1);
    }
}

uint8_t ToMask(std::string_view text) {
    // The binary form has the highest bit first: "#B00000101" gives 5. All eight digits must be
    // written.
    if (text.size() == 10 && Upper(text[0]) == '#' && Upper(text[1]) == 'B') {
        uint8_t mask = 0;
        for (size_t i = 2; i < 10; ++i) {
            if (text[i] != '0' && text[i] != '1')
                break;
            mask = static_cast<uint8_t>(mask << 1 | (text[i] - '0'));
            // The return comes only after the eighth digit, so a bad digit breaks out to the error
            // shared with the decimal form.
            if (i == 9)
                return mask;
        }
    } else if (int value = 0; TryStrToInt(text, value) && value >= 0 && value <= 255) {
        return static_cast<uint8_t>(value);
    }
    throw EUsage(Quoted(text) +
                 " is not a digital-input mask (0 to 255, or #B and eight binary digits)");
}

std::string Json(float value) {
    return JsonNumber(value);
}

// The reverse of ToSources: 5 lists the first and third tokens. Bits beyond the table are not
// shown.
std::string SourcesJson(uint8_t mask) {
    std::string json = "[";
    for (size_t bit = 0; bit < std::size(TriggerTokens); ++bit)
        if (mask & (1u << bit)) {
            // Anything longer than the opening bracket means that a name is already there.
            if (json.size() > 1)
                json += ",";
            json += JsonString(TriggerTokens[bit]);
        }
    return json + "]";
}

// Exactly `count` decimal digits.
bool Digits(std::string_view text, size_t count, int& value) {
    // Stricter than a general number parser: a sign or a blank fails. `value` may hold a partial
    // result after a failure, so callers use it only on true.
    if (text.size() != count)
        return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

bool ParseDate(std::string_view text, TDateTime& date) {
    int year = 0, month = 0, day = 0;
    // The length is tested first, which makes the fixed indexes and substr calls after it valid.
    // The digit checks cover only the shape, so a day such as 2026-02-30 is left to TryEncodeDate.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-' ||
        !Digits(text.substr(0, 4), 4, year) || !Digits(text.substr(5, 2), 2, month) ||
        !Digits(text.substr(8, 2), 2, day))
        return false;
    if (year < ClockFirstYear || year > ClockLastYear)
        return false;
    return TryEncodeDate(year, month, day, date);
}

bool ParseTime(std::string_view text, TDateTime& time) {
    int hour = 0, minute = 0, second = 0, millisecond = 0;
    if (text.size() < 8 || text[2] != ':' || text[5] != ':' ||
        !Digits(text.substr(0, 2), 2, hour) || !Digits(text.substr(3, 2), 2, minute) ||
        !Digits(text.substr(6, 2), 2, second))
        return false;
    if (text.size() > 8) {
        // With exactly nine characters this is an empty view, not an out-of-range error, and
        // "12:00:03." is then refused.
        const std::string_view fraction = text.substr(9);
        if (text[8] != '.' || fraction.empty() || fraction.size() > 3 ||
            !Digits(fraction, fraction.size(), millisecond))
            return false;
        // Scales the fraction to milliseconds: "25" becomes 250 after one pass, "5" becomes 500
        // after two.
        for (size_t i = fraction.size(); i < 3; ++i)
            millisecond *= 10;
    }
    return TryEncodeTime(hour, minute, second, millisecond, time);
}

} // namespace

// Each value is converted before it is assigned, so a throw leaves the settings as they were.
void ApplySetting(TTriggerSettings& settings, std::string_view key, std::string_view value) {
    const int index = SettingIndex(key);
    if (index < 0)
        throw EUsage("unknown setting " + Quoted(key) + " (" + Listed(SettingNames) + ")");
    switch (static_cast<TSetting>(index)) {
    case TSetting::TriggerSource:
        settings.TriggerSource = ToSources(value);
        break;
    case TSetting::Count:
        settings.Count = StrToInt(value);
        break;
    case TSetting::Timer:
        settings.Timer = StrToSettingFloat(value);
        break;
    case TSetting::ExtRising:
        settings.ExtRising = ToMask(value);
        break;
    case TSetting::ExtFalling:
        settings.ExtFalling = ToMask(value);
        break;
    case TSetting::AlarmLow:
        settings.AlarmLow = StrToSettingFloat(value);
        break;
    case TSetting::AlarmHigh:
        settings.AlarmHigh = StrToSettingFloat(value);
        break;
    case TSetting::AlarmTInt:
        settings.AlarmTInt = StrToSettingFloat(value);
        break;
    }
}

void ApplySettings(TTriggerSettings& settings, const std::vector<std::string>& assignments) {
    if (assignments.empty())
        throw EUsage("config set needs at least one KEY=VALUE");
    // The assignments go to a copy, which replaces the settings only when all of them have
    // succeeded; an error in the third does not leave the first two applied.
    TTriggerSettings changed = settings;
    std::set<int> seen;
    for (const std::string& assignment : assignments) {
        // Only the first equals sign separates; any later one belongs to the value.
        const size_t eq = assignment.find('=');
        if (eq == std::string::npos)
            throw EUsage(Quoted(assignment) + " is not KEY=VALUE");
        const std::string_view key = std::string_view(assignment).substr(0, eq);
        // Repeats are recognised by index, so two spellings that SameText treats as equal count as
        // the same key. An unknown key passes here and is reported by ApplySetting.
        if (const int index = SettingIndex(key); index >= 0 && !seen.insert(index).second)
            throw EUsage(std::string(SettingNames[index]) + " is given twice");
        ApplySetting(changed, key, std::string_view(assignment).substr(eq + 1));
    }
    settings = changed;
}

std::string SettingsText(const TTriggerSettings& settings) {
    // The texts must come in the order of SettingNames and be no more numerous, since the loop
    // indexes both.
    const std::vector<std::string> texts = SettingTexts(settings);
    std::string out;
    for (size_t i = 0; i < texts.size(); ++i)
        out += std::string(SettingNames[i]) + "=" + texts[i] + "\n";
    return out;
}

std::string SettingsJson(const TTriggerSettings& s) {
    return std::string("{\"TriggerSource\":") + SourcesJson(s.TriggerSource) +
           ",\"Count\":" + std::to_string(s.Count) + ",\"Timer\":" + Json(s.Timer) +
           ",\"ExtRising\":" + std::to_string(s.ExtRising) +
           ",\"ExtFalling\":" + std::to_string(s.ExtFalling) + ",\"AlarmLow\":" + Json(s.AlarmLow) +
           ",\"AlarmHigh\":" + Json(s.AlarmHigh) + ",\"AlarmTInt\":" + Json(s.AlarmTInt) + "}\n";
}

// CatalogText takes its captions from the same column table, so cells and headings stay aligned
// when a column is added or moved.
std::vector<std::string> CatalogRow(size_t index, const TCatalogRecord& record) {
    std::vector<std::string> row;
    for (const TCatalogColumn& column : CatalogColumns)
        row.push_back(column.Text(record, static_cast<int>(index)));
    return row;
}

std::string CatalogText(const std::vector<TCatalogRecord>& catalog) {
    std::string out;
    auto line = [&out](const std::vector<std::string>& cells) {
        for (size_t i = 0; i < cells.size(); ++i)
            out += cells[i] + (i + 1 < cells.size() ? "\t" : "\n");
    };
    std::vector<std::string> captions;
    for (const TCatalogColumn& column : CatalogColumns)
        captions.push_back(column.Caption);
    line(captions);
    for (size_t i = 0; i < catalog.size(); ++i)
        line(CatalogRow(i, catalog[i]));
    return out;
}

std::string CatalogJson(const std::vector<TCatalogRecord>& catalog) {
    std::string out = "[";
    for (size_t i = 0; i < catalog.size(); ++i) {
        // The Count of these settings is not printed; the entry gives the record's own
        // RecordCount.
        const TTriggerSettings s = RecordedSettings(catalog[i]);
        out += i ? ",\n " : "\n ";
        out += "{\"Index\":" + std::to_string(i) +
               ",\"RecordCount\":" + std::to_string(catalog[i].RecordCount) +
               ",\"TriggerSource\":" + SourcesJson(s.TriggerSource) +
               ",\"Timer\":" + Json(s.Timer) + ",\"ExtRising\":" + std::to_string(s.ExtRising) +
               ",\"ExtFalling\":" + std::to_string(s.ExtFalling) +
               ",\"AlarmLow\":" + Json(s.AlarmLow) + ",\"AlarmHigh\":" + Json(s.AlarmHigh) +
               ",\"AlarmTInt\":" + Json(s.AlarmTInt) + "}";
    }
    return out + (catalog.empty() ? "]\n" : "\n]\n");
}

// The date is checked before the time, so text wrong in both gets the date's refusal. A date alone
// passes the first check, because substr then takes everything, and is refused for its missing
// time.
TClockSetting ParseClock(std::string_view text) {
    const size_t blank = text.find(' ');
    TClockSetting clock;
    if (!ParseDate(text.substr(0, blank), clock.Date))
        throw ERefused(InvalidDateRefusal);
    if (blank == std::string_view::npos || !ParseTime(text.substr(blank + 1), clock.Time))
        throw ERefused(InvalidTimeRefusal);
    return clock;
}

// The caller supplies the refusal's wording. The range check comes before the narrowing cast.
uint16_t ParseBank(std::string_view text, const char* refusal) {
    int bank = 0;
    if (!TryStrToInt(text, bank) || bank < 0 || bank > 3)
        throw ERefused(refusal);
    return static_cast<uint16_t>(bank);
}

uint16_t ParsePosition(std::string_view text) {
    int position = 0;
    // Checked as an int, because 65536 would become 0 in the cast below.
    if (!TryStrToInt(text, position) || position < 0 || position > 65535)
        throw EUsage(Quoted(text) + " is not a recording's position (0 to 65535)");
    return static_cast<uint16_t>(position);
}

std::string RecordingFileName(size_t position, const std::vector<TFSData>& records) {
    char name[64];
    // Three digits are a minimum: 7 gives "007" and 1234 keeps all four. A recording without
    // samples gets the number alone, as in "007.csv".
    std::snprintf(name, sizeof name, "%03zu", position);
    std::string file = name;
    if (!records.empty()) {
        // "2008.12.31 23:59:58.07" becomes "2008-12-31_23-59-58.07": no blank, no colon.
        std::string stamp = TimeStampToStr(records.front().Time);
        for (size_t i = 0; i < stamp.size(); ++i) {
            // The limit of 10 covers the date, whose dots are at 4 and 7; the dot before the
            // hundredths, at 19, stays.
            if (stamp[i] == ' ')
                stamp[i] = '_';
            else if (stamp[i] == ':' || (stamp[i] == '.' && i < 10))
                stamp[i] = '-';
        }
        file += "_" + stamp;
    }
    return file + ".csv";
}

std::string JsonString(std::string_view utf8) {
    std::string out = "\"";
    for (const char c : utf8) {
        // Where char is signed, the bytes of a multi-byte UTF-8 character are negative and would
        // pass for control characters; as unsigned they are copied unchanged.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string JsonNumber(float value) {
    if (!std::isfinite(value))
        return "null";
    char digits[64];
    // The float overload gives the shortest digits that identify the float: 0.1f prints as 0.1,
    // where widening to double first would print 0.10000000149011612.
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    return std::string(digits, result.ptr);
}
