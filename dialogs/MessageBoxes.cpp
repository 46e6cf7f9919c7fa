// The program's message boxes, all with plain text and the English captions and buttons.

#include "dialogs/MessageBoxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {

QWidget* BoxParent(QWidget* parent) {
    if (parent)
        return parent;
    // A dialog that was just released may still count as active; its deferred deletion must not
    // take the box with it.
    QWidget* active = QApplication::activeWindow();
    return active && active->isVisible() ? active : nullptr;
}

int Show(QMessageBox::Icon icon, const QString& caption, const QString& text, QWidget* parent) {
    QMessageBox box(icon, caption, text, QMessageBox::Ok, BoxParent(parent));
    box.setTextFormat(Qt::PlainText);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    return box.exec();
}

} // namespace

void ShowError(const QString& text, QWidget* parent) {
    Show(QMessageBox::Critical, QStringLiteral("Error"), text, parent);
}

void ShowInformation(const QString& text, QWidget* parent) {
    Show(QMessageBox::Information, QStringLiteral("Information"), text, parent);
}

void ShowExceptionReport(const QString& message, QWidget* parent) {
    Show(QMessageBox::Critical, QStringLiteral("Varnik"), message, parent);
}

bool AskYesCancel(const QString& text, QWidget* parent) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Warning"), text,
                    QMessageBox::Yes | QMessageBox::Cancel, BoxParent(parent));
    box.setTextFormat(Qt::PlainText);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("Yes"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("Cancel"));
    box.setEscapeButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Yes;
}
