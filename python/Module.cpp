// The varnik Python package's native part: recordings read and written by the program's own
// file code, and the instrument through the program's session, with the GIL released while the
// line works and Ctrl+C cancelling through the session's token.

#include "Exchange.h"
#include "Stream.h"
#include "cli/Measurement.h"
#include "files/Exports.h"
#include "files/FileFormats.h"
#include "model/RecordingBuilder.h"
#include "session/InstrumentSession.h"
#include "session/PortSettings.h"
#include "session/Texts.h"

#include "platform/CancelToken.h"
#include "platform/Cp1250.h"
#include "platform/DateTime.h"
#include "protocol/Failures.h"
#include "protocol/Progress.h"
#include "protocol/Records.h"
#include "protocol/Trigger.h"
#include "serial/SerialDevices.h"
#include "serial/uComPort.h"

#include <atomic>
#include <cmath>
#include <csignal>
#include <cstring>
#include <memory>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <string>
#include <utility>
#include <vector>

namespace py = pybind11;

namespace {

// 1 January 2000, where the instrument's stamps count from, in ms since 1970.
constexpr int64_t Epoch2000Ms = 946684800000LL;
// numpy's datetime64 marks "not a time" with the smallest int64, so this value keeps its meaning
// when the numbers are viewed as datetime64.
constexpr int64_t NaT = INT64_MIN;

// The samples as one structured array, taken once; the package makes its columns as views.
py::array Samples(std::vector<TFSData>&& records) {
    // The vector moves to the heap and the capsule owns it. Passed as the array's base, the
    // capsule makes the array refer to this memory instead of copying it, and deletes the vector
    // when the last array or view using it is gone.
    auto* owned = new std::vector<TFSData>(std::move(records));
    py::capsule free(owned, [](void* p) { delete static_cast<std::vector<TFSData>*>(p); });
    // Sixteen raw bytes per item, the size of TFSData; the dtype itself names no fields.
    py::dtype raw("V16");
    return py::array(raw, {static_cast<py::ssize_t>(owned->size())}, {16}, owned->data(), free);
}

// The time stamps as ms since 1970 (the instrument's local clock, naive), NaT where a stamp is
// no date.
py::array_t<int64_t> StampsMs(py::array samples) {
    // The memory is walked as consecutive TFSData, so the array has to be contiguous with 16-byte
    // items, as Samples makes it.
    const auto* data = static_cast<const TFSData*>(samples.data());
    const size_t n = static_cast<size_t>(samples.size());
    py::array_t<int64_t> ms(static_cast<py::ssize_t>(n));
    int64_t* out = ms.mutable_data();
    {
        // Both raw pointers were taken while the GIL was held, so the loop touches no Python
        // object and other threads can run meanwhile.
        py::gil_scoped_release release;
        for (size_t i = 0; i < n; ++i) {
            int64_t hundredths = 0;
            // A hundredth is 10 ms: a stamp 150 hundredths into 2000 gives 946684800000 + 1500 =
            // 946684801500.
            out[i] =
                StampHundredths(data[i].Time, hundredths) ? Epoch2000Ms + hundredths * 10 : NaT;
        }
    }
    return ms;
}

py::dict InfoDict(const TRecordingInfo& info) {
    py::dict d;
    d["caption"] = info.Caption;
    // A negative index becomes None, and InfoFrom turns None back into -1, so the dict survives a
    // round trip.
    d["catalog_index"] =
        info.CatalogIndex >= 0 ? py::object(py::int_(info.CatalogIndex)) : py::none();
    d["downloaded"] = info.Downloaded;
    d["port"] = info.Port;
    d["baudrate"] = info.BaudRate;
    d["program"] = info.Program;
    return d;
}

TRecordingInfo InfoFrom(const py::dict& d) {
    // Each key that InfoDict writes is required here; a missing one raises KeyError.
    TRecordingInfo info;
    info.Caption = d["caption"].cast<std::string>();
    info.CatalogIndex = d["catalog_index"].is_none() ? -1 : d["catalog_index"].cast<int64_t>();
    info.Downloaded = d["downloaded"].cast<std::string>();
    info.Port = d["port"].cast<std::string>();
    info.BaudRate = d["baudrate"].cast<int>();
    info.Program = d["program"].cast<std::string>();
    return info;
}

py::tuple Open(const std::string& path) {
    TRecordingData recording;
    TCancelToken token;
    // Translate converts heading and failure text together from Windows-1250 to UTF-8, so the
    // path, which Python passes as UTF-8, has to be brought to Windows-1250 first.
    Exchange(token, OpenFileFailedHeading + Utf8ToCp1250(path) + "\n", [&] {
        TNullProgress progress;
        OpenRecording(path, progress, token, recording);
    });
    // A recording without a caption of its own gets one made from its path and records. This has
    // to come before the records are moved out in the return statement.
    if (recording.Info.Caption.empty())
        recording.Info.Caption = OpenedCaption(path, recording.Records);
    py::dict info = InfoDict(recording.Info);
    return py::make_tuple(Samples(std::move(recording.Records)), info);
}

void Save(py::array samples, const py::dict& info, const std::string& path,
          const std::string& formatName) {
    TFileFormat format{};
    if (!FileFormatByName(formatName, format))
        throw py::value_error("format is csv, excel, xlsx, vcd or rec, not '" + formatName + "'");
    // Both conditions are needed for the pointer cast below. A view such as samples[::2] has 32
    // bytes between its items and is refused, as the cast would read the skipped samples too.
    if (samples.itemsize() != 16 || !(samples.flags() & py::array::c_style))
        throw py::value_error("samples must be a contiguous array of 16-byte samples");
    const auto* data = static_cast<const TFSData*>(samples.data());
    // Samples and info are turned into plain C++ values while the GIL is held. Exchange then
    // releases it, and other Python threads may change the array or the dict without affecting the
    // file being written.
    const std::vector<TFSData> records(data, data + samples.size());
    const TRecordingInfo recordingInfo = InfoFrom(info);
    TCancelToken token;
    Exchange(token, "", [&] {
        TNullProgress progress;
        SaveRecordingAs(format, TRecordingRef(recordingInfo, records), path, progress, token);
    });
}

// The bench's figures between two times: each seconds from the first sample, or with
// `absolute` ms since 1970 on the instrument's clock.
py::dict MeasureSamples(py::array samples, double from, bool fromAbsolute, double to,
                        bool toAbsolute, int input, double high, double low) {
    if (samples.itemsize() != 16 || !(samples.flags() & py::array::c_style))
        throw py::value_error("samples must be a contiguous array of 16-byte samples");
    // The origin of relative times is read from the first sample, so there has to be one.
    if (samples.size() == 0)
        throw py::value_error("the recording holds no samples to measure");
    if (input < 0 || input > 7)
        throw py::value_error("input is 0 to 7 (DIN0 to DIN7)");
    const auto* data = static_cast<const TFSData*>(samples.data());
    TMeasurement m;
    // No Python exception can be raised while the GIL is released, so the refusal's text is kept
    // here and raised after the block.
    std::string refused;
    {
        py::gil_scoped_release release;
        const TRecording recording =
            BuildRecording(std::vector<TFSData>(data, data + samples.size()));
        // With times that are not valid nothing is measured; CheckTimes is called for the message
        // of the exception it throws.
        if (!recording.TimesValid()) {
            try {
                recording.CheckTimes();
            } catch (const Exception& e) {
                refused = Cp1250ToUtf8(e.Message);
            }
        } else {
            const double origin = TimeStampToDateTime(data[0].Time);
            // 25569 is 1 January 1970 as a date-time value.
            const auto at = [origin](double value, bool absolute) {
                // Date-time values count days. A relative 43200 gives origin + 0.5, and an
                // absolute 946684800000 gives 25569 + 10957 = 36526, which is 1 January 2000.
                return absolute ? 25569 + value / 86400000 : origin + value / 86400;
            };
            m = Measure(recording, at(from, fromAbsolute), at(to, toAbsolute), input, high, low);
        }
    }
    if (!refused.empty())
        Raise("VarnikError", refused);
    const TRangeStats& s = m.Analog;
    const TDigitalStats& d = m.Digital;
    py::dict out;
    out["first"] = m.First;
    out["last"] = m.Last;
    out["samples"] = s.Count;
    out["gaps"] = s.Gaps;
    out["seconds"] = s.Seconds;
    out["min"] = s.Min;
    out["max"] = s.Max;
    out["mean"] = s.Mean;
    out["rms"] = s.Rms;
    out["stddev"] = s.StdDev;
    // NaN as a threshold stands for none given; the time reported for it is then NaN, whatever the
    // measurement holds.
    out["above"] = std::isnan(high) ? NAN : s.SecondsAbove;
    out["below"] = std::isnan(low) ? NAN : s.SecondsBelow;
    out["input"] = m.Input;
    out["rising"] = d.Rising;
    out["falling"] = d.Falling;
    out["period"] = d.Period;
    out["frequency"] = d.Frequency;
    out["duty"] = d.Duty;
    out["shortest"] = d.ShortestPulse;
    out["longest"] = d.LongestPulse;
    return out;
}

py::dict SettingsDict(const TTriggerSettings& s) {
    // The keys are the ones WriteSettings reads, so a dict from read_settings can be changed and
    // passed back.
    py::dict d;
    d["trigger_source"] = s.TriggerSource;
    d["count"] = s.Count;
    d["timer"] = s.Timer;
    d["ext_rising"] = s.ExtRising;
    d["ext_falling"] = s.ExtFalling;
    d["alarm_low"] = s.AlarmLow;
    d["alarm_high"] = s.AlarmHigh;
    d["alarm_tint"] = s.AlarmTInt;
    return d;
}

// The instrument on one port: the program's session, connected at construction.
class TInstrument {
public:
    TInstrument(const std::string& port, int baudRate) {
        Settings.Name = port;
        Settings.BaudRate = baudRate;
        // Set ahead of Connect, so that the session has the token from its first use of the line.
        Session.SetCancel(&Token);
        try {
            // Connecting does not go through Run, so its failure is translated here. Since that
            // throws from the constructor, Python never gets an instrument whose connection
            // failed.
            Session.Connect(Settings);
        } catch (const Exception& e) {
            Translate(e, ConnectFailedHeading + Utf8ToCp1250(port) + "\n");
        }
    }

    py::list Catalog() {
        std::vector<TCatalogRecord> catalog;
        Run(CatalogFailedHeading, [&] {
            TNullProgress progress;
            Session.ReadCatalog(progress, catalog);
        });
        // The exchange filled a plain vector without the GIL; Python objects are built only now
        // that Run has returned and the GIL is held again.
        py::list out;
        for (const TCatalogRecord& r : catalog) {
            py::dict d;
            d["records"] = r.RecordCount;
            // Only the low byte carries the mask: 0x1FF is reported as 255.
            d["trigger_source"] = r.TriggerSource & 0xFF;
            d["ext_rising"] = r.ExtRising & 0xFF;
            d["ext_falling"] = r.ExtFalling & 0xFF;
            d["timer"] = r.Timer;
            d["alarm_low"] = r.AlarmLow;
            d["alarm_high"] = r.AlarmHigh;
            d["alarm_tint"] = r.AlarmTInt;
            out.append(d);
        }
        return out;
    }

    py::array Download(uint32_t index, py::object progress) {
        std::vector<TFSData> records;
        // Progress is told from the exchange's own thread with the GIL taken back briefly.
        class TSink : public IRecordSink {
        public:
            TSink(std::vector<TFSData>& r, py::object& p, TCancelToken& t)
                : Records(r), Progress(p), Token(t) {}
            void Announce(size_t samples) override {
                // This is the header's promise, not a count of arrivals, so the progress told to
                // the callback may end below its total.
                Total = samples;
                Records.reserve(samples);
            }
            void Take(const TFSData& sample) override {
                Records.push_back(sample);
                // One call per 4096 samples, 64 KiB of data, keeps the cost of taking the GIL
                // small. For 10000 samples the callback hears 4096 and 8192 from here and 10000
                // after the run. The None test only compares pointers and needs no GIL.
                if (!Progress.is_none() && Records.size() % 4096 == 0)
                    Tell();
            }
            void Tell() {
                // Take runs inside the exchange, where the GIL is released; calling the callback
                // or handling its exception without it would corrupt the interpreter's state.
                py::gil_scoped_acquire gil;
                try {
                    Progress(Records.size(), Total);
                } catch (py::error_already_set& e) {
                    // The callback's exception ends the download and reaches the caller.
                    Error = std::make_unique<py::error_already_set>(std::move(e));
                    // The exception is stored and the token cancelled instead of throwing through
                    // the session's code. Exchange sees the cancelled token and raises
                    // KeyboardInterrupt, which Download then replaces with the stored exception.
                    Token.Cancel();
                }
            }
            std::unique_ptr<py::error_already_set> Error;
            std::vector<TFSData>& Records;
            py::object& Progress;
            TCancelToken& Token;
            size_t Total = 0;
        } sink(records, progress, Token);
        // A failed callback arrives here as KeyboardInterrupt, because its cancel ended the
        // exchange. The stored error tells it apart from a real Ctrl+C, which is passed on
        // unchanged.
        try {
            Run(DataFailedHeading, [&] {
                TNullProgress bar;
                Session.ReadRecords(bar, index, sink);
            });
        } catch (py::error_already_set&) {
            if (sink.Error)
                throw std::move(*sink.Error);
            throw;
        }
        // The closing report is made whatever the count, so downloads of fewer than 4096 samples
        // are reported too. An exception from this call goes straight to the caller, and the
        // samples are dropped.
        if (!progress.is_none())
            progress(records.size(), sink.Total);
        return Samples(std::move(records));
    }

    py::dict ReadSettings() {
        // Starts from the struct's zeros, so a setting that the read leaves alone is reported as
        // 0.
        TTriggerSettings s;
        Run("", [&] { Session.ReadTriggerConfig(s); });
        return SettingsDict(s);
    }

    void WriteSettings(const py::dict& d) {
        TTriggerSettings s;
        // All fields are converted before the line is used. A missing key, or a value that does
        // not fit such as 256 for a mask, raises without any setting having been sent.
        s.TriggerSource = d["trigger_source"].cast<uint8_t>();
        s.Count = d["count"].cast<int32_t>();
        s.Timer = d["timer"].cast<float>();
        s.ExtRising = d["ext_rising"].cast<uint8_t>();
        s.ExtFalling = d["ext_falling"].cast<uint8_t>();
        s.AlarmLow = d["alarm_low"].cast<float>();
        s.AlarmHigh = d["alarm_high"].cast<float>();
        s.AlarmTInt = d["alarm_tint"].cast<float>();
        Run("", [&] { Session.WriteTriggerConfig(s); });
    }

    std::string Clock() {
        std::string text;
        bool ok = false;
        // An unreadable answer comes back as false, not as an exception, so it is kept in ok and
        // raised after Run, when the GIL is held again.
        Run("", [&] { ok = Session.ReadInstrumentClock(text); });
        if (!ok)
            Raise("VarnikError", "the instrument's answer to :SYST:DATE? or :SYST:TIME? does not "
                                 "read as a date and time");
        return Cp1250ToUtf8(text);
    }

    void SetClock(int year, int month, int day, int hour, int minute, int second, int ms) {
        TDateTime date = 0;
        // The range test comes first, so TryEncodeDate sees only years from 2000 to 2100; it fills
        // date when it succeeds.
        if (year < 2000 || year > 2100 || !TryEncodeDate(year, month, day, date))
            Raise("VarnikError", Cp1250ToUtf8(InvalidDateRefusal));
        const TDateTime time = EncodeTime(hour, minute, second, ms);
        // Time and date are two separate steps: if setting the time fails, the date is not sent,
        // and if the date fails, the new time stays set.
        Run(ClockSetFailedHeading, [&] {
            Session.SetInstrumentTime(time);
            Session.SetInstrumentDate(date);
        });
    }

    std::vector<std::string> Errors() {
        std::vector<std::string> lines;
        Run("", [&] {
            TNullProgress progress;
            Session.ReadErrorQueue(progress, lines);
        });
        // The session's texts are Windows-1250 and Python strings are made from UTF-8, so each
        // line is converted before it is returned.
        for (std::string& line : lines)
            line = Cp1250ToUtf8(line);
        return lines;
    }

    void Bank(bool save, int bank) {
        // The check also protects the casts to uint16_t below, where -1 would turn into 65535.
        if (bank < 0 || bank > 3)
            Raise("VarnikError", Cp1250ToUtf8(save ? BankSaveRefusal : BankRecallRefusal));
        Run(save ? BankSaveFailedHeading : BankRecallFailedHeading, [&] {
            TNullProgress progress;
            if (save)
                Session.SaveSettingsBank(progress, static_cast<uint16_t>(bank));
            else
                Session.RecallSettingsBank(progress, static_cast<uint16_t>(bank));
        });
    }

    void Start() {
        Run("", [&] { Session.StartAcquisition(); });
    }
    void Abort() {
        Run("", [&] { Session.AbortAcquisition(); });
    }
    void Erase() {
        Run(EraseFailedHeading, [&] { Session.EraseCard(); });
    }

    std::string Query(const std::string& line) {
        // Checked before Run, so a refused line raises ValueError without resetting the token or
        // using the line.
        const std::string command = CheckedLine(line);
        std::string answer;
        Run("", [&] { answer = Session.Query(command); });
        return Cp1250ToUtf8(answer);
    }

    void Send(const std::string& line) {
        const std::string command = CheckedLine(line);
        Run("", [&] {
            Session.Settle();
            Session.SendCommand(command, false);
        });
    }

    // The download in chunks while it arrives; the line is the stream's until it ends.
    TDownloadStream* Stream(uint32_t index, size_t chunk) {
        // The stream works on this object's own session, token and busy flag: Busy is an atomic,
        // which cannot be copied, so both sides see the same flag. The stream must not outlive the
        // instrument, which the binding below ensures.
        return new TDownloadStream(Session, Token, Busy, index, chunk);
    }

    void Close() {
        // While a stream is being read this does nothing, because the stream still needs the
        // connection. To disconnect, close has to be called again after the stream has ended.
        if (!Busy)
            Session.Disconnect();
    }

private:
    template <typename F> void Run(const std::string& heading, F&& work) {
        // This test has to come before Exchange, which begins by resetting the token and would
        // wipe out a cancel meant for the running stream.
        if (Busy)
            Raise("VarnikError", "the instrument is busy with a download that is still being read");
        Exchange(Token, heading, std::forward<F>(work));
    }
    static std::string CheckedLine(const std::string& line) {
        // A break inside the text would split it into more than one line on the wire, and the
        // answers would no longer match the commands.
        if (line.find_first_of("\r\n") != std::string::npos)
            throw py::value_error("one line, without line breaks");
        return Utf8ToCp1250(line);
    }

    TPortSettings Settings;
    // Declared before Session and therefore destroyed after it, as the session was given this
    // token's address.
    TCancelToken Token;
    TInstrumentSession Session;
    std::atomic<bool> Busy{false};
};

} // namespace

PYBIND11_MODULE(_varnik, m) {
    m.doc() = "The native part of the varnik package; use the package itself.";
    m.def("open", &Open, py::arg("path"),
          "(samples, info) of a recording file or the program's CSV");
    m.def("save", &Save, py::arg("samples"), py::arg("info"), py::arg("path"), py::arg("format"));
    m.def("stamps_ms", &StampsMs, py::arg("samples"));
    // No argument names are given, so Python has to pass all eight values by position.
    m.def("measure", &MeasureSamples);
    m.def("list_ports", [] { return ListSerialDevices(); });
    // For stream, keep_alive<0, 1> holds the instrument as long as the returned stream exists,
    // since the stream refers to its members. take_ownership makes Python delete the object that
    // Stream creates with new.
    py::class_<TInstrument>(m, "Instrument")
        .def(py::init<const std::string&, int>(), py::arg("port"), py::arg("baudrate"))
        .def("catalog", &TInstrument::Catalog)
        .def("download", &TInstrument::Download, py::arg("index"), py::arg("progress") = py::none())
        .def("read_settings", &TInstrument::ReadSettings)
        .def("write_settings", &TInstrument::WriteSettings)
        .def("clock", &TInstrument::Clock)
        .def("set_clock", &TInstrument::SetClock)
        .def("errors", &TInstrument::Errors)
        .def("bank", &TInstrument::Bank)
        .def("start", &TInstrument::Start)
        .def("abort", &TInstrument::Abort)
        .def("erase", &TInstrument::Erase)
        .def("query", &TInstrument::Query)
        .def("send", &TInstrument::Send)
        .def("stream", &TInstrument::Stream, py::keep_alive<0, 1>(),
             py::return_value_policy::take_ownership)
        .def("close", &TInstrument::Close);
    // No constructor is bound, so Python code gets a stream only from Instrument.stream. __iter__
    // returns the same object, so a second loop continues where the first one stopped instead of
    // starting the download again.
    py::class_<TDownloadStream>(m, "DownloadStream")
        .def("__iter__", [](TDownloadStream& s) -> TDownloadStream& { return s; })
        .def("__next__", &TDownloadStream::Next)
        .def("close", &TDownloadStream::Close);
}
