/*
 * Runs the command line's archive commands: RunSync copies an instrument's recordings into the
 * archive, and RunArchive lists, verifies, exports or shows the log. Both first call OpenArchive,
 * which opens the folder of files and the index database that the rest of the command works on.
 * Results go to the context's Out as tab-separated text or JSON, while RunSync's log lines go to
 * Err, so a script can read Out alone. Failures leave as exceptions; a return value of 1 means the
 * command ran through but found damaged files or recordings not erased.
 */
#include "cli/ArchiveCommands.h"

#include "archive/ArchiveSync.h"
#include "cli/FileCommands.h"
#include "cli/RunContext.h"
#include "cli/Values.h"
#include "files/FileFormats.h"
#include "files/RecordingFile.h"
#include "session/InstrumentSession.h"

#include "platform/Cp1250.h"
#include "platform/Text.h"
#include "protocol/Progress.h"

#include <chrono>
#include <memory>
#include <thread>

namespace {

constexpr const char* ArchiveSection = "Archive";

// The index is built on the database object, so Db stands before Index: members are destroyed in
// reverse order and the index goes first. Holding them by pointer keeps that reference good when
// the struct is moved.
struct TOpenArchive {
    std::unique_ptr<TArchiveFolder> Folder;
    std::unique_ptr<IIndexDatabase> Db;
    std::unique_ptr<TArchiveIndex> Index;
};

// The folder and index from the options, else from section Archive of the INI file.
TOpenArchive OpenArchive(const TCliCommand& c) {
    // The two options fall back differently. An empty folder counts as not given and is looked up
    // in the INI file, but an empty database option is kept as it is, because only its absence
    // leads to the lookup. With a folder given and no database, the database still comes from the
    // INI file.
    std::string folder = c.Archive.value_or(""), db = c.Db.value_or("");
    if (folder.empty() || !c.Db) {
        const TIniFile ini = ProgramIni(c);
        if (folder.empty())
            folder = ini.ReadString(ArchiveSection, "Folder", "");
        if (!c.Db)
            db = ini.ReadString(ArchiveSection, "Database", "");
    }
    if (folder.empty())
        throw EUsage("no archive folder: give --archive FOLDER, or Folder in section Archive of "
                     "varnik.ini");
    TOpenArchive a;
    a.Folder = std::make_unique<TArchiveFolder>(folder);
    a.Db = OpenIndexDatabase(db, folder);
    a.Index = std::make_unique<TArchiveIndex>(*a.Db);
    return a;
}

const char* StateName(TSyncedRecording::TState state) {
    switch (state) {
    case TSyncedRecording::Held:
        return "held";
    case TSyncedRecording::New:
        return "new";
    case TSyncedRecording::Incomplete:
        return "incomplete";
    }
    // Reached only by a value outside the three states. With no default in the switch, a compiler
    // can warn when a state is added and not named here.
    return "";
}

std::string SyncText(const TSyncResult& r) {
    std::string text = "Position\tSamples\tState\tSHA-256\n";
    for (const TSyncedRecording& s : r.Recordings)
        text += std::to_string(s.Position) + "\t" + std::to_string(s.Samples) + "\t" +
                StateName(s.State) + "\t" + s.Sha256 + "\n";
    return text;
}

// State names and hashes go in unescaped, since they hold nothing JSON would need escaped; text
// from elsewhere passes through JsonString. NotErased appears here but not in SyncText, whose
// readers find it in the log lines.
std::string SyncJson(const TSyncResult& r) {
    std::string json = "{\"Instrument\":" + JsonString(r.Instrument) +
                       ",\"Card\":" + std::to_string(r.Card) + ",\"Recordings\":[";
    for (size_t i = 0; i < r.Recordings.size(); ++i) {
        const TSyncedRecording& s = r.Recordings[i];
        json += std::string(i ? "," : "") + "{\"Position\":" + std::to_string(s.Position) +
                ",\"Samples\":" + std::to_string(s.Samples) + ",\"State\":\"" + StateName(s.State) +
                "\",\"Sha256\":\"" + s.Sha256 + "\"}";
    }
    json += std::string("],\"Erased\":") + (r.Erased ? "true" : "false") + ",\"NotErased\":[";
    for (size_t i = 0; i < r.NotErased.size(); ++i)
        json += std::string(i ? "," : "") + JsonString(r.NotErased[i]);
    return json + "]}\n";
}

// Sleeps `seconds` in small steps, so that an interrupt ends the wait at once.
void Wait(int seconds, const TCancelToken& cancel) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        cancel.ThrowIfCancelled();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Catches a cancel that came during the last sleep, and gives a wait of 0 seconds its one
    // check.
    cancel.ThrowIfCancelled();
}

// The order of the fields must follow the header line. Name, Bytes and Entry are given only by
// RecordingsJson.
std::string RecordingsText(const std::vector<TArchivedRecording>& found) {
    std::string text =
        "Instrument\tCard\tPosition\tFirst\tLast\tSamples\tComplete\tSHA-256\tDownloaded\tPort\n";
    for (const TArchivedRecording& r : found)
        text += r.Instrument + "\t" + std::to_string(r.Card) + "\t" + std::to_string(r.Position) +
                "\t" + r.FirstSample + "\t" + r.LastSample + "\t" + std::to_string(r.Samples) +
                "\t" + (r.Complete ? "yes" : "no") + "\t" + r.Sha256 + "\t" + r.Downloaded + "\t" +
                r.Port + "\n";
    return text;
}

std::string RecordingsJson(const std::vector<TArchivedRecording>& found) {
    std::string json = "[";
    for (size_t i = 0; i < found.size(); ++i) {
        const TArchivedRecording& r = found[i];
        json +=
            std::string(i ? "," : "") + "{\"Instrument\":" + JsonString(r.Instrument) +
            ",\"Card\":" + std::to_string(r.Card) + ",\"Position\":" + std::to_string(r.Position) +
            ",\"Name\":" + JsonString(r.Name) + ",\"First\":" + JsonString(r.FirstSample) +
            ",\"Last\":" + JsonString(r.LastSample) + ",\"Samples\":" + std::to_string(r.Samples) +
            ",\"Complete\":" + (r.Complete ? "true" : "false") + ",\"Sha256\":\"" + r.Sha256 +
            "\",\"Bytes\":" + std::to_string(r.Bytes) +
            ",\"Downloaded\":" + JsonString(r.Downloaded) + ",\"Port\":" + JsonString(r.Port) +
            ",\"Entry\":" + JsonString(r.Entry) + "}";
    }
    return json + "]\n";
}

// Checks each file the index names, going on after a bad one so that one run reports them all.
// Returns 1 if at least one failed; an index without files gives 0.
int Verify(TOpenArchive& a, FILE* out, bool json) {
    size_t bad = 0;
    std::string text = json ? "[" : "";
    const auto files = a.Index->Files();
    for (size_t i = 0; i < files.size(); ++i) {
        std::string reason;
        const bool ok = a.Folder->Verify(files[i].first, reason);
        bad += ok ? 0 : 1;
        if (json)
            text += std::string(i ? "," : "") + "{\"Sha256\":\"" + files[i].first +
                    "\",\"Ok\":" + (ok ? "true" : "false") +
                    ",\"Problem\":" + (ok ? "null" : JsonString(reason)) + "}";
        else
            text += files[i].first + "\t" + (ok ? "ok" : reason) + "\n";
    }
    if (json)
        text += "]\n";
    else
        text += std::to_string(files.size()) + " files, " + std::to_string(bad) +
                " missing or damaged\n";
    Print(out, text);
    return bad == 0 ? 0 : 1;
}

// Expects Args[1] and Output to be set, as both are read unchecked. Without JSON a successful
// export prints nothing.
int Export(TOpenArchive& a, const TCliCommand& c, TRunContext& run) {
    const std::string& prefix = c.Args[1];
    // 64 digits are a whole SHA-256. Capitals are refused, not converted: 0a1b2c3d passes,
    // 0A1B2C3D does not.
    if (prefix.size() < 8 || prefix.size() > 64 ||
        prefix.find_first_not_of("0123456789abcdef") != std::string::npos)
        throw EUsage("archive export needs at least 8 lower-case hexadecimal digits of a "
                     "SHA-256, not '" +
                     prefix + "'");
    const std::vector<TArchivedRecording> found = a.Index->WithHash(prefix);
    std::string sha256;
    // Several entries may share one hash, as when the same content is indexed twice, and that is
    // no conflict. Only a second, different hash makes the prefix ambiguous. Afterwards sha256
    // holds the full hash, which FileFor needs.
    for (const TArchivedRecording& r : found)
        if (!sha256.empty() && r.Sha256 != sha256)
            throw Exception("'" + prefix + "' begins more than one SHA-256 in the archive");
        else
            sha256 = r.Sha256;
    if (found.empty())
        throw Exception("no recording in the archive has a SHA-256 beginning with " + prefix);
    TFileFormat format{};
    // The extension is looked at only when no format was given, so an explicit format wins over
    // the file name.
    if (c.Format)
        format = ParseFileFormat(*c.Format);
    else if (!FileFormatByExtension(*c.Output, format))
        throw EUsage("say the format with --format: '" + *c.Output +
                     "' ends in none of .csv, .xlsx, .vcd, .vrec");
    // Done before the recording is read, so that an output that can't be written fails early.
    CheckWritable(*c.Output);
    TRecordingData recording;
    TNullProgress quiet;
    ReadRecordingFile(a.Folder->FileFor(sha256), quiet, run.Cancel, recording);
    // Where it came from is the index's: the first entry that names it.
    const TArchivedRecording& r = found.front();
    // These must follow ReadRecordingFile, which fills the recording; the caption is also made
    // from the records just read.
    recording.Info.CatalogIndex = r.Position;
    recording.Info.Port = r.Port;
    recording.Info.Downloaded = r.Downloaded;
    recording.Info.Caption = DownloadCaption(static_cast<uint32_t>(r.Position), recording.Records);
    SaveRecordingAs(format, recording, *c.Output, quiet, run.Cancel);
    const TWrittenFile written{r.Position, *c.Output, FileFormatInfo(format).Name,
                               recording.Records.size()};
    run.Written.push_back(written);
    if (c.Json)
        Print(run.Out, JsonWrittenFile(written) + "\n");
    return 0;
}

} // namespace

int RunSync(TRunContext& run) {
    const TCliCommand& c = run.Command;
    FILE* const out = run.Out;
    FILE* const err = run.Err;
    // 0 stands for a single round, so a watch of 0 is the same as none. The text must begin with a
    // number, or stoi throws.
    const int watch = c.Watch ? std::stoi(*c.Watch) : 0;
    TOpenArchive a = OpenArchive(c);
    // Once per run, ahead of the first round, and not repeated while watching.
    TidyArchive(*a.Folder, *a.Index);
    const TPortSettings port = run.PortSettings();
    TSyncOptions options;
    options.Port = port.Name;
    options.Instrument = c.InstrumentName.value_or("");
    options.EraseAfterVerify = c.EraseAfterVerify;
    options.Cancel = &run.Cancel;
    auto log = [err](const std::string& line) {
        Print(err, "varnik-cli: " + line + "\n");
        std::fflush(err);
    };
    auto once = [&]() {
        // A session of its own for each round, so that an instrument unplugged and plugged in
        // again is opened afresh.
        TRunContext round(c, out, err, run.Cancel, run.Written);
        // Progress is shown for a single round only; a watch runs quietly. The cast gives both
        // branches the common type IProgress.
        IProgress& progress = watch ? static_cast<IProgress&>(round.Quiet) : round.Progress();
        const TSyncResult result =
            SyncInstrument(round.Session(), progress, *a.Folder, *a.Index, options, log);
        Print(out, c.Json ? SyncJson(result) : SyncText(result));
        // A watch goes on running, so without the flush a reader of a pipe could wait long for a
        // round's result.
        std::fflush(out);
        for (const std::string& line : result.NotErased)
            log("not erased, " + line);
        return result.NotErased.empty() ? 0 : 1;
    };
    if (!watch)
        return once();
    // The name used for events logged below: the port stands in when no instrument name was given.
    const std::string instrument = options.Instrument.empty() ? port.Name : options.Instrument;
    bool reachable = true;
    for (;;) {
        try {
            // The result is dropped here: recordings not erased are logged but don't end the
            // watch.
            once();
            if (!reachable)
                a.Index->Log(instrument, "the instrument answers again");
            // Set only after the log entry is written. If the index fails in between, the flag
            // stays false and the next good round logs the return.
            reachable = true;
            Wait(watch, run.Cancel);
        } catch (const ECancelled&) {
            // Stands ahead of the general handler, so that a cancel ends the loop and isn't
            // retried as a failure. A cancel during a Wait inside a handler also leaves the loop,
            // as handlers of the same try don't catch it.
            throw;
        } catch (const EIndexDatabase& e) {
            // The index out of reach (a server restarting) is waited out like the instrument.
            log("the index cannot be reached: " + Cp1250ToUtf8(e.Message));
            // Retries come after 5 seconds at the latest: a watch of 60 waits 5 here, a watch of 2
            // waits 2. The reachable flag is left alone, as this says nothing about the
            // instrument.
            Wait(std::min(watch, 5), run.Cancel);
        } catch (const Exception& e) {
            std::string message = Cp1250ToUtf8(e.Message);
            // Keeps the message on one line, both in the log output and in the tab-separated event
            // list.
            std::replace(message.begin(), message.end(), '\n', ' ');
            log(message);
            // Said once in the index, not at every try while the instrument is away.
            if (reachable) {
                // An index failure here must not end the watch. The event is then lost, since the
                // flag below turns false either way.
                try {
                    a.Index->Log(instrument, message);
                } catch (const EIndexDatabase&) {
                }
            }
            reachable = false;
            Wait(std::min(watch, 5), run.Cancel);
        }
    }
}

// Without arguments it lists. A verb other than verify, export and log also ends in the search at
// the bottom.
int RunArchive(TRunContext& run) {
    const TCliCommand& c = run.Command;
    FILE* const out = run.Out;
    TOpenArchive a = OpenArchive(c);
    const std::string verb = c.Args.empty() ? "list" : c.Args[0];
    if (verb == "verify")
        return Verify(a, out, c.Json);
    if (verb == "export")
        return Export(a, c, run);
    if (verb == "log") {
        std::string text = c.Json ? "[" : "";
        const auto events = a.Index->Events(200);
        for (size_t i = 0; i < events.size(); ++i) {
            const TArchiveEvent& e = events[i];
            if (c.Json)
                text += std::string(i ? "," : "") + "{\"At\":" + JsonString(e.At) +
                        ",\"Instrument\":" + JsonString(e.Instrument) +
                        ",\"Text\":" + JsonString(e.Text) + "}";
            else
                text += e.At + "\t" + e.Instrument + "\t" + e.Text + "\n";
        }
        Print(out, c.Json ? text + "]\n" : text);
        return 0;
    }
    // Options not given become empty strings in the filter. The instrument comes from Instrument
    // here, while RunSync takes InstrumentName, a separate option.
    TArchiveFilter filter;
    filter.Instrument = c.Instrument.value_or("");
    filter.From = c.From.value_or("");
    filter.To = c.To.value_or("");
    filter.Text = c.Text.value_or("");
    const std::vector<TArchivedRecording> found = a.Index->Search(filter);
    Print(out, c.Json ? RecordingsJson(found) : RecordingsText(found));
    return 0;
}
