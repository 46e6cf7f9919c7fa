// The column search of the data line and the traces: searching outwards from a sample finds what
// the binary search and a plain walk find, for columns of one sample, of a few and of many.

#include "Samples.h"

#include "protocol/varnik.h"
#include "recordings/SampleColumns.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

TEST(SampleColumnsTest, BothSearchesFindTheFirstSampleAtOrRightOfAColumn) {
    std::mt19937 random(3);
    for (const int spread : {1, 3, 40, 2000}) {
        // Non-decreasing times, some columns holding one sample and some many.
        std::vector<TFSData> records;
        int64_t t = 0;
        for (int i = 0; i < 5000; ++i) {
            t += static_cast<int64_t>(random() % spread);
            records.push_back(Sample(StampAfterMidnight(t), 1.0f));
        }
        TChartMapping map;
        map.PlotLeft = 80;
        map.PlotWidth = 1180;
        map.TimeMin = TimeStampToDateTime(records.front().Time);
        map.TimeMax = TimeStampToDateTime(records.back().Time);
        TSampleColumns columns(map, records);
        std::vector<int> x(records.size());
        for (size_t i = 0; i < records.size(); ++i)
            x[i] = map.TimeToX(TimeStampToDateTime(records[i].Time));
        for (int k = 0; k < 3000; ++k) {
            const size_t first = random() % records.size();
            const size_t last = first + random() % (records.size() - first + 1);
            const int column = x[first] + static_cast<int>(random() % 4);
            size_t expected = first;
            while (expected < last && x[expected] < column)
                ++expected;
            ASSERT_EQ(columns.FirstFrom(first, last, column), expected) << spread << " " << k;
            ASSERT_EQ(columns.NextFrom(first, last, column), expected) << spread << " " << k;
        }
    }
}

} // namespace
