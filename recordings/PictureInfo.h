#pragma once
// What a saved picture of the chart says of itself besides its pixels, the chart itself carrying
// no title: the window's caption and the span the chart shows.

#include <QString>

class QFileDialog;
class QImage;
class QWidget;
class TChartView;

// The caption of the recording window that holds `widget`: its MDI frame's, or its top window's.
QString RecordingCaption(const QWidget& widget);

// "2008.12.31 23:59:58.07 – 2009.01.01 00:00:10.00": the first and the last sample the chart
// shows, in stored order; empty when it shows none.
QString VisibleSpanText(const TChartView& view);

// PNG text chunks "Title" (the caption) and "Description" (the span).
void TagPicture(QImage& picture, const QString& caption, const TChartView& view);
// The PDF's title: the caption, and the span after a comma.
QString PictureTitle(const QString& caption, const TChartView& view);

// The picture's save dialog: the caption as the name, in the folder used last, or the user's own
// folder before any.
void OfferPictureName(QFileDialog& dialog, const QString& caption);
