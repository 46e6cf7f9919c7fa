// The entry point: the point as decimal separator, Qt's own texts in the system's language, the
// main window, the hidden progress window, the files named on the command line, the message loop.

#include "app/Application.h"
#include "app/MainFiles.h"
#include "app/QtTranslations.h"
#include "app/SignalExit.h"
#include "app/uMain.h"
#include "app/uProgress.h"
#include "dialogs/Dialogs.h"
#include "platform/StandardDescriptors.h"

#include <QLocale>

#include <clocale>
#include <memory>

int main(int argc, char** argv) {
    // Before anything is opened: a closed standard descriptor must not become the port, where
    // the framework's warnings would go out to the instrument.
    if (!EnsureStandardDescriptors())
        return 1;
    try {
        TApplication app(argc, argv);
        // Numbers are written and read with a point, whatever the user's locale says.
        QLocale::setDefault(QLocale::c());
        std::setlocale(LC_NUMERIC, "C");
        TApplication::setApplicationName(QStringLiteral("Varnik"));
        TApplication::setFont(FormFont());
        // The system's language, not the C locale set above for numbers.
        InstallQtTranslations(QLocale::system(), QtTranslationFolders());

        try {
            auto main = std::make_unique<TfVarnik>();
            auto progress = std::make_unique<TfProgress>();
            EndOnSignals(main.get());
            main->showMaximized();
            // `varnik FILE…`, as the file manager starts it: the files open as by "Otevřít".
            main->OpenRecordingFiles(FileArguments(TApplication::arguments()));
            TApplication::exec();
            // The main window goes first: it closes the port, and may still report a failure.
            main.reset();
        } catch (...) {
            TApplication::ShowCurrentException();
        }
    } catch (...) {
        // Without an application object there is no way to show anything.
    }
    return 0;
}
