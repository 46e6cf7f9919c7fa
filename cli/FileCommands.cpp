/*
 * Converts and checks recording files without an instrument, and gives the download its helpers
 * for opening, probing, naming and describing files. Convert and verify both load the whole
 * recording through Open before they write or print a result, so an unreadable input ends in an
 * exception and not in partial output. The helpers that touch a target turn the low-level file
 * error into the message the operator sees.
 */
#include "cli/FileCommands.h"

#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/JsonOutput.h"
#include "cli/Values.h"
#include "files/OutputFile.h"
#include "files/RecordingFile.h"
#include "files/Sha256.h"
#include "session/Texts.h"

#include "platform/AtomicFile.h"
#include "platform/CancelToken.h"
#include "platform/Cp1250.h"
#include "platform/Exception.h"
#include "protocol/CsvWriter.h"
#include "protocol/Progress.h"

#include <ctime>

TFileFormat ParseFileFormat(const std::string& name) {
    TFileFormat format{};
    if (!FileFormatByName(name, format))
        throw EUsage("--format takes csv, excel, xlsx, vcd or rec, not '" + name + "'");
    return format;
}

namespace {

// The heading of a file that cannot be opened, as the program's box has it.
std::string CannotOpen(const std::string& fileName) {
    return OpenFileFailedHeading + Utf8ToCp1250(fileName) + "\n";
}

// Reads the whole file into memory. A failure leaves as a plain Exception with the file's name put
// before the reason, so a more specific type derived from Exception is not kept.
TRecordingData Open(const std::string& fileName, const TCancelToken& cancel) {
    TNullProgress progress;
    TRecordingData recording;
    try {
        OpenRecording(fileName, progress, cancel, recording);
    } catch (const Exception& e) {
        throw Exception(CannotOpen(fileName) + e.Message);
    }
    return recording;
}

void Print(FILE* out, const std::string& text) {
    // Writes by length and not as a C string, so a zero byte inside the text would not cut it
    // short.
    std::fwrite(text.data(), 1, text.size(), out);
}

} // namespace

int RunConvert(const TCliCommand& c, FILE* out, const TCancelToken& cancel) {
    const std::string& input = c.Args[0];
    const std::string& output = c.Args[1];
    TFileFormat format{};
    // The option wins over the extension: with --format vcd and the output "a.csv", VCD is what
    // goes into a.csv. The format is settled before the input is read, so an unknown one costs no
    // loading.
    if (c.Format)
        format = ParseFileFormat(*c.Format);
    else if (!FileFormatByExtension(output, format))
        throw EUsage("say the format with --format: '" + output +
                     "' ends in none of .csv, .xlsx, .vcd, .vrec");
    TRecordingData recording = Open(input, cancel);
    // A CSV brings no caption; the program's window would give it this one.
    if (recording.Info.Caption.empty())
        recording.Info.Caption = OpenedCaption(input, recording.Records);
    TNullProgress progress;
    SaveRecordingAs(format, recording, output, progress, cancel);
    if (c.Json)
        Print(out,
              JsonWrittenFile({-1, output, FileFormatInfo(format).Name, recording.Records.size()}) +
                  "\n");
    return 0;
}

// First finds out which kind of file it has, because only a recording file carries a checksum.
// Reading is the test itself: the words "intact" and "SHA-256 matches" are fixed text, and they
// hold because Open throws on a file it cannot accept before anything is printed.
int RunVerify(const TCliCommand& c, FILE* out, const TCancelToken& cancel) {
    const std::string& name = c.Args[0];
    bool recordingFile = false;
    try {
        recordingFile = IsRecordingFile(name);
    } catch (const Exception& e) {
        throw Exception(CannotOpen(name) + e.Message);
    }
    if (!recordingFile) {
        // A CSV has no checksum to prove; that every line is the program's is all it can show.
        const TRecordingData recording = Open(name, cancel);
        if (c.Json) {
            Print(out, "{\"File\":" + JsonString(name) +
                           ",\"Kind\":\"csv\",\"Intact\":true,\"Samples\":" +
                           std::to_string(recording.Records.size()) + ",\"Checksum\":false}\n");
            return ExitNoChecksum;
        }
        Print(out, name + ": CSV of " + std::to_string(recording.Records.size()) +
                       " samples, every line in the program's format; a CSV carries no checksum, "
                       "so whether it changed since it was saved cannot be told\n");
        return ExitNoChecksum;
    }
    const TRecordingData recording = Open(name, cancel);
    const TRecordingInfo& info = recording.Info;
    if (c.Json) {
        std::string json =
            "{\"File\":" + JsonString(name) + ",\"Kind\":\"rec\",\"Intact\":true,\"Samples\":" +
            std::to_string(recording.Records.size()) + ",\"Caption\":" + JsonString(info.Caption);
        json += ",\"Index\":" +
                (info.CatalogIndex >= 0 ? std::to_string(info.CatalogIndex) : std::string("null"));
        json += ",\"Downloaded\":" + JsonString(info.Downloaded) +
                ",\"Port\":" + JsonString(info.Port) +
                ",\"BaudRate\":" + std::to_string(info.BaudRate) +
                ",\"Program\":" + JsonString(info.Program) + "}\n";
        Print(out, json);
        return 0;
    }
    std::string text = name + ": intact, " + std::to_string(recording.Records.size()) +
                       " samples, SHA-256 matches\n";
    // Leaves out a line whose value is empty, which is why an unknown index or baud rate is passed
    // as an empty string. The JSON form differs: it keeps each key, with null for the index and
    // the plain number for the baud rate.
    auto line = [&text](const char* key, const std::string& value) {
        if (!value.empty())
            text += std::string("  ") + key + value + "\n";
    };
    line("caption:    ", info.Caption);
    line("index:      ", info.CatalogIndex >= 0 ? std::to_string(info.CatalogIndex) : "");
    line("downloaded: ", info.Downloaded);
    line("port:       ", info.Port);
    line("baud rate:  ", info.BaudRate > 0 ? std::to_string(info.BaudRate) : "");
    line("program:    ", info.Program);
    Print(out, text);
    return 0;
}

// The time stamp is taken when this is called, so callers that call it after the read record the
// end of the download and not its start.
TRecordingInfo DownloadInfo(uint32_t index, const std::vector<TFSData>& records,
                            const std::string& port, int baudRate) {
    TRecordingInfo info;
    info.Caption = DownloadCaption(index, records);
    info.CatalogIndex = index;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    // Local time without a zone offset. With a four-digit year it takes 19 characters and the
    // terminator, well inside the buffer.
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &local);
    info.Downloaded = stamp;
    info.Port = port;
    info.BaudRate = baudRate;
    info.Program = RecordingProgram;
    return info;
}

// Passing proves the target could be opened at this moment only; the save opens it again after the
// download and can still fail.
void CheckWritable(const std::string& fileName) {
    try {
        TAtomicFile probe(fileName, CsvCreateError); // dropped uncommitted: nothing is written
    } catch (const EFileError& error) {
        throw Exception(TOutputFile::Message(CsvCreateError, fileName, error.SystemError));
    }
}

// The returned file stays open and the caller owns it; the caller must also commit it when the
// last sample is written.
std::unique_ptr<TCsvFile> OpenCsvFile(const std::string& fileName) {
    try {
        return std::make_unique<TCsvFile>(fileName);
    } catch (const EFileError& error) {
        throw Exception(TOutputFile::Message(CsvCreateError, fileName, error.SystemError));
    }
}

std::string WithExtension(const std::string& csvName, TFileFormat format) {
    // Cuts the three letters "csv" and keeps the dot: "a.csv" becomes "a.", and the extension
    // follows. So the name must end in a three-letter extension, and the format's extension must
    // come without a dot.
    return csvName.substr(0, csvName.size() - 3) + FileFormatInfo(format).Extension;
}
