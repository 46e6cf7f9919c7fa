// The save dialogs' starting folder and name.

#include "recordings/SaveNames.h"

#include <QDir>
#include <QFileInfo>

namespace {

// One value shared by the whole process, created empty on the first call and not stored on disk
// here.
QString& Folder() {
    static QString folder;
    return folder;
}

} // namespace

QString LastFolder() {
    return Folder();
}

void RememberFolderOf(const QString& fileName) {
    // An empty name leaves the remembered folder as it was.
    if (!fileName.isEmpty())
        Folder() = QFileInfo(fileName).absolutePath();
}

QString CaptionFileName(const QString& caption, const QString& extension) {
    QString name;
    name.reserve(caption.size());
    for (const QChar c : caption)
        name += c.unicode() < 0x20 || QStringLiteral("<>:\"/\\|?*").contains(c) ? QChar('-') : c;
    // Points and spaces go in any mix, so "a. ." becomes "a". This runs before the test for empty,
    // so that a caption of points alone gets the fallback name.
    while (name.endsWith(QChar('.')) || name.endsWith(QChar(' ')))
        name.chop(1);
    name = name.trimmed();
    if (name.isEmpty())
        name = QStringLiteral("Varnik");
    return name + QChar('.') + extension;
}

QString SuggestedFileName(const QString& caption, const QString& extension) {
    const QString name = CaptionFileName(caption, extension);
    return Folder().isEmpty() ? name : QDir(Folder()).filePath(name);
}
