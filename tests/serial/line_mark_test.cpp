// The mark a connection leaves for its port when the line was left unsettled: one file per port in
// the folder given, never outside it whatever the port's name, and only for the same device (a
// pseudo-terminal's number used again by a new one is another device).

#include "support/RawPty.h"

#include "serial/LineMark.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class LineMarkTest : public testing::Test {
protected:
    void SetUp() override {
        Folder = fs::temp_directory_path() / ("varnik-line-mark-" + std::to_string(getpid()));
        fs::remove_all(Folder);
    }
    void TearDown() override { fs::remove_all(Folder); }
    fs::path Folder;
};

TEST_F(LineMarkTest, SetIsPresentUntilCleared) {
    const TLineMark mark(Folder.string(), "/dev/ttyUSB0");
    EXPECT_FALSE(mark.Present());
    mark.Set(); // the folder is made as needed
    EXPECT_TRUE(mark.Present());
    EXPECT_TRUE(TLineMark(Folder.string(), "/dev/ttyUSB0").Present());
    EXPECT_FALSE(TLineMark(Folder.string(), "/dev/ttyUSB1").Present());
    mark.Clear();
    EXPECT_FALSE(mark.Present());
}

TEST_F(LineMarkTest, EveryPortNameStaysAFileInTheFolder) {
    for (const std::string name : {"../../etc/passwd", "..", "COM3", "/tmp/a b\\c:d", ""}) {
        const TLineMark mark(Folder.string(), name);
        mark.Set();
        EXPECT_EQ(fs::path(mark.Path()).parent_path(), Folder) << name;
        EXPECT_TRUE(fs::is_regular_file(mark.Path())) << name;
        EXPECT_TRUE(mark.Present()) << name;
    }
    EXPECT_FALSE(fs::exists(Folder.parent_path() / "etc"));
}

TEST_F(LineMarkTest, AMarkOfAnotherDeviceOfThatNameIsNotPresent) {
    const TRawPty pty = OpenRawPty();
    const TLineMark mark(Folder.string(), pty.Slave);
    mark.Set();
    EXPECT_TRUE(TLineMark(Folder.string(), pty.Slave).Present());
    // Another device's mark under the same name, as a different identity would leave it.
    const TLineMark other(Folder.string(), "/dev/null");
    other.Set();
    fs::rename(other.Path(), mark.Path());
    EXPECT_FALSE(TLineMark(Folder.string(), pty.Slave).Present());
    close(pty.Master);
    close(pty.SlaveKeeper);
}

TEST_F(LineMarkTest, NoFolderNoMark) {
    const TLineMark mark("", "/dev/ttyS0");
    mark.Set();
    EXPECT_FALSE(mark.Present());
    EXPECT_EQ(mark.Path(), "");
}

} // namespace
