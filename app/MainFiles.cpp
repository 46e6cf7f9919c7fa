// TfVarnik's recording files: "Otevřít", files dropped on the main window, and "Uložit jako" in
// every format.

#include "app/MainFiles.h"

#include "files/FileFormats.h"
#include "model/RecordingBuilder.h"
#include "session/Texts.h"

#include "app/Application.h"
#include "app/FileWorker.h"
#include "app/SaveHold.h"
#include "app/uMain.h"
#include "app/uProgress.h"
#include "dialogs/MessageBoxes.h"
#include "dialogs/QtText.h"
#include "platform/CancelToken.h"
#include "platform/Exception.h"
#include "protocol/Progress.h"
#include "protocol/varnik.h"
#include "recordings/SaveNames.h"
#include "recordings/uDataSet.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMdiArea>
#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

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

QStringList FileArguments(const QStringList& arguments) {
    QStringList names;
    for (const QString& argument : arguments.mid(1)) {
        const QUrl url(argument);
        const QString name = url.isLocalFile() ? url.toLocalFile() : argument;
        if (!name.isEmpty())
            names << QFileInfo(name).absoluteFilePath();
    }
    return names;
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
    RememberFolderOf(names.first());
    OpenRecordingFiles(names);
}

namespace {

// What the file worker reads: the recording, with its chart index and statistics built as a
// download builds them.
struct TOpenedFile {
    TRecording Recording;
};

} // namespace

void TfVarnik::OpenRecordingFiles(const QStringList& names) {
    if (names.isEmpty())
        return;
    const QString fileName = names.first();
    const QStringList rest = names.mid(1);
    auto opened = std::make_shared<TOpenedFile>();
    const std::string name = QFile::encodeName(fileName).toStdString();
    // On the file worker, never the instrument's thread: a file opens while a download runs.
    FileWorker->Start(
        [opened, name](const TCancelToken& cancel, IProgress& progress) {
            // Built as it is read; a time stamp that is no time is left to the chart to report.
            opened->Recording = OpenRecordingFile(name, progress, cancel);
        },
        [this, opened, fileName, rest](std::exception_ptr failure) {
            if (failure) {
                try {
                    std::rethrow_exception(failure);
                } catch (const ECancelled&) {
                    return; // the rest of several files too
                } catch (const Exception& error) {
                    // Said, and the next file of several is opened all the same.
                    ShowError(FromCp1250(OpenFileFailedHeading) + QFileInfo(fileName).fileName() +
                                  "\n" + FromCp1250(error.Message),
                              this);
                }
            } else {
                ShowOpenedFile(fileName, std::move(opened->Recording));
            }
            OpenRecordingFiles(rest);
        });
}

void TfVarnik::ShowOpenedFile(const QString& fileName, TRecording built) {
    // The window opens only with its samples, so a file that cannot be read leaves none behind.
    auto* dataSet = new TfDataSet;
    // A recording saved while incomplete says so again.
    const QString caption = QString::fromStdString(
        OpenedCaption(QFileInfo(fileName).fileName().toStdString(), built.Records()) +
        IncompleteMark(built.Count(), built.Info.Announced));
    dataSet->setWindowTitle(caption);
    dataSet->SetRecording(std::move(built));
    dataSet->ShowInMdiArea(*MdiArea);
}

void TfVarnik::SaveDataSetAs(TfDataSet& dataSet, const QString& fileName, TFileFormat format) {
    // A recording keeps the caption it was downloaded with; one opened from a CSV takes its
    // window's.
    TRecordingInfo info = dataSet.Source();
    if (info.Caption.empty())
        info.Caption = dataSet.windowTitle().toStdString();
    // The window, and so its samples, stays until the save has ended.
    QWidget* frame = dataSet.parentWidget() ? dataSet.parentWidget() : &dataSet;
    TSaveHold& hold = TSaveHold::Of(*frame);
    hold.Take();
    // A window whose samples are still arriving grows under the save: what has arrived is saved,
    // from a copy taken here, where they arrive.
    std::shared_ptr<const std::vector<TFSData>> arrived;
    if (dataSet.Collecting())
        arrived = std::make_shared<const std::vector<TFSData>>(dataSet.Records());
    const std::vector<TFSData>& records = arrived ? *arrived : dataSet.Records();
    const std::string name = QFile::encodeName(fileName).toStdString();
    FileWorker->Start(
        [info = std::move(info), &records, arrived, name, format](const TCancelToken& cancel,
                                                                  IProgress& progress) {
            SaveRecordingAs(format, TRecordingRef(info, records), name, progress, cancel);
        },
        [hold = QPointer<TSaveHold>(&hold)](std::exception_ptr failure) {
            if (hold)
                hold->Release();
            if (!failure)
                return;
            try {
                std::rethrow_exception(failure);
            } catch (const ECancelled&) {
                // The operator asked for it; the old file is as it was.
            } catch (...) {
                // The standard report, as when the save ran in the handler.
                TApplication::ShowCurrentException();
            }
        });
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
    // Opened once the drop has finished, so that the program the files came from is not held up.
    QTimer::singleShot(0, this, ReportingHandler([this, names] { OpenRecordingFiles(names); }));
}
