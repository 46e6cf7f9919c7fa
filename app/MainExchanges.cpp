// TfVarnik's exchanges with the instrument: each is handed to the controller, which runs it on the
// session thread with the progress window's relay; the caller's continuation gets its end.

#include "session/InstrumentSession.h"

#include "app/Application.h"
#include "app/uMain.h"
#include "dialogs/InstrumentLink.h"
#include "dialogs/QtText.h"
#include "protocol/Progress.h"
#include "protocol/Records.h"
#include "protocol/Trigger.h"

#include <QPointer>
#include <QStringList>

namespace {

// Rethrown so that an exception is in flight when ShowCurrentException() is called: it uses a bare
// `throw`, which would end the program without one.
void Report(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ECancelled&) {
        // Cut short on purpose: nothing to say.
    } catch (...) {
        TApplication::ShowCurrentException();
    }
}

} // namespace

// A caller that passes `done` takes over the failure entirely, and nothing is shown here; without
// one, the standard report appears, except for a cancel. The window itself is the context, so the
// continuation is dropped once the window is gone.
void TfVarnik::RunExchange(TInstrumentController::TExchange exchange, TDone done, TKind kind) {
    InstrumentController->Start(
        this, std::move(exchange),
        [done = std::move(done)](std::exception_ptr failure) {
            if (done)
                done(failure);
            else if (failure)
                Report(failure);
        },
        kind);
}

bool TfVarnik::LineBusy() const {
    // Counts exchanges begun with Start() only; the clock poll goes through Post() and does not
    // make the line busy.
    return InstrumentController->Busy();
}

// The command is captured by value, since the exchange runs after this call has returned.
void TfVarnik::SendCommand(const std::string& command, bool check, TDone done) {
    RunExchange([command, check](TInstrumentSession& s, IProgress&,
                                 const TCancelToken&) { s.SendCommand(command, check); },
                std::move(done));
}

// The list is shared between the exchange, which fills it on the session thread, and the
// continuation, which reads it afterwards. `done` is called unchecked, so it must be set. It also
// gets the list after a failure, with whatever had been put in by then, so `failure` has to be
// looked at first.
void TfVarnik::ReadCatalog(TResult<std::vector<TCatalogRecord>> done) {
    auto catalog = std::make_shared<std::vector<TCatalogRecord>>();
    RunExchange(
        [catalog](TInstrumentSession& s, IProgress& p, const TCancelToken&) {
            s.ReadCatalog(p, *catalog);
        },
        [catalog, done = std::move(done)](std::exception_ptr failure) { done(failure, *catalog); },
        TKind::Cancellable);
}

// The job shares ownership of the sink, so it stays alive until the exchange is over. The sink is
// handed to the session on the session thread, not the GUI thread.
void TfVarnik::ReadRecords(uint32_t index, std::shared_ptr<IRecordSink> sink, TDone done) {
    RunExchange([index, sink](TInstrumentSession& s, IProgress& p,
                              const TCancelToken&) { s.ReadRecords(p, index, *sink); },
                std::move(done), TKind::Download);
}

// The exchange works on a copy that starts from the caller's settings, so a value the reading does
// not set keeps what the caller passed in, and the caller's own object is never changed.
void TfVarnik::ReadTriggerConfig(const TTriggerSettings& settings, TResult<TTriggerSettings> done) {
    auto read = std::make_shared<TTriggerSettings>(settings);
    RunExchange(
        [read](TInstrumentSession& s, IProgress&, const TCancelToken&) {
            s.ReadTriggerConfig(*read);
        },
        [read, done = std::move(done)](std::exception_ptr failure) { done(failure, *read); });
}

// The settings are copied when the call is made; edits made afterwards do not reach an exchange
// that is still queued.
void TfVarnik::WriteTriggerConfig(const TTriggerSettings& settings, TDone done) {
    RunExchange([settings](TInstrumentSession& s, IProgress&,
                           const TCancelToken&) { s.WriteTriggerConfig(settings); },
                std::move(done));
}

void TfVarnik::SetInstrumentDate(TDateTime date, TDone done) {
    RunExchange([date](TInstrumentSession& s, IProgress&,
                       const TCancelToken&) { s.SetInstrumentDate(date); },
                std::move(done));
}

void TfVarnik::SetInstrumentTime(TDateTime time, TDone done) {
    RunExchange([time](TInstrumentSession& s, IProgress&,
                       const TCancelToken&) { s.SetInstrumentTime(time); },
                std::move(done));
}

// Entries are collected as raw code page 1250 bytes and turned into QStrings only back on the GUI
// thread. Those read before a failure are passed on along with it.
void TfVarnik::ReadErrorQueue(TResult<QStringList> done) {
    auto entries = std::make_shared<std::vector<std::string>>();
    RunExchange([entries](TInstrumentSession& s, IProgress& p,
                          const TCancelToken&) { s.ReadErrorQueue(p, *entries); },
                [entries, done = std::move(done)](std::exception_ptr failure) {
                    QStringList lines;
                    for (const std::string& entry : *entries)
                        lines.append(FromCp1250(entry));
                    done(failure, lines);
                });
}

// Takes the progress relay but keeps the Plain kind, so progress can be shown while no cancel is
// offered; the same holds for the recall below.
void TfVarnik::SaveSettingsBank(uint16_t bank, TDone done) {
    RunExchange([bank](TInstrumentSession& s, IProgress& p,
                       const TCancelToken&) { s.SaveSettingsBank(p, bank); },
                std::move(done));
}

void TfVarnik::RecallSettingsBank(uint16_t bank, TDone done) {
    RunExchange([bank](TInstrumentSession& s, IProgress& p,
                       const TCancelToken&) { s.RecallSettingsBank(p, bank); },
                std::move(done));
}

void TfVarnik::StartAcquisition(TDone done) {
    RunExchange(
        [](TInstrumentSession& s, IProgress&, const TCancelToken&) { s.StartAcquisition(); },
        std::move(done));
}

// Queued like the others: it goes out after the exchanges already started and does not cut a
// running one short. CancelAll() is what does that.
void TfVarnik::AbortAcquisition(TDone done) {
    RunExchange(
        [](TInstrumentSession& s, IProgress&, const TCancelToken&) { s.AbortAcquisition(); },
        std::move(done));
}

// Asks nothing and queues the erase at once, so any confirmation is up to the caller.
void TfVarnik::EraseCard(TDone done) {
    RunExchange([](TInstrumentSession& s, IProgress&, const TCancelToken&) { s.EraseCard(); },
                std::move(done));
}

// Builds a set of callbacks through which a dialog reaches the instrument without knowing the main
// window. Each tests its guarded pointer when called; once the target is gone, IsOpen answers
// false and the rest do nothing, so a `done` passed to them is not called.
TInstrumentLink TfVarnik::DialogLink() {
    TInstrumentLink link;
    // A dialog may be released after the main window, with its controller, is gone.
    QPointer<TfVarnik> main(this);
    link.IsOpen = [main] { return main && main->Session->Connected(); };
    link.SendCommand = [main](const std::string& command, bool check, TDone done) {
        if (main)
            main->SendCommand(command, check, std::move(done));
    };
    link.PollInstrumentClock = [main](QObject* context, std::shared_ptr<TCancelToken> cancel,
                                      std::function<void(bool, const std::string&)> done) {
        if (!main)
            return;
        auto text = std::make_shared<std::string>();
        auto read = std::make_shared<bool>(false);
        // A plain reference, because Post() takes one; the object behind it is kept alive by the
        // copy of `cancel` in the job.
        TCancelToken& token = *cancel;
        // The job holds the cancel, so that it lives as long as the job whatever the dialog does.
        main->InstrumentController->Post(
            context,
            [text, read, cancel](TInstrumentSession& s) { *read = s.ReadInstrumentClock(*text); },
            [text, read, done = std::move(done)](std::exception_ptr failure) {
                // A failed exchange and a clock that gave no reading both arrive as false, without
                // a report. The text counts only when the flag is true.
                done(!failure && *read, *text);
            },
            token);
    };
    link.SetInstrumentTime = [main](TDateTime time, TDone done) {
        if (main)
            main->SetInstrumentTime(time, std::move(done));
    };
    link.SetInstrumentDate = [main](TDateTime date, TDone done) {
        if (main)
            main->SetInstrumentDate(date, std::move(done));
    };
    // Listening is guarded by the controller itself and not by the window. The pointer is read
    // now, so the controller must exist before the link is made.
    QPointer<TInstrumentController> controller(InstrumentController);
    link.Listen = [controller](QObject* context, std::function<void(const std::string&)> receive,
                               std::function<void(std::exception_ptr)> failed) {
        if (controller)
            controller->Listen(context, std::move(receive), std::move(failed));
    };
    link.ResumeListening = [controller] {
        if (controller)
            controller->ResumeListening();
    };
    link.StopListening = [controller] {
        if (controller)
            controller->StopListening();
    };
    return link;
}
