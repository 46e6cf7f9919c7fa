// TAtomicFile: the target changes only on Commit, keeps its permissions, and every failure
// (creating the temporary, a full disk, the rename) leaves the old file whole and no temporary.

#include "FileFailures.h"
#include "TempFolder.h"

#include "platform/AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

// Each test gets a new fixture object, and so an empty folder with no target file in it yet.
class AtomicFileTest : public testing::Test {
protected:
    static void Put(TAtomicFile &file, const std::string &bytes) {
        // A fatal assertion in a helper returns only from the helper. The test records the failure
        // but runs on.
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file.Stream()), bytes.size());
    }
    std::vector<std::string> OnlyTarget() const { return {"data.bin"}; }

    TTempFolder Folder;
    // Must stay below Folder, because members are initialized in declaration order and this one
    // calls Folder.File.
    std::string Target = Folder.File("data.bin");
};

TEST_F(AtomicFileTest, CommitReplacesTheTargetAndLeavesNoTemporary) {
    // The old text is longer than the 11 new bytes, so overwriting it in place without truncation
    // would leave a tail that the last comparison catches.
    TTempFolder::Write(Target, "old contents that are longer");
    {
        TAtomicFile file(Target, "open failed");
        // The explicit length keeps the embedded null: 3 + 1 + 5 + 2 = 11 bytes. The \r\n would
        // show any newline translation.
        Put(file, std::string("new\0bytes\r\n", 11));
        // Until the commit the target is untouched and the data sits beside it.
        EXPECT_EQ(TTempFolder::Read(Target), "old contents that are longer");
        // The two names are the target and the temporary.
        EXPECT_EQ(Folder.Names().size(), 2u);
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
    try {
        // The parent folder does not exist, hence ENOENT below.
        TAtomicFile file(Folder.File("no such folder/data.bin"), "Soubor nelze vytvo\xF8it");
        ADD_FAILURE() << "opened";
    } catch (const EFileError &e) {
        // The message holds a raw byte that is not valid UTF-8, so this also shows that the text
        // reaches the caller unconverted.
        EXPECT_EQ(e.Message, "Soubor nelze vytvo\xF8it");
        EXPECT_EQ(e.SystemError, ENOENT);
    }
    EXPECT_TRUE(Folder.Names().empty());
}

TEST_F(AtomicFileTest, SecondCommitFails) {
    TAtomicFile file(Target, "open failed");
    Put(file, "x");
    file.Commit("write failed");
    EXPECT_THROW(file.Commit("write failed"), EFileError);
    EXPECT_EQ(TTempFolder::Read(Target), "x");
}

#ifndef _WIN32

TEST_F(AtomicFileTest, FullDiskFailsTheCommitAndKeepsTheOldFile) {
    TTempFolder::Write(Target, "the old file");
    // The limit is 64 KiB and the write below is 1 MiB, so it cannot fit. The existing target is
    // far smaller and stays readable.
    TFileSizeLimit limit(64 * 1024);
    ASSERT_TRUE(limit.Active());
    TAtomicFile file(Target, "open failed");
    // Ignore fwrite's own result, as a careless caller would: Commit must still notice.
    const std::string big(1024 * 1024, 'x');
    std::fwrite(big.data(), 1, big.size(), file.Stream());
    try {
        file.Commit("Soubor nelze zapsat");
        ADD_FAILURE() << "committed";
    } catch (const EFileError &e) {
        EXPECT_EQ(e.Message, "Soubor nelze zapsat");
        EXPECT_EQ(e.SystemError, EFBIG) << std::strerror(e.SystemError);
    }
    EXPECT_EQ(TTempFolder::Read(Target), "the old file");
    EXPECT_EQ(Folder.Names(), OnlyTarget());
}

TEST_F(AtomicFileTest, FailedRenameKeepsTheOldTargetAndRemovesTheTemporary) {
    // A folder with something in it cannot be replaced by a file.
    std::filesystem::create_directory(Target);
    TTempFolder::Write(Target + "/inside", "x");
    TAtomicFile file(Target, "open failed");
    Put(file, "data");
    EXPECT_THROW(file.Commit("write failed"), EFileError);
    EXPECT_TRUE(std::filesystem::is_directory(Target));
    EXPECT_EQ(Folder.Names(), OnlyTarget());
}

TEST_F(AtomicFileTest, ReadOnlyFolderFailsToOpenAndKeepsTheOldFile) {
    TTempFolder::Write(Target, "the old file");
    // A local, so it is destroyed before the fixture's Folder. The folder is writable again by the
    // time its contents have to be deleted.
    TReadOnlyFolder readOnly(Folder.Path.string());
    if (!readOnly.Active())
        GTEST_SKIP() << "cannot make a folder read-only here";
    EXPECT_THROW(TAtomicFile(Target, "open failed"), EFileError);
    EXPECT_EQ(TTempFolder::Read(Target), "the old file");
    EXPECT_EQ(Folder.Names(), OnlyTarget());
}

TEST_F(AtomicFileTest, KeepsTheTargetsPermissions) {
    TTempFolder::Write(Target, "old");
    // 0604 is neither the 0600 of a mkstemp file nor the 0644 that a common umask of 022 gives, so
    // finding it afterwards means it was carried over.
    ASSERT_EQ(chmod(Target.c_str(), 0604), 0);
    TAtomicFile file(Target, "open failed");
    Put(file, "new");
    file.Commit("write failed");
    struct stat st {};
    ASSERT_EQ(stat(Target.c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also holds.
    EXPECT_EQ(st.st_mode & 07777, 0604u);
}

TEST_F(AtomicFileTest, NewFileGetsTheUsualModeLessTheUmask) {
    // The umask belongs to the whole process, so it is put back before the checks. Here 0666 less
    // 027 gives 0640.
    const mode_t old = umask(027);
    {
        TAtomicFile file(Target, "open failed");
        Put(file, "new");
        file.Commit("write failed");
    }
    umask(old);
    struct stat st {};
    ASSERT_EQ(stat(Target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u); // not mkstemp's 0600
}

#endif

} // namespace
