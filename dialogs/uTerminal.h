#pragma once
// TfTerminal: the operator types command lines and watches the instrument's raw answers.

#include "dialogs/InstrumentLink.h"

#include <QDialog>
#include <QString>

#include <exception>
#include <string>

class QKeyEvent;
class QPlainTextEdit;
class TTerminalIntake;

class TfTerminal : public QDialog {
    Q_OBJECT

public:
    // Listens to the line for as long as the window exists.
    explicit TfTerminal(TInstrumentLink link, QWidget* parent = nullptr);
    ~TfTerminal() override;

    QPlainTextEdit* mData = nullptr;

    // Handles Enter in mData; true when the key must not reach the memo.
    bool mDataKeyPress(QKeyEvent* key);
    // Whether what arrives is being shown (after a failure of the line, not until it is reported).
    bool Listening() const { return IsListening; }
    // What has arrived and is still to be shown, in batches.
    TTerminalIntake& Intake() { return *Arrived; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool PortOpen() const;
    void AppendReceived(const std::string& bytes);
    void ReceiveFailed(std::exception_ptr failure);

    TInstrumentLink Link;
    bool IsListening = false;
    TTerminalIntake* Arrived = nullptr; // held while a typed line is on its way out
};

extern TfTerminal* fTerminal;

// The line of the memo that holds the caret; with wrapping on, a displayed line.
QString CaretLine(const QPlainTextEdit* memo);
