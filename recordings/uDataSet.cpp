/*
 * Holds one recording and shows it as a table and a chart. Growing decides where the recording
 * lives: in Arriving while a download comes in, otherwise in Done, and Recording() follows that
 * flag. Replacing the samples goes in a fixed order: wait for the drawing worker, which may be
 * reading them, swap the data, then call Shown to point both pages at the new place. Collect
 * enters the growing state on its first call, and FinishCollecting leaves it through SetRecording.
 */
#include "recordings/uDataSet.h"

#include "model/RecordingFeed.h"

#include "platform/Conversions.h"
#include "recordings/ChartBench.h"
#include "recordings/ChartPage.h"
#include "recordings/ChartRenderer.h"
#include "recordings/DataSetModel.h"
#include "recordings/ReportView.h"
#include "recordings/TableCopy.h"
#include "recordings/WheelSelection.h"

#include <QAction>
#include <QHeaderView>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>
#include <climits>
#include <utility>

TfDataSet::TfDataSet(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QStringLiteral("DataSet"));
    resize(755, 612);

    PageControl1 = new QTabWidget(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(PageControl1);

    tsTab = new QWidget;
    lView = new TReportView(tsTab);
    auto* tabLayout = new QVBoxLayout(tsTab);
    tabLayout->setContentsMargins(0, 0, 0, 0);
    tabLayout->addWidget(lView);
    PageControl1->addTab(tsTab, QStringLiteral("Tabulka"));

    auto* page = new TChartPage;
    // Done is still empty here; it gives the chart page, and the model below, something to read
    // before a recording comes.
    page->SetRecording(Done);
    tsChart = page;
    PageControl1->addTab(tsChart, QStringLiteral("Graf"));
    PageControl1->setCurrentWidget(tsTab);

    lViewModel = new TDataSetModel(Done.Records(), this);
    lView->setModel(lViewModel);
    QHeaderView* columns = lView->header();
    for (int c = 0; c < TDataSetModel::ColumnCount; ++c)
        columns->resizeSection(c, TDataSetModel::ColumnWidth(c));

    // Wheel events reach a scroll area's viewport, not the view itself, so the filter sits there.
    lView->viewport()->installEventFilter(this);

    // Ctrl+C is the terminal's, everywhere in the program.
    Copy = new TTableCopy(this);
    actCopyRows = new QAction(QStringLiteral("Kopírovat"), lView);
    actCopyRows->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Insert), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C)});
    // The shortcuts answer only while the focus is in the table or a child of it.
    actCopyRows->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    lView->addAction(actCopyRows);
    connect(actCopyRows, &QAction::triggered, this, &TfDataSet::CopyRows);
    actSelectCursors = new QAction(QStringLiteral("Vybrat A–B"), lView);
    connect(actSelectCursors, &QAction::triggered, this, &TfDataSet::SelectCursorSpan);
    lView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lView, &QWidget::customContextMenuRequested, this, &TfDataSet::TableMenu);
}

void TfDataSet::CopyRows() {
    const auto [first, last] = lView->SelectedRange();
    if (first < 0)
        return;
    // Spreadsheets read the system's decimal separator.
    const QString point = QLocale::system().decimalPoint();
    // Every separator but the comma falls back to the point, as the copy takes a single char.
    const char decimal = point == QStringLiteral(",") ? ',' : '.';
    Copy->Start(Records(), static_cast<size_t>(first), static_cast<size_t>(last), decimal);
}

void TfDataSet::SelectCursorSpan() {
    const TChartBenchPanel& bench = ChartPage().Bench();
    const size_t a = bench.Cursor(0), b = bench.Cursor(1);
    // SIZE_MAX marks a cursor that is not set. The bound keeps out a cursor that lies past the
    // samples now shown.
    if (a == SIZE_MAX || b == SIZE_MAX || std::max(a, b) >= Records().size())
        return;
    lView->SelectRange(static_cast<int>(a), static_cast<int>(b));
    lView->ScrollTo(static_cast<int>(b));
}

void TfDataSet::TableMenu(const QPoint& at) {
    const TChartBenchPanel& bench = ChartPage().Bench();
    // The menu shares this action with the table, so disabling it here also silences the shortcuts
    // while the menu is open.
    actCopyRows->setEnabled(lView->SelectedRow() >= 0);
    actSelectCursors->setEnabled(bench.Cursor(0) != SIZE_MAX && bench.Cursor(1) != SIZE_MAX);
    // popup() returns at once, so the menu lives on the heap and deletes itself when it closes.
    auto* menu = new QMenu(lView);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(actCopyRows);
    menu->addAction(actSelectCursors);
    menu->popup(lView->viewport()->mapToGlobal(at));
    // The shortcut works again once the menu is gone, whatever was selected meanwhile.
    connect(menu, &QMenu::aboutToHide, this, [this] { actCopyRows->setEnabled(true); });
}

TfDataSet::~TfDataSet() {
    // A drawing on the worker reads the samples, which go before the page does.
    WaitForDrawing();
}

QMdiSubWindow* TfDataSet::ShowInMdiArea(QMdiArea& area) {
    // The area wraps this widget in a frame that becomes its parent; deleting the frame deletes
    // this window too, and CloseWindow finds the frame through parentWidget().
    QMdiSubWindow* frame = area.addSubWindow(this);
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->showMaximized();
    return frame;
}

void TfDataSet::CloseWindow() {
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget())) {
        frame->setAttribute(Qt::WA_DeleteOnClose);
        frame->close();
    } else {
        setAttribute(Qt::WA_DeleteOnClose);
        close();
    }
}

void TfDataSet::WaitForDrawing() {
    // A drawing on the worker reads the samples.
    ChartPage().Renderer().Wait();
}

void TfDataSet::SetItemCount(int count) {
    if (count != lViewModel->ItemCount())
        lViewModel->SetItemCount(count);
}

void TfDataSet::SetSource(TRecordingInfo source) {
    // Written to the place Source() reads at the moment, or the change would not show.
    if (Growing)
        Arriving.Info() = std::move(source);
    else
        Done.Info = std::move(source);
}

void TfDataSet::SetRecording(TRecording recording) {
    WaitForDrawing(); // it may be reading the old samples
    // The flag must fall before Shown, which picks the recording by it. A download under way is
    // dropped here; FinishCollecting has already taken its result out of Arriving as the argument.
    Growing = false;
    Arriving = {};
    Done = std::move(recording);
    Shown();
}

void TfDataSet::SetRecords(std::vector<TFSData> records) {
    // A copy, since Source() refers into the recording about to be replaced; the new samples keep
    // the old origin.
    TRecordingInfo source = Source();
    SetRecording(BuildRecording(std::move(records), std::move(source)));
}

TRecording TfDataSet::TakeRecording() {
    // Moves samples still arriving into Done first, so that a download cut short is handed over
    // too.
    FinishCollecting();
    WaitForDrawing();
    TRecording recording = std::move(Done);
    // A moved-from recording has no promised content; assigning an empty one makes sure the pages
    // show none.
    Done = {};
    Shown();
    return recording;
}

void TfDataSet::Shown() {
    ChartPage().SetRecording(Recording());
    // Done and Arriving keep their samples in different places, so the model needs the new address
    // after every switch, and only then the row count.
    lViewModel->SetRecords(&Records());
    SetItemCount(ClampToInt(Records().size()));
}

size_t TfDataSet::Collect(TRecordingFeed& feed) {
    // Appending can move the samples in memory, so no drawing may be reading them.
    WaitForDrawing();
    if (!Growing) {
        // The builder takes over the origin before Done is emptied; in the other order it would be
        // lost.
        Arriving = TRecordingBuilder(Done.Info);
        Done = {};
        Growing = true;
        Shown();
    }
    const size_t came = feed.Collect(Arriving);
    if (came > 0) {
        // The model already points at these samples, so only its row count has to follow.
        lViewModel->GrowTo(ClampToInt(Records().size()));
        // A stamp that is no time is reported once, when the finished chart is drawn.
        if (tsChart->isVisible() && View().ChartIndexReady())
            tsChartShow();
    }
    return came;
}

void TfDataSet::FinishCollecting() {
    // Does nothing outside a download, so TakeRecording can call it without asking.
    if (!Growing)
        return;
    SetRecording(Arriving.Finish());
}

void TfDataSet::FormShow() {
    const int count = ClampToInt(Records().size());
    // An unchanged count leaves the model alone.
    if (count != lViewModel->ItemCount())
        SetItemCount(count);
}

void TfDataSet::FormMouseWheel(int wheelDelta) {
    const int selected = lView->SelectedRow();
    const int target = WheelTargetRow(selected, lView->RowCount(), wheelDelta);
    if (target != selected)
        lView->SetSelectedRow(target);
}

TChartPage& TfDataSet::ChartPage() const {
    // The cast relies on tsChart still being the TChartPage that the constructor put there.
    return *static_cast<TChartPage*>(tsChart);
}

TChartView& TfDataSet::View() const {
    return ChartPage().View();
}

void TfDataSet::tsChartShow() {
    ChartPage().Redraw();
}

void TfDataSet::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Restoring a minimized window is no new showing, and must not drop the selection.
    if (!event->spontaneous())
        FormShow();
}

bool TfDataSet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lView->viewport() && event->type() == QEvent::Wheel) {
        // Only a turn of the (vertical) wheel counts; scroll phases and sideways scrolling do not.
        const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
        // A zero delta has to stop here, because the wheel rule would take it for a turn towards
        // the user and move one row down.
        if (delta != 0)
            FormMouseWheel(delta);
    }
    // The base class returns false, so the wheel event goes on to the viewport, which scrolls
    // after the selection has moved.
    return QWidget::eventFilter(watched, event);
}
