// TfVarnik's instrument-settings handlers and the terminal.

#include "session/Texts.h"

#include "app/uMain.h"
#include "dialogs/Dialogs.h"
#include "dialogs/MessageBoxes.h"
#include "dialogs/QtText.h"
#include "dialogs/uConfiguration.h"
#include "dialogs/uDateTime.h"
#include "dialogs/uErrorQueue.h"
#include "dialogs/uTerminal.h"
#include "platform/Conversions.h"
#include "platform/Exception.h"

#include <QInputDialog>
#include <QListWidget>
#include <QStringList>

#include <cstdint>

namespace {

// Asks for a settings bank. False when the prompt was cancelled, or when the answer is not an
// integer from 0 to 3 (then `invalid` has been shown); nothing is to be sent in either case.
bool AskBank(QWidget* parent, const QString& caption, const QString& prompt, const QString& invalid,
             uint16_t& bank) {
    bool ok = false;
    const QString text =
        QInputDialog::getText(parent, caption, prompt, QLineEdit::Normal, QStringLiteral("0"), &ok);
    if (!ok)
        return false;
    int number = 0;
    if (!TryStrToInt(ToCp1250(text), number) || number < 0 || number > 3) {
        ShowError(invalid, parent);
        return false;
    }
    bank = static_cast<uint16_t>(number);
    return true;
}

} // namespace

void TfVarnik::actTerminalExecute() {
    auto form = CreateForm<TfTerminal>(DialogLink());
    TGlobalForm<TfTerminal> global(fTerminal, form.get());
    CentreOver(form.get(), this);
    form->exec();
}

void TfVarnik::actFormatExecute() {
    if (!AskYesCancel(QStringLiteral("Opravdu chcete smazat všechna data na paměťové kartě?"),
                      this))
        return;
    try {
        EraseCard();
    } catch (const Exception& e) {
        ShowError(FromCp1250(EraseFailedHeading) + FromCp1250(e.Message), this);
    }
}

void TfVarnik::actErrorQueueExecute() {
    auto form = CreateForm<TfErrorQueue>();
    TGlobalForm<TfErrorQueue> global(fErrorQueue, form.get());
    QStringList lines;
    ReadErrorQueue(lines);
    form->lbErrors->addItems(lines);
    CentreOver(form.get(), this);
    form->exec();
}

void TfVarnik::actConfigExecute() {
    auto form = CreateForm<TfConfig>();
    TGlobalForm<TfConfig> global(fConfig, form.get());
    uint8_t triggerSource = 0, extRising = 0, extFalling = 0;
    int32_t count = 0;
    float timer = 0, alarmLow = 0, alarmHigh = 0, alarmTInt = 0;
    ReadTriggerConfig(triggerSource, count, timer, extRising, extFalling, alarmLow, alarmHigh,
                      alarmTInt);
    CentreOver(form.get(), this);
    if (form->EditSettings(triggerSource, count, timer, extRising, extFalling, alarmLow, alarmHigh,
                           alarmTInt))
        WriteTriggerConfig(triggerSource, count, timer, extRising, extFalling, alarmLow, alarmHigh,
                           alarmTInt);
}

void TfVarnik::actDateTimeExecute() {
    auto form = CreateForm<TfDateTime>(DialogLink());
    TGlobalForm<TfDateTime> global(fDateTime, form.get());
    CentreOver(form.get(), this);
    form->exec();
}

void TfVarnik::actStoreSettingsExecute() {
    uint16_t bank = 0;
    if (!AskBank(this, QStringLiteral("Uložit nastavení"), QStringLiteral("Banka pro uložení:"),
                 FromCp1250(BankSaveRefusal), bank))
        return;
    try {
        SaveSettingsBank(bank);
    } catch (const Exception& e) {
        ShowError(FromCp1250(BankSaveFailedHeading) + FromCp1250(e.Message), this);
    }
}

void TfVarnik::actLoadSettingsExecute() {
    uint16_t bank = 0;
    if (!AskBank(this, QStringLiteral("Načíst nastavení"), QStringLiteral("Banka pro načtení:"),
                 FromCp1250(BankRecallRefusal), bank))
        return;
    try {
        RecallSettingsBank(bank);
    } catch (const Exception& e) {
        ShowError(FromCp1250(BankRecallFailedHeading) + FromCp1250(e.Message), this);
    }
}

void TfVarnik::actInitExecute() {
    StartAcquisition();
}

void TfVarnik::actAbortExecute() {
    AbortAcquisition();
}
