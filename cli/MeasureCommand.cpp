/*
 * Turns two times, an optional input and two optional levels into one printed measurement.
 * RunMeasure parses the levels and the input before it opens the file, so a mistake there costs no
 * reading; the times wait until the file is loaded, because plain seconds count from the first
 * sample. Measure then computes the figures, and one of the two formatters writes them. NaN stands
 * for an absent level or figure along the whole path and becomes null in the JSON.
 */
#include "cli/MeasureCommand.h"

#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/RunContext.h"
#include "cli/Values.h"
#include "files/FileFormats.h"
#include "model/Recording.h"
#include "session/Texts.h"

#include "platform/Conversions.h"
#include "platform/Cp1250.h"
#include "protocol/varnik.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// A time on the command line: seconds from the first sample ("12.5"), or the date and time of
// the instrument's clock ("2026-05-01 12:00:03.25").
double ParseTimeArgument(const std::string& option, const std::string& text, double origin) {
    // A date-time counts days, hence the division: "43200" adds 0.5 to the origin. Input that
    // parses to infinity or NaN is not accepted here and ends at the usage error.
    double seconds = 0;
    if (TryStrToFloat(text, seconds) && std::isfinite(seconds))
        return origin + seconds / 86400;
    // Only text with both a dash and a colon goes to ParseClock, whose own refusals then name a
    // bad date or time; other text gets the usage message with the option's name.
    if (text.find('-') != std::string::npos && text.find(':') != std::string::npos) {
        const TClockSetting clock = ParseClock(text);
        return clock.Date + clock.Time;
    }
    throw EUsage(option +
                 " takes seconds from the first sample or \"YYYY-MM-DD HH:MM:SS[.cc]\", "
                 "not '" +
                 text + "'");
}

// NaN means that the option was absent, which the callers test with isnan. A typed value must
// therefore be finite, or it could pass for a missing one.
double ParseLevel(const std::optional<std::string>& text, const char* option) {
    if (!text)
        return NaN;
    double level = 0;
    if (!TryStrToFloat(*text, level) || !std::isfinite(level))
        throw EUsage(std::string(option) + " takes volts, such as 2.5, not '" + *text + "'");
    return level;
}

int ParseInput(const std::optional<std::string>& text) {
    if (!text)
        return 0;
    // The longer prefix is tried before its own beginning: with "DI" first, "DIN3" would leave
    // "N3" and be refused. The break keeps a second prefix from being removed. A bare "3" works
    // too, but a mixed-case "Din3" does not.
    std::string digits = *text;
    for (const char* prefix : {"DIN", "din", "DI", "di"})
        if (digits.rfind(prefix, 0) == 0) {
            digits = digits.substr(std::string(prefix).size());
            break;
        }
    int input = -1;
    if (!TryStrToInt(digits, input) || input < 0 || input > 7)
        throw EUsage("--input takes DIN0 to DIN7, not '" + *text + "'");
    return input;
}

// The shortest text that reads back the same double.
std::string Number(double value) {
    // JSON has no notation for NaN or infinity.
    if (!std::isfinite(value))
        return "null";
    // The longest shortest form of a double takes 24 characters, so the buffer suffices and the
    // error code is not consulted. to_chars writes no terminating zero, so the string is built
    // from the pointer range.
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

std::string Fixed(double value, int decimals) {
    return std::isnan(value) ? "-" : FormatFixed(value, decimals);
}

} // namespace

std::string MeasurementText(const TRecording& recording, const TMeasurement& m) {
    // First and Last index the records unchecked, so the recording must be the one that `m` was
    // measured from.
    const std::vector<TFSData>& r = recording.Records();
    const TRangeStats& s = m.Analog;
    const TDigitalStats& d = m.Digital;
    std::string text = "from:     " + TimeStampToStr(r[m.First].Time) + " (sample " +
                       std::to_string(m.First) + ")\n";
    text += "to:       " + TimeStampToStr(r[m.Last].Time) + " (sample " + std::to_string(m.Last) +
            ")\n";
    text += "samples:  " + std::to_string(s.Count) + ", gaps " + std::to_string(s.Gaps) +
            ", length " + FormatFixed(s.Seconds, 2) + " s\n";
    text += "AIN:      min " + Fixed(s.Min, 3) + "  max " + Fixed(s.Max, 3) + "  mean " +
            Fixed(s.Mean, 3) + "  RMS " + Fixed(s.Rms, 3) + "  std. deviation " +
            Fixed(s.StdDev, 3) + "\n";
    // Measure replaces a missing level by an infinite one, so its seconds would say nothing; the
    // line is left out instead.
    if (!std::isnan(m.High))
        text += "above " + FormatFixed(m.High, 2) + ": " + FormatFixed(s.SecondsAbove, 2) + " s\n";
    if (!std::isnan(m.Low))
        text += "below " + FormatFixed(m.Low, 2) + ": " + FormatFixed(s.SecondsBelow, 2) + " s\n";
    // Duty is a fraction: 0.25 prints as 25.0 %, while the JSON gives 0.25. NaN times 100 is still
    // NaN, so an absent duty still shows as "-".
    text += "DIN" + std::to_string(m.Input) + ":     rising edges " + std::to_string(d.Rising) +
            "  falling edges " + std::to_string(d.Falling) + "  period " + Fixed(d.Period, 3) +
            " s  frequency " + Fixed(d.Frequency, 3) + " Hz  duty " + Fixed(d.Duty * 100, 1) +
            " %  pulse " + Fixed(d.ShortestPulse, 2) + " to " + Fixed(d.LongestPulse, 2) + " s\n";
    return text;
}

std::string MeasurementJson(const TMeasurement& m) {
    const TRangeStats& s = m.Analog;
    const TDigitalStats& d = m.Digital;
    // Number turns an absent level into null by itself, but the seconds beside it can be finite
    // even then, so they are set to null by testing the level.
    return "{\"First\":" + std::to_string(m.First) + ",\"Last\":" + std::to_string(m.Last) +
           ",\"Samples\":" + std::to_string(s.Count) + ",\"Gaps\":" + std::to_string(s.Gaps) +
           ",\"Seconds\":" + Number(s.Seconds) + ",\"Min\":" + Number(s.Min) +
           ",\"Max\":" + Number(s.Max) + ",\"Mean\":" + Number(s.Mean) +
           ",\"Rms\":" + Number(s.Rms) + ",\"StdDev\":" + Number(s.StdDev) +
           ",\"High\":" + Number(m.High) +
           ",\"SecondsAbove\":" + (std::isnan(m.High) ? "null" : Number(s.SecondsAbove)) +
           ",\"Low\":" + Number(m.Low) +
           ",\"SecondsBelow\":" + (std::isnan(m.Low) ? "null" : Number(s.SecondsBelow)) +
           ",\"Input\":" + std::to_string(m.Input) + ",\"Rising\":" + std::to_string(d.Rising) +
           ",\"Falling\":" + std::to_string(d.Falling) + ",\"Period\":" + Number(d.Period) +
           ",\"Frequency\":" + Number(d.Frequency) + ",\"Duty\":" + Number(d.Duty) +
           ",\"ShortestPulse\":" + Number(d.ShortestPulse) +
           ",\"LongestPulse\":" + Number(d.LongestPulse) + "}\n";
}

int RunMeasure(TRunContext& run) {
    const TCliCommand& c = run.Command;
    if (!c.From || !c.To)
        throw EUsage("measure needs --from and --to");
    const double high = ParseLevel(c.High, "--high"), low = ParseLevel(c.Low, "--low");
    const int input = ParseInput(c.Input);
    const std::string& name = c.Args[0];
    TRecording recording;
    try {
        TNullProgress progress;
        recording = OpenRecordingFile(name, progress, run.Cancel);
    } catch (const Exception& e) {
        // The message of EFailed is Windows-1250, so the UTF-8 name is converted before it is
        // joined.
        throw EFailed(OpenFileFailedHeading + Utf8ToCp1250(name) + "\n" + e.Message);
    }
    // This has to come before front() below, which is undefined on an empty vector.
    if (recording.Count() == 0)
        throw EFailed("the recording holds no samples to measure");
    recording.CheckTimes();
    const double origin = TimeStampToDateTime(recording.Records().front().Time);
    const TMeasurement m = Measure(recording, ParseTimeArgument("--from", *c.From, origin),
                                   ParseTimeArgument("--to", *c.To, origin), input, high, low);
    Print(run.Out, c.Json ? MeasurementJson(m) : MeasurementText(recording, m));
    return ExitSuccess;
}
