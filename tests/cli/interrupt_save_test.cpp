// varnik-cli interrupted while it saves, in every format, through convert and download --format:
// one SIGINT or two, the old file keeps its bytes and no temporary or scratch file remains.

#include "CliRun.h"
#include "files/FileFormats.h"
#include "files/RecordingFile.h"

#include "platform/CancelToken.h"
#include "protocol/Progress.h"
#include "simulator/Simulator.h"

#include <chrono>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono;

namespace {

std::string FileText(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.push_back(entry.path().lexically_relative(folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

// Whether the process holds a file open inside `folder` (a temporary being written there).
bool HoldsFileIn(pid_t pid, const fs::path& folder) {
    const std::string prefix = folder.string() + "/";
    std::error_code ignored;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ignored)) {
        const fs::path target = fs::read_symlink(fd.path(), ignored);
        if (!ignored && target.string().rfind(prefix, 0) == 0)
            return true;
    }
    return false;
}

bool AnyFileNamed(const fs::path& folder, const std::string& name) {
    std::error_code ignored;
    for (const auto& entry : fs::recursive_directory_iterator(folder, ignored))
        if (entry.path().filename() == name)
            return true;
    return false;
}

std::vector<TFSData> Ramp(size_t count) {
    std::vector<TFSData> records(count);
    for (size_t i = 0; i < count; ++i) {
        TFSData& r = records[i];
        r.Time = {0x08,
                  0x12,
                  0x31,
                  0x23,
                  static_cast<uint8_t>(0x10 + i / 6000 % 5),
                  0x00,
                  static_cast<uint8_t>(i % 100)};
        r.TriggerSource = 2;
        r.DigitalIn = static_cast<uint8_t>(i);
        r.AnalogIn = static_cast<float>(i % 1000) / 100.0f;
    }
    return records;
}

enum class TWhen { Writing, Zipping };

struct TCase {
    TFileFormat Format;
    const char* Name;
    bool Download;
    int Signals;
    TWhen When = TWhen::Writing;
};

std::string CaseName(const testing::TestParamInfo<TCase>& info) {
    const TCase& c = info.param;
    return std::string(c.Download ? "download_" : "convert_") + c.Name + "_" +
           std::to_string(c.Signals) + (c.When == TWhen::Zipping ? "_zipping" : "");
}

class InterruptedSave : public testing::TestWithParam<TCase> {
protected:
    void SetUp() override {
        Folder = FreshTestFolder("varnik-cli-interrupt-");
        fs::create_directories(Folder / "out");
        fs::create_directories(Folder / "scratch");
    }
    void TearDown() override { fs::remove_all(Folder); }

    // Starts varnik-cli with TMPDIR in the scratch folder and interrupts it once it writes into
    // the target's folder (or, for a workbook being zipped, once the zip is under way).
    int RunInterrupted(const std::vector<std::string>& args, std::string& err) {
        const std::string exe = CliProgramPath();
        std::vector<char*> argv{const_cast<char*>(exe.c_str())};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const std::string tmp = "TMPDIR=" + (Folder / "scratch").string();
        std::vector<char*> env{const_cast<char*>(tmp.c_str()), const_cast<char*>("LC_ALL=C"),
                               nullptr};
        const std::string errName = (Folder / "stderr").string();
        const int errFd = open(errName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const pid_t child = fork();
        if (child == 0) {
            const int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(errFd, 2);
            execve(exe.c_str(), argv.data(), env.data());
            _exit(127);
        }
        close(errFd);
        const fs::path out = Folder / "out";
        const auto deadline = steady_clock::now() + seconds(60);
        int seen = 0, status = 0;
        bool sent = false;
        while (steady_clock::now() < deadline) {
            if (waitpid(child, &status, WNOHANG) == child) {
                err = FileText(errName);
                return status;
            }
            // Seen in two looks apart, so that the brief check of the target before a download
            // does not count.
            const bool ready = GetParam().When == TWhen::Zipping
                                   ? AnyFileNamed(Folder / "scratch", "book.xlsx")
                                   : HoldsFileIn(child, out);
            seen = ready ? seen + 1 : 0;
            if (!sent && seen >= 2) {
                for (int i = 0; i < GetParam().Signals; ++i)
                    kill(child, SIGINT);
                sent = true;
            }
            std::this_thread::sleep_for(milliseconds(2));
        }
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        ADD_FAILURE() << "varnik-cli did not end; interrupt " << (sent ? "sent" : "never sent");
        return status;
    }

    fs::path Folder;
};

TEST_P(InterruptedSave, KeepsTheOldFileAndLeavesNothingBehind) {
    const TCase& c = GetParam();
    const std::string target = (Folder / "out" / "old").string();
    const std::string old = "the older file\n";
    { std::ofstream(target, std::ios::binary) << old; }
    std::unique_ptr<TSimulator> sim;
    std::vector<std::string> args;
    if (c.Download) {
        sim = StartTracedSimulator(Folder);
        {
            auto lock = sim->Lock();
            sim->Instrument().Card = {{{}, Ramp(c.Format == TFileFormat::Xlsx ? 400000 : 1500000)}};
        }
        args = {"--port", sim->SlavePath(), "--baud", "460800", "download",
                "0",      "--format",       c.Name,   "-o",     target};
    } else {
        TRecordingData recording;
        recording.Records = Ramp(c.Format == TFileFormat::Xlsx ? 1200000 : 6000000);
        TNullProgress progress;
        const TCancelToken cancel;
        const std::string input = (Folder / "in.vrec").string();
        SaveRecordingFile(recording, input, progress, cancel);
        args = {"convert", input, target, "--format", c.Name};
    }
    const auto started = steady_clock::now();
    std::string err;
    const int status = RunInterrupted(args, err);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT)
        << "status " << status << ", stderr: " << err;
    if (c.Signals == 1) {
        EXPECT_NE(err.find("varnik-cli: interrupted"), std::string::npos) << err;
    }
    EXPECT_EQ(FileText(target), old);
    EXPECT_EQ(Names(Folder / "out"), std::vector<std::string>{"old"});
    EXPECT_EQ(Names(Folder / "scratch"), std::vector<std::string>{});
    std::cout << "      ended "
              << duration_cast<milliseconds>(steady_clock::now() - started).count()
              << " ms after the start\n";
}

std::vector<TCase> Cases() {
    std::vector<TCase> cases;
    for (const bool download : {false, true})
        for (const int signals : {1, 2})
            for (const TFileFormatInfo& format : FileFormats())
                cases.push_back({format.Format, format.Name, download, signals});
    for (const int signals : {1, 2})
        cases.push_back({TFileFormat::Xlsx, "xlsx", false, signals, TWhen::Zipping});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Formats, InterruptedSave, testing::ValuesIn(Cases()), CaseName);

} // namespace
