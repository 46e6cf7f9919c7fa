// The dataset table's virtual model: the texts of the seven columns, the captions, the row count
// set after the samples arrive, and the model contract checked by QAbstractItemModelTester.

#include "Samples.h"

#include "recordings/DataSetModel.h"

#include <QAbstractItemModelTester>

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

// Checks how samples become the table's texts, first by asking the static text function directly,
// then through the Qt model interface. Each case here gives one record, its row and a column; the
// row matters to the index column, whose text is the row number itself. The model tests build a
// vector first and a model over it, and the model reads that very vector, so changes made to it
// later show through. The visible row count is separate state: it is set by SetItemCount and
// limited by the samples present.
struct TCellCase {
    const char* Name;
    TFSData Record;
    int Row, Column;
    const char* Text;
};

class DataSetCellTest : public testing::TestWithParam<TCellCase> {};

TEST_P(DataSetCellTest, Text) {
    const TCellCase& c = GetParam();
    EXPECT_EQ(TDataSetModel::CellText(c.Record, c.Row, c.Column), c.Text);
}

const TBcdTimeStamp NewYearsEve = {0x58, 0x59, 0x23, 0x31, 0x12, 0x08, 7};

// Trigger bits print as names joined by commas, and none set gives an empty text. The three bit
// columns print eight digits with the highest bit first, so 0x05 reads "#B00000101". The value has
// three decimals without padding: 12.3456 becomes "12.346".
INSTANTIATE_TEST_SUITE_P(
    Columns, DataSetCellTest,
    testing::Values(
        TCellCase{"IndexFirst", Sample(NewYearsEve, 0), 0, TDataSetModel::colIndex, "0"},
        TCellCase{"IndexLarge", Sample(NewYearsEve, 0), 9999999, TDataSetModel::colIndex,
                  "9999999"},
        TCellCase{"Time", Sample(NewYearsEve, 0), 0, TDataSetModel::colTime,
                  "2008.12.31 23:59:58.07"},
        TCellCase{"TriggerNone", Sample(NewYearsEve, 0, 0), 0, TDataSetModel::colTrigger, ""},
        TCellCase{"TriggerTwo", Sample(NewYearsEve, 0, tsTIM | tsEXT), 0, TDataSetModel::colTrigger,
                  "TIM,EXT"},
        TCellCase{"ExtRising", Sample(NewYearsEve, 0, 0, 0x05), 0, TDataSetModel::colExtRising,
                  "#B00000101"},
        TCellCase{"ExtFalling", Sample(NewYearsEve, 0, 0, 0, 0x80), 0, TDataSetModel::colExtFalling,
                  "#B10000000"},
        TCellCase{"DinZero", Sample(NewYearsEve, 0, 0, 0, 0, 0), 0, TDataSetModel::colDIN,
                  "#B00000000"},
        TCellCase{"DinAll", Sample(NewYearsEve, 0, 0, 0, 0, 0xFF), 0, TDataSetModel::colDIN,
                  "#B11111111"},
        TCellCase{"AinOneAndAHalf", Sample(NewYearsEve, 1.5f), 0, TDataSetModel::colAIN, "1.500"},
        TCellCase{"AinNegative", Sample(NewYearsEve, -0.25f), 0, TDataSetModel::colAIN, "-0.250"},
        TCellCase{"AinRounded", Sample(NewYearsEve, 12.3456f), 0, TDataSetModel::colAIN, "12.346"},
        TCellCase{"AinZero", Sample(NewYearsEve, 0.0f), 0, TDataSetModel::colAIN, "0.000"}),
    [](const testing::TestParamInfo<TCellCase>& testInfo) {
        return std::string(testInfo.param.Name);
    });

// Each row carries its mark in a different column: IMM in the first, the value 2 in the second,
// and input 9, or 00001001, in the third. A mix-up of rows therefore shows.
std::vector<TFSData> ThreeSamples() {
    return {Sample(StampAfterMidnight(0), 1.0f, tsIMM), Sample(StampAfterMidnight(1), 2.0f),
            Sample(StampAfterMidnight(2), 3.0f, 0, 0, 0, 9)};
}

TEST(DataSetModelTest, ColumnsAndCaptions) {
    // The vector is a named variable because the model refers to it and does not copy it; it has
    // to outlive the model.
    const std::vector<TFSData> records;
    TDataSetModel model(records);
    ASSERT_EQ(model.columnCount(), 7);
    const char* captions[] = {"Index",       "Time", "Trigger", "Ext Rising",
                              "Ext Falling", "DIN",  "AIN"};
    const int widths[] = {40, 135, 200, 75, 75, 75, 60};
    for (int c = 0; c < 7; ++c) {
        EXPECT_EQ(model.headerData(c, Qt::Horizontal).toString(), QString(captions[c]));
        // The widths are asked of the class, not of a model, so a view can set its columns without
        // going through the header data.
        EXPECT_EQ(TDataSetModel::ColumnWidth(c), widths[c]);
    }
    // Rows have no captions: the index column numbers them instead.
    EXPECT_FALSE(model.headerData(0, Qt::Vertical).isValid());
}

TEST(DataSetModelTest, RowCountIsSetAfterTheSamplesArrive) {
    std::vector<TFSData> records;
    TDataSetModel model(records);
    // The tester listens to the model's signals and aborts at the first breach of Qt's model
    // rules. It is attached before the count changes so that it sees the rows being inserted.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(model.rowCount(), 0);
    // Filling the vector behind the model emits no signal, so the row count must stay 0 until
    // SetItemCount announces the new rows.
    records = ThreeSamples();
    EXPECT_EQ(model.rowCount(), 0); // not until the count is set
    model.SetItemCount(3);
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.data(model.index(2, 0)).toString(), QString("2"));
    EXPECT_EQ(model.data(model.index(2, TDataSetModel::colDIN)).toString(), QString("#B00001001"));
    EXPECT_EQ(model.data(model.index(0, TDataSetModel::colTrigger)).toString(), QString("IMM"));
    EXPECT_EQ(model.data(model.index(1, TDataSetModel::colAIN)).toString(), QString("2.000"));
    // Only the display role has texts; the view asks for others too.
    EXPECT_FALSE(model.data(model.index(1, 1), Qt::EditRole).isValid());
    EXPECT_FALSE(model.flags(model.index(1, 1)).testFlag(Qt::ItemIsEditable));
}

TEST(DataSetModelTest, ACountBeyondTheSamplesNeverReachesPastThem) {
    const std::vector<TFSData> records = ThreeSamples();
    TDataSetModel model(records);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // A count of 10 is cut to the 3 samples there are, and -4 is taken as 0. Without the upper
    // limit a view would ask for rows past the end of the vector.
    model.SetItemCount(10);
    EXPECT_EQ(model.rowCount(), 3);
    // Row 5 is outside the model, so index() returns an invalid index and data() must answer it
    // with an empty variant.
    EXPECT_FALSE(model.data(model.index(5, 0)).isValid());
    model.SetItemCount(-4);
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(DataSetModelTest, CellsAreComputedFromTheSamplesEachTime) {
    // Not const, unlike in the test before, because a sample is changed while the model is in use.
    std::vector<TFSData> records = ThreeSamples();
    TDataSetModel model(records);
    model.SetItemCount(3);
    EXPECT_EQ(model.data(model.index(0, TDataSetModel::colAIN)).toString(), QString("1.000"));
    records[0].AnalogIn = 7.25f; // nothing cached: the next question sees the new value
    EXPECT_EQ(model.data(model.index(0, TDataSetModel::colAIN)).toString(), QString("7.250"));
}

} // namespace
