// The program built without the archive (Windows, where its databases' libraries are not built
// yet): no "Archiv" in the menu, no marks in the catalog, and downloads stay out of it.
#include "app/uArchive.h"

void AddArchiveAction(QMenu*, QWidget*, std::function<QString()>,
                      std::function<void(const QStringList&)>) {}

TArchiveSetup ReadArchiveSetup(const QString&) {
    return {};
}

void FindArchivedEntries(TFileWorker&, const QString&, const std::string&,
                         std::shared_ptr<const std::vector<TCatalogRecord>>, TArchivedMarks done) {
    done(false, {}, QString());
}

void ArchiveDownloaded(TFileWorker&, QWidget*, const QString&, const std::string&,
                       std::shared_ptr<const std::vector<TCatalogRecord>>, uint32_t,
                       const std::vector<TFSData>&) {}
