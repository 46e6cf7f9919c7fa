// TAtomicFile: writing behaves as opening the target would (refused up front when it can't be
// opened, links followed, hard links, mode, owner, group and access list kept, in place where no
// temporary can be made), the target changes only on Commit otherwise, and every failure (a full
// disk, a killed process) leaves the old file whole and no temporary file behind.

#include "FileFailures.h"
#include "TempFolder.h"

#include "platform/AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

#ifndef _WIN32
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#endif

namespace {

class AtomicFileTest : public testing::Test {
protected:
    static void Put(TAtomicFile& file, const std::string& bytes) {
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file.Stream()), bytes.size());
    }
    static void WriteVia(const std::string& path, const std::string& bytes) {
        TAtomicFile file(path, "open failed");
        Put(file, bytes);
        file.Commit("write failed");
    }
    // The error number of the refusal, or 0 when the file could be opened.
    static int Refusal(const std::string& path) {
        try {
            TAtomicFile file(path, "Soubor nelze vytvo\xF8it");
        } catch (const EFileError& e) {
            EXPECT_EQ(e.Message, "Soubor nelze vytvo\xF8it");
            return e.SystemError;
        }
        return 0;
    }
    std::vector<std::string> OnlyTarget() const { return {"data.bin"}; }

    TTempFolder Folder;
    // Must stay below Folder, because members are initialized in declaration order and this one
    // calls Folder.File.
    std::string Target = Folder.File("data.bin");
};

TEST_F(AtomicFileTest, CommitReplacesTheTargetAndLeavesNoTemporary) {
    TTempFolder::Write(Target, "old contents that are longer");
    {
        TAtomicFile file(Target, "open failed");
        Put(file, std::string("new\0bytes\r\n", 11));
        std::fflush(file.Stream());
        // Until the commit the target is untouched.
        EXPECT_EQ(TTempFolder::Read(Target), "old contents that are longer");
        EXPECT_FALSE(file.InPlace());
        file.Commit("write failed");
    }
    EXPECT_EQ(TTempFolder::Read(Target), std::string("new\0bytes\r\n", 11));
    EXPECT_EQ(Folder.Names(), OnlyTarget());
}

TEST_F(AtomicFileTest, WithoutCommitNothingChanges) {
    {
        // The inner scope ends the object's life before the checks, so they see what its
        // destructor leaves. The first round has no target beforehand, the second has one.
        TAtomicFile file(Target, "open failed");
        Put(file, "never seen");
    }
    EXPECT_TRUE(Folder.Names().empty());

    TTempFolder::Write(Target, "kept");
    {
        TAtomicFile file(Target, "open failed");
        Put(file, "never seen");
    }
    EXPECT_EQ(TTempFolder::Read(Target), "kept");
    EXPECT_EQ(Folder.Names(), OnlyTarget());
}

TEST_F(AtomicFileTest, OpenFailureThrowsTheCallersMessage) {
    EXPECT_EQ(Refusal(Folder.File("no such folder/data.bin")), ENOENT);
    EXPECT_TRUE(Folder.Names().empty());
}

TEST_F(AtomicFileTest, SecondCommitFails) {
    TAtomicFile file(Target, "open failed");
    Put(file, "x");
    file.Commit("write failed");
    EXPECT_THROW(file.Commit("write failed"), EFileError);
    EXPECT_EQ(TTempFolder::Read(Target), "x");
}

// Whatever the target's name, the temporary's fits where it does: never longer (8 bytes at
// least), in the same folder, and cut between UTF-8 characters.
TEST(TemporaryNameTest, FitsWhereTheTargetsNameFits) {
    struct TCase {
        std::string Target, Expected;
    };
    const std::string long255(255, 'n');
    const std::string czech = std::string(246, 'a') + "\xC5\xBE" + "ab.csv"; // 254 bytes, "ž"
    for (const TCase& c : std::initializer_list<TCase>{
             {"/d/data.csv", "/d/.~XXXXXX"},
             {"a", ".~XXXXXX"},
             {"/d/measurements.csv", "/d/.measurem~XXXXXX"},
             {"/d/" + long255, "/d/." + std::string(247, 'n') + "~XXXXXX"},
             // 246 bytes of the name fit; the "ž" that would be cut in half goes whole.
             {"/d/" + czech, "/d/." + std::string(246, 'a') + "~XXXXXX"},
         }) {
        const std::string name = TemporaryName(c.Target);
        EXPECT_EQ(name, c.Expected) << c.Target.size();
    }
}

#ifndef _WIN32

TEST_F(AtomicFileTest, FullDiskFailsTheCommitAndKeepsTheOldFile) {
    TTempFolder::Write(Target, "the old file");
    TFileSizeLimit limit(64 * 1024);
    ASSERT_TRUE(limit.Active());
    TAtomicFile file(Target, "open failed");
    // Ignore fwrite's own result, as a careless caller would: Commit must still notice.
    const std::string big(1024 * 1024, 'x');
    std::fwrite(big.data(), 1, big.size(), file.Stream());
    try {
        file.Commit("Soubor nelze zapsat");
        ADD_FAILURE() << "committed";
    } catch (const EFileError& e) {
        EXPECT_EQ(e.Message, "Soubor nelze zapsat");
        EXPECT_EQ(e.SystemError, EFBIG) << std::strerror(e.SystemError);
    }
    EXPECT_EQ(TTempFolder::Read(Target), "the old file");
    EXPECT_EQ(Folder.Names(), OnlyTarget());
}

TEST_F(AtomicFileTest, TargetsThatCannotBeOpenedForWritingAreRefusedUpFront) {
    // A folder in the file's place.
    std::filesystem::create_directory(Target);
    TTempFolder::Write(Target + "/inside", "x");
    EXPECT_EQ(Refusal(Target), EISDIR);
    EXPECT_TRUE(std::filesystem::is_directory(Target));
    EXPECT_EQ(Folder.Names(), OnlyTarget());

    // A FIFO that nobody reads: refused at once rather than waiting for a reader.
    const std::string fifo = Folder.File("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    EXPECT_EQ(Refusal(fifo), ENXIO);

    // A read-only file in a writable folder (root may open it, so only for other users).
    const std::string readOnly = Folder.File("read-only.csv");
    TTempFolder::Write(readOnly, "kept");
    ASSERT_EQ(chmod(readOnly.c_str(), 0444), 0);
    if (geteuid() != 0) {
        EXPECT_EQ(Refusal(readOnly), EACCES);
        EXPECT_EQ(TTempFolder::Read(readOnly), "kept");
        struct stat st {};
        ASSERT_EQ(stat(readOnly.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0444u);
    }
    EXPECT_EQ(Folder.Names().size(), 3u);
}

TEST_F(AtomicFileTest, ReadOnlyFolderWritesAnExistingFileInPlaceAndRefusesANewOne) {
    TTempFolder::Write(Target, "the old file, longer than the new one");
    const std::string fresh = Folder.File("new.bin");
    TReadOnlyFolder readOnly(Folder.Path.string());
    if (!readOnly.Active())
        GTEST_SKIP() << "cannot make a folder read-only here";
    {
        TAtomicFile file(Target, "open failed");
        EXPECT_TRUE(file.InPlace());
        Put(file, "new");
        file.Commit("write failed");
    }
    EXPECT_EQ(TTempFolder::Read(Target), "new");
    const int error = Refusal(fresh);
    EXPECT_TRUE(error == EACCES || error == EPERM) << std::strerror(error);
    EXPECT_EQ(Folder.Names(), OnlyTarget());
}

TEST_F(AtomicFileTest, SymbolicLinksAreFollowedToTheRealFile) {
    struct TCase {
        const char* Name;
        std::string Link, LinkTo; // the link to write through, and what it holds
        std::string Real;         // the file that must get the data
        bool Existing;
    };
    std::filesystem::create_directory(Folder.Path / "sub");
    const std::string real = Folder.File("sub/real.csv");
    for (const TCase& c : std::initializer_list<TCase>{
             {"absolute", Folder.File("abs.csv"), real, real, true},
             {"relative", Folder.File("rel.csv"), "sub/real.csv", real, true},
             {"chain", Folder.File("chain.csv"), "abs.csv", real, true},
             {"dangling", Folder.File("dangling.csv"), "sub/created.csv",
              Folder.File("sub/created.csv"), false},
         }) {
        SCOPED_TRACE(c.Name);
        if (c.Existing)
            TTempFolder::Write(real, "old");
        std::filesystem::create_symlink(c.LinkTo, c.Link);
        WriteVia(c.Link, std::string("new through ") + c.Name);
        EXPECT_TRUE(std::filesystem::is_symlink(c.Link));
        EXPECT_EQ(std::filesystem::read_symlink(c.Link).string(), c.LinkTo);
        EXPECT_EQ(TTempFolder::Read(c.Real), std::string("new through ") + c.Name);
    }
    EXPECT_EQ(Folder.Names().size(), 5u); // the links and the folder: no temporary anywhere
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Folder.Path / "sub"), {}), 2);
}

TEST_F(AtomicFileTest, HardLinksStayOneFile) {
    TTempFolder::Write(Target, "old");
    const std::string other = Folder.File("other name");
    ASSERT_EQ(link(Target.c_str(), other.c_str()), 0);
    WriteVia(Target, "new for both");
    EXPECT_EQ(TTempFolder::Read(other), "new for both");
    struct stat a {
    }, b{};
    ASSERT_EQ(stat(Target.c_str(), &a), 0);
    ASSERT_EQ(stat(other.c_str(), &b), 0);
    EXPECT_EQ(a.st_ino, b.st_ino);
    EXPECT_EQ(a.st_nlink, 2u);
}

TEST_F(AtomicFileTest, TheLongestNameTheFileSystemTakesCanBeWritten) {
    const std::string name = Folder.File(std::string(255, 'x'));
    TTempFolder::Write(name, "old");
    ASSERT_EQ(TTempFolder::Read(name), "old");
    WriteVia(name, "new");
    EXPECT_EQ(TTempFolder::Read(name), "new");
    WriteVia(Folder.File(std::string(254, 'y')), "fresh");
    EXPECT_EQ(Folder.Names().size(), 2u);
}

TEST_F(AtomicFileTest, KeepsTheTargetsPermissions) {
    TTempFolder::Write(Target, "old");
    ASSERT_EQ(chmod(Target.c_str(), 0604), 0);
    WriteVia(Target, "new");
    struct stat st {};
    ASSERT_EQ(stat(Target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
}

TEST_F(AtomicFileTest, NewFileGetsTheUsualModeLessTheUmask) {
    const mode_t old = umask(027);
    WriteVia(Target, "new");
    umask(old);
    struct stat st {};
    ASSERT_EQ(stat(Target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u); // not mkstemp's 0600
}

TEST_F(AtomicFileTest, KeepsTheAccessList) {
    TTempFolder::Write(Target, "old");
    // user::rw-, user:12345:rw-, group::r--, mask::rw-, other::r-- in the kernel's layout.
    const uint32_t list[] = {2,          1 | 6u << 16,  0xFFFFFFFF, 2 | 6u << 16,
                             12345,      4 | 4u << 16,  0xFFFFFFFF, 16 | 6u << 16,
                             0xFFFFFFFF, 32 | 4u << 16, 0xFFFFFFFF};
    if (setxattr(Target.c_str(), "system.posix_acl_access", list, sizeof list, 0) != 0)
        GTEST_SKIP() << "no access lists here: " << std::strerror(errno);
    WriteVia(Target, "new");
    uint32_t read[16] = {};
    const ssize_t size = getxattr(Target.c_str(), "system.posix_acl_access", read, sizeof read);
    ASSERT_EQ(size, static_cast<ssize_t>(sizeof list)) << std::strerror(errno);
    EXPECT_EQ(std::memcmp(read, list, sizeof list), 0);
    EXPECT_EQ(TTempFolder::Read(Target), "new");
}

// A file without an access list gets none from its folder's default list when it is replaced,
// whether the temporary is unnamed or, as on file systems without unnamed files, named.
TEST_F(AtomicFileTest, AFileWithoutAnAccessListStaysWithoutOne) {
    // Default: user::rw-, user:12345:rwx, group::r--, mask::rwx, other::---.
    const uint32_t list[] = {2,          1 | 6u << 16,  0xFFFFFFFF, 2 | 7u << 16,
                             12345,      4 | 4u << 16,  0xFFFFFFFF, 16 | 7u << 16,
                             0xFFFFFFFF, 32 | 0u << 16, 0xFFFFFFFF};
    if (setxattr(Folder.Path.c_str(), "system.posix_acl_default", list, sizeof list, 0) != 0)
        GTEST_SKIP() << "no access lists here: " << std::strerror(errno);
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named temporary" : "unnamed temporary");
        std::filesystem::remove(Target);
        TTempFolder::Write(Target, "old"); // gets the default list as it is created
        ASSERT_EQ(removexattr(Target.c_str(), "system.posix_acl_access"), 0);
        ASSERT_EQ(chmod(Target.c_str(), 0640), 0);
        ForceNamedTemporaries(named);
        WriteVia(Target, "new");
        ForceNamedTemporaries(false);
        char read[256];
        EXPECT_LT(getxattr(Target.c_str(), "system.posix_acl_access", read, sizeof read), 0);
        EXPECT_EQ(errno, ENODATA);
        struct stat st {};
        ASSERT_EQ(stat(Target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        EXPECT_EQ(TTempFolder::Read(Target), "new");
        EXPECT_EQ(Folder.Names(), OnlyTarget());
    }
}

// Where the temporary has a name (no unnamed files on this file system), a signal that ends the
// program removes it; the old file is as it was, and the program ends by that signal.
TEST_F(AtomicFileTest, ASignalRemovesANamedTemporary) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        for (const bool existing : {true, false}) {
            SCOPED_TRACE(std::string(strsignal(signal)) + (existing ? ", existing" : ", new"));
            if (existing)
                TTempFolder::Write(Target, "the old file");
            int ready[2];
            ASSERT_EQ(pipe(ready), 0);
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                close(ready[0]);
                std::signal(signal, SIG_DFL);
                ForceNamedTemporaries(true);
                TAtomicFile file(Target, "open failed");
                const std::string block(1 << 20, 'x');
                std::fwrite(block.data(), 1, block.size(), file.Stream());
                std::fflush(file.Stream());
                if (write(ready[1], "r", 1) != 1)
                    _exit(1);
                for (;;)
                    pause();
            }
            close(ready[1]);
            char byte = 0;
            ASSERT_EQ(read(ready[0], &byte, 1), 1);
            close(ready[0]);
            // The named temporary is there while the child writes.
            EXPECT_EQ(Folder.Names().size(), existing ? 2u : 1u);
            ASSERT_EQ(kill(child, signal), 0);
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
            if (existing) {
                EXPECT_EQ(TTempFolder::Read(Target), "the old file");
                EXPECT_EQ(Folder.Names(), OnlyTarget());
            } else {
                EXPECT_TRUE(Folder.Names().empty());
            }
            std::filesystem::remove(Target);
        }
    }
}

// Owner and group are root's to give; the user who may not give them writes the file in place.
TEST_F(AtomicFileTest, KeepsTheOwnerAndGroup) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root may give a file to another user";
    const uid_t nobody = 65534;
    TTempFolder::Write(Target, "old");
    ASSERT_EQ(chown(Target.c_str(), nobody, nobody), 0);
    WriteVia(Target, "new");
    struct stat st {};
    ASSERT_EQ(stat(Target.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, nobody);
    EXPECT_EQ(st.st_gid, nobody);

    // Root's writable file in a folder that anyone may write, written by another user.
    ASSERT_EQ(chown(Target.c_str(), 0, 0), 0);
    ASSERT_EQ(chmod(Target.c_str(), 0666), 0);
    ASSERT_EQ(chmod(Folder.Path.c_str(), 0777), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (setgid(nobody) != 0 || setuid(nobody) != 0)
            _exit(2);
        try {
            TAtomicFile file(Target, "open failed");
            std::fputs("written by nobody", file.Stream());
            file.Commit("write failed");
            _exit(file.InPlace() ? 0 : 3);
        } catch (...) {
            _exit(4);
        }
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_EQ(stat(Target.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_gid, 0u);
    EXPECT_EQ(TTempFolder::Read(Target), "written by nobody");
    EXPECT_EQ(Folder.Names(), OnlyTarget());
}

// A process killed in the middle of a write leaves neither a temporary file nor a changed target.
TEST_F(AtomicFileTest, KilledWhileWritingLeavesNothingBehind) {
    for (const bool existing : {true, false}) {
        SCOPED_TRACE(existing ? "existing target" : "new target");
        if (existing)
            TTempFolder::Write(Target, "the old file");
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            TAtomicFile file(Target, "open failed");
            const std::string block(1 << 20, 'x');
            for (int i = 0; i < 8; ++i)
                std::fwrite(block.data(), 1, block.size(), file.Stream());
            std::fflush(file.Stream());
            raise(SIGKILL);
            _exit(1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        if (existing) {
            EXPECT_EQ(TTempFolder::Read(Target), "the old file");
            EXPECT_EQ(Folder.Names(), OnlyTarget());
        } else {
            EXPECT_TRUE(Folder.Names().empty());
        }
        std::filesystem::remove(Target);
    }
}

#endif

} // namespace
