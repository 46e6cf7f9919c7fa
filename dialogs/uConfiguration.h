#pragma once
// TfConfig: the dialog in which the operator edits the instrument's eight trigger settings.

#include <QDialog>

#include <cstdint>

class QAction;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QWidget;

class TfConfig : public QDialog {
    Q_OBJECT

public:
    explicit TfConfig(QWidget* parent = nullptr);

    // Shows the settings and, on "Nastavit", stores the edited values back, each as soon as its
    // text converts; an entry that does not convert throws EConvertError once the dialog has
    // closed, leaving the settings collected before it changed. True when confirmed.
    bool EditSettings(uint8_t& triggerSource, int32_t& count, float& timer, uint8_t& extRising,
                      uint8_t& extFalling, float& alarmLow, float& alarmHigh, float& alarmTInt);

    QTabWidget* PageControl1 = nullptr;
    QWidget *tsGeneral = nullptr, *tsTimer = nullptr, *tsExternal = nullptr, *tsAlarm = nullptr;
    QListWidget* clTrigger = nullptr;    // item i is bit i of the trigger-source mask
    QListWidget* clExtRising = nullptr;  // item i is bit 7 - i of the mask
    QListWidget* clExtFalling = nullptr; // item i is bit 7 - i of the mask
    QLineEdit *eCount = nullptr, *eTimer = nullptr, *eAlarmHigh = nullptr, *eAlarmLow = nullptr,
              *eAlarmTInt = nullptr;
    QPushButton *bOk = nullptr, *bCancel = nullptr;
    QAction *actSet = nullptr, *actClose = nullptr;

public slots:
    void actSetExecute();
    void actCloseExecute();
};

extern TfConfig* fConfig;
