// The port options dialog: its form, the selection it starts with, Ok / Zrušit / Esc / the close
// box, Enter not accepting, the strict conversion of the rate, and the dialog run from the main
// window with its settings going to the INI file.

#include "GuiSupport.h"

#include "app/Application.h"
#include "app/uMain.h"
#include "dialogs/uOptions.h"
#include "platform/Exception.h"
#include "platform/IniFile.h"
#include "serial/SerialDevices.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <utility>

namespace {

// Drives the port options form the way a user would and checks what comes back. Since exec and
// EditPortSettings block until the dialog ends, a TModalWatcher with a callback has to be set up
// first, and the callback works the open form from inside the blocking call. Answer builds such
// callbacks from a TEnd value and optional item indexes, while Shown reads the opening selection
// and cancels. EditPortSettings takes the name and rate by reference, so tests compare those
// variables afterwards. The last test goes the same way through TfVarnik and also checks its
// fields, the release of the form and the INI file.
enum TEnd { PressOk, PressCancel, PressEsc, CloseBox, PressEnterThenEsc };

// Chooses the items (-1 leaves the selection as it is) and ends the dialog the given way.
std::function<void(QWidget*)> Answer(TEnd end, int port = -1, int rate = -1,
                                     bool* sawIt = nullptr) {
    // Captures by value because the callback runs after Answer has returned. Only the pointer
    // sawIt is copied, so the bool behind it must outlive the watcher.
    return [=](QWidget* modal) {
        auto* form = qobject_cast<TfOptions*>(modal);
        // Some other modal window is closed rather than left open, which would block the test;
        // sawIt then stays untouched.
        if (!form) {
            modal->close();
            return;
        }
        if (sawIt)
            *sawIt = true;
        // The indexes are item positions counted from 0: port 1 is COM2 and rate 4 is 115200.
        if (port >= 0)
            form->cbPort->setCurrentIndex(port);
        if (rate >= 0)
            form->cbBaudRate->setCurrentIndex(rate);
        switch (end) {
        case PressOk:
            form->btnOk->click();
            break;
        case PressCancel:
            PressThroughWindow(form->btnCancel);
            break;
        case PressEsc:
            QTest::keyClick(form, Qt::Key_Escape);
            break;
        case CloseBox:
            form->close();
            break;
        // Return goes to the focused port box and Enter to the form itself, so both keys are tried
        // at both places a user could press them. Esc must follow, because a dialog that rightly
        // ignores Enter would otherwise never end.
        case PressEnterThenEsc:
            form->cbPort->setFocus();
            QTest::keyClick(form->cbPort, Qt::Key_Return);
            QTest::keyClick(form, Qt::Key_Enter);
            // Replaces the earlier true: here the flag tells whether the form was still open after
            // both keys, and it has to be read before Esc closes it.
            if (sawIt)
                *sawIt = form->isVisible();
            QTest::keyClick(form, Qt::Key_Escape);
            break;
        }
    };
}

QStringList Items(const QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

int LiveOptionsForms() {
    int count = 0;
    // allWidgets also returns hidden widgets, so a form that was closed but not deleted is still
    // counted.
    for (QWidget* widget : QApplication::allWidgets())
        count += qobject_cast<TfOptions*>(widget) != nullptr;
    return count;
}

} // namespace

class TestOptions : public QObject {
    Q_OBJECT

    // What the dialog shows selected for these settings; cancelled, so they stay as they were.
    std::pair<QString, QString> Shown(const std::string& portName, int baudRate) {
        TfOptions form;
        std::string name = portName;
        int baud = baudRate;
        std::pair<QString, QString> shown;
        // The texts must be read in the callback, while the form is open with its starting
        // selection and before Cancel is pressed.
        TModalWatcher watcher([&](QWidget* modal) {
            auto* f = qobject_cast<TfOptions*>(modal);
            shown = {f->cbPort->currentText(), f->cbBaudRate->currentText()};
            PressThroughWindow(f->btnCancel);
        });
        const bool accepted = form.EditPortSettings(name, baud);
        // QCOMPARE can't be used in a function that returns a value, so a failure is reported as a
        // marker text that matches no expected port.
        if (!watcher.Fired() || accepted || name != portName || baud != baudRate)
            return {QStringLiteral("<dialog misbehaved>"), QString()};
        return shown;
    }

private slots:
    void form() {
        TfOptions form;
        QCOMPARE(form.windowTitle(), QStringLiteral("Nastavení"));
        QCOMPARE(form.size(), QSize(232, 107));
        // Equal minimum and maximum sizes mean that the user can't resize the form.
        QCOMPARE(form.minimumSize(), form.maximumSize());
        QCOMPARE(form.lPort->text(), QStringLiteral("Port"));
        QCOMPARE(form.Label1->text(), QStringLiteral("Přenosová rychlost"));
        QCOMPARE(form.btnOk->text(), QStringLiteral("Ok"));
        QCOMPARE(form.btnCancel->text(), QStringLiteral("Zrušit"));
        QCOMPARE(form.actCancel->shortcut(), QKeySequence(Qt::Key_Escape));
        QCOMPARE(form.btnOk->geometry(), QRect(56, 73, 75, 25));
        QCOMPARE(form.btnCancel->geometry(), QRect(147, 72, 75, 25));
        QCOMPARE(form.cbPort->geometry().topLeft(), QPoint(112, 8));
        QCOMPARE(form.cbPort->width(), 110);
        QCOMPARE(form.cbBaudRate->geometry().topLeft(), QPoint(112, 35));
        QCOMPARE(form.cbBaudRate->width(), 110);
        QVERIFY(!form.cbPort->isEditable());
        QVERIFY(!form.cbBaudRate->isEditable());
        // In a QDialog, Enter clicks the default button, and an autoDefault button can become that
        // one. Both must be off for Enter to do nothing, which enterDoesNotAccept relies on.
        for (const QPushButton* button : {form.btnOk, form.btnCancel}) {
            QVERIFY(!button->isDefault());
            QVERIFY(!button->autoDefault());
        }
        QCOMPARE(Items(form.cbBaudRate),
                 QStringList({"9600", "19200", "38400", "57600", "115200", "230400", "460800"}));
        // Tab order: port, Zrušit, Ok, rate.
        QList<QWidget*> tabOrder;
        // The focus chain is a ring that also holds widgets Tab skips, such as labels. The walk
        // starts at the port box, keeps those that accept Tab focus and stops on coming back; the
        // check stands at the end because the start is also the stop.
        QWidget* widget = form.cbPort;
        do {
            if (widget->focusPolicy() & Qt::TabFocus)
                tabOrder << widget;
            widget = widget->nextInFocusChain();
        } while (widget != form.cbPort);
        QCOMPARE(tabOrder,
                 QList<QWidget*>({form.cbPort, form.btnCancel, form.btnOk, form.cbBaudRate}));
    }

    void portList() {
        TfOptions form;
        QStringList expected(
            {"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9"});
        // The devices present, by path and spelt as they are.
        for (const std::string& device : ListSerialDevices())
            expected << QString::fromStdString(device);
        QCOMPARE(Items(form.cbPort), expected);
    }

    // COM names are matched without regard to case, but as a whole: COM12 doesn't fall back to
    // COM1. A name or rate without an item leaves its box with nothing selected, which reads as an
    // empty text, and doesn't affect the other box.
    void startingSelection_data() {
        QTest::addColumn<QString>("portName");
        QTest::addColumn<int>("baudRate");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("rate");
        QTest::newRow("COM1 460800") << "COM1" << 460800 << "COM1"
                                     << "460800";
        QTest::newRow("lower case com3") << "com3" << 9600 << "COM3"
                                         << "9600";
        QTest::newRow("mixed case cOm9") << "cOm9" << 115200 << "COM9"
                                         << "115200";
        QTest::newRow("COM12 is no item") << "COM12" << 57600 << ""
                                          << "57600";
        QTest::newRow("empty name") << "" << 19200 << ""
                                    << "19200";
        QTest::newRow("4800 is no item") << "COM2" << 4800 << "COM2"
                                         << "";
        QTest::newRow("a path not present") << "/dev/ttyVARNIK-none" << 230400 << ""
                                            << "230400";
    }
    void startingSelection() {
        QFETCH(QString, portName);
        QFETCH(int, baudRate);
        QFETCH(QString, port);
        QFETCH(QString, rate);
        const auto [shownPort, shownRate] = Shown(portName.toStdString(), baudRate);
        QCOMPARE(shownPort, port);
        QCOMPARE(shownRate, rate);
    }

    void pathMatchesExactly() {
        const std::vector<std::string> devices = ListSerialDevices();
        if (devices.empty())
            QSKIP("no serial device on this machine");
        const std::string path = devices.front();
        QCOMPARE(Shown(path, 460800).first, QString::fromStdString(path));
        const std::string upper = QString::fromStdString(path).toUpper().toStdString();
        // A path that upper-casing leaves unchanged can't show the difference, so the check is
        // skipped for it.
        if (upper != path)
            QCOMPARE(Shown(upper, 460800).first, QString());
    }

    void endings_data() {
        QTest::addColumn<int>("end");
        QTest::addColumn<int>("result");
        // The ending travels through the data table as an int, a type Qt Test already knows, and
        // is cast back to TEnd in the test.
        QTest::newRow("Ok") << int(PressOk) << TfOptions::mrOk;
        QTest::newRow("Zrušit") << int(PressCancel) << TfOptions::mrCancel;
        QTest::newRow("Esc") << int(PressEsc) << TfOptions::mrCancel;
        QTest::newRow("close box") << int(CloseBox) << TfOptions::mrCancel;
    }
    void endings() {
        QFETCH(int, end);
        QFETCH(int, result);
        TfOptions form;
        TModalWatcher watcher(Answer(TEnd(end)));
        QCOMPARE(form.exec(), result);
        QVERIFY(watcher.Fired());
    }

    // An index of -1 keeps the starting selection, so the first row shows that Ok returns the
    // item's spelling, COM3, and not the com3 passed in. The last row shows that Ok with no port
    // selected is accepted and gives an empty name.
    void okTakesTheChoice_data() {
        QTest::addColumn<QString>("portName");
        QTest::addColumn<int>("baudRate");
        QTest::addColumn<int>("choosePort");
        QTest::addColumn<int>("chooseRate");
        QTest::addColumn<QString>("newName");
        QTest::addColumn<int>("newRate");
        QTest::newRow("com3 becomes COM3") << "com3" << 460800 << -1 << -1 << "COM3" << 460800;
        QTest::newRow("COM2 at 115200") << "COM1" << 460800 << 1 << 4 << "COM2" << 115200;
        QTest::newRow("no port chosen") << "COM12" << 9600 << -1 << -1 << "" << 9600;
    }
    void okTakesTheChoice() {
        QFETCH(QString, portName);
        QFETCH(int, baudRate);
        QFETCH(int, choosePort);
        QFETCH(int, chooseRate);
        QFETCH(QString, newName);
        QFETCH(int, newRate);
        TfOptions form;
        std::string name = portName.toStdString();
        int baud = baudRate;
        TModalWatcher watcher(Answer(PressOk, choosePort, chooseRate));
        QVERIFY(form.EditPortSettings(name, baud));
        QCOMPARE(name, newName.toStdString());
        QCOMPARE(baud, newRate);
    }

    void cancellingChangesNothing_data() {
        QTest::addColumn<int>("end");
        QTest::newRow("Zrušit") << int(PressCancel);
        QTest::newRow("Esc") << int(PressEsc);
        QTest::newRow("close box") << int(CloseBox);
    }
    void cancellingChangesNothing() {
        QFETCH(int, end);
        TfOptions form;
        std::string name = "com3";
        int baud = 4800;
        // Picks COM2 and 115200 before cancelling, so the unchanged values prove that a real
        // choice was dropped.
        TModalWatcher watcher(Answer(TEnd(end), 1, 4));
        QVERIFY(!form.EditPortSettings(name, baud));
        QCOMPARE(name, std::string("com3"));
        QCOMPARE(baud, 4800);
    }

    void enterDoesNotAccept() {
        TfOptions form;
        std::string name = "COM1";
        int baud = 460800;
        bool stillOpen = false;
        // Selects COM3 and 9600 first; had Enter accepted the dialog, name would no longer be
        // COM1.
        TModalWatcher watcher(Answer(PressEnterThenEsc, 2, 0, &stillOpen));
        QVERIFY(!form.EditPortSettings(name, baud));
        QVERIFY(stillOpen);
        QCOMPARE(name, std::string("COM1"));
    }

    void okWithoutRateIsAConversionError() {
        TfOptions form;
        std::string name = "com3";
        int baud = 4800;
        // No item matches 4800 and none is chosen, so Ok has an empty rate text to convert, and
        // the error leaves through EditPortSettings.
        TModalWatcher watcher(Answer(PressOk));
        QVERIFY_THROWS_EXCEPTION(EConvertError, form.EditPortSettings(name, baud));
        // The port was taken over before the rate failed.
        QCOMPARE(name, std::string("COM3"));
        QCOMPARE(baud, 4800);
    }

    // From the main window: the handler lets the conversion error go to the standard report,
    // and the form is released however the handler ends.
    void fromTheMainWindow() {
        TTempIni ini;
        // Must be written before the window is created, as its settings come from here. The rate
        // 4800 has no item, which makes the first Ok fail.
        ini.Write("[Port]\nName=com3\nBaudrate=4800\n");
        auto window = std::make_unique<TfVarnik>(ini.Path());
        window->show();
        {
            // The block ends this watcher before the next one is set up for the second run.
            bool saw = false;
            TModalWatcher watcher(Answer(PressOk, -1, -1, &saw));
            QVERIFY_THROWS_EXCEPTION(EConvertError, window->actPortOptionsExecute());
            QVERIFY(saw);
        }
        QCOMPARE(window->PortName, std::string("COM3"));
        QCOMPARE(window->BaudRate, 4800);
        // Objects passed to deleteLater go only when their DeferredDelete event is handled, and no
        // event loop runs here to do it. Without this call such a form would still be counted
        // below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(LiveOptionsForms(), 0);

        {
            // Centred over the main window.
            QPoint formCentre, windowCentre = window->frameGeometry().center();
            // The centre is taken while the dialog is open; the callback from Answer is then
            // called directly to choose COM2 and 115200 and press Ok.
            TModalWatcher watcher([&](QWidget* modal) {
                formCentre = modal->frameGeometry().center();
                Answer(PressOk, 1, 4)(modal);
            });
            window->actPortOptionsExecute();
            // Allows for whole-pixel rounding: being off by one both across and down gives a
            // distance of 2, which still passes.
            QVERIFY2((formCentre - windowCentre).manhattanLength() <= 2,
                     qPrintable(QStringLiteral("%1,%2 %3,%4")
                                    .arg(formCentre.x())
                                    .arg(formCentre.y())
                                    .arg(windowCentre.x())
                                    .arg(windowCentre.y())));
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(LiveOptionsForms(), 0);
        QCOMPARE(window->PortName, std::string("COM2"));
        QCOMPARE(window->BaudRate, 115200);

        // The window is destroyed before the file is read, so anything it saves on its way out is
        // included.
        window.reset();
        const TIniFile written(QFile::encodeName(ini.Path()).toStdString());
        // The fallbacks "?" and 0 differ from the expected values, so a missing key fails the test
        // instead of passing unnoticed.
        QCOMPARE(written.ReadString("Port", "Name", "?"), std::string("COM2"));
        QCOMPARE(written.ReadInteger("Port", "Baudrate", 0), 115200);
    }
};

int main(int argc, char** argv) {
    // The application object must exist before any widget is created. The 96 dpi setting comes
    // before the tests build their forms, because form() compares sizes and positions in exact
    // pixels.
    TApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestOptions test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "options_test.moc"
