#include "app/SessionThread.h"

#include "session/InstrumentSession.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QWidget>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// What starts something. The releases are let through: they start nothing, and a key let go during
// an exchange (Ctrl of Ctrl+D, say) must not stay held down for the windows afterwards.
bool IsUserInput(const QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::InputMethod:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
        return true;
    case QEvent::Close:
        // The window manager's close box; a close asked for by the program itself goes through.
        return event->spontaneous();
    default:
        return false;
    }
}

bool Within(const QObject* object, const QWidget* window) {
    if (!window)
        return false;
    for (; object; object = object->parent())
        if (object == window)
            return true;
    return false;
}

// Held back while an exchange waits: user input to every window but the cancel window, and but a
// modal window that opened meanwhile (a box that a timer put up must still be answerable). Esc
// anywhere else is the cancel window's cancel.
class TInputHold : public QObject {
public:
    TInputHold(QWidget* cancelWindow, TCancelToken* cancel)
        : CancelWindow(cancelWindow), Cancel(cancel),
          ModalBefore(QApplication::activeModalWidget()) {
        QApplication::instance()->installEventFilter(this);
    }
    ~TInputHold() override { QApplication::instance()->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!IsUserInput(event))
            return false;
        if (QWidget* modal = QApplication::activeModalWidget();
            modal && modal != ModalBefore && Within(watched, modal))
            return false;
        if (Cancel && event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && CancelWindow &&
            CancelWindow->isVisible()) {
            Cancel->Cancel();
            return true;
        }
        return !(CancelWindow && CancelWindow->isVisible() && Within(watched, CancelWindow));
    }

private:
    QPointer<QWidget> CancelWindow;
    TCancelToken* Cancel;
    QPointer<QWidget> ModalBefore;
};

// Where the end of one Run is handed from the worker to the waiting loop.
struct TRunEnd {
    std::mutex Mutex;
    std::condition_variable Ended;
    bool Finished = false;
    std::exception_ptr Failure;
};

} // namespace

TSessionThread::TSessionThread(TInstrumentSession& session, QObject* parent)
    : QObject(parent), Worker(session) {
    session.OnSettling = [this](bool settling) {
        QMetaObject::invokeMethod(
            this, [this, settling] { emit Settling(settling); }, Qt::QueuedConnection);
    };
}

TSessionThread::~TSessionThread() = default;

void TSessionThread::Run(const TJob& job, TCancelToken* cancel) {
    TCancelToken own;
    TCancelToken* token = cancel ? cancel : &own;
    auto end = std::make_shared<TRunEnd>();
    QEventLoop loop;
    QPointer<QEventLoop> waiting(&loop);
    Worker.Post(
        job,
        [this, end, waiting](std::exception_ptr failure) {
            {
                std::lock_guard lock(end->Mutex);
                end->Finished = true;
                end->Failure = failure;
            }
            end->Ended.notify_all();
            QMetaObject::invokeMethod(
                this,
                [waiting] {
                    if (waiting)
                        waiting->quit();
                },
                Qt::QueuedConnection);
        },
        *token);

    TCancelToken* outerCancel = RunCancel;
    RunCancel = token;
    ++Depth;
    {
        TInputHold hold(CancelWindow, cancel);
        bool finished = false;
        while (!finished) {
            loop.exec();
            std::unique_lock lock(end->Mutex);
            finished = end->Finished;
            if (!finished && QCoreApplication::closingDown()) {
                // The program is ending: no loop will run again, so the job is cut short here.
                token->Cancel();
                end->Ended.wait(lock, [&] { return end->Finished; });
                finished = true;
            }
        }
    }
    --Depth;
    RunCancel = outerCancel;
    if (end->Failure)
        std::rethrow_exception(end->Failure);
}

void TSessionThread::CancelRun() {
    if (RunCancel)
        RunCancel->Cancel();
}

// The callbacks come on the worker thread; each is carried to the GUI thread through this object,
// which outlives the worker, and looks there whether its context still exists.
void TSessionThread::Post(QObject* context, TJob job, std::function<void(std::exception_ptr)> done,
                          TCancelToken& cancel) {
    QPointer<QObject> target(context);
    Worker.Post(
        std::move(job),
        [this, target, done = std::move(done)](std::exception_ptr failure) {
            QMetaObject::invokeMethod(
                this,
                [target, done, failure] {
                    if (target && done)
                        done(failure);
                },
                Qt::QueuedConnection);
        },
        cancel);
}

void TSessionThread::Listen(QObject* context, std::function<void(const std::string&)> receive,
                            std::function<void(std::exception_ptr)> failed) {
    QPointer<QObject> target(context);
    Worker.Listen(
        [this, target, receive = std::move(receive)](std::string bytes) {
            QMetaObject::invokeMethod(
                this,
                [target, receive, bytes = std::move(bytes)] {
                    if (target && receive)
                        receive(bytes);
                },
                Qt::QueuedConnection);
        },
        [this, target, failed = std::move(failed)](std::exception_ptr failure) {
            QMetaObject::invokeMethod(
                this,
                [target, failed, failure] {
                    if (target && failed)
                        failed(failure);
                },
                Qt::QueuedConnection);
        });
}

void TSessionThread::ResumeListening() {
    Worker.ResumeListening();
}

void TSessionThread::StopListening() {
    Worker.StopListening();
}
