/*
 * Turns a recording into a text table for Excel: a header line, then one line per sample,
 * formatted straight into the output file's block. A valid stamp is built digit by digit from its
 * fields; any other is written as text. The target changes only at the final Commit, so an
 * exception on the way leaves it as it was.
 */
#include "files/Exports.h"
#include "files/OutputFile.h"
#include "files/SaveWatch.h"

#include "protocol/CsvWriter.h"
#include "protocol/varnik.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace {

// Gathers the digits from the last to the first, then copies them out reversed. Width is a
// minimum: 7 at width 2 gives "07", 123 at width 1 keeps all three digits.
char* PutDecimal(char* out, unsigned value, int width) {
    char digits[12];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0 || n < width);
    while (n > 0)
        *out++ = digits[--n];
    return out;
}

// Each half of the byte is one decimal digit: 0x59 gives 5 * 10 + 9 = 59.
int Bcd(uint8_t value) {
    return (value >> 4) * 10 + (value & 15);
}

} // namespace

void SaveExcelCsv(TRecordingRef recording, const std::string& fileName, IProgress& progress,
                  const TCancelToken& cancel) {
    TOutputFile file(fileName);
    TSaveWatch watch(progress, cancel, recording.Records.size());
    file.Put("\xEF\xBB\xBFTime;Trigger;Ext Rising;Ext Falling;DIN;AIN\r\n");
    for (size_t i = 0; i < recording.Records.size(); ++i) {
        watch.At(i);
        const TFSData& r = recording.Records[i];
        char* const start = file.Reserve();
        char* out = start;
        int64_t unused = 0;
        if (StampHundredths(r.Time, unused)) {
            out = PutDecimal(out, 2000 + static_cast<unsigned>(Bcd(r.Time.Year)), 4);
            *out++ = '-';
            out = PutDecimal(out, static_cast<unsigned>(Bcd(r.Time.Month)), 2);
            *out++ = '-';
            out = PutDecimal(out, static_cast<unsigned>(Bcd(r.Time.Day)), 2);
            *out++ = ' ';
            out = PutDecimal(out, static_cast<unsigned>(Bcd(r.Time.Hour)), 2);
            *out++ = ':';
            out = PutDecimal(out, static_cast<unsigned>(Bcd(r.Time.Minute)), 2);
            *out++ = ':';
            out = PutDecimal(out, static_cast<unsigned>(Bcd(r.Time.Second)), 2);
            *out++ = ',';
            // Hundredths is taken as a plain binary number, so unlike the fields before it, it
            // does not pass through Bcd.
            out = PutDecimal(out, r.Time.Hundredths, 2);
        } else {
            // Not a time: the stamp as the table shows it, as text.
            const std::string text = TimeStampToStr(r.Time);
            out = std::copy(text.begin(), text.end(), out);
        }
        for (uint8_t byte : {r.TriggerSource, r.ExtRising, r.ExtFalling, r.DigitalIn}) {
            *out++ = ';';
            out = PutDecimal(out, byte, 1);
        }
        *out++ = ';';
        // The shortest digits that read back as the same float.
        char* const number = out;
        out = std::to_chars(out, out + 64, r.AnalogIn).ptr;
        // to_chars writes a point whatever the locale, so 2.5 becomes "2,5" here; the columns are
        // parted by semicolons, so the comma cannot split one.
        std::replace(number, out, '.', ',');
        *out++ = '\r';
        *out++ = '\n';
        file.Advance(static_cast<size_t>(out - start));
    }
    watch.Look(recording.Records.size());
    file.Commit();
}
