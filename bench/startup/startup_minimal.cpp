// The yardstick of bench_startup: the least a Qt Widgets program does to show a main window. It
// runs until it is ended; bench_startup ends it once the window's first frame is painted.

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.showMaximized();
    return QApplication::exec();
}
