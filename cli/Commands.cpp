#include "cli/Commands.h"

#include "cli/CommandLine.h"
#include "cli/Console.h"
#include "cli/FileCommands.h"
#include "cli/TerminalProgress.h"
#include "cli/Values.h"
#include "session/InstrumentSession.h"
#include "session/PortSettings.h"
#include "session/Texts.h"

#include "platform/Cp1250.h"
#include "platform/IniFile.h"
#include "platform/IniLocation.h"
#include "platform/SystemError.h"
#include "protocol/CsvWriter.h"
#include "protocol/Progress.h"
#include "protocol/Records.h"
#include "protocol/Trigger.h"
#include "serial/SerialDevices.h"
#include "serial/uComPort.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>

namespace fs = std::filesystem;

namespace {

// A failure whose message (Windows-1250) is shown as it stands; exit code 1.
class EFailed : public Exception {
public:
    using Exception::Exception;
};

// Runs `exchange`; a failure is reported as the program's box reports it, `heading` and then the
// failure's own message.
template <typename F> void Reported(const char* heading, F&& exchange) {
    try {
        exchange();
    } catch (const EFailed&) {
        throw;
    } catch (const Exception& e) {
        throw EFailed(std::string(heading) + e.Message);
    }
}

void Print(FILE* out, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), out);
}

// A message on its own lines: the trailing line feeds of the message are folded into one.
void PrintMessage(FILE* err, std::string utf8) {
    while (!utf8.empty() && (utf8.back() == '\n' || utf8.back() == '\r'))
        utf8.pop_back();
    Print(err, utf8 + "\n");
}

// The program's port and speed from its INI file, unless given.
void RequireReadable(const TIniFile& ini) {
    std::string reason;
    switch (ini.Problem()) {
    case TIniFile::TProblem::None:
        if (ini.Missing())
            reason = SystemErrorText(ENOENT);
        break;
    case TIniFile::TProblem::NotAFile:
    case TIniFile::TProblem::TooLarge:
        reason = IniShapeProblem(ini);
        break;
    case TIniFile::TProblem::SystemError:
        reason = SystemErrorText(ini.ProblemError());
        break;
    }
    if (!reason.empty())
        throw EFailed(IniUnreadableHeading + Utf8ToCp1250(ini.FileName() + "\n") + reason);
}

TPortSettings PortSettings(const TCliCommand& c) {
    TPortSettings settings;
    if (c.Port)
        settings.Name = *c.Port;
    if (c.Baud)
        settings.BaudRate = *c.Baud;
    if (c.Port && c.Baud)
        return settings;
    std::string iniPath;
    if (c.Ini) {
        iniPath = *c.Ini;
    } else {
        // The Varnik program beside this one, whose INI file this is.
        const std::string self = ExecutablePath();
        const std::string program = (fs::path(self).parent_path() / "varnik").string();
        iniPath = LocateProgramIni(program).Read;
    }
    const TIniFile ini(iniPath);
    // A file the operator named is read, or the run ends saying why; the program's own file is
    // simply not there yet, or not readable, and then the defaults apply.
    if (c.Ini)
        RequireReadable(ini);
    const TPortSettings stored = ReadPortSettings(ini);
    if (!c.Port)
        settings.Name = stored.Name;
    if (!c.Baud)
        settings.BaudRate = stored.BaudRate;
    return settings;
}

// Opens and sets up the port as the program's Connect does.
void Connect(TInstrumentSession& session, const TPortSettings& settings) {
    try {
        session.Connect(settings);
    } catch (const Exception& e) {
        throw EFailed(ConnectFailedHeading + Utf8ToCp1250(settings.Name) + "\n" + FailureText(e));
    }
}

// Waits until the line has been quiet for a moment (at most the read time-out), discarding what
// arrives. Closing the port drops unsent output, and a pseudo-terminal (the simulator) reports
// none as unsent, so a line written just before the end could otherwise be lost unread.
void Settle(TComPort& port) {
    using namespace std::chrono;
    const auto start = steady_clock::now();
    auto quietSince = start;
    char scrap[256];
    while (steady_clock::now() - quietSince < milliseconds(100) &&
           steady_clock::now() - start < milliseconds(port.ReadTimeout)) {
        if (const uint32_t waiting = port.InQueue()) {
            port.Read(scrap, std::min<uint32_t>(waiting, sizeof scrap));
            quietSince = steady_clock::now();
        } else {
            port.Sleep(milliseconds(10));
        }
    }
}

// Decoded and checked before the port is opened, so that bad input sends nothing.
struct TPlan {
    std::vector<std::string> Assignments;
    TClockSetting Clock;
    uint16_t Number = 0; // bank or position
    std::string Line;    // Windows-1250
    bool ToStdout = true;
};

// Caption of a folder download's bars: which recording of how many.
class TNumberedProgress : public IProgress {
public:
    TNumberedProgress(IProgress& inner, std::string suffix)
        : Inner(inner), Suffix(std::move(suffix)) {}
    void Start(const std::string& caption, const std::string& text, int maximum) override {
        Inner.Start(caption + Suffix, text, maximum);
    }
    void SetPosition(int position) override { Inner.SetPosition(position); }
    void SetRange(int position, int maximum) override { Inner.SetRange(position, maximum); }
    void Close() override { Inner.Close(); }

private:
    IProgress& Inner;
    std::string Suffix;
};

// Writes the samples to the CSV file while they arrive, a few thousand lines at a time, so the
// file's lines are made while the line brings the next ones.
class TStreamingCsv : public IRecordSink {
public:
    explicit TStreamingCsv(TCsvFile& file) : File(file) { Pending.reserve(Batch); }
    void Take(const TFSData& sample) override {
        Pending.push_back(sample);
        if (Pending.size() == Batch)
            Flush();
    }
    void Flush() {
        if (!Pending.empty())
            File.Write(Pending.data(), Pending.size());
        Pending.clear();
    }

private:
    static constexpr size_t Batch = 4096;
    TCsvFile& File;
    std::vector<TFSData> Pending;
};

TDateTime LocalTimeOfDay() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()) % 1000;
    return EncodeTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59),
                      static_cast<int>(ms.count()));
}

TDateTime LocalDate() {
    const std::time_t seconds = std::time(nullptr);
    std::tm local{};
    localtime_r(&seconds, &local);
    return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

void WriteStdout(const std::vector<TFSData>& records, FILE* out) {
    if (!WriteCsv(records, out) || std::fflush(out) != 0)
        throw EFailed(std::string(CsvWriteError) + "\n" + SystemErrorText(errno));
}

void DownloadAll(TInstrumentSession& session, IProgress& progress, const fs::path& folder,
                 const TPortSettings& settings, TFileFormat format) {
    std::vector<TCatalogRecord> catalog;
    Reported(CatalogFailedHeading, [&] { session.ReadCatalog(progress, catalog); });
    for (size_t i = 0; i < catalog.size(); ++i) {
        TNumberedProgress numbered(progress, " " + std::to_string(i + 1) + "/" +
                                                 std::to_string(catalog.size()));
        std::vector<TFSData> records;
        TRecordVector sink(records);
        Reported(DataFailedHeading,
                 [&] { session.ReadRecords(numbered, static_cast<uint32_t>(i), sink); });
        const std::string name = (folder / RecordingFileName(i, records)).string();
        if (format == TFileFormat::Csv)
            SaveToCsv(records, name);
        else
            SaveRecordingAs(format,
                            TRecordingRef(DownloadInfo(static_cast<uint32_t>(i), records,
                                                       settings.Name, settings.BaudRate),
                                          records),
                            WithExtension(name, format));
    }
}

int Run(const TCliCommand& c, FILE* out, FILE* err, const TCancelToken& cancel) {
    if (c.Version) {
        Print(out, VersionText());
        return ExitSuccess;
    }
    if (c.Help || c.Name == "help") {
        const std::string name = c.Name == "help" && !c.Args.empty() ? c.Args[0] : c.Name;
        Print(out, name.empty() || name == "help" ? MainHelp() : CommandHelp(name));
        return ExitSuccess;
    }
    if (c.ListPorts) {
        for (const std::string& device : ListSerialDevices())
            Print(out, device + "\n");
        return ExitSuccess;
    }
    if (c.Name.empty())
        throw EUsage("no subcommand given");

    const std::string& name = c.Name;
    if (name == "convert")
        return RunConvert(c);
    if (name == "verify")
        return RunVerify(c, out);
    const std::string verb = c.Args.empty() ? "" : c.Args[0];
    const TFileFormat format = c.Format ? ParseFileFormat(*c.Format) : TFileFormat::Csv;
    TPlan plan;
    std::unique_ptr<TCsvFile> file;
    std::optional<fs::path> folder;
    if (name == "download") {
        if (c.AllFolder) {
            folder = fs::path(*c.AllFolder);
            std::error_code error;
            fs::create_directories(*folder, error);
            if (error || !fs::is_directory(*folder) || !FolderWritable(folder->string()))
                throw EFailed(std::string(CsvCreateError) + "\n" + Utf8ToCp1250(folder->string()) +
                              (error ? ": " + SystemErrorText(error.value()) : ""));
        } else {
            plan.Number = ParsePosition(c.Args[0]);
            plan.ToStdout = !c.Output || *c.Output == "-";
            if (plan.ToStdout && format != TFileFormat::Csv)
                throw EUsage("--format " + *c.Format + " needs -o FILE");
        }
    } else if (name == "config" && verb == "set") {
        TTriggerSettings probe;
        plan.Assignments.assign(c.Args.begin() + 1, c.Args.end());
        try {
            ApplySettings(probe, plan.Assignments);
        } catch (const EConvertError& e) {
            throw ERefused(e.Message);
        }
    } else if (name == "clock" && verb == "set") {
        std::string text = c.Args[1];
        if (c.Args.size() == 3)
            text += " " + c.Args[2];
        plan.Clock = ParseClock(text);
    } else if (name == "bank") {
        plan.Number = ParseBank(c.Args[1], verb == "save" ? BankSaveRefusal : BankRecallRefusal);
    } else if (name == "erase") {
        if (!c.Yes)
            throw EUsage("erase deletes every recording on the card; add --yes to do it");
    } else if (name == "send" || name == "query") {
        if (c.Args[0].find_first_of("\r\n") != std::string::npos)
            throw EUsage(name + " takes one line, without line breaks");
        plan.Line = Utf8ToCp1250(c.Args[0]);
    }

    const TPortSettings portSettings = PortSettings(c);
    // A target that cannot be written is refused before anything is sent or fetched.
    if (name == "download" && !folder && !plan.ToStdout && format == TFileFormat::Csv)
        file = std::make_unique<TCsvFile>(*c.Output);
    else if (name == "download" && !folder && !plan.ToStdout)
        CheckWritable(*c.Output);

    TInstrumentSession session;
    session.SetCancel(&cancel);
    // The rest of an answer that an earlier run left coming (a download cut short) is waited out
    // before the first command; the operator is told why nothing seems to happen.
    session.OnSettling = [err](bool settling) {
        if (settling)
            Print(err, "varnik-cli: the instrument is still sending the rest of an earlier "
                       "answer; waiting for it to end\n");
    };
    Connect(session, portSettings);

    TNullProgress quiet;
    std::unique_ptr<TTerminalProgress> bar;
    if (!c.Quiet && StderrIsTerminal())
        bar = std::make_unique<TTerminalProgress>(err, StderrColumns());
    IProgress& progress = bar ? static_cast<IProgress&>(*bar) : quiet;

    if (name == "catalog") {
        std::vector<TCatalogRecord> catalog;
        Reported(CatalogFailedHeading, [&] { session.ReadCatalog(progress, catalog); });
        Print(out, c.Json ? CatalogJson(catalog) : CatalogText(catalog));
    } else if (name == "download" && folder) {
        DownloadAll(session, progress, *folder, portSettings, format);
    } else if (name == "download") {
        if (file) {
            TStreamingCsv streaming(*file);
            Reported(DataFailedHeading,
                     [&] { session.ReadRecords(progress, plan.Number, streaming); });
            streaming.Flush();
            file->Commit();
        } else if (!plan.ToStdout) {
            std::vector<TFSData> records;
            TRecordVector sink(records);
            Reported(DataFailedHeading, [&] { session.ReadRecords(progress, plan.Number, sink); });
            SaveRecordingAs(format,
                            TRecordingRef(DownloadInfo(plan.Number, records, portSettings.Name,
                                                       portSettings.BaudRate),
                                          records),
                            *c.Output);
        } else {
            std::vector<TFSData> records;
            TRecordVector sink(records);
            Reported(DataFailedHeading, [&] { session.ReadRecords(progress, plan.Number, sink); });
            WriteStdout(records, out);
        }
    } else if (name == "config") {
        TTriggerSettings settings;
        session.ReadTriggerConfig(settings);
        if (verb == "get") {
            Print(out, Cp1250ToUtf8(c.Json ? SettingsJson(settings) : SettingsText(settings)));
        } else {
            ApplySettings(settings, plan.Assignments);
            session.WriteTriggerConfig(settings);
        }
    } else if (name == "clock" && verb == "get") {
        std::string text;
        if (!session.ReadInstrumentClock(text))
            throw EFailed("the instrument's answer to :SYST:DATE? or :SYST:TIME? does not read "
                          "as a date and time");
        Print(out, Cp1250ToUtf8(text) + "\n");
    } else if (name == "clock" && verb == "set") {
        Reported(ClockSetFailedHeading, [&] {
            session.SetInstrumentTime(plan.Clock.Time);
            session.SetInstrumentDate(plan.Clock.Date);
        });
    } else if (name == "clock") {
        Reported(ClockSyncFailedHeading, [&] {
            session.SetInstrumentTime(LocalTimeOfDay());
            // Read after the time was acknowledged, so that a midnight in between moves both.
            session.SetInstrumentDate(LocalDate());
        });
    } else if (name == "errors") {
        std::vector<std::string> lines;
        session.ReadErrorQueue(quiet, lines);
        for (const std::string& line : lines)
            Print(out, Cp1250ToUtf8(line) + "\n");
    } else if (name == "bank" && verb == "save") {
        Reported(BankSaveFailedHeading, [&] { session.SaveSettingsBank(quiet, plan.Number); });
    } else if (name == "bank") {
        Reported(BankRecallFailedHeading, [&] { session.RecallSettingsBank(quiet, plan.Number); });
    } else if (name == "start") {
        session.StartAcquisition();
    } else if (name == "abort") {
        session.AbortAcquisition();
    } else if (name == "erase") {
        Reported(EraseFailedHeading, [&] { session.EraseCard(); });
    } else if (name == "send") {
        // The line goes out as typed, on a line clean of what an earlier run left coming.
        session.Settle();
        session.SendCommand(plan.Line, false);
        Settle(session.Port());
    } else if (name == "query") {
        Print(out, Cp1250ToUtf8(session.Query(plan.Line)) + "\n");
    }
    if (std::fflush(out) != 0)
        throw EFailed("standard output: " + SystemErrorText(errno));
    return ExitSuccess;
}

} // namespace

int RunCli(const std::vector<std::string>& args, FILE* out, FILE* err, const TCancelToken& cancel) {
    try {
        return Run(ParseCommandLine(args), out, err, cancel);
    } catch (const ECancelled&) {
        PrintMessage(err, "varnik-cli: interrupted");
        return ExitInterrupted;
    } catch (const ERefused& e) {
        PrintMessage(err, Cp1250ToUtf8(e.Message));
        return ExitUsage;
    } catch (const EUsage& e) {
        PrintMessage(err, "varnik-cli: " + Cp1250ToUtf8(e.Message));
        Print(err, "Try 'varnik-cli --help'.\n");
        return ExitUsage;
    } catch (const Exception& e) {
        PrintMessage(err, Cp1250ToUtf8(e.Message));
        return ExitFailure;
    }
}
