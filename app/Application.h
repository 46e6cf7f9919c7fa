#pragma once
// The application object: no exception ever crosses Qt's event loop. What leaves a handler is shown
// in the standard exception report, and the program goes on.

#include <QApplication>

class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // Shows the standard report for the exception in flight (call from a catch block).
    static void ShowCurrentException();
};
