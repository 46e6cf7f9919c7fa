#pragma once
// TfErrorQueue: lists the entries read from the instrument's error queue.

#include <QDialog>

class QAction;
class QListWidget;
class QPushButton;

class TfErrorQueue : public QDialog {
    Q_OBJECT

public:
    explicit TfErrorQueue(QWidget* parent = nullptr);

    QListWidget* lbErrors = nullptr;
    QPushButton* bClose = nullptr;
    QAction* actClose = nullptr;

public slots:
    void actCloseExecute();
};

extern TfErrorQueue* fErrorQueue;
