// TfVarnik's recording handlers: download and CSV export.

#include "app/MainRecordings.h"

#include "files/FileFormats.h"
#include "model/RecordingFeed.h"
#include "session/Texts.h"

#include "app/Application.h"
#include "app/MainFiles.h"
#include "app/PathMustExistDialog.h"
#include "app/uArchive.h"
#include "app/uMain.h"
#include "dialogs/Dialogs.h"
#include "dialogs/MessageBoxes.h"
#include "dialogs/QtText.h"
#include "dialogs/uCatalog.h"
#include "platform/Exception.h"
#include "recordings/SaveNames.h"
#include "recordings/uDataSet.h"

#include <QDateTime>
#include <QFileDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

// Brings recordings from the instrument into child windows and exports the current one as CSV. A
// download fetches the catalogue, lets the operator pick an entry, opens a window for it, reads
// into that window's Records and sets the item count last. The export takes its data from the
// current child window and its file name through this pointer, starting from the name confirmed
// last time.
TAskSaveFileName AskSaveFileName = AskSaveFileNameDialog;

namespace {

// How often a download's window takes the samples that have arrived.
constexpr int CollectEveryMs = 250;

} // namespace

bool AskSaveFileNameDialog(QWidget* parent, QString& fileName, TFileFormat& format) {
    TPathMustExistDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The program's CSV first and chosen; the other formats follow it.
    dialog.setNameFilters(SaveFilters());
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& f) {
        dialog.setDefaultSuffix(QString::fromUtf8(FileFormatInfo(ChosenFormat(f, {})).Extension));
    });
    if (!fileName.isEmpty())
        dialog.selectFile(fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    fileName = dialog.selectedFiles().first();
    format = ChosenFormat(dialog.selectedNameFilter(), fileName);
    return true;
}

void TfVarnik::actDownloadExecute() {
    if (LineBusy())
        return;
    ReadCatalog([this](std::exception_ptr failure, std::vector<TCatalogRecord>& catalog) {
        try {
            if (failure)
                std::rethrow_exception(failure);
        } catch (const ECancelled&) {
            return;
        } catch (const Exception& error) {
            ShowError(FromCp1250(CatalogFailedHeading) + FromCp1250(error.Message), this);
            return;
        }
        auto read = std::make_shared<const std::vector<TCatalogRecord>>(std::move(catalog));
        FindArchivedEntries(
            *FileWorker, IniReadPath, PortName, read,
            [this, read](bool archived, std::vector<bool> held, const QString& note) {
                if (!archived) {
                    ChooseDataSet(read, false, {}, QString());
                    return;
                }
                // Out of the worker's report, so that the dialog does not hold it busy.
                QTimer::singleShot(0, this, [=, this]() mutable {
                    ChooseDataSet(read, true, std::move(held), note);
                });
            });
    });
}

void TfVarnik::ChooseDataSet(std::shared_ptr<const std::vector<TCatalogRecord>> catalog,
                             bool archived, std::vector<bool> held, const QString& note) {
    int index = -1;
    {
        TFormPtr<TfCatalog> dialog = CreateForm<TfCatalog>();
        CentreOver(dialog.get(), this);
        if (archived)
            dialog->MarkHeld(std::move(held), note);
        index = dialog->SelectDataSet(catalog.get());
    }
    if (index >= 0)
        ReadDataSet(static_cast<uint32_t>(index), catalog);
}

void TfVarnik::ReadDataSet(uint32_t index,
                           std::shared_ptr<const std::vector<TCatalogRecord>> catalog) {
    auto* dataSet = new TfDataSet;
    dataSet->setWindowTitle(QString::fromLatin1(DownloadCaption(index, {})));
    dataSet->ShowInMdiArea(*MdiArea);
    QPointer<TfDataSet> window(dataSet);
    // The samples come over to the window a few times a second: the table and the chart grow
    // while the download runs.
    auto feed = std::make_shared<TRecordingFeed>();
    auto* collect = new QTimer(dataSet);
    connect(collect, &QTimer::timeout, dataSet, [dataSet, feed] { dataSet->Collect(*feed); });
    collect->start(CollectEveryMs);
    auto ended = std::make_shared<bool>(false);
    // A window closed while its samples come: the rest is not wanted.
    connect(dataSet, &QObject::destroyed, InstrumentController, [this, ended] {
        if (!*ended)
            InstrumentController->CancelAll();
    });
    ReadRecords(
        index, feed, [this, window, feed, ended, index, catalog](std::exception_ptr failure) {
            *ended = true;
            bool cancelled = false;
            try {
                if (failure)
                    std::rethrow_exception(failure);
            } catch (const ECancelled&) {
                cancelled = true;
            } catch (const Exception& error) {
                if (window)
                    window->CloseWindow();
                ShowError(FromCp1250(DataFailedHeading) + FromCp1250(error.Message), this);
                return;
            } catch (...) {
                // Whatever else went wrong, no half-filled window stays behind.
                if (window)
                    window->CloseWindow();
                throw;
            }
            // Closed meanwhile: the operator did not want it. Cancelled before any sample came:
            // nothing to keep.
            if (!window)
                return;
            if (QTimer* timer = window->findChild<QTimer*>())
                timer->stop();
            window->Collect(*feed);
            if (cancelled && window->Records().empty()) {
                window->CloseWindow();
                return;
            }
            window->FinishCollecting();
            const size_t received = window->Records().size();
            // A cancel keeps what arrived; the caption says it is not all, and the operator closes
            // the window to discard it.
            const uint64_t announced = cancelled ? std::max(feed->Announced(), received) : 0;
            const QString caption = QString::fromLatin1(DownloadCaption(index, window->Records())) +
                                    QString::fromStdString(IncompleteMark(received, announced));
            window->setWindowTitle(caption);
            if (!cancelled)
                ArchiveDownloaded(*FileWorker, this, IniReadPath, PortName, catalog, index,
                                  window->Records());
            window->SetSource({caption.toStdString(), index,
                               QDateTime::currentDateTime().toString(Qt::ISODate).toStdString(),
                               PortName, BaudRate, RecordingProgram,
                               announced > received ? announced : 0});
        });
}

void TfVarnik::actDataSaveAsExecute() {
    QMdiSubWindow* active = MdiArea->currentSubWindow();
    auto* dataSet = active ? qobject_cast<TfDataSet*>(active->widget()) : nullptr;
    if (!dataSet)
        return;
    // The caption as the name, in the folder used last.
    QString fileName = SuggestedFileName(dataSet->windowTitle(), QStringLiteral("csv"));
    TFileFormat format = TFileFormat::Csv;
    if (!AskSaveFileName(this, fileName, format))
        return;
    dlgSaveFileName = fileName;
    RememberFolderOf(fileName);
    SaveDataSetAs(*dataSet, fileName, format);
}
