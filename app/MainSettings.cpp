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
    // The field starts at "0", so confirming it untouched picks bank 0. `ok` is what tells a
    // cancel from a confirmed empty text.
    const QString text =
        QInputDialog::getText(parent, caption, prompt, QLineEdit::Normal, QStringLiteral("0"), &ok);
    if (!ok)
        return false;
    int number = 0;
    // The range is tested only once the text has converted, and before the cast below: "-1"
    // converts but is refused here, where a bare cast to uint16_t would make it 65535. Text that
    // is no number and a number out of range get the same message.
    if (!TryStrToInt(ToCp1250(text), number) || number < 0 || number > 3) {
        ShowError(invalid, parent);
        return false;
    }
    bank = static_cast<uint16_t>(number);
    return true;
}

// A failure of an exchange shown under `heading`; a cancel says nothing, anything else gets the
// standard report.
void ShowFailure(std::exception_ptr failure, const char* heading, QWidget* parent) {
    try {
        // `failure` must not be null here, so callers test it first. Rethrowing lets the handlers
        // sort the failure by type; a type that neither handler matches leaves this function for
        // the caller.
        std::rethrow_exception(failure);
    } catch (const ECancelled&) {
    } catch (const Exception& e) {
        ShowError(FromCp1250(heading) + FromCp1250(e.Message), parent);
    }
}

} // namespace

void TfVarnik::actTerminalExecute() {
    if (LineBusy())
        return;
    auto form = CreateForm<TfTerminal>(DialogLink());
    // Declared after `form`, so it is destroyed first, while the form still exists.
    TGlobalForm<TfTerminal> global(fTerminal, form.get());
    CentreOver(form.get(), this);
    form->exec();
}

void TfVarnik::actFormatExecute() {
    if (LineBusy())
        return;
    // Asked before anything is sent: unless the operator agrees, EraseCard is not reached.
    if (!AskYesCancel(QStringLiteral("Opravdu chcete smazat všechna data na paměťové kartě?"),
                      this))
        return;
    EraseCard([this](std::exception_ptr failure) {
        if (failure)
            ShowFailure(failure, EraseFailedHeading, this);
    });
}

void TfVarnik::actErrorQueueExecute() {
    if (LineBusy())
        return;
    ReadErrorQueue([this](std::exception_ptr failure, QStringList& lines) {
        // Thrown on from the callback rather than passed to ShowFailure; either way no form opens
        // on a failed read.
        if (failure)
            std::rethrow_exception(failure);
        auto form = CreateForm<TfErrorQueue>();
        TGlobalForm<TfErrorQueue> global(fErrorQueue, form.get());
        // Filled before exec(), which returns only when the form is closed.
        form->lbErrors->addItems(lines);
        CentreOver(form.get(), this);
        form->exec();
    });
}

void TfVarnik::actConfigExecute() {
    if (LineBusy())
        return;
    // Reading, editing and writing are chained: the form opens in the callback, once the current
    // settings have arrived.
    ReadTriggerConfig({}, [this](std::exception_ptr failure, TTriggerSettings& read) {
        if (failure)
            std::rethrow_exception(failure);
        auto form = CreateForm<TfConfig>();
        TGlobalForm<TfConfig> global(fConfig, form.get());
        // The form gets the fields of this copy, so `read` keeps what the instrument reported.
        TTriggerSettings s = read;
        CentreOver(form.get(), this);
        // Only a true result leads to the write; otherwise the settings in the instrument are left
        // as they were.
        if (form->EditSettings(s.TriggerSource, s.Count, s.Timer, s.ExtRising, s.ExtFalling,
                               s.AlarmLow, s.AlarmHigh, s.AlarmTInt))
            WriteTriggerConfig(s);
    });
}

void TfVarnik::actDateTimeExecute() {
    if (LineBusy())
        return;
    auto form = CreateForm<TfDateTime>(DialogLink());
    TGlobalForm<TfDateTime> global(fDateTime, form.get());
    CentreOver(form.get(), this);
    form->exec();
}

void TfVarnik::actStoreSettingsExecute() {
    if (LineBusy())
        return;
    uint16_t bank = 0;
    if (!AskBank(this, QStringLiteral("Uložit nastavení"), QStringLiteral("Banka pro uložení:"),
                 FromCp1250(BankSaveRefusal), bank))
        return;
    // A null `failure` means the bank was saved, and nothing is shown.
    SaveSettingsBank(bank, [this](std::exception_ptr failure) {
        if (failure)
            ShowFailure(failure, BankSaveFailedHeading, this);
    });
}

void TfVarnik::actLoadSettingsExecute() {
    if (LineBusy())
        return;
    uint16_t bank = 0;
    if (!AskBank(this, QStringLiteral("Načíst nastavení"), QStringLiteral("Banka pro načtení:"),
                 FromCp1250(BankRecallRefusal), bank))
        return;
    // `bank` holds 0 to 3 by now, since AskBank returns true only after its range check.
    RecallSettingsBank(bank, [this](std::exception_ptr failure) {
        if (failure)
            ShowFailure(failure, BankRecallFailedHeading, this);
    });
}

void TfVarnik::actInitExecute() {
    if (!LineBusy())
        StartAcquisition();
}

// Guarded like the other commands: while LineBusy() is true, no abort is requested from here.
void TfVarnik::actAbortExecute() {
    if (!LineBusy())
        AbortAcquisition();
}
