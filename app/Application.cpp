// The application object and the standard exception report.

#include "app/Application.h"

#include "dialogs/MessageBoxes.h"
#include "dialogs/QtText.h"
#include "platform/CancelToken.h"
#include "platform/Exception.h"

#include <exception>
#include <string>

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const ECancelled&) {
        // An exchange cut short because the program is closing: nothing to report.
        return false;
    } catch (...) {
        ShowCurrentException();
        return false;
    }
}

void TApplication::ShowCurrentException() {
    std::string message;
    try {
        throw;
    } catch (const Exception& e) {
        // The message itself, not what(): it may hold any byte, a NUL included.
        message = e.Message;
    } catch (const std::exception& e) {
        message = e.what();
    } catch (...) {
        // Anything else reports with an empty message, as the framework does.
    }
    try {
        ShowExceptionReport(FromCp1250(message));
    } catch (...) {
        // The report itself failed (no memory for the box): there is nobody left to tell.
    }
}
