#pragma once
// TfDateTime: watches the instrument's clock, sets it from typed values or from the computer's.

#include "dialogs/InstrumentLink.h"

#include <QDate>
#include <QDateTime>
#include <QDialog>
#include <QLocale>
#include <QString>
#include <QTime>

#include <functional>
#include <memory>

class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QShowEvent;
class QTimer;

// The time format shown and read in eTime: the locale's long time format without its time zone,
// which QLocale writes but cannot read back.
QString DialogTimeFormat(const QLocale& locale);
// The date as typed: the locale's short date format (a two-digit year counts from 2000, as the
// instrument's years do), the same with a four-digit year, or the dotted d.M.yyyy. Invalid when
// none fits.
QDate TextToDate(const QString& text, const QLocale& locale);
// The time as typed: DialogTimeFormat, the short time format, H:mm:ss or H:mm. Invalid when
// none fits.
QTime TextToTime(const QString& text, const QLocale& locale);

class TfDateTime : public QDialog {
    Q_OBJECT

public:
    explicit TfDateTime(TInstrumentLink link, QWidget* parent = nullptr);
    // A poll still under way is cut short: the dialog closes at once, and the next exchange
    // does not wait behind it.
    ~TfDateTime() override;

    // The computer's local clock; tests replace it to fix "now".
    static QDateTime (*CurrentDateTime)();

    QLabel *lTrigger = nullptr, *lDateTime = nullptr, *lDate = nullptr, *lTime = nullptr;
    QFrame* Bevel4 = nullptr;
    QLineEdit *eDate = nullptr, *eTime = nullptr;
    QPushButton *bSet = nullptr, *bSync = nullptr, *bClose = nullptr;
    QAction *actSet = nullptr, *actSync = nullptr, *actClose = nullptr;
    QTimer* tGet = nullptr;

    void FormShow();
    // Whether a poll of the instrument's clock is under way.
    bool Polling() const { return PollRunning; }

public slots:
    void tGetTimer();
    void actSetExecute();
    void actSyncExecute();
    void actCloseExecute();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Sets the time, then the date that `date` gives once the time was acknowledged; a failure is
    // shown under `failedHeading`.
    void SetClock(TDateTime time, std::function<TDateTime()> date, const char* failedHeading);

    TInstrumentLink Link;
    std::shared_ptr<TCancelToken> PollCancel;
    bool PollRunning = false;

    friend class TPollPause;
};

extern TfDateTime* fDateTime;
