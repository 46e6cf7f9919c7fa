/*
 * Builds the row of measuring controls under the chart, keeps its read-outs current and renders
 * the chart with them as an image, a PNG or a PDF. A change of cursor, level or input goes through
 * Refresh, which picks the range of samples and rewrites the three labels; signals then tell the
 * chart to repaint or redraw. The same labels supply the text under a picture, so pictures show
 * what the last Refresh wrote. PaintPicture serves both the raster and the vector output, and
 * PaintBenchOverlay reads cursors and levels back from the panel.
 */
#include "recordings/ChartBench.h"

#include "platform/Conversions.h"
#include "protocol/varnik.h"
#include "recordings/ChartPainter.h"
#include "recordings/ChartTraces.h"
#include "recordings/ChartView.h"
#include "recordings/DataSetModel.h"
#include "recordings/FlowLayout.h"
#include "recordings/PictureInfo.h"
#include "recordings/SaveNames.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Indexed by cursor number: 0 is A, 1 is B.
const QColor CursorColours[2] = {QColor(230, 80, 0), QColor(140, 0, 200)};
const QColor HighColour(200, 0, 0), LowColour(0, 120, 200);

constexpr int PictureLinePadding = 4;

// Kept in the order of the size box, whose index ChosenSize uses directly. The empty first entry
// stands for the chart's own size and gets its caption separately, so the loop that fills the box
// starts at 1.
const QSize PictureSizes[] = {{0, 0}, {1280, 720}, {1920, 1080}, {2560, 1440}, {3840, 2160}};

} // namespace

TChartBenchPanel::TChartBenchPanel(TChartView& view, QWidget* parent)
    : QWidget(parent), Shown(view) {
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 2, 6, 4);
    layout->setSpacing(2);
    const auto label = [&](const QString& name) {
        auto* l = new QLabel(this);
        l->setTextFormat(Qt::PlainText);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        l->setFocusPolicy(Qt::TabFocus);
        l->setAccessibleName(name);
        layout->addWidget(l);
        return l;
    };
    CursorLabel = label(QStringLiteral("Kurzory"));
    StatsLabel = label(QStringLiteral("Statistika"));
    DigitalLabel = label(QStringLiteral("Digitální měření"));

    // The controls wrap in a narrow window rather than being cut.
    auto* levels = new TFlowLayout;
    layout->addLayout(levels);
    // Makes one check box and spin box pair and stores them through the references to the member
    // pointers. Both handlers return while Updating is set, so SetLevels can change several
    // controls without a refresh for each.
    const auto level = [&](const QString& name, double value, QCheckBox*& on,
                           QDoubleSpinBox*& spin) {
        on = new QCheckBox(name, this);
        // The ampersand marks the keyboard shortcut and is dropped from the spoken name: "Ho&rní
        // mez" becomes "Horní mez".
        const QString plain = QString(name).remove(QLatin1Char('&'));
        on->setAccessibleName(plain);
        spin = new QDoubleSpinBox(this);
        // Range and decimals also bind values set from code: a level of 1234 is held as 1000 and
        // 7.456 as 7.46, so HighLevel and LowLevel can return something other than what SetLevels
        // was given.
        spin->setRange(-1000, 1000);
        spin->setDecimals(2);
        spin->setSingleStep(0.1);
        spin->setValue(value);
        spin->setAccessibleName(plain + QStringLiteral(", hodnota"));
        levels->addWidget(on);
        levels->addWidget(spin);
        connect(on, &QCheckBox::toggled, this, [this] {
            if (Updating)
                return;
            Refresh();
            emit OverlayChanged();
        });
        connect(spin, &QDoubleSpinBox::valueChanged, this, [this] {
            if (Updating)
                return;
            Refresh();
            emit OverlayChanged();
        });
    };
    level(QStringLiteral("Ho&rní mez"), 8, HighOn, High);
    level(QStringLiteral("Dolní me&z"), 2, LowOn, Low);
    auto* inputLabel = new QLabel(QStringLiteral("&Vstup:"), this);
    Input = new QComboBox(this);
    for (int k = 0; k < DigitalInputs; ++k)
        Input->addItem(QStringLiteral("DIN%1").arg(k));
    Input->setAccessibleName(QStringLiteral("Vstup digitálního měření"));
    inputLabel->setBuddy(Input);
    levels->addWidget(inputLabel);
    levels->addWidget(Input);
    // Connected after the items are added, because the first added item already changes the
    // current index and Refresh needs controls that are all built. No OverlayChanged follows, as
    // the overlay does not draw the measured input.
    connect(Input, &QComboBox::currentIndexChanged, this, [this] { Refresh(); });
    levels->AddStretch();
    auto* sizeLabel = new QLabel(QStringLiteral("Ve&likost obrázku:"), this);
    Size = new QComboBox(this);
    Size->addItem(QStringLiteral("jako okno"));
    for (size_t k = 1; k < std::size(PictureSizes); ++k)
        Size->addItem(
            QStringLiteral("%1 × %2").arg(PictureSizes[k].width()).arg(PictureSizes[k].height()));
    Size->setAccessibleName(QStringLiteral("Velikost obrázku"));
    sizeLabel->setBuddy(Size);
    levels->addWidget(sizeLabel);
    levels->addWidget(Size);
    auto* copy = new QPushButton(QStringLiteral("&Kopírovat graf"), this);
    copy->setAccessibleName(QStringLiteral("Kopírovat graf do schránky"));
    auto* save = new QPushButton(QStringLiteral("&Uložit graf…"), this);
    save->setAccessibleName(QStringLiteral("Uložit graf jako PNG nebo PDF"));
    levels->addWidget(copy);
    levels->addWidget(save);
    connect(copy, &QPushButton::clicked, this, [this] { CopyPicture(); });
    connect(save, &QPushButton::clicked, this, [this] { SaveAs(); });

    auto* traces = new TFlowLayout;
    layout->addLayout(traces);
    traces->addWidget(new QLabel(QStringLiteral("Logické vstupy:"), this));
    for (int k = 0; k < DigitalInputs; ++k) {
        TraceBoxes[k] = new QCheckBox(QStringLiteral("DIN%1").arg(k), this);
        TraceBoxes[k]->setAccessibleName(QStringLiteral("Zobrazit vstup DIN%1").arg(k));
        traces->addWidget(TraceBoxes[k]);
        connect(TraceBoxes[k], &QCheckBox::toggled, this, [this] {
            if (!Updating)
                emit TracesChanged();
        });
    }
    // Refresh reads the level boxes and the input box as well as the labels, so it can run only
    // once they exist.
    Refresh();
}

// A sample past the end of the recording removes the cursor instead of placing it; the cursor
// becomes the active one either way. `which` must be 0 or 1, as it is not checked.
void TChartBenchPanel::SetCursor(int which, size_t sample) {
    Cursors[which] = sample < Shown.Records().size() ? sample : SIZE_MAX;
    Active = which;
    Refresh();
    emit OverlayChanged();
}

void TChartBenchPanel::RemoveCursors() {
    Cursors[0] = Cursors[1] = SIZE_MAX;
    Active = 0;
    Refresh();
    emit OverlayChanged();
}

double TChartBenchPanel::HighLevel() const {
    return HighOn->isChecked() ? High->value() : std::nan("");
}

double TChartBenchPanel::LowLevel() const {
    return LowOn->isChecked() ? Low->value() : std::nan("");
}

// NaN switches a level off but leaves its spin box value, which returns when the box is checked
// again. Updating silences the control handlers, so the listeners get one OverlayChanged at the
// end rather than one per changed control.
void TChartBenchPanel::SetLevels(double high, double low, bool refresh) {
    Updating = true;
    HighOn->setChecked(!std::isnan(high));
    LowOn->setChecked(!std::isnan(low));
    if (!std::isnan(high))
        High->setValue(high);
    if (!std::isnan(low))
        Low->setValue(low);
    Updating = false;
    if (refresh)
        Refresh();
    emit OverlayChanged();
}

int TChartBenchPanel::DigitalInput() const {
    return Input->currentIndex();
}

// The combo box signals only a real change of index, and that signal is what runs Refresh; setting
// the same input again does nothing.
void TChartBenchPanel::SetDigitalInput(int input) {
    Input->setCurrentIndex(input);
}

// Bit k stands for DINk: with DIN0 and DIN3 checked the result is 1 + 8 = 9.
uint8_t TChartBenchPanel::Traces() const {
    uint8_t inputs = 0;
    for (int k = 0; k < DigitalInputs; ++k)
        if (TraceBoxes[k]->isChecked())
            inputs |= static_cast<uint8_t>(1u << k);
    return inputs;
}

// Takes the same bit mask as Traces returns. TracesChanged is emitted once after all boxes are
// set, even when none of them changed.
void TChartBenchPanel::SetTraces(uint8_t inputs) {
    Updating = true;
    for (int k = 0; k < DigitalInputs; ++k)
        TraceBoxes[k]->setChecked(inputs >> k & 1);
    Updating = false;
    emit TracesChanged();
}

QString TChartBenchPanel::CursorLine() const {
    return CursorLabel->text();
}
QString TChartBenchPanel::StatsLine() const {
    return StatsLabel->text();
}
QString TChartBenchPanel::DigitalLine() const {
    return DigitalLabel->text();
}

void TChartBenchPanel::Refresh() {
    const std::vector<TFSData>& records = Shown.Records();
    // The recording may have become shorter since the cursors were placed; one that points past
    // its end is removed before anything uses it as an index.
    for (size_t& cursor : Cursors)
        if (cursor >= records.size())
            cursor = SIZE_MAX;
    const std::string cursors = CursorReadoutText(records, Cursors[0], Cursors[1]);
    CursorLabel->setText(
        cursors.empty()
            ? QStringLiteral("Kurzory: klávesy 1 a 2 je umístí pod myš, šipky je posouvají, "
                             "Esc je odstraní.")
            : QString::fromStdString(cursors));
    // The cursor text needs only the records and is already set; the statistics need the chart
    // index, so they stay blank until it is ready.
    if (!Shown.ChartIndexReady() || records.empty()) {
        StatsLabel->setText(QString());
        DigitalLabel->setText(QString());
        return;
    }
    const bool between = Cursors[0] != SIZE_MAX && Cursors[1] != SIZE_MAX;
    // Cursors may be placed in either order: 70 and 20 give the range 20 to 70, both ends
    // included. With a cursor missing this pair contains SIZE_MAX and is replaced below.
    std::pair<size_t, size_t> range{std::min(Cursors[0], Cursors[1]),
                                    std::max(Cursors[0], Cursors[1])};
    // Without both cursors the range is the visible span when zoomed, otherwise the whole
    // recording. `records` is not empty here, so size() - 1 cannot wrap.
    if (!between)
        range = Shown.ChartZoom.Zoomed()
                    ? SamplesInSpan(records, Shown.ChartIndex(), Shown.ChartZoom.Visible())
                    : std::pair<size_t, size_t>{0, records.size() - 1};
    // SamplesInSpan returns SIZE_MAX when the zoom shows a stretch of time without samples.
    if (range.first == SIZE_MAX) {
        StatsLabel->setText(QStringLiteral("Zobrazený úsek: žádné vzorky"));
        DigitalLabel->setText(QString());
        return;
    }
    const TChartStats& stats = Shown.ChartStats();
    const double high = HighLevel(), low = LowLevel();
    // A level that is off becomes an infinite threshold here, while StatsText still gets the NaN
    // and leaves that part out of the text.
    const TRangeStats analog =
        RangeStats(records, Shown.ChartIndex(), stats, range.first, range.second,
                   std::isnan(high) ? INFINITY : high, std::isnan(low) ? -INFINITY : low);
    StatsLabel->setText(QString::fromStdString(StatsText(analog, between, high, low)));
    const int input = DigitalInput();
    DigitalLabel->setText(QString::fromStdString(DigitalText(
        DigitalStats(records, Shown.ChartIndex(), stats, range.first, range.second, input),
        input)));
}

QSize TChartBenchPanel::ChosenSize() const {
    // A box without a selection has index -1, which is treated as entry 0, the chart's own size.
    return PictureSizes[std::max(Size->currentIndex(), 0)];
}

// Without cursors the first label holds the hint about keys, which has no place in a picture, so
// it is left out along with empty labels.
std::vector<QString> TChartBenchPanel::PictureLines() const {
    std::vector<QString> lines;
    for (const QLabel* label : {CursorLabel, StatsLabel, DigitalLabel})
        if (!label->text().isEmpty() && (label != CursorLabel || HasCursors()))
            lines.push_back(label->text());
    return lines;
}

// The text takes its height first and the chart gets the rest, at least one pixel. With three
// lines and a font height of 16, a line takes 20 and the text 64, so a 720 pixel picture leaves
// 656 for the chart.
bool TChartBenchPanel::PaintPicture(QPainter& canvas, QSize size) const {
    const std::vector<QString> lines = PictureLines();
    const int lineHeight = canvas.fontMetrics().height() + PictureLinePadding;
    const int textHeight = static_cast<int>(lines.size()) * lineHeight + PictureLinePadding;
    const int chartHeight = std::max(size.height() - textHeight, 1);
    // Drawing goes through a copy of the page's painter, so the value zoom and the picture's size
    // are applied to the copy.
    TChartPainter chart = Shown.Chart;
    Shown.ApplyValueZoom(chart);
    const TTimeSpan visible = Shown.ChartZoom.Visible();
    try {
        chart.Draw(canvas, size.width(), chartHeight, Shown.Records(), Shown.ChartIndex(),
                   Shown.ChartZoom.Zoomed() ? &visible : nullptr,
                   chart.Traces ? &Shown.ChartStats() : nullptr);
    } catch (...) {
        return false; // no chart to show: its time stamps were refused
    }
    // The clip keeps cursor and level lines out of the text area. The overlay must come after
    // Draw, because it uses the mapping of the chart just drawn.
    canvas.save();
    canvas.setClipRect(QRect(0, 0, size.width(), chartHeight));
    PaintBenchOverlay(canvas, chart.Mapping(), chart.PlotBottom + chart.AxisShift, Shown.Records(),
                      *this);
    canvas.restore();
    canvas.setPen(Qt::black);
    // Half the padding goes above the lines and half remains below: in the example above they run
    // from 658 to 718 of 720.
    int y = chartHeight + PictureLinePadding / 2;
    for (const QString& line : lines) {
        canvas.drawText(QRect(chart.PlotLeft, y, size.width() - chart.PlotLeft - 4, lineHeight),
                        Qt::AlignLeft | Qt::AlignVCenter, line);
        y += lineHeight;
    }
    return true;
}

// An empty size falls back to the chart widget's size; a null image is returned if that is empty
// too or the chart cannot be drawn.
QImage TChartBenchPanel::Picture(QSize size) const {
    if (size.isEmpty())
        size = Shown.iChart.size();
    if (size.isEmpty())
        return {};
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    // Declared after the image so that it is destroyed first; a painter must not outlive the
    // device it paints on.
    QPainter canvas(&image);
    if (!PaintPicture(canvas, size))
        return {};
    return image;
}

QString TChartBenchPanel::SavePicture(const QString& fileName, QSize size) const {
    // Drawn for a PDF as well: it shows that the chart can be drawn before any file is opened, and
    // it settles the real size when `size` is empty.
    QImage picture = Picture(size);
    if (picture.isNull())
        return QStringLiteral("Graf nelze nakreslit.");
    const QString caption = RecordingCaption(*this);
    TagPicture(picture, caption, Shown);
    // QSaveFile writes to a temporary file and replaces the target in commit(), so each early
    // return below leaves an existing file as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (fileName.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) {
        // The same chart drawn again as vector strokes, a pixel to 1/96 inch, on a page of the
        // picture's size.
        QPdfWriter pdf(&file);
        pdf.setResolution(96);
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        // Points are 1/72 inch, so 1920 × 1080 pixels give a page of 1440 × 810 points, which at
        // 96 dots per inch is 1920 × 1080 units again. PaintPicture can therefore use pixel sizes
        // unchanged.
        pdf.setPageSize(QPageSize(QSizeF(picture.width() * 72.0 / 96, picture.height() * 72.0 / 96),
                                  QPageSize::Point));
        pdf.setCreator(QStringLiteral("Varnik"));
        pdf.setTitle(PictureTitle(caption, Shown));
        QPainter canvas(&pdf);
        // The painter has to end before the commit, since ending it is what completes the PDF
        // document.
        if (!PaintPicture(canvas, picture.size()) || !canvas.end())
            return QStringLiteral("PDF nelze zapsat.");
    } else if (!picture.save(&file, "PNG")) {
        return file.errorString().isEmpty() ? QStringLiteral("PNG nelze zapsat.")
                                            : file.errorString();
    }
    if (!file.commit())
        return file.errorString();
    return QString();
}

void TChartBenchPanel::CopyPicture() const {
    const QImage picture = Picture(ChosenSize());
    if (!picture.isNull())
        QApplication::clipboard()->setImage(picture);
}

void TChartBenchPanel::SaveAs() {
    QFileDialog dialog(this, QStringLiteral("Uložit graf"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(
        {QStringLiteral("Obrázek PNG (*.png)"), QStringLiteral("Dokument PDF (*.pdf)")});
    dialog.setDefaultSuffix(QStringLiteral("png"));
    // The dialog adds the default suffix to a name typed without one, and SavePicture chooses the
    // format by the name's ending. Keeping the suffix in step with the filter turns "graf" into
    // "graf.pdf" when PDF is selected.
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
        dialog.setDefaultSuffix(filter.contains(QStringLiteral("pdf")) ? QStringLiteral("pdf")
                                                                       : QStringLiteral("png"));
    });
    OfferPictureName(dialog, RecordingCaption(*this));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString fileName = dialog.selectedFiles().front();
    RememberFolderOf(fileName);
    const QString error = SavePicture(fileName, ChosenSize());
    if (!error.isEmpty()) {
        // The two-argument arg() fills both places in one pass, so a "%2" within the file name is
        // not taken for a placeholder.
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Varnik"),
                        QStringLiteral("Graf nelze uložit do %1\n%2").arg(fileName, error),
                        QMessageBox::Ok, this);
        // File names may contain characters that look like markup; plain text shows them as they
        // are.
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }
}

QColor CursorColour(int which) {
    return CursorColours[which];
}

// Levels are drawn first, so cursors and their letters lie on top. The painter's state is saved
// and restored, so the caller's pen and hints survive.
void PaintBenchOverlay(QPainter& painter, const TChartMapping& map, int bottom,
                       const std::vector<TFSData>& records, const TChartBenchPanel& bench) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    const int top = map.PlotBottom - map.PlotHeight;
    const int right = map.PlotLeft + map.PlotWidth;
    const double levels[2] = {bench.HighLevel(), bench.LowLevel()};
    const QColor levelColours[2] = {HighColour, LowColour};
    for (int k = 0; k < 2; ++k) {
        if (std::isnan(levels[k]))
            continue;
        QPen pen(levelColours[k], 1, Qt::DashLine);
        // A cosmetic pen keeps its width in pixels whatever scale the painter has.
        pen.setCosmetic(true);
        painter.setPen(pen);
        const int y = map.ValueToY(levels[k]);
        painter.drawLine(map.PlotLeft, y, right, y);
    }
    TStampConverter convert;
    for (int k = 0; k < 2; ++k) {
        const size_t sample = bench.Cursor(k);
        // Covers both a cursor not placed, SIZE_MAX, and one past the end of these records.
        if (sample >= records.size())
            continue;
        const int x = map.TimeToX(convert(records[sample].Time));
        // A cursor outside the zoomed span is skipped rather than drawn at the edge, where it
        // would mark the wrong time.
        if (x < map.PlotLeft || x > right)
            continue;
        // The active cursor is 2 pixels wide, the other 1.
        QPen pen(CursorColours[k], k == bench.ActiveCursor() ? 2 : 1);
        pen.setCosmetic(true);
        painter.setPen(pen);
        painter.drawLine(x, top, x, bottom);
        painter.fillRect(QRect(x + 2, top + 1, 12, 14), QColor(255, 255, 255));
        painter.setPen(CursorColours[k]);
        painter.drawText(QRect(x + 2, top + 1, 12, 14), Qt::AlignCenter,
                         k == 0 ? QStringLiteral("A") : QStringLiteral("B"));
    }
    painter.restore();
}
