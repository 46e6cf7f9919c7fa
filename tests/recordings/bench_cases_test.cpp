// The bench on the shared table of measurement cases (tests/data/measure-cases.tsv), which the
// Python package's and varnik-cli's tests check too: with its cursors on the samples nearest each
// row's two times, the bench shows the row's figures.

#include "files/FileFormats.h"
#include "model/ChartIndex.h"

#include "platform/CancelToken.h"
#include "protocol/Progress.h"
#include "recordings/ChartBench.h"
#include "recordings/ChartPage.h"
#include "recordings/ChartView.h"
#include "recordings/uDataSet.h"

#include <QApplication>
#include <QTabWidget>

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// File names are appended with their own leading slash, so the path is expected without one at its
// end.
const std::string Data = VARNIK_TEST_DATA;

using TCase = std::map<std::string, std::string>;

// The first line that is neither empty nor a # comment names the columns; each later one becomes a
// map from column name to cell text. A file that cannot be opened gives an empty list, not an
// error, so the caller has to check the size.
std::vector<TCase> Cases() {
    std::ifstream file(Data + "/measure-cases.tsv");
    std::vector<TCase> cases;
    std::vector<std::string> header;
    for (std::string line; std::getline(file, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> cells;
        std::istringstream row(line);
        for (std::string cell; std::getline(row, cell, '\t');)
            cells.push_back(cell);
        // std::getline yields nothing after a final tab, so "a<tab>b<tab>" would give two cells;
        // this adds the empty third one.
        if (line.back() == '\t')
            cells.push_back("");
        if (header.empty()) {
            header = cells;
            continue;
        }
        TCase c;
        // A row shorter than the header gets empty cells for the rest, so that at() finds every
        // column; cells beyond the header are dropped.
        for (size_t i = 0; i < header.size(); ++i)
            c[header[i]] = i < cells.size() ? cells[i] : "";
        cases.push_back(c);
    }
    return cases;
}

// An empty cell means no figure and becomes NaN, which for a level also stands for "not set".
double Number(const std::string& text) {
    return text.empty() ? std::nan("") : std::stod(text);
}

// A row's time on the chart: seconds from the first sample, or the instrument's clock.
double TimeOf(const std::string& text, double origin) {
    // The dash of a date tells the two forms apart, so seconds must be written without a minus
    // sign or a negative exponent. Times count in days: 43.2 s adds 0.0005.
    if (text.find('-') == std::string::npos)
        return origin + std::stod(text) / 86400;
    int y, mo, d, h, mi;
    double s;
    std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%lf", &y, &mo, &d, &h, &mi, &s);
    // The time of day is added as a fraction of a day: 06:00:00 gives 21600 / 86400 = 0.25.
    return EncodeDate(y, mo, d) + (h * 3600 + mi * 60 + s) / 86400;
}

TEST(BenchCasesTest, TheBenchShowsEveryRowsFigures) {
    const std::vector<TCase> cases = Cases();
    // With no rows the loop below would check nothing and still pass.
    ASSERT_GE(cases.size(), 5u) << "no table at " << Data;
    TNullProgress progress;
    TCancelToken cancel;
    auto window = std::make_unique<TfDataSet>();
    window->SetRecording(OpenRecordingFile(Data + "/measure-recording.csv", progress, cancel));
    window->resize(1000, 700);
    window->show();
    window->PageControl1->setCurrentWidget(window->tsChart);
    QApplication::processEvents();
    TChartPage& page = *static_cast<TChartPage*>(window->tsChart);
    page.OpenBench(true);
    const double origin = TimeStampToDateTime(window->Records().front().Time);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.at("from") + " .. " + c.at("to"));
        const double high = Number(c.at("high")), low = Number(c.at("low"));
        // One bench serves all rows, so the levels, the input and both cursors are set anew each
        // time; otherwise a row would be measured with the previous one's settings.
        page.Bench().SetLevels(high, low);
        page.Bench().SetDigitalInput(std::stoi(c.at("input")));
        // As a cursor placed on the chart at that time takes its sample.
        const size_t a = window->View().NearestSample(TimeOf(c.at("from"), origin));
        const size_t b = window->View().NearestSample(TimeOf(c.at("to"), origin));
        // A row may name its later time first, whereas its first and last columns are in sample
        // order.
        EXPECT_EQ(std::min(a, b), std::stoul(c.at("first")));
        EXPECT_EQ(std::max(a, b), std::stoul(c.at("last")));
        page.Bench().SetCursor(0, a);
        page.Bench().SetCursor(1, b);
        TRangeStats analog;
        analog.Count = std::stoul(c.at("samples"));
        analog.Values = analog.Count;
        analog.Seconds = Number(c.at("seconds"));
        analog.Min = Number(c.at("min"));
        analog.Max = Number(c.at("max"));
        analog.Mean = Number(c.at("mean"));
        analog.Rms = Number(c.at("rms"));
        analog.StdDev = Number(c.at("stddev"));
        // An unset level is expected to show zero seconds, not NaN, whatever the cell holds.
        analog.SecondsAbove = std::isnan(high) ? 0 : Number(c.at("above"));
        analog.SecondsBelow = std::isnan(low) ? 0 : Number(c.at("below"));
        // Expected figures pass through the same formatter as the bench's, so they are compared as
        // rounded for display; true selects the wording for a range between cursors.
        EXPECT_EQ(page.Bench().StatsLine().toStdString(), StatsText(analog, true, high, low));
        TDigitalStats digital;
        // The edge counts must be filled in, as std::stoul throws on an empty cell; the figures
        // read by Number may be left empty.
        digital.Rising = std::stoul(c.at("rising"));
        digital.Falling = std::stoul(c.at("falling"));
        digital.Period = Number(c.at("period"));
        digital.Frequency = Number(c.at("frequency"));
        digital.Duty = Number(c.at("duty"));
        digital.ShortestPulse = Number(c.at("shortest"));
        digital.LongestPulse = Number(c.at("longest"));
        EXPECT_EQ(page.Bench().DigitalLine().toStdString(),
                  DigitalText(digital, std::stoi(c.at("input"))));
    }
}

} // namespace
