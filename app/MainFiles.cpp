// TfVarnik's recording files: "Otevřít", files dropped on the main window, and "Uložit jako" in
// every format.

#include "app/MainFiles.h"

#include "files/FileFormats.h"
#include "session/Texts.h"

#include "app/Application.h"
#include "app/SessionThread.h"
#include "app/uMain.h"
#include "app/uProgress.h"
#include "dialogs/MessageBoxes.h"
#include "dialogs/QtText.h"
#include "platform/CancelToken.h"
#include "platform/Exception.h"
#include "protocol/varnik.h"
#include "recordings/ChartIndex.h"
#include "recordings/ChartStats.h"
#include "recordings/uDataSet.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMdiArea>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include <string>
#include <utility>

TAskOpenFileNames AskOpenFileNames = AskOpenFileNamesDialog;

bool AskOpenFileNamesDialog(QWidget* parent, const QString& fileName, QStringList& names) {
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilters({QStringLiteral("Záznamy (*.vrec *.csv)"),
                           QString::fromUtf8(FileFormatInfo(TFileFormat::Recording).Filter),
                           QString::fromUtf8(FileFormatInfo(TFileFormat::Csv).Filter),
                           QStringLiteral("Všechny soubory (*)")});
    if (!fileName.isEmpty())
        dialog.setDirectory(QFileInfo(fileName).absolutePath());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    names = dialog.selectedFiles();
    return true;
}

QStringList SaveFilters() {
    QStringList filters;
    for (const TFileFormatInfo& info : FileFormats())
        filters << QString::fromUtf8(info.Filter);
    return filters;
}

TFileFormat ChosenFormat(const QString& filter, const QString& fileName) {
    TFileFormat format = TFileFormat::Csv;
    for (const TFileFormatInfo& info : FileFormats())
        if (filter == QString::fromUtf8(info.Filter))
            format = info.Format;
    TFileFormat named{};
    if (FileFormatByExtension(QFile::encodeName(fileName).toStdString(), named) &&
        std::string(FileFormatInfo(named).Extension) != FileFormatInfo(format).Extension)
        return named;
    return format;
}

void TfVarnik::actFileOpenExecute() {
    QStringList names;
    if (!AskOpenFileNames(this, dlgOpenFileName, names))
        return;
    dlgOpenFileName = names.first();
    for (const QString& name : names)
        if (!OpenRecordingFile(name))
            break; // cancelled: the rest too
}

bool TfVarnik::OpenRecordingFile(const QString& fileName) {
    TRecordingData recording;
    // On the session thread like an exchange: the windows paint, the progress window offers
    // "Přerušit", and nothing else can start meanwhile.
    TCancelToken cancel;
    TProgressRelay progress(this);
    const std::string name = QFile::encodeName(fileName).toStdString();
    TChartIndex index;
    TChartStats stats;
    try {
        RunExchange(
            [&](TInstrumentSession&) {
                OpenRecording(name, progress, cancel, recording);
                // The chart's index and the bench's statistics as a download builds them, off
                // this thread; a time stamp that is no time leaves them to the chart to report.
                try {
                    index.Build(recording.Records);
                    stats.Build(recording.Records);
                } catch (const EConvertError&) {
                    index.Clear();
                    stats.Clear();
                }
            },
            &cancel);
    } catch (const ECancelled&) {
        return false;
    } catch (const Exception& error) {
        // Said, and the next file of several is opened all the same.
        ShowError(FromCp1250(OpenFileFailedHeading) + QFileInfo(fileName).fileName() + "\n" +
                      FromCp1250(error.Message),
                  this);
        return true;
    }
    // The window opens only with its samples, so a file that cannot be read leaves none behind.
    auto* dataSet = new TfDataSet;
    const QString caption = QString::fromStdString(
        OpenedCaption(QFileInfo(fileName).fileName().toStdString(), recording.Records));
    dataSet->setWindowTitle(caption);
    dataSet->Source = std::move(recording.Info);
    dataSet->SetRecords(std::move(recording.Records), std::move(index), std::move(stats));
    dataSet->ShowInMdiArea(*MdiArea);
    return true;
}

void SaveDataSetAs(TfDataSet& dataSet, const QString& fileName, TFileFormat format) {
    // A recording keeps the caption it was downloaded with; one opened from a CSV takes its
    // window's.
    TRecordingInfo info = dataSet.Source;
    if (info.Caption.empty())
        info.Caption = dataSet.windowTitle().toStdString();
    // Still on this thread, where nothing can cancel it.
    TNullProgress progress;
    const TCancelToken cancel;
    SaveRecordingAs(format, TRecordingRef(info, dataSet.Records),
                    QFile::encodeName(fileName).toStdString(), progress, cancel);
}

void TfVarnik::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) {
        for (const QUrl& url : event->mimeData()->urls()) {
            if (url.isLocalFile()) {
                event->acceptProposedAction();
                return;
            }
        }
    }
    QMainWindow::dragEnterEvent(event);
}

void TfVarnik::dropEvent(QDropEvent* event) {
    QStringList names;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            names << url.toLocalFile();
    if (names.isEmpty()) {
        QMainWindow::dropEvent(event);
        return;
    }
    event->acceptProposedAction();
    // Opened once the drop has finished, so that the program the files came from is not held up,
    // and once no exchange runs.
    OpenWhenIdle(names);
}

void TfVarnik::OpenWhenIdle(const QStringList& names) {
    QTimer::singleShot(SessionThread->Running() ? 100 : 0, this, ReportingHandler([this, names] {
                           if (SessionThread->Running()) { // an exchange began meanwhile
                               OpenWhenIdle(names);
                               return;
                           }
                           for (const QString& name : names)
                               if (!OpenRecordingFile(name))
                                   break;
                       }));
}
