// The yardstick of bench_startup: the least a Qt Widgets program does to show a main window. It
// quits as soon as the event loop has shown and painted it.

#include <QApplication>
#include <QMainWindow>
#include <QTimer>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.showMaximized();
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    return QApplication::exec();
}
