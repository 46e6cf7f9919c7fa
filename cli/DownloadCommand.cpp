// download: one recording to a file or standard output, or every recording into a folder.

#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/FileCommands.h"
#include "cli/InstrumentCommands.h"
#include "cli/JsonOutput.h"
#include "cli/RunContext.h"
#include "cli/Values.h"
#include "session/Texts.h"

#include "platform/Cp1250.h"
#include "platform/IniLocation.h"
#include "platform/SystemError.h"
#include "protocol/CsvWriter.h"
#include "protocol/Records.h"

#include <cerrno>
#include <filesystem>
#include <memory>
#include <optional>

namespace fs = std::filesystem;

namespace {

// Caption of a folder download's bars: which recording of how many.
class TNumberedProgress : public IProgress {
public:
    // Keeps a reference to the inner bar, which must outlive this object. With the suffix " 2/5"
    // the inner bar starts with the given caption followed by " 2/5"; the other calls pass through
    // unchanged.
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
    // Samples reach the file only in full batches, so the caller must call Flush after the last
    // one. Of 10000 samples, two batches of 4096 are written on the way and 1808 wait for that
    // call.
    explicit TStreamingCsv(TCsvFile& file) : File(file) { Pending.reserve(Batch); }
    void Take(const TFSData& sample) override {
        Pending.push_back(sample);
        if (Pending.size() == Batch)
            Flush();
    }
    void Flush() {
        if (!Pending.empty())
            File.Write(Pending.data(), Pending.size());
        // Clearing keeps the vector's capacity, so the memory reserved at the start serves each
        // batch.
        Pending.clear();
    }

private:
    static constexpr size_t Batch = 4096;
    TCsvFile& File;
    std::vector<TFSData> Pending;
};

// The flush belongs to the check: buffered samples may fail to go out only then, and errno is read
// straight after for the message.
void WriteStdout(const std::vector<TFSData>& records, FILE* out) {
    if (!WriteCsv(records, out) || std::fflush(out) != 0)
        throw EFailed(std::string(CsvWriteError) + "\n" + SystemErrorText(errno));
}

// Reads the catalog once, then fetches and saves the recordings one after another in catalog
// order. An exception ends the loop, and the recordings after it are not fetched; the files saved
// earlier remain in run.Written for the error report.
void DownloadAll(TRunContext& run, const fs::path& folder, TFileFormat format) {
    TInstrumentSession& session = run.Session();
    IProgress& progress = run.Progress();
    const TPortSettings& settings = run.PortSettings();
    std::vector<TCatalogRecord> catalog;
    Reported(CatalogFailedHeading, [&] { session.ReadCatalog(progress, catalog); });
    for (size_t i = 0; i < catalog.size(); ++i) {
        TNumberedProgress numbered(progress, " " + std::to_string(i + 1) + "/" +
                                                 std::to_string(catalog.size()));
        std::vector<TFSData> records;
        TRecordVector sink(records);
        Reported(DataFailedHeading,
                 [&] { session.ReadRecords(numbered, static_cast<uint32_t>(i), sink); });
        // The name is made from the samples as well as the index, so it is not known until the
        // recording has been read. That is why this path collects a recording in memory and does
        // not stream it into an open file.
        const std::string csvName = (folder / RecordingFileName(i, records)).string();
        const std::string name =
            format == TFileFormat::Csv ? csvName : WithExtension(csvName, format);
        TNullProgress saving;
        SaveRecordingAs(format,
                        TRecordingRef(DownloadInfo(static_cast<uint32_t>(i), records, settings.Name,
                                                   settings.BaudRate),
                                      records),
                        name, saving, run.Cancel);
        // Added only after the save has returned, so a recording whose save threw is not listed as
        // written.
        run.Written.push_back(
            {static_cast<int64_t>(i), name, FileFormatInfo(format).Name, records.size()});
        // Each name as soon as its file is complete, so a script sees what a failure left.
        if (!run.Command.Json) {
            Print(run.Out, name + "\n");
            std::fflush(run.Out);
        }
    }
    // With --json the result is one object, printed when the whole folder is done. If a recording
    // fails, this line is not reached and the same list goes out in RunCli's error object.
    if (run.Command.Json)
        Print(run.Out, "{\"Folder\":" + JsonString(folder.string()) +
                           ",\"Files\":" + JsonWrittenFiles(run.Written) + "}\n");
}

// The one file written, and with --json what it holds.
void Wrote(TRunContext& run, uint16_t position, TFileFormat format, uint64_t samples) {
    // Call this only after the file is finished, because the list is also what an error report
    // names as written. It reads the -o option without a test, so it is for the paths that have a
    // target file.
    run.Written.push_back({position, *run.Command.Output, FileFormatInfo(format).Name, samples});
    if (run.Command.Json)
        Print(run.Out, JsonWrittenFile(run.Written.back()) + "\n");
}

// Counts what passes on to the next sink.
class TCounted : public IRecordSink {
public:
    // The streaming download keeps no vector of samples whose size could be asked for, so the
    // number for the report is counted as they pass.
    explicit TCounted(IRecordSink& inner) : Inner(inner) {}
    void Take(const TFSData& sample) override {
        ++Count;
        Inner.Take(sample);
    }
    uint64_t Count = 0;

private:
    IRecordSink& Inner;
};

} // namespace

// Takes one of three paths: a folder for --all, a CSV file that is filled while the samples
// arrive, or a read into memory followed by standard output or another format. Format, position,
// option conflicts and the target are all checked before the session is asked for, so a mistake
// there costs no transfer.
int RunDownload(TRunContext& run) {
    const TCliCommand& c = run.Command;
    const TFileFormat format = c.Format ? ParseFileFormat(*c.Format) : TFileFormat::Csv;
    if (c.AllFolder) {
        const fs::path folder(*c.AllFolder);
        std::error_code error;
        fs::create_directories(folder, error);
        // A folder that already exists is no error for create_directories. The further tests catch
        // a path that is not a folder and a folder that takes no files; the system's error text is
        // added only when the creation itself reported one.
        if (error || !fs::is_directory(folder) || !FolderWritable(folder.string()))
            throw EFailed(std::string(CsvCreateError) + "\n" + Utf8ToCp1250(folder.string()) +
                          (error ? ": " + SystemErrorText(error.value()) : ""));
        run.PortSettings();
        DownloadAll(run, folder, format);
        return ExitSuccess;
    }
    const uint16_t position = ParsePosition(c.Args[0]);
    // Leaving out -o means the same as "-o -". Standard output takes only CSV, and no --json,
    // since the object would mix with the samples.
    const bool toStdout = !c.Output || *c.Output == "-";
    if (toStdout && format != TFileFormat::Csv)
        throw EUsage("--format " + *c.Format + " needs -o FILE");
    if (toStdout && c.Json)
        throw EUsage("--json needs -o FILE or --all: standard output carries the samples");
    const TPortSettings& settings = run.PortSettings();
    // A target that cannot be written is refused before anything is sent or fetched.
    std::unique_ptr<TCsvFile> file;
    // A CSV target is opened here and stays open for the streaming below. The other formats are
    // saved from the complete recording, so their target is only probed now and opened again by
    // the save.
    if (!toStdout && format == TFileFormat::Csv)
        file = OpenCsvFile(*c.Output);
    else if (!toStdout)
        CheckWritable(*c.Output);
    TInstrumentSession& session = run.Session();
    IProgress& progress = run.Progress();
    if (file) {
        TStreamingCsv streaming(*file);
        // Each sample passes from the session through the counter to the batching writer and on to
        // the file.
        TCounted counted(streaming);
        Reported(DataFailedHeading, [&] { session.ReadRecords(progress, position, counted); });
        // Flush must come before Commit: up to 4095 samples can still be waiting in the batch and
        // would be missing from the file. If the read throws, neither the commit nor the report is
        // reached.
        streaming.Flush();
        file->Commit();
        Wrote(run, position, format, counted.Count);
        return ExitSuccess;
    }
    // Standard output and the other formats wait for the whole recording, so a read that fails
    // halfway prints no samples and starts no save.
    std::vector<TFSData> records;
    TRecordVector sink(records);
    Reported(DataFailedHeading, [&] { session.ReadRecords(progress, position, sink); });
    if (toStdout) {
        WriteStdout(records, run.Out);
        return ExitSuccess;
    }
    TNullProgress saving; // the download's bar has closed
    SaveRecordingAs(
        format,
        TRecordingRef(DownloadInfo(position, records, settings.Name, settings.BaudRate), records),
        *c.Output, saving, run.Cancel);
    Wrote(run, position, format, records.size());
    return ExitSuccess;
}
