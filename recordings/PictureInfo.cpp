// The chart's visible span, and the caption, as a saved picture carries them.

#include "recordings/PictureInfo.h"

#include "protocol/varnik.h"
#include "recordings/ChartBenchText.h"
#include "recordings/ChartView.h"
#include "recordings/SaveNames.h"

#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QMdiSubWindow>

#include <cstdint>
#include <utility>
#include <vector>

QString RecordingCaption(const QWidget& widget) {
    // Starts at the widget itself and stops at the nearest MDI frame, since window() would give
    // the main window around it.
    for (const QWidget* w = &widget; w; w = w->parentWidget())
        if (qobject_cast<const QMdiSubWindow*>(w))
            return w->windowTitle();
    return widget.window()->windowTitle();
}

QString VisibleSpanText(const TChartView& view) {
    const std::vector<TFSData>& records = view.Records();
    // Asking ChartIndexReady first keeps ChartIndex below from throwing on a bad time stamp: such
    // a recording simply has no span text.
    if (records.empty() || !view.ChartIndexReady())
        return QString();
    const std::pair<size_t, size_t> shown =
        view.ChartZoom.Zoomed()
            ? SamplesInSpan(records, view.ChartIndex(), view.ChartZoom.Visible())
            : std::pair<size_t, size_t>{0, records.size() - 1};
    // The zoomed span falls between samples or beside them all.
    if (shown.first == SIZE_MAX)
        return QString();
    // fromStdString reads UTF-8, which the dash between the two times depends on.
    return QString::fromStdString(TimeStampToStr(records[shown.first].Time) + " \u2013 " +
                                  TimeStampToStr(records[shown.second].Time));
}

void TagPicture(QImage& picture, const QString& caption, const TChartView& view) {
    picture.setText(QStringLiteral("Title"), caption);
    // With no sample in view the description is set to an empty text.
    picture.setText(QStringLiteral("Description"), VisibleSpanText(view));
}

QString PictureTitle(const QString& caption, const TChartView& view) {
    const QString span = VisibleSpanText(view);
    // Without a span the caption stands alone, with no trailing comma.
    return span.isEmpty() ? caption : caption + QStringLiteral(", ") + span;
}

void OfferPictureName(QFileDialog& dialog, const QString& caption) {
    // The directory is set only when no folder is remembered; otherwise the dialog keeps the one
    // it has.
    if (LastFolder().isEmpty())
        dialog.setDirectory(QDir::homePath());
    dialog.selectFile(SuggestedFileName(caption, QStringLiteral("png")));
}
