// Every format follows a symbolic link to the file it replaces, as the CSV export does.

#include "files/FileFormats.h"

#include "platform/TempFolder.h"
#include "recordings/Samples.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

class FormatLinkTest : public testing::TestWithParam<TFileFormatInfo> {};

TEST_P(FormatLinkTest, ReplacesTheFileALinkPointsTo) {
    TTempFolder folder;
    const std::string real = folder.File("real"), link = folder.File("link");
    TTempFolder::Write(real, "old");
    std::filesystem::create_symlink(real, link);
    TRecordingData recording;
    recording.Records = {Sample(Stamp(2008, 12, 31, 23, 59, 58, 7), 1.5f)};
    SaveRecordingAs(GetParam().Format, recording, link);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_GT(TTempFolder::Read(real).size(), 3u);
    EXPECT_EQ(folder.Names().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Formats, FormatLinkTest, testing::ValuesIn(FileFormats()),
                         [](const testing::TestParamInfo<TFileFormatInfo>& param) {
                             return std::string(param.param.Name);
                         });

} // namespace
