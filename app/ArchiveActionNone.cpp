// The program built without the archive (Windows, where its databases' libraries are not built
// yet): no "Archiv" in the menu.
#include "app/uArchive.h"

void AddArchiveAction(QMenu*, QWidget*, std::function<QString()>,
                      std::function<void(const QStringList&)>) {}
