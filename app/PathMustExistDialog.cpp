#include "app/PathMustExistDialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

void TPathMustExistDialog::accept() {
    // A native dialog has closed itself by now and checks the folder on its own; only the
    // dialog's own widgets can be kept open.
    const QStringList files = selectedFiles();
    if (!files.isEmpty() && isVisible() && !testAttribute(Qt::WA_DontShowOnScreen)) {
        const QFileInfo file(files.first());
        const QString folder = file.absolutePath();
        if (!file.isDir() && !QFileInfo(folder).isDir()) {
            // The dialog's own words for a folder it cannot find, in its own translation.
            QMessageBox box(QMessageBox::Warning, windowTitle(),
                            QCoreApplication::translate(
                                "QFileDialog",
                                "%1\nDirectory not found.\nPlease verify the correct directory "
                                "name was given.")
                                .arg(QDir::toNativeSeparators(folder)),
                            QMessageBox::Ok, this);
            box.setTextFormat(Qt::PlainText);
            box.exec();
            return;
        }
    }
    QFileDialog::accept();
}
