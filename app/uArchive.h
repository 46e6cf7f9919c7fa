#pragma once
// TfArchive: the "Archiv" window. It lists the recordings of the archive that varnik-cli sync
// fills, with the same filters as "varnik-cli archive" (instrument, time span, text in the name),
// and opens the chosen one as a dataset window. The folder and its index are those of section
// Archive of the program's INI file. The search runs off the GUI thread, so that a server far
// away never freezes the windows.

#include <QAbstractTableModel>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableView;
class TFileWorker;
struct TArchivedRecording;
struct TCatalogRecord;
struct TFSData;

class TArchiveModel : public QAbstractTableModel {
public:
    void SetRecordings(std::vector<TArchivedRecording> recordings);
    const TArchivedRecording* At(int row) const;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::shared_ptr<const std::vector<TArchivedRecording>> Recordings;
};

class TfArchive : public QWidget {
    Q_OBJECT

public:
    // `open` opens recording files as "Otevřít" does.
    TfArchive(QWidget* owner, std::string folder, std::string database,
              std::function<void(const QStringList&)> open);
    ~TfArchive() override;

    QLineEdit *eInstrument, *eFrom, *eTo, *eText;
    QPushButton *btnSearch, *btnOpen;
    QTableView* lView;
    QLabel* lStatus;
    TArchiveModel Model;

    QCheckBox* cbStoreDownloads = nullptr; // shown once OfferStoreOption names the INI file

    void btnSearchClick();
    void btnOpenClick();
    // The option "Download dat" reads: each whole download also goes into the archive.
    void OfferStoreOption(const QString& iniPath);

signals:
    // Once a search has ended and the list shows its result (the tests wait for it).
    void SearchDone();

private:
    void ShowResult(const std::shared_ptr<std::vector<TArchivedRecording>>& found,
                    const QString& failure);

    std::string Folder, Database;
    QString IniPath;
    std::function<void(const QStringList&)> Open;
    std::shared_ptr<bool> Alive;
};

// Puts "Archiv" into the menu: it opens the window over the archive that section Archive of the
// INI file (`iniPath`, asked each time) names, or says that none is set. Where the program is built
// without the archive (Windows) nothing is added.
void AddArchiveAction(QMenu* menu, QWidget* owner, std::function<QString()> iniPath,
                      std::function<void(const QStringList&)> open);

// Section Archive of the INI file: the folder and index that varnik-cli reads too, and whether
// "Download dat" puts each whole download into the archive (StoreDownloads=1, off by default).
struct TArchiveSetup {
    std::string Folder, Database;
    bool StoreDownloads = false;
};
// Empty where the program is built without the archive.
TArchiveSetup ReadArchiveSetup(const QString& iniPath);

// Which catalog entries the archive holds, asked on the file worker. `done` runs on the GUI thread:
// `set` false (and nothing else) when no archive is set; `note` says why the archive could not be
// asked. Without an archive `done` runs at once.
using TArchivedMarks = std::function<void(bool set, std::vector<bool> held, const QString& note)>;
void FindArchivedEntries(TFileWorker& worker, const QString& iniPath, const std::string& instrument,
                         std::shared_ptr<const std::vector<TCatalogRecord>> catalog,
                         TArchivedMarks done);

// A download that ended whole, stored into the archive on the file worker as varnik-cli sync
// stores one, when the INI file asks for it; a failure is said over `owner`. The samples are
// copied, so the window may close meanwhile.
void ArchiveDownloaded(TFileWorker& worker, QWidget* owner, const QString& iniPath,
                       const std::string& instrument,
                       std::shared_ptr<const std::vector<TCatalogRecord>> catalog,
                       uint32_t position, const std::vector<TFSData>& records);
