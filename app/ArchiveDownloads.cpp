// The archive seen from "Download dat": the catalog's marks and each whole download stored, both
// on the file worker, so that neither a slow server nor a large recording holds the windows.

#include "archive/ArchiveSync.h"

#include "app/FileWorker.h"
#include "app/uArchive.h"
#include "dialogs/MessageBoxes.h"
#include "platform/Cp1250.h"
#include "platform/Exception.h"
#include "platform/IniFile.h"

#include <QFile>
#include <QPointer>

#include <filesystem>

namespace {

constexpr const char* Section = "Archive";

// Rethrows the stored failure to get its type back: Exception carries its text in code page 1250,
// converted here by way of UTF-8, while what() is read in the system's local encoding.
QString Reason(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const Exception& e) {
        return QString::fromStdString(Cp1250ToUtf8(e.Message));
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    }
}

} // namespace

// Keys that are absent read as an empty folder, an empty database and storing switched off. An
// empty Folder is how the functions below recognise that no archive is set up; any StoreDownloads
// value other than 0 switches storing on.
TArchiveSetup ReadArchiveSetup(const QString& iniPath) {
    const TIniFile ini(QFile::encodeName(iniPath).toStdString());
    TArchiveSetup setup;
    setup.Folder = ini.ReadString(Section, "Folder", "");
    setup.Database = ini.ReadString(Section, "Database", "");
    setup.StoreDownloads = ini.ReadInteger(Section, "StoreDownloads", 0) != 0;
    return setup;
}

// Answers through `done` in one of three ways: false when no archive folder is set, true with the
// marks when the search went through, or true with no marks and a text when it failed or was
// cancelled. The first comes before this function returns, the others later from the worker's
// Done.
void FindArchivedEntries(TFileWorker& worker, const QString& iniPath, const std::string& instrument,
                         std::shared_ptr<const std::vector<TCatalogRecord>> catalog,
                         TArchivedMarks done) {
    const TArchiveSetup setup = ReadArchiveSetup(iniPath);
    if (setup.Folder.empty()) {
        done(false, {}, QString());
        return;
    }
    // Shared by the two callbacks, which outlive this call: the work fills it on the file thread,
    // and Done reads it only after the work has ended, so it needs no lock.
    auto held = std::make_shared<std::vector<bool>>();
    worker.Start(
        [setup, instrument, catalog, held](const TCancelToken&, IProgress&) {
            // An index of its own that nothing was stored into yet holds none of them.
            if (setup.Database.empty() && !std::filesystem::exists(setup.Folder)) {
                // One false for each catalog entry, so three entries give three unset marks and
                // not an empty list. A separately configured database skips this shortcut and is
                // asked even when the folder is missing.
                held->assign(catalog->size(), false);
                return;
            }
            // Opened inside the job, so that a slow connection holds only the file thread. `db` is
            // declared before `index`, which is built on it, and is therefore destroyed after it.
            auto db = OpenIndexDatabase(setup.Database, setup.Folder);
            TArchiveIndex index(*db);
            *held = HeldEntries(index, instrument, *catalog);
        },
        [held, done](std::exception_ptr failure) {
            if (!failure) {
                done(true, std::move(*held), QString());
                return;
            }
            try {
                std::rethrow_exception(failure);
            } catch (const ECancelled&) {
                // Comes both when the running search is cancelled and when CancelAll drops it from
                // the queue before it began.
                done(true, {}, QString::fromUtf8("Archiv nebyl prohledán"));
                return;
            } catch (...) {
            }
            done(true, {}, QString::fromUtf8("Archiv nelze prohledat: ") + Reason(failure));
        });
}

void ArchiveDownloaded(TFileWorker& worker, QWidget* owner, const QString& iniPath,
                       const std::string& instrument,
                       std::shared_ptr<const std::vector<TCatalogRecord>> catalog,
                       uint32_t position, const std::vector<TFSData>& records) {
    const TArchiveSetup setup = ReadArchiveSetup(iniPath);
    // `position` counts from 0 in the catalog: with 5 entries 4 is the last one accepted, and 5
    // returns here without a message.
    if (setup.Folder.empty() || !setup.StoreDownloads || !catalog || position >= catalog->size())
        return;
    // Copied because the job may wait behind others in the queue, and by the time it runs the
    // caller's vector may have changed or gone.
    auto samples = std::make_shared<const std::vector<TFSData>>(records);
    worker.Start(
        [setup, instrument, catalog, position, samples](const TCancelToken& cancel, IProgress&) {
            TArchiveFolder folder(setup.Folder);
            auto db = OpenIndexDatabase(setup.Database, setup.Folder);
            TArchiveIndex index(*db);
            TSyncOptions options;
            options.Port = instrument;
            // Points at the worker's own token; `options` lives only inside this job, so the
            // pointer is not kept past it.
            options.Cancel = &cancel;
            ArchiveDownload(folder, index, options, *catalog, position, *samples);
        },
        [owner = QPointer<QWidget>(owner), position](std::exception_ptr failure) {
            // A stored download is not announced; only a failure other than a cancel reaches the
            // operator. `owner` turns null if its window closes first.
            if (!failure)
                return;
            try {
                std::rethrow_exception(failure);
            } catch (const ECancelled&) {
                return;
            } catch (...) {
            }
            // The window keeps its samples: the operator can still save them as a file.
            ShowError(QString::fromUtf8("Záznam č. %1 nelze uložit do archivu\n").arg(position) +
                          Reason(failure),
                      owner);
        });
}
