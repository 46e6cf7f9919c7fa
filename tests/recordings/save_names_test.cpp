// The save dialogs' suggestions: a caption made a file name that either system accepts, placed in
// the folder used last.

#include "recordings/SaveNames.h"

#include <QDir>
#include <QFileInfo>
#include <QString>

#include <gtest/gtest.h>

// The parameterised test turns captions into file names one case at a time, with no state between
// runs. The folder test is a single sequence instead: RememberFolderOf leaves a folder behind that
// LastFolder and SuggestedFileName then read, so its steps depend on their order.
struct TCaptionCase {
    const char* Caption; // UTF-8
    const char* Extension;
    const char* Name;
};

class CaptionFileNameTest : public ::testing::TestWithParam<TCaptionCase> {};

TEST_P(CaptionFileNameTest, GivesANameEverySystemTakes) {
    const TCaptionCase& c = GetParam();
    EXPECT_EQ(CaptionFileName(QString::fromUtf8(c.Caption), QString::fromLatin1(c.Extension))
                  .toStdString(),
              c.Name);
}

INSTANTIATE_TEST_SUITE_P(
    Captions, CaptionFileNameTest,
    ::testing::Values(TCaptionCase{"DataSet #3 (2008.12.31 23:59:58.07)", "csv",
                                   "DataSet #3 (2008.12.31 23-59-58.07).csv"},
                      TCaptionCase{"kept.vrec (2025.06.30 23:50:00.00)", "xlsx",
                                   "kept.vrec (2025.06.30 23-50-00.00).xlsx"},
                      TCaptionCase{"a/b\\c<d>e|f?g*h\"i", "png", "a-b-c-d-e-f-g-h-i.png"},
                      TCaptionCase{"tab\there\nline", "csv", "tab-here-line.csv"},
                      TCaptionCase{"záznam ", "vcd", "záznam.vcd"},
                      TCaptionCase{"ends with dots...", "pdf", "ends with dots.pdf"},
                      TCaptionCase{"", "csv", "Varnik.csv"},
                      TCaptionCase{" . ", "csv", "Varnik.csv"}));

TEST(SuggestedFileNameTest, FollowsTheFolderUsedLast) {
    // The folders as the system makes a file's absolute: Windows puts its drive before them.
    const QString field = QFileInfo(QStringLiteral("/data/field/x")).absolutePath();
    const QString elsewhere = QFileInfo(QStringLiteral("/elsewhere/x")).absolutePath();
    RememberFolderOf(QStringLiteral("/data/field/first.csv"));
    EXPECT_EQ(LastFolder(), field);
    EXPECT_EQ(SuggestedFileName(QStringLiteral("DataSet #0 (x)"), QStringLiteral("csv")),
              field + QStringLiteral("/DataSet #0 (x).csv"));
    // Only the folder part counts: b.vrec must not show up in the next suggestion, and this folder
    // replaces the earlier one.
    RememberFolderOf(QStringLiteral("/elsewhere/b.vrec"));
    EXPECT_EQ(SuggestedFileName(QStringLiteral("c"), QStringLiteral("png")),
              elsewhere + QStringLiteral("/c.png"));
    RememberFolderOf(QString()); // nothing chosen: the folder stays
    EXPECT_EQ(LastFolder(), elsewhere);
}
