#pragma once
// The application object: no exception ever crosses Qt's event loop. What leaves a handler is shown
// in the standard exception report, and the program goes on.

#include <QApplication>

#include <utility>

class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // Shows the standard report for the exception in flight (call from a catch block).
    static void ShowCurrentException();
};

// Wraps a handler so that what leaves it is reported right where it leaves. Letting it unwind
// through Qt's own frames instead (an action's activation, a button's mouse handling) would skip
// their clean-ups, since Qt is built without exception support; notify() is the last resort.
template <class F> auto ReportingHandler(F handler) {
    return [handler = std::move(handler)]() {
        try {
            handler();
        } catch (...) {
            TApplication::ShowCurrentException();
        }
    };
}
