// TfVarnik's recording handlers: download and CSV export.

#include "app/MainRecordings.h"

#include "files/FileFormats.h"
#include "model/RecordingBuilder.h"
#include "session/Texts.h"

#include "app/Application.h"
#include "app/MainFiles.h"
#include "app/PathMustExistDialog.h"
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

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

TAskSaveFileName AskSaveFileName = AskSaveFileNameDialog;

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
    std::vector<TCatalogRecord> catalog;
    try {
        ReadCatalog(catalog);
    } catch (const ECancelled&) {
        return;
    } catch (const Exception& error) {
        ShowError(FromCp1250(CatalogFailedHeading) + FromCp1250(error.Message), this);
        return;
    }

    int index = -1;
    {
        TFormPtr<TfCatalog> dialog = CreateForm<TfCatalog>();
        CentreOver(dialog.get(), this);
        index = dialog->SelectDataSet(&catalog);
    }
    if (index < 0)
        return;

    auto* dataSet = new TfDataSet;
    const auto position = static_cast<uint32_t>(index);
    dataSet->setWindowTitle(QString::fromLatin1(DownloadCaption(position, {})));
    dataSet->ShowInMdiArea(*MdiArea);
    try {
        // The chart's index is built while the samples arrive, so the chart shows at once.
        TRecordingBuilder builder;
        ReadRecords(position, builder);
        TRecording recording = builder.Finish();
        dataSet->setWindowTitle(
            QString::fromLatin1(DownloadCaption(position, recording.Records())));
        recording.Info = {dataSet->windowTitle().toStdString(),
                          index,
                          QDateTime::currentDateTime().toString(Qt::ISODate).toStdString(),
                          PortName,
                          BaudRate,
                          RecordingProgram};
        dataSet->SetRecording(std::move(recording));
    } catch (const ECancelled&) {
        // The operator asked for it: the window goes as after a failure, without a word.
        dataSet->CloseWindow();
    } catch (const Exception& error) {
        dataSet->CloseWindow();
        ShowError(FromCp1250(DataFailedHeading) + FromCp1250(error.Message), this);
    } catch (...) {
        // Whatever else went wrong, no half-filled window stays behind.
        dataSet->CloseWindow();
        throw;
    }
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
