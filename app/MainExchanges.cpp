// TfVarnik's exchanges with the instrument: each runs on the session thread, with the progress
// window's relay, while the GUI thread waits.

#include "session/InstrumentSession.h"

#include "app/SessionThread.h"
#include "app/uMain.h"
#include "app/uProgress.h"
#include "dialogs/InstrumentLink.h"
#include "dialogs/QtText.h"
#include "protocol/Progress.h"
#include "protocol/Records.h"
#include "protocol/Trigger.h"

#include <QPointer>
#include <QStringList>
#include <QTimer>

void TfVarnik::RunExchange(const std::function<void(TInstrumentSession&)>& exchange,
                           TCancelToken* cancel) {
    if (fProgress)
        fProgress->OfferCancel(cancel);
    struct TWithdraw {
        TfVarnik* Main;
        ~TWithdraw() {
            if (fProgress)
                fProgress->OfferCancel(nullptr);
            // A close asked for meanwhile happens once the handler that waited has returned.
            if (Main->CloseWhenIdle && !Main->SessionThread->Running()) {
                Main->CloseWhenIdle = false;
                QTimer::singleShot(0, Main, &QWidget::close);
            }
        }
    } withdraw{this};
    SessionThread->SetCancelWindow(cancel ? fProgress : nullptr);
    SessionThread->Run(exchange, cancel);
}

void TfVarnik::SendCommand(const std::string& command, bool check) {
    RunExchange([&](TInstrumentSession& s) { s.SendCommand(command, check); });
}

int32_t TfVarnik::ReadBlockHeader() {
    int32_t length = 0;
    RunExchange([&](TInstrumentSession& s) { length = s.ReadBlockHeader(); });
    return length;
}

void TfVarnik::ReadCatalog(std::vector<TCatalogRecord>& catalog) {
    TCancelToken cancel;
    TProgressRelay progress(this);
    RunExchange([&](TInstrumentSession& s) { s.ReadCatalog(progress, catalog); }, &cancel);
}

void TfVarnik::ReadRecords(uint32_t index, std::vector<TFSData>& records) {
    TRecordVector sink(records);
    ReadRecords(index, sink);
}

void TfVarnik::ReadRecords(uint32_t index, IRecordSink& sink) {
    TCancelToken cancel;
    TProgressRelay progress(this);
    RunExchange([&](TInstrumentSession& s) { s.ReadRecords(progress, index, sink); }, &cancel);
}

void TfVarnik::ReadTriggerConfig(uint8_t& triggerSource, int32_t& count, float& timer,
                                 uint8_t& extRising, uint8_t& extFalling, float& alarmLow,
                                 float& alarmHigh, float& alarmTInt) {
    // A reply that does not convert leaves its value as the caller had it.
    TTriggerSettings settings{triggerSource, count,    timer,     extRising,
                              extFalling,    alarmLow, alarmHigh, alarmTInt};
    RunExchange([&](TInstrumentSession& s) { s.ReadTriggerConfig(settings); });
    triggerSource = settings.TriggerSource;
    count = settings.Count;
    timer = settings.Timer;
    extRising = settings.ExtRising;
    extFalling = settings.ExtFalling;
    alarmLow = settings.AlarmLow;
    alarmHigh = settings.AlarmHigh;
    alarmTInt = settings.AlarmTInt;
}

void TfVarnik::WriteTriggerConfig(uint8_t triggerSource, int32_t count, float timer,
                                  uint8_t extRising, uint8_t extFalling, float alarmLow,
                                  float alarmHigh, float alarmTInt) {
    const TTriggerSettings settings{triggerSource, count,    timer,     extRising,
                                    extFalling,    alarmLow, alarmHigh, alarmTInt};
    RunExchange([&](TInstrumentSession& s) { s.WriteTriggerConfig(settings); });
}

void TfVarnik::SetInstrumentDate(TDateTime date) {
    RunExchange([&](TInstrumentSession& s) { s.SetInstrumentDate(date); });
}

void TfVarnik::SetInstrumentTime(TDateTime time) {
    RunExchange([&](TInstrumentSession& s) { s.SetInstrumentTime(time); });
}

void TfVarnik::ReadErrorQueue(QStringList& lines) {
    lines.clear();
    std::vector<std::string> entries;
    TProgressRelay progress(this);
    RunExchange([&](TInstrumentSession& s) { s.ReadErrorQueue(progress, entries); });
    for (const std::string& entry : entries)
        lines.append(FromCp1250(entry));
}

void TfVarnik::SaveSettingsBank(uint16_t bank) {
    TProgressRelay progress(this);
    RunExchange([&](TInstrumentSession& s) { s.SaveSettingsBank(progress, bank); });
}

void TfVarnik::RecallSettingsBank(uint16_t bank) {
    TProgressRelay progress(this);
    RunExchange([&](TInstrumentSession& s) { s.RecallSettingsBank(progress, bank); });
}

void TfVarnik::StartAcquisition() {
    RunExchange([](TInstrumentSession& s) { s.StartAcquisition(); });
}

void TfVarnik::AbortAcquisition() {
    RunExchange([](TInstrumentSession& s) { s.AbortAcquisition(); });
}

void TfVarnik::EraseCard() {
    RunExchange([](TInstrumentSession& s) { s.EraseCard(); });
}

TInstrumentLink TfVarnik::DialogLink() {
    TInstrumentLink link;
    link.IsOpen = [this] { return Session->Connected(); };
    link.SendCommand = [this](const std::string& command, bool check) {
        SendCommand(command, check);
    };
    link.PollInstrumentClock = [this](QObject* context, std::shared_ptr<TCancelToken> cancel,
                                      std::function<void(bool, const std::string&)> done) {
        auto text = std::make_shared<std::string>();
        auto read = std::make_shared<bool>(false);
        TCancelToken& token = *cancel;
        // The job holds the cancel, so that it lives as long as the job whatever the dialog does.
        SessionThread->Post(
            context,
            [text, read, cancel](TInstrumentSession& s) { *read = s.ReadInstrumentClock(*text); },
            [text, read, done = std::move(done)](std::exception_ptr failure) {
                done(!failure && *read, *text);
            },
            token);
    };
    link.SetInstrumentTime = [this](TDateTime time) { SetInstrumentTime(time); };
    link.SetInstrumentDate = [this](TDateTime date) { SetInstrumentDate(date); };
    // A dialog may be released after the main window, with its thread, is gone.
    QPointer<TSessionThread> thread(SessionThread);
    link.Listen = [thread](QObject* context, std::function<void(const std::string&)> receive,
                           std::function<void(std::exception_ptr)> failed) {
        if (thread)
            thread->Listen(context, std::move(receive), std::move(failed));
    };
    link.ResumeListening = [thread] {
        if (thread)
            thread->ResumeListening();
    };
    link.StopListening = [thread] {
        if (thread)
            thread->StopListening();
    };
    return link;
}
