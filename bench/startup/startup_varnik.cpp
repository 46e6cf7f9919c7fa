// The program's own start-up for bench_startup, as the entry point does it (application object,
// locale, font, main window, progress window, shown maximised), with a settings file of its own
// in a temporary folder. It quits as soon as the event loop has shown and painted the window.
// Usage: startup_varnik INI

#include "app/Application.h"
#include "app/uMain.h"
#include "app/uProgress.h"
#include "dialogs/Dialogs.h"

#include <QLocale>
#include <QTimer>

#include <clocale>
#include <memory>

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    TApplication app(argc, argv);
    QLocale::setDefault(QLocale::c());
    std::setlocale(LC_NUMERIC, "C");
    TApplication::setApplicationName(QStringLiteral("Varnik"));
    TApplication::setFont(FormFont());
    auto main = std::make_unique<TfVarnik>(QString::fromLocal8Bit(argv[1]));
    auto progress = std::make_unique<TfProgress>();
    main->showMaximized();
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    TApplication::exec();
    return 0;
}
