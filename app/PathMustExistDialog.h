#pragma once
// A save dialog that, like the system's dialog with its "the folder must exist" option, refuses a
// name whose folder does not exist before it closes, instead of handing it on.

#include <QFileDialog>

class TPathMustExistDialog : public QFileDialog {
    Q_OBJECT

public:
    using QFileDialog::QFileDialog;

public slots:
    void accept() override;
};
