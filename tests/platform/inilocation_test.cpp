// Where the INI file lives: beside the executable or in the configuration folder, read from the
// other place while only that one holds a file; and the system's configuration folder and
// writability check.

#include "TempFolder.h"

#include "platform/IniLocation.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace {

// Drives the choice of INI path from pure flags up to the real system. The table cases create
// marker files in two temporary folders and hand LocateIni the writable answer as a plain flag, so
// no permissions are involved there. Later tests check the parts that supply such answers: the
// executable's path, the writability probe and, outside Windows, the configuration folder. The
// last one runs LocateProgramIni against a folder whose write permission is really removed, with
// the environment redirected through TEnvironment.
struct TLocationCase {
    const char* Name;
    const char* Program;
    bool Writable, BesideExists, ConfigExists;
    // Write follows Writable alone; Read differs from it only when the write place has no file and
    // the other place has one. MovedBeside (true, false, true) therefore writes 'B' but reads 'C'.
    char Write, Read; // 'B' beside the executable, 'C' in the configuration folder
};

class IniLocationTest : public testing::TestWithParam<TLocationCase> {};

TEST_P(IniLocationTest, ChoosesPlace) {
    const TLocationCase& c = GetParam();
    TTempFolder bin, config;
    const std::string beside = bin.File("varnik.ini");
    const std::string configured = config.File("varnik.ini");
    if (c.BesideExists)
        std::ofstream(beside).put('\n');
    if (c.ConfigExists)
        std::ofstream(configured).put('\n');
    const TIniLocation location = LocateIni(bin.File(c.Program), config.Path.string(), c.Writable);
    // Any path that is neither candidate becomes '?', which no case expects, so a wrong file name
    // fails too.
    auto place = [&](const std::string& path) {
        return path == beside ? 'B' : path == configured ? 'C' : '?';
    };
    EXPECT_EQ(place(location.Write), c.Write) << location.Write;
    EXPECT_EQ(place(location.Read), c.Read) << location.Read;
    EXPECT_EQ(location.InConfigFolder, !c.Writable);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IniLocationTest,
    testing::Values(TLocationCase{"FirstStart", "varnik", true, false, false, 'B', 'B'},
                    TLocationCase{"Beside", "varnik", true, true, true, 'B', 'B'},
                    TLocationCase{"MovedBeside", "varnik", true, false, true, 'B', 'C'},
                    TLocationCase{"SystemWideFirstStart", "varnik", false, false, false, 'C', 'C'},
                    TLocationCase{"SystemWideSeeded", "varnik", false, true, false, 'C', 'B'},
                    TLocationCase{"SystemWideOwn", "varnik", false, true, true, 'C', 'C'},
                    TLocationCase{"NameWithExtension", "varnik.exe", true, false, false, 'B', 'B'}),
    [](const testing::TestParamInfo<TLocationCase>& testInfo) { return testInfo.param.Name; });

TEST(IniLocation, ExecutableIsThisTest) {
    const std::string path = ExecutablePath();
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(std::filesystem::is_regular_file(path)) << path;
    // Searching for a part of the name leaves room for a suffix such as .exe, but the test
    // program's name must contain this text.
    EXPECT_NE(std::filesystem::path(path).filename().string().find("platform_tests"),
              std::string::npos)
        << path;
}

TEST(IniLocation, FolderWritable) {
    TTempFolder folder;
    EXPECT_TRUE(FolderWritable(folder.Path.string()));
    EXPECT_FALSE(FolderWritable(folder.File("missing")));
    // Probing leaves nothing behind.
    EXPECT_TRUE(folder.Names().empty());
}

#ifndef _WIN32
// Sets an environment variable for one test and puts the old value back.
class TEnvironment {
public:
    TEnvironment(const char* name, const char* value) : Name(name) {
        // The old value is copied because a later setenv or unsetenv may invalidate the pointer
        // from getenv.
        if (const char* old = std::getenv(name))
            Old = old, HadOld = true;
        // A null value removes the variable for the test.
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    ~TEnvironment() { HadOld ? setenv(Name, Old.c_str(), 1) : unsetenv(Name); }

private:
    // Only the pointer is kept, so the name must outlive this object; the tests pass literals.
    const char* Name;
    std::string Old;
    // Tells a variable that was unset from one that was set but empty, so each is restored as it
    // was.
    bool HadOld = false;
};

TEST(IniLocation, ConfigFolderFollowsXdg) {
    TEnvironment home("HOME", "/home/someone");
    {
        TEnvironment xdg("XDG_CONFIG_HOME", "/tmp/elsewhere");
        EXPECT_EQ(UserConfigFolder(), "/tmp/elsewhere/Varnik");
    }
    {
        TEnvironment xdg("XDG_CONFIG_HOME", nullptr);
        EXPECT_EQ(UserConfigFolder(), "/home/someone/.config/Varnik");
    }
    {
        // A relative path is ignored, and the folder falls back to the one under HOME.
        TEnvironment xdg("XDG_CONFIG_HOME", "relative/config");
        EXPECT_EQ(UserConfigFolder(), "/home/someone/.config/Varnik");
    }
}

TEST(IniLocation, ProgramBesideItsFolderOrInConfig) {
    TTempFolder bin, config;
    TEnvironment xdg("XDG_CONFIG_HOME", config.Path.c_str());
    const TIniLocation writable = LocateProgramIni(bin.File("varnik"));
    EXPECT_EQ(writable.Write, bin.File("varnik.ini"));
    EXPECT_FALSE(writable.InConfigFolder);
    std::filesystem::permissions(bin.Path, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    if (!FolderWritable(bin.Path.string())) { // root writes everywhere
        const TIniLocation readOnly = LocateProgramIni(bin.File("varnik"));
        EXPECT_EQ(readOnly.Write, (config.Path / "Varnik" / "varnik.ini").string());
        EXPECT_TRUE(readOnly.InConfigFolder);
    }
    // The checks above use EXPECT, which does not leave the test on failure, so the permission is
    // still given back.
    std::filesystem::permissions(bin.Path, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
}
#endif

} // namespace
