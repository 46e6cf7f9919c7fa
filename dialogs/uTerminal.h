#pragma once
// TfTerminal: the operator types command lines and watches the instrument's raw answers.

#include "dialogs/InstrumentLink.h"

#include <QDialog>
#include <QString>

#include <string>

class QKeyEvent;
class QPlainTextEdit;
class QTimer;

class TfTerminal : public QDialog {
    Q_OBJECT

public:
    explicit TfTerminal(TInstrumentLink link, QWidget* parent = nullptr);

    QPlainTextEdit* mData = nullptr;
    QTimer* tReceive = nullptr;

    // Handles Enter in mData; true when the key must not reach the memo.
    bool mDataKeyPress(QKeyEvent* key);

public slots:
    void tReceiveTimer();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool PortOpen() const;
    void AppendReceived(const std::string& bytes);

    TInstrumentLink Link;
};

extern TfTerminal* fTerminal;

// The line of the memo that holds the caret; with wrapping on, a displayed line.
QString CaretLine(const QPlainTextEdit* memo);
