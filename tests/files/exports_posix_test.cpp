// Every format follows a symbolic link to the file it replaces and obeys the file's permissions,
// as the CSV export does.

#include "files/FileFormats.h"

#include "platform/CancelToken.h"
#include "platform/Exception.h"
#include "platform/SystemError.h"
#include "platform/TempFolder.h"
#include "protocol/Progress.h"
#include "recordings/Samples.h"

#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The writers' progress and cancel, where nothing watches or cancels.
TNullProgress NoProgress;
const TCancelToken NoCancel;
} // namespace

namespace {

class FormatLinkTest : public testing::TestWithParam<TFileFormatInfo> {};

TEST_P(FormatLinkTest, ReplacesTheFileALinkPointsTo) {
    TTempFolder folder;
    const std::string real = folder.File("real"), link = folder.File("link");
    TTempFolder::Write(real, "old");
    std::filesystem::create_symlink(real, link);
    TRecordingData recording;
    recording.Records = {Sample(Stamp(2008, 12, 31, 23, 59, 58, 7), 1.5f)};
    SaveRecordingAs(GetParam().Format, recording, link, NoProgress, NoCancel);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_GT(TTempFolder::Read(real).size(), 3u);
    EXPECT_EQ(folder.Names().size(), 2u);
}

// A read-only file is refused, and stays as it was, as opening it for writing would; root ignores
// permissions, so this runs where the tests run as another user.
TEST_P(FormatLinkTest, PermissionsDecideAsOpeningTheFileWould) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root ignores file permissions; the unprivileged run covers this";
    TTempFolder folder;
    const std::string readOnly = folder.File("read-only");
    TTempFolder::Write(readOnly, "kept");
    ASSERT_EQ(chmod(readOnly.c_str(), 0444), 0);
    TRecordingData recording;
    try {
        SaveRecordingAs(GetParam().Format, recording, readOnly, NoProgress, NoCancel);
        ADD_FAILURE() << "written";
    } catch (const Exception& error) {
        EXPECT_EQ(error.Message,
                  "Soubor nelze vytvo\xF8it\n" + readOnly + "\n" + SystemErrorText(EACCES));
    }
    EXPECT_EQ(TTempFolder::Read(readOnly), "kept");
    EXPECT_EQ(folder.Names().size(), 1u);
}

size_t OpenDescriptors() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// A save cancelled half-way gives back every descriptor it took (the workbook's row files too), so
// that a program that cancels many saves does not run out of them.
TEST_P(FormatLinkTest, ACancelledSaveLeavesNoDescriptorOpen) {
    TTempFolder folder;
    TRecordingData large;
    large.Records.assign(300000, Sample(Stamp(2008, 12, 31, 23, 59, 58, 7), 1.5f));
    const size_t before = OpenDescriptors();
    for (int round = 0; round < 3; ++round) {
        TCancelToken token;
        struct TCanceller : TNullProgress {
            explicit TCanceller(TCancelToken& t) : Token(t) {}
            void SetPosition(int position) override {
                if (position > 0)
                    Token.Cancel();
            }
            TCancelToken& Token;
        } canceller(token);
        EXPECT_THROW(SaveRecordingAs(GetParam().Format, large, folder.File("f"), canceller, token),
                     ECancelled);
    }
    EXPECT_EQ(OpenDescriptors(), before);
    EXPECT_TRUE(folder.Names().empty());
}

INSTANTIATE_TEST_SUITE_P(Formats, FormatLinkTest, testing::ValuesIn(FileFormats()),
                         [](const testing::TestParamInfo<TFileFormatInfo>& param) {
                             return std::string(param.param.Name);
                         });

} // namespace
