// varnik-sim's command line: the options as parsed, the refusals, --help, and the executable
// itself on its pseudo-terminal until SIGTERM.
#include "SimTestUtil.h"

#include "simulator/CommandLine.h"

#include <csignal>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program. It is handed to posix_spawn so that the child gets
// the test's own environment.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// Covers both ways to give a value, as the next argument and after an equals sign. The value of
// --refuse-with starts with a dash and must still be taken as a value, not as an option.
TEST(CommandLine, EveryOptionSetsItsField) {
    const TCommandLine c =
        ParseCommandLine({"--link", "/tmp/l", "--card=/tmp/c", "--demo", "--no-pacing", "--trace",
                          "/tmp/t", "--silent", "--bad-header", "--short-block", "12",
                          "--drop-trailer", "--stop-reading", "--refuse", ":TRIG:COUN",
                          "--refuse-with", "-221,\"Settings conflict\"", "--vanish-after", "100"});
    const TSimulatorOptions& o = c.Options;
    EXPECT_FALSE(c.Help);
    EXPECT_EQ(o.LinkPath, "/tmp/l");
    EXPECT_EQ(o.CardFile, "/tmp/c");
    EXPECT_TRUE(o.Demo);
    EXPECT_FALSE(o.Pacing);
    EXPECT_EQ(o.TraceFile, "/tmp/t");
    EXPECT_TRUE(o.Faults.Silent);
    EXPECT_TRUE(o.Faults.BadHeader);
    EXPECT_EQ(o.Faults.ShortBlockBy, 12u);
    EXPECT_TRUE(o.Faults.DropTrailer);
    EXPECT_TRUE(o.Faults.StopReading);
    EXPECT_EQ(o.Faults.RefuseCommand, ":TRIG:COUN");
    EXPECT_EQ(o.Faults.RefuseWith, "-221,\"Settings conflict\"");
    EXPECT_EQ(o.Faults.VanishAfterBytes, 100);
}

TEST(CommandLine, DefaultsArePacedAndFaultless) {
    const TCommandLine c = ParseCommandLine({});
    EXPECT_TRUE(c.Options.Pacing);
    EXPECT_FALSE(c.Options.Demo);
    // -1 means the fault is off. The command line refuses it as a value, so it cannot be mistaken
    // for a byte count; see the cases below.
    EXPECT_EQ(c.Options.Faults.VanishAfterBytes, -1);
    EXPECT_TRUE(ParseCommandLine({"--help"}).Help);
}

TEST(CommandLine, RefusesWhatItCannotUse) {
    // Covers an unknown option, values that are missing, empty, not numeric, followed by letters
    // or out of range, a value given to a plain switch, --refuse-with without --refuse, and a
    // stray argument. Each list needs at least one element because the failure message prints
    // args[0].
    const std::vector<std::vector<std::string>> cases = {{"--bogus"},
                                                         {"--link"},
                                                         {"--link", ""},
                                                         {"--short-block"},
                                                         {"--short-block", "x"},
                                                         {"--short-block", "0"},
                                                         {"--vanish-after", "-1"},
                                                         {"--vanish-after", "12abc"},
                                                         {"--demo=yes"},
                                                         {"--refuse-with", "-1,\"x\""},
                                                         {"extra"}};
    for (const auto& args : cases)
        EXPECT_THROW(ParseCommandLine(args), std::invalid_argument) << args[0];
}

TEST(CommandLine, HelpListsEveryOption) {
    // The options are looked up together with their placeholder, so the usage text must name the
    // value as well as the option.
    const std::string usage = UsageText();
    for (const char* option :
         {"--link PATH", "--card FILE", "--demo", "--no-pacing", "--trace FILE", "--silent",
          "--bad-header", "--short-block N", "--drop-trailer", "--stop-reading", "--refuse PREFIX",
          "--refuse-with LINE", "--vanish-after N", "--help"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
}

#ifdef VARNIK_SIM_EXE

// Runs varnik-sim with `args`; its standard output comes through `out`.
pid_t Spawn(const std::vector<std::string>& args, int& out) {
    // Returns the child's pid, or -1 on failure. If pipe() fails, `out` is left as it was;
    // otherwise it holds the read end, which the caller must close, usually through ReadAll.
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // These actions run in the child before the program starts: its standard output becomes the
    // write end of the pipe, and the read end, of no use there, is closed.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<char*> argv;
    std::string exe = VARNIK_SIM_EXE;
    argv.push_back(exe.data());
    // posix_spawn wants pointers to writable characters, which the const `args` cannot give. `exe`
    // and `copy` must stay alive and unchanged until the call, as argv points into them.
    std::vector<std::string> copy = args;
    for (std::string& a : copy)
        argv.push_back(a.data());
    // The null pointer marks the end of the argument list.
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    // The parent then closes its own write end. If it stayed open, reading the pipe would never
    // reach the end, even after the child has exited, and ReadAll would hang.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    out = pipeFds[0];
    return pid;
}

// Blocks until the write end is closed everywhere, which for a spawned simulator means until it
// exits. It closes `fd` too, so call it once per descriptor.
std::string ReadAll(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, size_t(n));
    ::close(fd);
    return text;
}

// Waits for the child and reaps it. A child killed by a signal gives -1, so a 0 after SIGTERM
// proves the signal was handled and the program ended by itself.
int ExitStatus(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Executable, ServesUntilSigtermThenRemovesItsLink) {
    char pattern[] = "/tmp/varnik-sim-exe-XXXXXX";
    const fs::path dir = mkdtemp(pattern);
    const std::string link = (dir / "ttyVARNIK").string();
    int out = -1;
    const pid_t pid = Spawn({"--demo", "--no-pacing", "--link", link}, out);
    ASSERT_GT(pid, 0);
    // The first line is the slave's path, flushed at once.
    std::string first;
    char c;
    // Read byte by byte so that nothing after the line feed is taken from the pipe; ReadAll later
    // shows that no more was printed.
    while (::read(out, &c, 1) == 1 && c != '\n')
        first += c;
    EXPECT_EQ(first.rfind("/dev/pts/", 0), 0u) << first;
    EXPECT_EQ(fs::read_symlink(link).string(), first);
    for (int round = 0; round < 2; ++round) { // the port closed and opened again
        // Local to the loop body, so its destructor runs before the second round opens the link
        // again.
        TComPort port;
        port.ReadTimeout = 2000;
        port.Open(link);
        port.Setup(460800, 8, 0, 0, false, true);
        WriteText(port, "*IDN?\n");
        EXPECT_EQ(ReadUntil(port, "\n"), "Varnik simulator,0,1.0");
        WriteText(port, ":DATA:CAT?\n");
        // The demo card has five recordings, with 60 bytes of catalog for each: 300 bytes.
        EXPECT_EQ(ReadRawBlock(port).size(), 5 * 60u);
    }
    kill(pid, SIGTERM);
    // Waiting for the exit comes before looking for the link, which may still be there while the
    // program shuts down.
    EXPECT_EQ(ExitStatus(pid), 0);
    EXPECT_EQ(ReadAll(out), "");
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
    fs::remove_all(dir);
}

TEST(Executable, ExitsWhenTheInstrumentVanishes) {
    int out = -1;
    const pid_t pid = Spawn({"--no-pacing", "--vanish-after", "3"}, out);
    ASSERT_GT(pid, 0);
    std::string path;
    char c;
    while (::read(out, &c, 1) == 1 && c != '\n')
        path += c;
    TComPort port;
    port.ReadTimeout = 2000;
    port.Open(path);
    port.Setup(460800, 8, 0, 0, false, true);
    WriteText(port, ":DATA:CAT?\n");
    char head[3];
    port.Read(head, 3);
    // The catalog of an empty card is the block \"#10\" and a line feed. Three bytes get through;
    // the fourth is never sent, and the read ends with the lost-port code instead.
    EXPECT_EQ(std::string(head, 3), "#10");
    EXPECT_EQ(PortErrorOf([&] { port.Read(head, 1); }), 9996);
    // No signal is sent here: the program must end by itself, and with success.
    EXPECT_EQ(ExitStatus(pid), 0);
    ReadAll(out);
}

TEST(Executable, HelpAndBadOptions) {
    int out = -1;
    pid_t pid = Spawn({"--help"}, out);
    ASSERT_GT(pid, 0);
    // The output is read to its end before the wait, so the child cannot get stuck on a full pipe.
    EXPECT_EQ(ReadAll(out), UsageText());
    EXPECT_EQ(ExitStatus(pid), 0);
    pid = Spawn({"--bogus"}, out);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(ReadAll(out), "");
    EXPECT_EQ(ExitStatus(pid), 2);
    pid = Spawn({"--card", "/nonexistent-dir/card"}, out);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(ReadAll(out), ""); // no path printed: it did not start
    // The exit status tells the cases apart: 0 for help, 2 for a command line it cannot use, 1 for
    // a start that failed.
    EXPECT_EQ(ExitStatus(pid), 1);
}

#endif

} // namespace
