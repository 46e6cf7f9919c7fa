// Opening as "Otevřít" does: what is refused and with which words (empty files, kinds we do not
// read, content that is not what the extension names, FIFOs, devices and folders, sizes the
// machine cannot hold), and the byte source the readers share, in memory as from a file.

#include "files/ByteSource.h"
#include "files/CsvReader.h"
#include "files/FileFormats.h"
#include "files/RecordingFile.h"
#include "model/RecordingBuilder.h"

#include "platform/CancelToken.h"
#include "platform/Cp1250.h"
#include "platform/Exception.h"
#include "platform/SystemError.h"
#include "platform/TempFolder.h"
#include "protocol/CsvWriter.h"
#include "protocol/Progress.h"
#include "recordings/Samples.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

TNullProgress NoProgress;
const TCancelToken NoCancel;

// The refusal's message in UTF-8, or "opened" when the file opened.
std::string Outcome(const std::string& file) {
    TRecordingData recording;
    try {
        OpenRecording(file, NoProgress, NoCancel, recording);
    } catch (const Exception& e) {
        EXPECT_TRUE(recording.Records.empty());
        return Cp1250ToUtf8(e.Message);
    }
    return "opened";
}

std::string Csv(size_t lines) {
    std::string text;
    char line[CsvLineMax];
    for (size_t i = 0; i < lines; ++i)
        text.append(line, FormatCsvLine(Sample(Stamp(2008, 12, 31, 23, 59, 58, 7),
                                               0.5f * static_cast<float>(i)),
                                        line));
    return text;
}

std::string Recording(size_t samples) {
    TTempFolder folder;
    TRecordingData recording;
    for (size_t i = 0; i < samples; ++i)
        recording.Records.push_back(
            Sample(Stamp(2008, 12, 31, 23, 59, 58, 7), static_cast<float>(i)));
    SaveRecordingAs(TFileFormat::Recording, recording, folder.File("r.vrec"), NoProgress, NoCancel);
    return TTempFolder::Read(folder.File("r.vrec"));
}

struct TKindCase {
    const char* Name;
    const char* File;
    std::string Bytes;
    const char* Said; // part of the message, UTF-8; "opened" for a file that opens
};

class OpenKinds : public testing::TestWithParam<TKindCase> {};

TEST_P(OpenKinds, SaysWhatTheFileIs) {
    TTempFolder folder;
    const std::string file = folder.File(GetParam().File);
    TTempFolder::Write(file, GetParam().Bytes);
    const std::string said = Outcome(file);
    EXPECT_NE(said.find(GetParam().Said), std::string::npos) << said;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpenKinds,
    testing::Values(
        TKindCase{"EmptyRecording", "empty.vrec", "", "Soubor je prázdný (0 B)"},
        TKindCase{"EmptyCsv", "empty.csv", "", "Soubor je prázdný (0 B)"},
        TKindCase{"CsvNamedRecording", "renamed.vrec", Csv(3),
                  "Soubor má příponu .vrec, ale není záznam Varnik"},
        TKindCase{"RecordingNamedCsv", "renamed.csv", Recording(3),
                  "Soubor má příponu .csv, ale je to záznam Varnik"},
        TKindCase{"Workbook", "book.xlsx", std::string("PK\x03\x04", 4) + std::string(40, '\0'),
                  "Soubor je sešit Excelu (XLSX); takové soubory program neotvírá.\nOtevřít lze "
                  "záznam Varnik (*.vrec) a CSV, které program ukládá (*.csv)."},
        TKindCase{"WorkbookNamedCsv", "book.csv", std::string("PK\x03\x04", 4) + "xx",
                  "sešit Excelu"},
        TKindCase{"Dump", "wave.vcd", "$date 2027 $end\n", "(VCD)"},
        TKindCase{"ExcelCsv", "excel.csv", "\xEF\xBB\xBFTime;Trigger\r\n", "CSV pro Excel"},
        TKindCase{"RecordingWithoutExtension", "recording", Recording(2), "opened"},
        TKindCase{"CsvAsText", "lines.txt", Csv(2), "opened"},
        TKindCase{"ForeignText", "notes.txt", "hello\n", "Řádek 1 není řádek CSV"}),
    [](const testing::TestParamInfo<TKindCase>& param) { return param.param.Name; });

// A FIFO, a device, a link to it and a folder: their own reason and the path, never a leftover
// errno; and nothing blocks on the FIFO without a writer.
TEST(OpenKindsTest, WhatIsNoRegularFileSaysSoWithItsPath) {
    TTempFolder folder;
    const std::string fifo = folder.File("fifo.vrec"), link = folder.File("zero.csv");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/zero", link.c_str()), 0);
    for (const std::string& file : {fifo, std::string("/dev/zero"), link, folder.File("")}) {
        errno = ENOENT; // a stale errno must not become the reason
        EXPECT_EQ(Outcome(file), "Soubor nelze otevřít\n" + file + "\nnení obyčejný soubor");
    }
    const std::string missing = folder.File("missing.vrec");
    EXPECT_EQ(Outcome(missing),
              "Soubor nelze otevřít\n" + missing + "\n" + Cp1250ToUtf8(SystemErrorText(ENOENT)));
}

// The readers from memory give what they give from the file.
TEST(ByteSourceTest, MemoryReadsAsTheFileDoes) {
    const std::string recording = Recording(70000), csv = Csv(1000);
    TTempFolder folder;
    TTempFolder::Write(folder.File("r.vrec"), recording);
    TRecordingData fromFile;
    ReadRecordingFile(folder.File("r.vrec"), NoProgress, NoCancel, fromFile);
    TMemorySource source(recording.data(), recording.size(), "r.vrec");
    TRecordingBuilder builder;
    OpenRecording(source, NoProgress, NoCancel, builder);
    const TRecording fromMemory = builder.Finish();
    ASSERT_EQ(fromMemory.Count(), 70000u);
    EXPECT_EQ(0, std::memcmp(fromFile.Records.data(), fromMemory.Records().data(),
                             70000 * sizeof(TFSData)));
    // Built as a download builds it: the index covers every sample.
    EXPECT_EQ(fromMemory.Index().Count(), 70000u);
    TMemorySource text(csv.data(), csv.size(), "x.csv");
    ReadCsvFile(text, NoProgress, NoCancel, builder);
    const TRecording lines = builder.Finish();
    ASSERT_EQ(lines.Count(), 1000u);
    EXPECT_EQ(lines.Records()[999].AnalogIn, 499.5f);
    EXPECT_FALSE(lines.Incomplete());
}

// A large recording read in the pipe's pieces is checked as a small one: one flipped byte in the
// last piece is caught.
TEST(ByteSourceTest, ALargeRecordingIsCheckedToTheLastPiece) {
    std::string bytes = Recording(1200000);
    {
        TMemorySource whole(bytes.data(), bytes.size(), "big.vrec");
        TRecordingBuilder builder;
        ReadRecordingFile(whole, NoProgress, NoCancel, builder);
        const TRecording recording = builder.Finish();
        ASSERT_EQ(recording.Count(), 1200000u);
        EXPECT_EQ(recording.Records().back().AnalogIn, 1199999.0f);
        EXPECT_FALSE(recording.Incomplete());
    }
    bytes[bytes.size() - 40] ^= 1;
    TMemorySource flipped(bytes.data(), bytes.size(), "big.vrec");
    TRecordingBuilder builder;
    EXPECT_THROW(ReadRecordingFile(flipped, NoProgress, NoCancel, builder), Exception);
}

// Sizes from outside under a 4 GB address space, in a child: a recording file that claims 2^28
// samples and a CSV of 1 TB, both sparse, are refused with the figures and never reach an
// allocation that fails.
TEST(SizeCheckTest, SparseFilesThatClaimTooMuchAreRefusedWithTheFigures) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the sanitizer's shadow memory needs the address space the limit takes away";
#endif
    TTempFolder folder;
    const std::string rec = folder.File("huge.vrec"), csv = folder.File("huge.csv");
    {
        std::string head = Recording(0);
        head.resize(head.size() - 32); // the count of 0 and the digest go
        head.resize(head.size() - 8);
        const uint64_t count = 1ull << 28;
        for (int i = 0; i < 8; ++i)
            head.push_back(static_cast<char>(count >> (8 * i)));
        TTempFolder::Write(rec, head);
        std::filesystem::resize_file(rec, head.size() + count * sizeof(TFSData) + 32);
        TTempFolder::Write(csv, Csv(1));
        std::error_code error;
        std::filesystem::resize_file(csv, 1ull << 40, error);
        if (error)
            GTEST_SKIP() << "this file system takes no sparse file of 1 TB: " << error.message();
    }
    struct TSized {
        std::string File, Said;
    };
    for (const TSized& c : {TSized{rec, "Soubor je příliš velký: 268435456 vzorků, 4,3 GB"},
                            TSized{csv, "Soubor je příliš velký: "}}) {
        const pid_t child = fork();
        if (child == 0) {
            rlimit limit{4ull << 30, 4ull << 30};
            setrlimit(RLIMIT_AS, &limit);
            const std::string said = Outcome(c.File);
            std::fprintf(stderr, "%s\n", said.c_str());
            _exit(said.find(c.Said) == 0 && said.find("GB") != std::string::npos ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.File << " " << status;
    }
}

} // namespace
