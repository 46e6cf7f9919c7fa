// TAtomicFile on a disk that is full to the brim, written by a user who is not root: whether the
// file is replaced through a temporary or written in place (a hard link, a folder that may not be
// written), new content that does not fit is refused with the system's reason and the old file
// stays whole; content that fits where the old one stood is written.

#include "platform/AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const uid_t Nobody = 65534;

std::string Pattern(const char* line, size_t size) {
    std::string text;
    while (text.size() < size)
        text += line;
    text.resize(size);
    return text;
}

std::string ReadFile(const std::string& path) {
    std::string text;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "<unreadable: " + std::string(std::strerror(errno)) + ">";
    char buffer[65536];
    ssize_t n = 0;
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(n));
    close(fd);
    return text;
}

std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, ".."))
                names.push_back(entry->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Fills the file system of `folder` until not one more byte fits.
bool FillToTheBrim(const std::string& folder) {
    const int fd = open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    static const char block[65536] = {};
    while (write(fd, block, sizeof block) > 0) {
    }
    while (write(fd, block, 1) > 0) {
    }
    const bool full = errno == ENOSPC;
    close(fd);
    return full;
}

// Runs `prepare` as root on a fresh 4 MiB tmpfs (in a mount namespace of a child process of its
// own, so nothing outlives the test), fills it up, then runs `write` as the user nobody. What
// `write` returns comes back: empty when all was as expected. "skip: ..." when no tmpfs can be
// mounted here.
std::string OnAFullTmpfs(const std::function<void(const std::string&)>& prepare,
                         const std::function<std::string(const std::string&)>& writeAsNobody) {
    int channel[2];
    if (pipe(channel) != 0)
        return "pipe failed";
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        const auto say = [&](const std::string& text) {
            if (write(channel[1], text.data(), text.size()) < 0)
                _exit(3);
            _exit(0);
        };
        if (geteuid() != 0)
            say("skip: mounting a tmpfs and becoming another user need root");
        char folder[] = "/tmp/varnik-full-XXXXXX";
        if (!mkdtemp(folder))
            say("mkdtemp failed");
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", folder, "tmpfs", 0, "size=4m,mode=0777") != 0) {
            const std::string reason = std::strerror(errno);
            rmdir(folder);
            say("skip: no tmpfs can be mounted here: " + reason);
        }
        prepare(folder);
        if (!FillToTheBrim(folder))
            say("the tmpfs did not fill up");
        if (setgroups(0, nullptr) != 0 || setgid(Nobody) != 0 || setuid(Nobody) != 0)
            say("cannot become the user nobody");
        say(writeAsNobody(folder));
    }
    close(channel[1]);
    std::string message;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = read(channel[0], buffer, sizeof buffer)) > 0)
        message.append(buffer, static_cast<size_t>(n));
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "the child ended with status " + std::to_string(status) + ": " + message;
    // The mount went with the child's namespace; only the empty mount point is left.
    return message;
}

enum class TLayout { Replaced, HardLinked, ReadOnlyFolder };

struct TFullCase {
    const char* Name;
    TLayout Layout;
    size_t NewSize;
    bool Fits;
};

void PrintTo(const TFullCase& c, std::ostream* os) {
    *os << c.Name;
}

class FullDisk : public testing::TestWithParam<TFullCase> {};

constexpr size_t OldSize = 1 << 20;

TEST_P(FullDisk, TheOldFileStaysWholeUnlessTheNewOneFits) {
    const TFullCase& c = GetParam();
    const std::string old = Pattern("2008.05.17 12:30:00.00;2;0;0;0;0.000\r\n", OldSize);
    const std::string fresh = Pattern("2009.01.01 00:00:00.00;66;1;2;3;-1.250\r\n", c.NewSize);
    const auto prepare = [&](const std::string& folder) {
        const std::string target = folder + "/old.csv";
        const int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0 || write(fd, old.data(), old.size()) != static_cast<ssize_t>(old.size()) ||
            fchown(fd, Nobody, Nobody) != 0)
            _exit(4);
        close(fd);
        if (c.Layout == TLayout::HardLinked &&
            link(target.c_str(), (folder + "/other.csv").c_str()))
            _exit(5);
        if (c.Layout == TLayout::ReadOnlyFolder && chmod(folder.c_str(), 0555) != 0)
            _exit(6);
    };
    const auto writeAsNobody = [&](const std::string& folder) -> std::string {
        const std::string target = folder + "/old.csv";
        int error = 0;
        try {
            TAtomicFile file(target, "Soubor nelze vytvo\xF8it");
            if (file.InPlace() != (c.Layout != TLayout::Replaced))
                return "written in place: " + std::to_string(file.InPlace());
            std::fwrite(fresh.data(), 1, fresh.size(), file.Stream());
            file.Commit("Soubor nelze zapsat");
        } catch (const EFileError& e) {
            if (e.Message != "Soubor nelze zapsat")
                return "refused with \"" + e.Message + "\": " + std::strerror(e.SystemError);
            error = e.SystemError;
        }
        std::string problems;
        if (c.Fits && error != 0)
            problems += "refused: " + std::string(std::strerror(error)) + "; ";
        if (!c.Fits && error != ENOSPC)
            problems += "not refused for want of room: " + std::to_string(error) + "; ";
        const std::string now = ReadFile(target);
        if (now != (c.Fits ? fresh : old))
            problems += "the file holds " + std::to_string(now.size()) + " bytes of " +
                        (now.substr(0, 4) == "2009" ? "the new" : "other") + " content; ";
        if (c.Layout == TLayout::HardLinked && ReadFile(folder + "/other.csv") != now)
            problems += "the hard link was split; ";
        std::vector<std::string> expected{"filler", "old.csv"};
        if (c.Layout == TLayout::HardLinked)
            expected.push_back("other.csv");
        if (Names(folder) != expected)
            problems += "files left: " + std::to_string(Names(folder).size()) + "; ";
        return problems;
    };
    const std::string outcome = OnAFullTmpfs(prepare, writeAsNobody);
    if (outcome.rfind("skip: ", 0) == 0)
        GTEST_SKIP() << outcome.substr(6);
    EXPECT_EQ(outcome, "");
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, FullDisk,
    testing::Values(TFullCase{"ReplacedLonger", TLayout::Replaced, OldSize + 200000, false},
                    TFullCase{"ReplacedSameSize", TLayout::Replaced, OldSize, false},
                    TFullCase{"HardLinkedLonger", TLayout::HardLinked, OldSize + 200000, false},
                    TFullCase{"HardLinkedSameSize", TLayout::HardLinked, OldSize, true},
                    TFullCase{"ReadOnlyFolderLonger", TLayout::ReadOnlyFolder, OldSize + 5000,
                              false},
                    TFullCase{"ReadOnlyFolderShorter", TLayout::ReadOnlyFolder, OldSize / 3, true}),
    [](const testing::TestParamInfo<TFullCase>& testInfo) { return testInfo.param.Name; });

} // namespace
