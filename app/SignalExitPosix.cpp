// EndOnSignals on POSIX: the handler only writes a byte into a pipe (write is async-signal-safe);
// the event loop reads it through a socket notifier and closes the main window there, where
// anything may be done.

#include "app/SignalExit.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QWidget>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int SignalPipe[2] = {-1, -1};

extern "C" void OnEndSignal(int signal) {
    const int saved = errno;
    const char byte = static_cast<char>(signal);
    // A full pipe already holds a request; this one changes nothing.
    [[maybe_unused]] const ssize_t written = write(SignalPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

void EndOnSignals(QWidget* mainWindow) {
    if (SignalPipe[0] >= 0 || pipe2(SignalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(SignalPipe[0], QSocketNotifier::Read, mainWindow);
    QObject::connect(notifier, &QSocketNotifier::activated, mainWindow, [mainWindow, notifier] {
        char bytes[64];
        while (read(SignalPipe[0], bytes, sizeof bytes) > 0) {
        }
        notifier->setEnabled(false);
        // Every event loop ends, a modal dialog's too, and nothing waits for the operator: a
        // failure to write the settings cannot be answered by anyone now.
        QCoreApplication::exit(0);
        mainWindow->close();
    });
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);
}
