// varnik-cli on a line that is slow between bytes: a run cut off mid-answer never hands the rest
// of that answer to the next run, at three paces, for queries and catalogs; and a command whose
// result goes to a standard output that was closed fails before it sends anything.

#include "CliRun.h"

#include "simulator/Simulator.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

class CliLine : public testing::Test {
protected:
    void SetUp() override {
        Folder = FreshTestFolder("varnik-cli-line-");
        // The marks of cut answers in a folder of this test's own.
        setenv("XDG_RUNTIME_DIR", (Folder / "state").c_str(), 1);
        Sim = StartTracedSimulator(Folder);
        auto lock = Sim->Lock();
        TCardRecording one;
        one.Settings = TInstrument::DefaultTrigger();
        one.Samples.resize(3);
        Sim->Instrument().Card = {one};
    }
    void TearDown() override {
        Sim.reset();
        fs::remove_all(Folder);
    }
    void Drip(uint32_t ms) {
        auto lock = Sim->Lock();
        Sim->Instrument().Faults.DripMs = ms;
    }
    std::vector<std::string> WithPort(std::vector<std::string> args) const {
        args.insert(args.begin(), {"--port", Sim->SlavePath(), "--baud", "460800"});
        return args;
    }
    TCliResult Run(const std::vector<std::string>& args, const std::vector<int>& closed = {}) {
        return RunCliProgram(WithPort(args), false, "", closed);
    }
    // The command, interrupted as Ctrl+C does `after` the instrument has received `command`;
    // its exit status.
    int RunInterrupted(const std::vector<std::string>& args, const std::string& command,
                       std::chrono::milliseconds after) {
        Sim->ClearReceivedLines();
        const std::string exe = CliProgramPath();
        std::vector<std::string> all = WithPort(args);
        std::vector<char*> argv{const_cast<char*>(exe.c_str())};
        for (std::string& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            execv(exe.c_str(), argv.data());
            _exit(127);
        }
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            const auto lines = Sim->ReceivedLines();
            if (std::find(lines.begin(), lines.end(), command) != lines.end())
                break;
            std::this_thread::sleep_for(1ms);
        }
        std::this_thread::sleep_for(after);
        kill(child, SIGINT);
        int status = 0;
        waitpid(child, &status, 0);
        return status;
    }
    std::string Received() const { return TracedReceived((Folder / "trace").string()); }

    fs::path Folder;
    std::unique_ptr<TSimulator> Sim;
};

class CliDrip : public CliLine, public testing::WithParamInterface<int> {};

TEST_P(CliDrip, AQueryCutOffNeverAnswersTheNextOne) {
    const std::chrono::milliseconds gap(GetParam());
    Drip(static_cast<uint32_t>(gap.count()));
    const std::regex time(R"(\d{1,2},\d{1,2},\d{1,2}(\.\d+)?\n)");
    for (int round = 0; round < 2; ++round) {
        // Three bytes of the date in, and the rest still to come.
        const int status = RunInterrupted({"query", ":SYST:DATE?"}, ":SYST:DATE?", gap * 7 / 2);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
        const TCliResult next = Run({"query", ":SYST:TIME?"});
        EXPECT_EQ(next.Code, 0) << next.Err;
        EXPECT_TRUE(std::regex_match(next.Out, time)) << next.Out;
        EXPECT_NE(next.Err.find("still sending the rest of an earlier answer"), std::string::npos)
            << next.Err;
    }
    // A clean line costs nothing and says nothing.
    const TCliResult clean = Run({"query", ":SYST:TIME?"});
    EXPECT_TRUE(std::regex_match(clean.Out, time)) << clean.Out;
    EXPECT_EQ(clean.Err, "");
}

INSTANTIATE_TEST_SUITE_P(Gaps, CliDrip, testing::Values(10, 50, 200));

// A catalog is read in 60-byte pieces that must each come within the read time-out, so these
// paces are the ones a catalog can come at at all.
class CliDripCatalog : public CliLine, public testing::WithParamInterface<int> {};

TEST_P(CliDripCatalog, ACatalogCutOffLeavesTheNextCatalogsWhole) {
    const std::chrono::milliseconds gap(GetParam());
    Drip(static_cast<uint32_t>(gap.count()));
    // Before the block's header is through, and after it.
    for (const auto after : {gap * 2, gap * 20}) {
        const int status = RunInterrupted({"catalog"}, ":DATA:CAT?", after);
        EXPECT_TRUE(WIFSIGNALED(status)) << "the catalog was not cut off: " << status;
        for (int next = 0; next < 2; ++next) {
            const TCliResult catalog = Run({"catalog"});
            EXPECT_EQ(catalog.Code, 0) << catalog.Err;
            EXPECT_NE(catalog.Out.find("\n0\t3\t"), std::string::npos) << catalog.Out;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Gaps, CliDripCatalog, testing::Values(10, 50));

// Commands whose result is printed: with standard output closed they fail and send nothing.
class CliStdoutClosed : public CliLine,
                        public testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(CliStdoutClosed, FailsBeforeAnythingIsSent) {
    std::vector<std::string> args = GetParam();
    for (std::string& a : args)
        if (a == "FILE") {
            a = (Folder / "one.csv").string();
            ASSERT_EQ(Run({"download", "0", "-o", a}).Code, 0);
        }
    Sim->ClearReceivedLines();
    const TCliResult result = Run(args, {1});
    EXPECT_EQ(result.Code, 1);
    EXPECT_NE(result.Err.find("standard output is closed"), std::string::npos) << result.Err;
    // The round trip of a second command shows that the first sent nothing.
    EXPECT_EQ(Run({"query", ":TRIG:COUN?"}).Out, "100\n");
    EXPECT_EQ(Sim->ReceivedLines(), (std::vector<std::string>{":TRIG:COUN?"}));
}

INSTANTIATE_TEST_SUITE_P(Commands, CliStdoutClosed,
                         testing::Values(std::vector<std::string>{"catalog"},
                                         std::vector<std::string>{"catalog", "--json"},
                                         std::vector<std::string>{"download", "0"},
                                         std::vector<std::string>{"download", "0", "-o", "-"},
                                         std::vector<std::string>{"config", "get"},
                                         std::vector<std::string>{"config", "get", "--json"},
                                         std::vector<std::string>{"clock", "get"},
                                         std::vector<std::string>{"errors"},
                                         std::vector<std::string>{"query", ":SYST:DATE?"},
                                         std::vector<std::string>{"verify", "FILE"},
                                         std::vector<std::string>{"--version"},
                                         std::vector<std::string>{"--help"},
                                         std::vector<std::string>{"help", "catalog"},
                                         std::vector<std::string>{"--list-ports"}));

// Errands that print nothing do them as ever.
TEST_F(CliLine, ErrandsWithoutAResultAreUnaffectedByAClosedStdout) {
    const fs::path target = Folder / "saved.csv";
    EXPECT_EQ(Run({"download", "0", "-o", target.string()}, {1}).Code, 0);
    EXPECT_TRUE(fs::exists(target));
    EXPECT_EQ(Run({"start"}, {1}).Code, 0);
    EXPECT_EQ(Run({"send", ":TRIG:COUN 7"}, {1}).Code, 0);
    EXPECT_EQ(Run({"query", ":TRIG:COUN?"}).Out, "7\n");
}

} // namespace
