/*
 * Writes a recording as a Value Change Dump: a header declaring eight wires and one real, the
 * first sample in full, then only the signals that differ from the sample before. Times are
 * hundredths of a second counted from the first stamp that decodes, and they never run backwards.
 * Each sample's text is built in space reserved from the output file, and the commit comes last,
 * so a cancel thrown by the watch leaves before it.
 */
#include "files/Exports.h"
#include "files/OutputFile.h"
#include "files/SaveWatch.h"

#include <charconv>
#include <cstring>

namespace {

// Identifiers: DI0 to DI7 are '!' to '(', AIN is ')'.
constexpr char AnalogId = ')';

std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r' || c == '$')
            c = ' '; // "$end" inside a text would end its section
    return text;
}

char* PutTime(char* out, int64_t time) {
    *out++ = '#';
    // The longest int64_t takes 20 characters, so 24 suffice; no terminator is written, only the
    // new end returned.
    return std::to_chars(out, out + 24, time).ptr;
}

char* PutReal(char* out, float value) {
    *out++ = 'r';
    // Without a precision this gives the shortest text that reads back as the same double, so the
    // float 0.1 appears as 0.10000000149011612.
    out = std::to_chars(out, out + 64, static_cast<double>(value)).ptr;
    *out++ = ' ';
    *out++ = AnalogId;
    *out++ = '\n';
    return out;
}

} // namespace

void SaveVcd(TRecordingRef recording, const std::string& fileName, IProgress& progress,
             const TCancelToken& cancel) {
    TOutputFile file(fileName);
    TSaveWatch watch(progress, cancel, recording.Records.size());
    const TRecordingInfo& info = recording.Info;
    std::string head;
    if (!info.Downloaded.empty())
        head += "$date " + OneLine(info.Downloaded) + " $end\n";
    head += "$version " + OneLine(info.Program.empty() ? "Varnik" : info.Program) + " $end\n";
    if (!info.Caption.empty())
        head += "$comment " + OneLine(info.Caption) + " $end\n";
    head += "$timescale 10 ms $end\n$scope module varnik $end\n";
    for (int bit = 0; bit < 8; ++bit)
        head += "$var wire 1 " + std::string(1, static_cast<char>('!' + bit)) + " DI" +
                std::to_string(bit) + " $end\n";
    head += "$var real 64 ) AIN $end\n$upscope $end\n$enddefinitions $end\n";
    file.Put(head);

    const std::vector<TFSData>& records = recording.Records;
    // The header alone is the whole dump here; the code below needs at least one sample for
    // records.back().
    if (records.empty()) {
        file.Commit();
        return;
    }
    int64_t origin = 0, previous = 0, emitted = 0; // the latest sample's time, the latest written
    bool haveOrigin = false;
    uint8_t digital = 0;
    float analog = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        watch.At(i);
        const TFSData& r = records[i];
        int64_t stamp = 0;
        // A stamp that does not decode keeps the time of the sample before it, or 0 at the start.
        int64_t time = previous;
        if (StampHundredths(r.Time, stamp)) {
            if (!haveOrigin) {
                origin = stamp;
                haveOrigin = true;
            }
            // A clock that steps back is held at the latest time: stamps 1000, 1005, 1003 give 0,
            // 5, 5.
            time = std::max(previous, stamp - origin);
        }
        char* const start = file.Reserve();
        char* out = start;
        // The first sample is at time 0 and states every signal, the baseline for the later
        // comparisons; `emitted` already holds that 0.
        if (i == 0) {
            out = PutTime(out, 0);
            std::memcpy(out, "\n$dumpvars\n", 11);
            out += 11;
            for (int bit = 0; bit < 8; ++bit) {
                *out++ = (r.DigitalIn >> bit & 1) ? '1' : '0';
                *out++ = static_cast<char>('!' + bit);
                *out++ = '\n';
            }
            out = PutReal(out, r.AnalogIn);
            std::memcpy(out, "$end\n", 5);
            out += 5;
        } else {
            // Each set bit is an input that flipped: from 0101 to 0110 leaves 0011, so DI0 and DI1
            // are written.
            const uint8_t changed = static_cast<uint8_t>(r.DigitalIn ^ digital);
            // Bit for bit, so that -0 and 0 or two NaNs count as they are written.
            const bool analogChanged = std::memcmp(&r.AnalogIn, &analog, sizeof analog) != 0;
            if (changed || analogChanged) {
                // Changes within the same hundredth share one time line, so a time is not
                // repeated.
                if (time != emitted) {
                    out = PutTime(out, time);
                    *out++ = '\n';
                }
                for (int bit = 0; bit < 8; ++bit) {
                    if (changed >> bit & 1) {
                        *out++ = (r.DigitalIn >> bit & 1) ? '1' : '0';
                        *out++ = static_cast<char>('!' + bit);
                        *out++ = '\n';
                    }
                }
                if (analogChanged)
                    out = PutReal(out, r.AnalogIn);
                emitted = time;
            }
        }
        // Moves on even when nothing was written, unlike `emitted`, so that the next sample is
        // compared with this one.
        previous = time;
        digital = r.DigitalIn;
        analog = r.AnalogIn;
        file.Advance(static_cast<size_t>(out - start));
    }
    // The last sample's time closes the dump, so that a viewer shows its values for a while.
    int64_t stamp = 0, last = previous;
    if (haveOrigin && StampHundredths(records.back().Time, stamp))
        last = std::max(previous, stamp - origin);
    char* const start = file.Reserve();
    // One hundredth past the last sample, so later than any time already written: 250 closes with
    // #251.
    char* out = PutTime(start, last + 1);
    *out++ = '\n';
    file.Advance(static_cast<size_t>(out - start));
    // The periodic look may have skipped the last samples; this brings the bar to 100 and gives a
    // cancel its last chance.
    watch.Look(records.size());
    file.Commit();
}
