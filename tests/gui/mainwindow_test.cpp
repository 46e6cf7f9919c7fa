// The main window: its actions, menus and tool bar, the enabling rules before, during and after a
// connection, the status texts, a failed connect, the INI file, the MDI window actions and the
// standard exception report of the application object.

#include "GuiSupport.h"
#include "support/WaitIdle.h"

#include "app/Application.h"
#include "app/uMain.h"
#include "dialogs/QtText.h"
#include "platform/Conversions.h"
#include "platform/Exception.h"
#include "platform/IniFile.h"
#include "platform/IniLocation.h"
#include "recordings/uDataSet.h"
#include "serial/uComPort.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>
#include <utility>

// A class derived from the dataset window is not a dataset window to "Uložit jako".
class TfDataSetDerived : public TfDataSet {
    Q_OBJECT
};

namespace {

// The file's identity: a replacement written beside it and renamed over it has another.
std::pair<dev_t, ino_t> FileId(const QString& path) {
    // The elaborated "struct stat" is needed because the function of the same name hides the type.
    // stat follows symbolic links and leaves info unfilled on failure, so failure is reported as
    // {0, 0}. Two failed calls would therefore compare equal; the test that uses this reads the
    // file's content before it compares identities.
    struct stat info {};
    if (stat(QFile::encodeName(path).constData(), &info) != 0)
        return {0, 0};
    return {info.st_dev, info.st_ino};
}

// Gives the path in the file system's own byte encoding, which TIniFile takes as a std::string.
std::string Bytes(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// Lets the event loop fall idle for a moment, as after any handler.
void Idle(int ms = 30) {
    // A nested loop delivers timers and posted events until the timer quits it, so work that the
    // window does when its loop is about to block gets its turn without a call from the test.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Throws from its event handler, as a handler with an unexpected failure does.
class TThrower : public QObject {
public:
    // Left empty, the event is counted and accepted without a throw; standardReport clears it for
    // its second event.
    std::function<void()> Throw;
    int Delivered = 0;

protected:
    // The throw leaves through Qt's event delivery, so what catches it must sit above this object
    // in the dispatch.
    bool event(QEvent* e) override {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        // Counted before the throw, so a delivery that ends in an exception counts too: one
        // throwing and one quiet event give 2.
        ++Delivered;
        if (Throw)
            Throw();
        return true;
    }
};

} // namespace

// Qt Test runs the private slots as tests, with init and cleanup around each test function and
// data row; a slot ending in _data supplies the rows for the slot it is named after. The helpers
// stand outside the slots section so that they are not run as tests themselves. A test usually
// writes the INI file, opens the window, drives its actions and then reads its public members.
class TestMainWindow : public QObject {
    Q_OBJECT

private:
    // Must outlive Window, whose destruction may still write the settings to this path. The
    // declaration order gives that by itself, and cleanup keeps to it explicitly.
    std::unique_ptr<TTempIni> Ini;
    std::unique_ptr<TfVarnik> Window;

    // The settings are in place as soon as this returns, so a test that needs certain INI content
    // must write it first. A test that opens a second window resets the first one beforehand;
    // otherwise both would exist for a moment, since the new one is built before the old pointer
    // is released.
    TfVarnik* Open() {
        Window = std::make_unique<TfVarnik>(Ini->Path());
        Window->show();
        return Window.get();
    }
    // The actions that need a connected instrument: the tests expect the whole group disabled
    // while the port is closed and enabled once it is open. A new action of this kind belongs in
    // this list to be covered.
    QList<QAction*> InstrumentActions() const {
        return {Window->actDownload, Window->actTerminal,     Window->actErrorQueue,
                Window->actConfig,   Window->actDateTime,     Window->actInit,
                Window->actAbort,    Window->actLoadSettings, Window->actStoreSettings,
                Window->actFormat};
    }
    // These depend on the MDI area having a child window and not on the port.
    QList<QAction*> WindowActions() const {
        return {Window->actWindowClose, Window->actWindowCascade, Window->actWindowHorizontal,
                Window->actWindowVertical, Window->actWindowMinimizeAll};
    }
    // Checks the state as it stands and does not evaluate the enabling rules itself, so a caller
    // may need UpdateActions first. A failed check returns from this helper and not from the
    // calling test: the failure is recorded, but the caller runs on.
    void VerifyDisconnected() {
        QCOMPARE(Window->stPanel0->text(), QStringLiteral(" Odpojen"));
        // One button serves both directions by swapping its default action, so its caption and its
        // click change with the connection.
        QCOMPARE(Window->tbConnect->defaultAction(), Window->actConnect);
        QCOMPARE(Window->tbConnect->text(), QStringLiteral("Připojit"));
        QCOMPARE(Window->ComPort.Handle, InvalidHandle);
        QVERIFY(Window->actConnect->isEnabled());
        QVERIFY(Window->actPortOptions->isEnabled());
        QVERIFY(!Window->actDisconnect->isEnabled());
        // The action's name goes into the failure message, because the loop would otherwise not
        // tell which one was wrong.
        for (QAction* action : InstrumentActions())
            QVERIFY2(!action->isEnabled(), qPrintable(action->objectName()));
    }
    // The area wraps the widget in a subwindow and takes it over, so tests pass a bare new.
    // Activating the child explicitly makes the last one added the active one, which the enabling
    // and window menu tests rely on.
    QMdiSubWindow* AddChild(QWidget* widget, const QString& title) {
        widget->setWindowTitle(title);
        QMdiSubWindow* child = Window->MdiArea->addSubWindow(widget);
        child->show();
        Window->MdiArea->setActiveSubWindow(child);
        return child;
    }

private slots:
    void init() {
        Ini = std::make_unique<TTempIni>();
        // The global pointer must be clear before a window is built, or something of an earlier
        // test is still alive.
        QVERIFY(fVarnik == nullptr);
    }
    void cleanup() {
        // The window goes first: its destructor can save to the INI path, which has to exist until
        // then.
        Window.reset();
        Ini.reset();
        QVERIFY(fVarnik == nullptr);
    }

    void firstStartWithoutIni() {
        Open();
        QCOMPARE(fVarnik, Window.get());
        QCOMPARE(Window->windowTitle(), QStringLiteral("Varnik"));
        QCOMPARE(Window->PortName, std::string("COM1"));
        QCOMPARE(Window->BaudRate, 460800);
        VerifyDisconnected();
        QVERIFY(!Window->actDataSaveAs->isEnabled());
        QVERIFY(Window->actExit->isEnabled());
        QVERIFY(Window->actAbout->isEnabled());
        for (QAction* action : WindowActions())
            QVERIFY2(!action->isEnabled(), qPrintable(action->objectName()));
        // Starting up does not create the file; the defaults reach the disk when the window goes.
        QVERIFY(!QFile::exists(Ini->Path()));

        // Destruction without a preceding close saves as well.
        Window.reset();
        const TIniFile written(Bytes(Ini->Path()));
        QCOMPARE(written.ReadString("Port", "Name", "?"), std::string("COM1"));
        QCOMPARE(written.ReadString("Port", "Baudrate", "?"), std::string("460800"));
    }

    // Every menu entry as the operator sees it: caption, the shortcut shown beside it, and the
    // glyph drawn before it (by its file name), menu by menu.
    void menusAsSeen() {
        Open();
        // Identifies an icon by its pixels: the 16x16 rendering is compared with the images in the
        // resource folder, and the first equal one gives its base name. An icon that matches none
        // yields a visible marker, so the list comparison below fails with a readable entry
        // instead of passing over it.
        auto glyphOf = [](const QAction* action) -> QString {
            if (action->icon().isNull())
                return QString();
            const QImage shown = action->icon().pixmap(16, 16).toImage();
            for (const QString& file : QDir(QStringLiteral(":/glyphs/16")).entryList()) {
                const QImage glyph =
                    QImage(QStringLiteral(":/glyphs/16/") + file).convertToFormat(shown.format());
                if (glyph == shown)
                    return QFileInfo(file).baseName();
            }
            return QStringLiteral("(unknown glyph)");
        };
        QStringList seen;
        for (const QAction* title : Window->menuBar()->actions()) {
            seen << title->text() + QLatin1Char(':');
            // Used as a queue: a submenu is appended and read after its parent is finished. That
            // is why "Horizontálně" and "Vertikálně" are expected after "Zavřít", although their
            // submenu stands higher up in the menu.
            std::vector<const QMenu*> menus{title->menu()};
            // Counts by index because push_back inside the loop may move the vector's storage,
            // which would invalidate an iterator.
            for (size_t m = 0; m < menus.size(); ++m) {
                for (const QAction* item : menus[m]->actions()) {
                    if (item->isSeparator())
                        continue;
                    // The submenu's own title is left out here; menuTree checks where it stands.
                    if (item->menu()) {
                        menus.push_back(item->menu());
                        continue;
                    }
                    QString entry = item->text();
                    const QString keys = item->shortcut().toString(QKeySequence::NativeText);
                    if (!keys.isEmpty())
                        entry += QLatin1Char('\t') + keys;
                    const QString glyph = glyphOf(item);
                    if (!glyph.isEmpty())
                        entry += QStringLiteral(" [") + glyph + QLatin1Char(']');
                    seen << entry;
                }
            }
        }
        // Comparing the whole list at once also catches an extra, missing or moved entry, and a
        // shortcut or glyph that appears where none is expected.
        QCOMPARE(seen, QStringList({
                           "Soubor:",
                           "Otevřít\tCtrl+O [01-open]",
                           "Uložit jako\tCtrl+S [02-save]",
                           "Archiv",
                           "Konec",
                           "Port:",
                           "Připojit [03-connect]",
                           "Odpojit [04-disconnect]",
                           "Nastavení",
                           "Varnik:",
                           "Download dat\tCtrl+D [08-download]",
                           "Terminál\tCtrl+C [11-terminal]",
                           "Chybová hlášení [09-error-queue]",
                           "Konfigurace Varniku [10-configuration]",
                           "Datum a čas",
                           ":INITialize",
                           ":ABORt",
                           "Načíst nastavení",
                           "Uložit nastavení",
                           "Formátovat kartu",
                           "Okno:",
                           "Kaskáda [05-cascade]",
                           "Minimalizovat vše",
                           "Zavřít",
                           "Horizontálně [06-tile-horizontal]",
                           "Vertikálně [07-tile-vertical]",
                           "Nápověda:",
                           "O programu",
                       }));
    }

    // The shortcuts work wherever the focus is in the window, menus closed or not.
    void shortcutsAnywhereInTheWindow() {
        Open();
        for (QAction* action : {Window->actDataSaveAs, Window->actDownload, Window->actTerminal}) {
            QCOMPARE(action->shortcutContext(), Qt::WindowShortcut);
            // A window shortcut works through the widgets its action has been added to. Being
            // among the window's own actions makes it independent of the menu or tool bar that
            // also shows it.
            QVERIFY(Window->actions().contains(action));
        }
    }

    // The twenty-two of the main window and "Archiv".
    void actionsAreTwentyTwo() {
        Open();
        // The name pattern and the restriction to direct children keep out actions that Qt's
        // widgets create for themselves, such as the one belonging to a menu.
        QCOMPARE(
            Window->findChildren<QAction*>(QRegularExpression("^act"), Qt::FindDirectChildrenOnly)
                .size(),
            23);
    }

    void menuTree() {
        Open();
        // Complements menusAsSeen: separators are kept as "-", and a submenu is marked in place,
        // as in "Uspořádat>", without going into it.
        auto layout = [](const QMenu* menu) {
            QStringList items;
            for (const QAction* action : menu->actions())
                items << (action->isSeparator() ? QStringLiteral("-")
                          : action->menu()      ? action->menu()->title() + QStringLiteral(">")
                                                : action->text());
            return items;
        };
        QStringList titles;
        for (const QAction* action : Window->menuBar()->actions())
            titles << action->text();
        QCOMPARE(titles, QStringList({"Soubor", "Port", "Varnik", "Okno", "Nápověda"}));
        QCOMPARE(layout(Window->miFile),
                 QStringList({"Otevřít", "Uložit jako", "Archiv", "-", "Konec"}));
        QCOMPARE(layout(Window->miPort), QStringList({"Připojit", "Odpojit", "-", "Nastavení"}));
        QCOMPARE(layout(Window->miVarnik),
                 QStringList({"Download dat", "Terminál", "Chybová hlášení", "Konfigurace Varniku",
                              "Datum a čas", "-", ":INITialize", ":ABORt", "-", "Načíst nastavení",
                              "Uložit nastavení", "-", "Formátovat kartu"}));
        QCOMPARE(layout(Window->miWindow),
                 QStringList({"-", "Kaskáda", "Uspořádat>", "Minimalizovat vše", "Zavřít"}));
        QCOMPARE(layout(Window->miTile), QStringList({"Horizontálně", "Vertikálně"}));
        QCOMPARE(layout(Window->miHelp), QStringList({"O programu"}));
    }

    void toolBar() {
        Open();
        QStringList items;
        for (QAction* action : Window->tlBar->actions()) {
            QWidget* widget = Window->tlBar->widgetForAction(action);
            QVERIFY(widget);
            // Whatever is not a tool button is taken for a spacer and must be 8 pixels wide.
            // Buttons are written as name=action, so a button wired to the wrong action shows up
            // in the comparison.
            if (auto* button = qobject_cast<QToolButton*>(widget)) {
                QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
                items << button->objectName() + QLatin1Char('=') +
                             button->defaultAction()->objectName();
            } else {
                QCOMPARE(widget->width(), 8);
                items << QStringLiteral("|");
            }
        }
        QCOMPARE(items, QStringList({"tbConnect=actConnect", "|", "tbDataSaveAs=actDataSaveAs", "|",
                                     "tbDownload=actDownload", "tbTerminal=actTerminal", "|",
                                     "tbConfig=actConfig", "tbErrorQueue=actErrorQueue"}));
    }

    void windowSettings() {
        Open();
        QCOMPARE(Window->centralWidget(), Window->MdiArea);
        QCOMPARE(Window->MdiArea->background().color(), QColor(191, 205, 219));
        // The sizes below are those of the normal state, so a window that came up maximised must
        // leave that state first.
        Window->showNormal();
        QCOMPARE(Window->width(), 651);
        // The window's height includes the menu bar, whose height depends on font and style.
        // Taking it off leaves a figure that can be compared exactly.
        QCOMPARE(Window->height() - Window->menuBar()->sizeHint().height(), 538);
        // One panel, reaching to the right edge.
        QCOMPARE(Window->statusBar()->findChildren<QLabel*>().size(), 1);
        QVERIFY(Window->stPanel0->width() > Window->statusBar()->width() / 2);
    }

    void connectAndDisconnect_data() {
        QTest::addColumn<int>("rate");
        // termios holds the speed as a code that need not equal the number, so the row gives both:
        // 9600 goes into the INI file and the status text, B9600 is what the line must report.
        QTest::addColumn<speed_t>("speed");
        QTest::newRow("460800") << 460800 << speed_t(B460800);
        QTest::newRow("115200") << 115200 << speed_t(B115200);
        QTest::newRow("9600") << 9600 << speed_t(B9600);
    }
    void connectAndDisconnect() {
        QFETCH(int, rate);
        QFETCH(speed_t, speed);
        TPty pty;
        // Written before Open, since the window takes its port from the file when it is created.
        // The pseudo-terminal's slave path serves as the port name.
        Ini->Write("[Port]\nName=" + QByteArray::fromStdString(pty.SlavePath) +
                   "\nBaudrate=" + QByteArray::number(rate) + "\n");
        Open();
        VerifyDisconnected();

        Window->actConnect->trigger();
        // Connecting goes on after trigger returns; the handle, panel and button can be relied on
        // once the window is idle again.
        QVERIFY(WaitIdle(Window.get()));
        QVERIFY(Window->ComPort.Handle != InvalidHandle);
        // The text starts with a space, as " Odpojen" does. With slave path P and rate 9600 it
        // reads " Připojen P 9600bit/s (8 data bit/1 stop bit)".
        QCOMPARE(Window->stPanel0->text(),
                 QStringLiteral(" Připojen ") + QString::fromStdString(pty.SlavePath) + " " +
                     QString::number(rate) + "bit/s (8 data bit/1 stop bit)");
        QCOMPARE(Window->tbConnect->defaultAction(), Window->actDisconnect);
        QCOMPARE(Window->tbConnect->text(), QStringLiteral("Odpojit"));
        // The line as Connect set it up: the rate, 8N1, RTS/CTS.
        const termios line = pty.Settings();
        QCOMPARE(cfgetospeed(&line), speed);
        // The character size is a field of several bits, so it is masked and compared as a whole;
        // testing the CS8 bits alone would not do for other sizes. Parity and stop bits are single
        // flags, and both being clear means no parity and one stop bit.
        QCOMPARE(line.c_cflag & CSIZE, tcflag_t(CS8));
        QCOMPARE(line.c_cflag & (PARENB | CSTOPB), tcflag_t(0));
        QVERIFY(line.c_cflag & CRTSCTS);

        // Evaluates the rules at once, so the checks do not depend on whether the event loop has
        // fallen idle in the meantime.
        Window->UpdateActions();
        QVERIFY(!Window->actConnect->isEnabled());
        QVERIFY(!Window->actPortOptions->isEnabled());
        QVERIFY(Window->actDisconnect->isEnabled());
        // The button takes its enabled state from its default action, which by now is the
        // disconnect action.
        QVERIFY(Window->tbConnect->isEnabled());
        for (QAction* action : InstrumentActions())
            QVERIFY2(action->isEnabled(), qPrintable(action->objectName()));
        // Saving depends on the active child window, so a connection alone must not enable it.
        QVERIFY(!Window->actDataSaveAs->isEnabled());

        // Goes through the button rather than the action, which proves that the swapped default
        // action really disconnects.
        Window->tbConnect->click();
        QVERIFY(WaitIdle(Window.get()));
        Window->UpdateActions();
        VerifyDisconnected();
        // Once more when already disconnected: the same state, no error.
        Window->actDisconnectExecute();
        QVERIFY(WaitIdle(Window.get()));
        Window->UpdateActions();
        VerifyDisconnected();
    }

    void enablingFollowsIdle() {
        TPty pty;
        Open();
        // Connect takes the port from the member, so a test can choose it after opening without an
        // INI file.
        Window->PortName = pty.SlavePath;
        Window->Connect();
        // While the connect is on its way neither port action can be used again.
        QVERIFY(!Window->actConnect->isEnabled());
        QVERIFY(!Window->actDisconnect->isEnabled());
        QVERIFY(WaitIdle(Window.get()));
        // UpdateActions is left out on purpose: the changes checked next must come from the loop
        // falling idle.
        Idle();
        QVERIFY(Window->actDisconnect->isEnabled());
        QVERIFY(!Window->actConnect->isEnabled());

        // Idle is idle: evaluating the rules must not wake the loop again and again.
        int blocks = 0;
        // Counts how often the loop goes to sleep. If evaluating the rules posted new work, the
        // loop would wake, evaluate and sleep in a circle, and the count would climb far beyond
        // the limit. Fewer than 40 in 200 ms leaves room for ordinary timers, one per 5 ms on
        // average.
        auto counter = connect(QAbstractEventDispatcher::instance(),
                               &QAbstractEventDispatcher::aboutToBlock, [&blocks] { ++blocks; });
        Idle(200);
        // The lambda holds a reference to the local counter, so the connection must not outlive
        // this function.
        disconnect(counter);
        QVERIFY2(blocks < 40, qPrintable(QString::number(blocks)));

        // A menu about to open asks too.
        Window->Disconnect();
        QVERIFY(WaitIdle(Window.get()));
        // Sets a state the rules would not give. No event loop runs before the check, so the
        // action can be enabled again only by the handler of aboutToShow.
        Window->actConnect->setEnabled(false);
        emit Window->miPort->aboutToShow();
        QVERIFY(Window->actConnect->isEnabled());
    }

    void failedConnect_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("missing device") << QStringLiteral("/dev/ttyVARNIK-not-there");
        // Not one of COM1..COM9: used unchanged, as the device's own name.
        QTest::newRow("COM12") << QStringLiteral("COM12");
    }
    void failedConnect() {
        QFETCH(QString, name);
        Ini->Write("[Port]\nName=" + name.toUtf8() + "\n");
        Open();
        QCOMPARE(Window->PortName, name.toStdString());
        TBoxSeen box;
        // Must stand before the trigger: the error box waits for an answer, and the watcher is
        // what records it and presses its button.
        TModalWatcher watcher(PressFirstButton(box));
        Window->actConnect->trigger();
        QVERIFY(WaitIdle(Window.get()));
        QVERIFY(box.Seen);
        QCOMPARE(box.Title, QStringLiteral("Error"));
        // The system's reason follows the port's own message on a line of its own.
        QCOMPARE(box.Text, QStringLiteral("Nelze se připojit k portu ") + name + "\n" +
                               FromCp1250(EComPort(9991).Message) + "\n" +
                               QString::fromLocal8Bit(std::strerror(ENOENT)));
        QCOMPARE(box.Buttons, QStringList({"OK"}));
        // Plain text shows a port name from the file literally, even if it contains markup
        // characters.
        QCOMPARE(box.Format, Qt::PlainText);
        Window->UpdateActions();
        VerifyDisconnected();
    }

    void failedSetupClosesPort_data() {
        QTest::addColumn<int>("rate");
        QTest::newRow("zero") << 0;
        // Not shown as a rate of "-1bit/s": no port takes it.
        QTest::newRow("negative") << -1;
    }
    void failedSetupClosesPort() {
        QFETCH(int, rate);
        TPty pty;
        Open();
        Window->PortName = pty.SlavePath;
        Window->BaudRate = rate; // opens, then the setup refuses the rate
        TBoxSeen box;
        {
            // The inner block ends the watcher with the failing attempt, so the successful connect
            // further down runs without one.
            TModalWatcher watcher(PressFirstButton(box));
            Window->Connect();
            QVERIFY(WaitIdle(Window.get()));
        }
        QVERIFY(box.Seen);
        // Unlike a failed open, a refused rate has no system reason, so the text ends after the
        // port's own message.
        QCOMPARE(box.Text, QStringLiteral("Nelze se připojit k portu ") +
                               QString::fromStdString(pty.SlavePath) + "\n" +
                               FromCp1250(EComPort(9995).Message));
        VerifyDisconnected();
        // Closed for real: the device can be claimed again.
        Window->BaudRate = 460800;
        Window->Connect();
        QVERIFY(WaitIdle(Window.get()));
        QVERIFY(Window->ComPort.Handle != InvalidHandle);
    }

    void iniRoundTrip() {
        // Mixes what a hand-edited file may hold: a comment, foreign sections around [Port], a
        // lower-case port name and a rate that is not a number.
        Ini->Write("; written by hand\r\n[Other]\r\nKey=Value with spaces\r\n"
                   "[Port]\r\nName=com3\r\nBaudrate=fast\r\n[Tail]\r\nx=1\r\n");
        Open();
        QCOMPARE(Window->PortName, std::string("com3"));
        // "fast" cannot be read as a number, so the default rate applies, while the port name from
        // the same section is kept as written.
        QCOMPARE(Window->BaudRate, 460800);
        Window.reset();
        const TIniFile written(Bytes(Ini->Path()));
        // Saving must change the [Port] values alone: the sections before and after it and the
        // leading comment have to survive. The default that replaced "fast" is written back.
        QCOMPARE(written.ReadString("Other", "Key", "?"), std::string("Value with spaces"));
        QCOMPARE(written.ReadString("Tail", "x", "?"), std::string("1"));
        QCOMPARE(written.ReadString("Port", "Name", "?"), std::string("com3"));
        QCOMPARE(written.ReadString("Port", "Baudrate", "?"), std::string("460800"));
        QVERIFY(Ini->Read().startsWith("; written by hand"));
    }

    void changedSettingsWrittenAtExit() {
        Ini->Write("[Port]\nName=COM1\nBaudrate=9600\n");
        Open();
        Window->PortName = "/dev/ttyUSB0";
        Window->BaudRate = 115200;
        // The file is read while the window object still exists, so this shows that closing saves
        // and not just destruction.
        Window->actExit->trigger();
        QVERIFY(!Window->isVisible());
        const TIniFile written(Bytes(Ini->Path()));
        QCOMPARE(written.ReadString("Port", "Name", "?"), std::string("/dev/ttyUSB0"));
        QCOMPARE(written.ReadInteger("Port", "Baudrate", 0), 115200);

        // Written once: the window's later destruction leaves the file alone.
        Ini->Write("[Port]\nName=untouched\n");
        Window.reset();
        QCOMPARE(Ini->Read(), QByteArray("[Port]\nName=untouched\n"));
    }

    // Settings the file holds already, as they would be written, are not written again: the
    // file is the same file, not a replacement.
    void unchangedSettingsLeaveTheFileAlone() {
        // Built with the line end the INI code uses and with the keys in the order it is expected
        // to write them, so that saving would produce the very same bytes.
        const QByteArray text = QByteArray("[Port]") + IniLineEnd() + "Name=COM2" + IniLineEnd() +
                                "Baudrate=9600" + IniLineEnd();
        Ini->Write(text);
        const QFileInfo before(Ini->Path());
        // Equal content alone would not show a rewrite. A replacement renamed into place would
        // bring another inode, which the comparison after exit detects.
        const auto inode = FileId(Ini->Path());
        Open();
        QCOMPARE(Window->PortName, std::string("COM2"));
        Window.reset();
        QCOMPARE(Ini->Read(), text);
        QVERIFY(FileId(Ini->Path()) == inode);
        QCOMPARE(QFileInfo(Ini->Path()).lastModified(), before.lastModified());
    }

    // Whatever stands in the file's place, the window comes up with the defaults, the operator is
    // told why, and the thing is left alone at exit.
    void unreadableIniLeftAlone_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        // Opening a FIFO for reading can wait for a writer without end, and /dev/zero has no end
        // to read to. The window therefore has to judge what kind of thing it is before reading
        // it.
        QTest::newRow("folder") << "folder" << QStringLiteral("Není to obyčejný soubor.");
        QTest::newRow("FIFO") << "fifo" << QStringLiteral("Není to obyčejný soubor.");
        QTest::newRow("/dev/zero") << "device" << QStringLiteral("Není to obyčejný soubor.");
        QTest::newRow("10 MB") << "large" << QStringLiteral("Soubor je větší než 1024 KiB.");
    }
    void unreadableIniLeftAlone() {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        const QByteArray path = QFile::encodeName(Ini->Path());
        // 17 bytes of valid settings and 10485760 of filler, well over the limit of 1024 KiB
        // (1048576 bytes). COM7 at the start shows whether part of the file was used after all:
        // the test expects COM1.
        const QByteArray large = "[Port]\nName=COM7\n" + QByteArray(10 << 20, ';');
        if (kind == "folder")
            QVERIFY(QDir(Ini->Folder()).mkdir(QStringLiteral("varnik.ini")));
        else if (kind == "fifo")
            QCOMPARE(mkfifo(path.constData(), 0644), 0);
        else if (kind == "device")
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), Ini->Path()));
        else
            Ini->Write(large);

        TBoxSeen box;
        TModalWatcher watcher(PressFirstButton(box));
        Open();
        // The report comes from the event loop after Open has returned, so the check waits for it.
        QTRY_VERIFY(box.Seen);
        QCOMPARE(box.Title, QStringLiteral("Error"));
        QCOMPARE(box.Format, Qt::PlainText);
        QCOMPARE(box.Text, QStringLiteral("Nastavení nelze načíst ze souboru\n") + Ini->Path() +
                               "\n" + reason +
                               "\nPlatí výchozí nastavení a soubor se při ukončení nepřepíše.");
        QCOMPARE(Window->PortName, std::string("COM1"));
        QCOMPARE(Window->BaudRate, 460800);

        TBoxSeen atExit;
        // A separate record for the exit, so that a complaint about saving is not confused with
        // the report at the start.
        TModalWatcher exitWatcher(PressFirstButton(atExit));
        Window->close();
        QVERIFY(!atExit.Seen);
        const QFileInfo info(Ini->Path());
        // The thing must still be what it was. For the device the link itself is examined, since a
        // save that renames a new file into place would have replaced the link and left /dev/zero
        // untouched.
        if (kind == "folder")
            QVERIFY(info.isDir());
        else if (kind == "fifo")
            QVERIFY(!info.isFile() && info.exists());
        else if (kind == "device")
            QCOMPARE(info.symLinkTarget(), QStringLiteral("/dev/zero"));
        else
            QVERIFY(Ini->Read() == large);
    }

    // A settings file that exists but may not be opened says nothing, at start or at exit: the
    // defaults apply and the file stays as it is. Root opens any file, so this runs unprivileged.
    void unopenableIniIsNotReported() {
        if (geteuid() == 0)
            QSKIP("root opens a file of mode 0000; run as another user (gui_mainwindow_"
                  "unprivileged)");
        const QByteArray text = "[Port]\nName=COM7\nBaudrate=9600\n";
        Ini->Write(text);
        const QByteArray path = QFile::encodeName(Ini->Path());
        // Done after the content is written. With mode 0 the file still exists and is an ordinary
        // one, which sets this case apart from a missing file and from the reported kinds.
        QCOMPARE(chmod(path.constData(), 0), 0);
        TBoxSeen box;
        TModalWatcher watcher(PressFirstButton(box));
        Open();
        // A report at the start would come from the event loop, so it needs some time before its
        // absence means anything.
        Idle(200);
        QVERIFY(!box.Seen);
        QCOMPARE(Window->PortName, std::string("COM1"));
        QCOMPARE(Window->BaudRate, 460800);
        Window->close();
        // Closing and destroying are both occasions to save; neither may produce a box.
        Window.reset();
        Idle(100);
        QVERIFY(!box.Seen);
        // The right to read must be given back before the content can be compared.
        QCOMPARE(chmod(path.constData(), 0600), 0);
        QCOMPARE(Ini->Read(), text);
    }

    // A name longer than any path the system takes is not a port name.
    void hugePortNameGivesTheDefault() {
        // At 512 KiB the file stays under the size limit of 1024 KiB, so it is read and the rule
        // on the name's length applies instead of the one on the file's size.
        Ini->Write("[Port]\nName=" + QByteArray(512 * 1024, 'x') + "\nBaudrate=9600\n");
        TBoxSeen box;
        TModalWatcher watcher(PressFirstButton(box));
        Open();
        QTRY_VERIFY(box.Seen);
        QCOMPARE(box.Title, QStringLiteral("Error"));
        // PATH_MAX counts the terminating null, so the longest usable name has PATH_MAX - 1
        // characters: 4095 where PATH_MAX is 4096.
        QCOMPARE(
            box.Text,
            QStringLiteral("Název portu v souboru nastavení\n") + Ini->Path() +
                QStringLiteral("\nje delší než %1 znaků; platí výchozí COM1.").arg(PATH_MAX - 1));
        QCOMPARE(Window->PortName, std::string("COM1"));
        // Only the name falls back to its default; the rate beside it is still taken from the
        // file.
        QCOMPARE(Window->BaudRate, 9600);
        // The longest path the system takes is still a name.
        Window.reset();
        // The old window has to be gone before the file is written anew, because its own save
        // could otherwise overwrite the new text. This name sits exactly on the limit and must be
        // accepted.
        const std::string longest(PATH_MAX - 1, 'y');
        Ini->Write(QByteArray("[Port]\nName=") + longest.c_str() + "\n");
        Open();
        QCOMPARE(Window->PortName, longest);
    }

    void failedSaveIsReportedAndWindowCloses() {
        // A folder that does not exist: nothing to read, and the file cannot be written.
        Window = std::make_unique<TfVarnik>(Ini->Folder() + "/missing/varnik.ini");
        Window->show();
        TBoxSeen box;
        TModalWatcher watcher(PressFirstButton(box));
        // A failed save must not veto the close, or the operator could not leave the program. The
        // box is answered inside close, so it can be checked directly afterwards.
        QVERIFY(Window->close());
        QVERIFY(box.Seen);
        QCOMPARE(box.Title, QStringLiteral("Varnik"));
        QVERIFY(!box.Text.isEmpty());
        QCOMPARE(box.Buttons, QStringList({"OK"}));
        QVERIFY(!Window->isVisible());
    }

    void about() {
        Open();
        TBoxSeen box;
        TModalWatcher watcher(PressFirstButton(box));
        Window->actAbout->trigger();
        QVERIFY(box.Seen);
        QCOMPARE(box.Title, QStringLiteral("O programu"));
        // Expects a three-part version, an empty line and one line of text ending in a full stop:
        // "Varnik 1.2.3", a blank line, then "Some text." would match. The dot does not match a
        // line break, so a second line of text fails.
        QVERIFY2(QRegularExpression("^Varnik \\d+\\.\\d+\\.\\d+\n\n\\S.*\\.$")
                     .match(box.Text)
                     .hasMatch(),
                 qPrintable(box.Text));
        QCOMPARE(box.Buttons, QStringList({"OK"}));
    }

    void saveAsFollowsActiveDataSet() {
        Open();
        QSignalSpy saves(Window->actDataSaveAs, &QAction::triggered);
        Window->UpdateActions();
        QVERIFY(!Window->actDataSaveAs->isEnabled());
        // Triggering a disabled action emits nothing, so the spy stays empty.
        Window->actDataSaveAs->trigger();
        QCOMPARE(saves.size(), 0);

        QMdiSubWindow* other = AddChild(new QWidget, "plain");
        Window->UpdateActions();
        QVERIFY(!Window->actDataSaveAs->isEnabled());
        // A test by inheritance would accept this window as a dataset; the action must look at the
        // exact class.
        QMdiSubWindow* derived = AddChild(new TfDataSetDerived, "derived");
        Window->UpdateActions();
        QVERIFY(!Window->actDataSaveAs->isEnabled());
        QMdiSubWindow* dataSet = AddChild(new TfDataSet, "DataSet #0");
        Window->UpdateActions();
        QVERIFY(Window->actDataSaveAs->isEnabled());
        // The dataset window is still open here: what counts is the active child, not whether a
        // dataset exists somewhere.
        Window->MdiArea->setActiveSubWindow(other);
        Window->UpdateActions();
        QVERIFY(!Window->actDataSaveAs->isEnabled());

        other->close();
        derived->close();
        Window->MdiArea->setActiveSubWindow(dataSet);
        Window->UpdateActions();
        QVERIFY(Window->actDataSaveAs->isEnabled());
        dataSet->close();
        // A closed child may be deleted through deleteLater, which otherwise waits for the event
        // loop. Delivering those events here makes the state after the close definite.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Window->UpdateActions();
        QVERIFY(!Window->actDataSaveAs->isEnabled());
    }

    void windowActionsNeedChildren() {
        Open();
        Window->UpdateActions();
        for (QAction* action : WindowActions())
            QVERIFY(!action->isEnabled());
        QMdiSubWindow* child = AddChild(new QWidget, "one");
        Window->UpdateActions();
        for (QAction* action : WindowActions())
            QVERIFY2(action->isEnabled(), qPrintable(action->objectName()));
        Window->actWindowClose->trigger();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The order of the operands matters: if the list is empty the child may have been deleted,
        // and the pointer must not be touched.
        QVERIFY(Window->MdiArea->subWindowList().isEmpty() || child->isHidden());
        Window->UpdateActions();
        for (QAction* action : WindowActions())
            QVERIFY(!action->isEnabled());
    }

    void tiling_data() {
        QTest::addColumn<bool>("rows");
        QTest::addColumn<int>("children");
        // "Horizontal" means rows stacked from top to bottom, hence rows = true. Seven columns
        // make it likely that the width does not divide evenly.
        QTest::newRow("horizontal, 3") << true << 3;
        QTest::newRow("vertical, 3") << false << 3;
        QTest::newRow("horizontal, 1") << true << 1;
        QTest::newRow("vertical, 7") << false << 7;
    }
    void tiling() {
        QFETCH(bool, rows);
        QFETCH(int, children);
        Open();
        QList<QMdiSubWindow*> windows;
        for (int i = 0; i < children; ++i)
            windows << AddChild(new QWidget, QString::number(i));
        // Tiling has to bring a maximised child back to normal first; otherwise it would keep
        // covering the whole area.
        windows[0]->showMaximized();
        Window->UpdateActions();
        (rows ? Window->actWindowHorizontal : Window->actWindowVertical)->trigger();

        const QRect area = Window->MdiArea->viewport()->rect();
        int covered = 0;
        // A default QRect is invalid, so the first child has no neighbour to be compared with.
        QRect previous;
        for (QMdiSubWindow* child : windows) {
            const QRect g = child->geometry();
            QVERIFY(!child->isMaximized());
            if (rows) {
                QCOMPARE(g.left(), area.left());
                QCOMPARE(g.width(), area.width());
                // QRect's bottom is the last row inside the rectangle, so the neighbour starts one
                // further: top 0 and height 100 give bottom 99, and the next child must start at
                // 100. The same holds for right in the columns.
                if (previous.isValid())
                    QCOMPARE(g.top(), previous.bottom() + 1);
                covered += g.height();
            } else {
                QCOMPARE(g.top(), area.top());
                QCOMPARE(g.height(), area.height());
                if (previous.isValid())
                    QCOMPARE(g.left(), previous.right() + 1);
                covered += g.width();
            }
            previous = g;
        }
        // Pixels left over by the division must be handed out too: a width of 100 in 7 columns
        // gives 14 each and 2 over, and the sum still has to be 100.
        QCOMPARE(covered, rows ? area.height() : area.width());
    }

    void cascadeMinimiseAndClose() {
        Open();
        QMdiSubWindow* a = AddChild(new QWidget, "a");
        QMdiSubWindow* b = AddChild(new QWidget, "b");
        Window->UpdateActions();
        Window->actWindowCascade->trigger();
        QVERIFY(a->geometry().topLeft() != b->geometry().topLeft());
        Window->actWindowMinimizeAll->trigger();
        QVERIFY(a->isMinimized());
        QVERIFY(b->isMinimized());
        // Makes the target definite after minimising, so that closing must remove b and leave a.
        Window->MdiArea->setActiveSubWindow(b);
        Window->actWindowClose->trigger();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(Window->MdiArea->subWindowList(), QList<QMdiSubWindow*>({a}));
    }

    void windowMenuListsChildren() {
        Open();
        // The ampersand in the title would mark a shortcut letter in a menu, so it has to appear
        // doubled, while the single one before the number gives the entry its access key.
        QMdiSubWindow* a = AddChild(new QWidget, "DataSet #0 (A&B)");
        QMdiSubWindow* b = AddChild(new QWidget, "DataSet #1");
        Q_UNUSED(b);
        // Lists what follows the fixed entries of the menu, with "*" after the checked child.
        auto listed = [this] {
            QStringList items;
            const QList<QAction*> actions = Window->miWindow->actions();
            for (qsizetype i = actions.indexOf(Window->actWindowClose) + 1; i < actions.size(); ++i)
                items << (actions[i]->isSeparator()
                              ? QStringLiteral("-")
                              : actions[i]->text() + (actions[i]->isChecked() ? "*" : ""));
            return items;
        };
        emit Window->miWindow->aboutToShow();
        QCOMPARE(listed(), QStringList({"-", "&1 DataSet #0 (A&&B)", "&2 DataSet #1*"}));
        // Opening the menu again must replace the entries and not add to them: one separator and
        // two children make 3.
        emit Window->miWindow->aboutToShow();
        QCOMPARE(listed().size(), 3);

        const QList<QAction*> actions = Window->miWindow->actions();
        // One place after the close action is the separator, so the second is the entry of the
        // first child.
        actions[actions.indexOf(Window->actWindowClose) + 2]->trigger();
        QCOMPARE(Window->MdiArea->currentSubWindow(), a);
        emit Window->miWindow->aboutToShow();
        QCOMPARE(listed(), QStringList({"-", "&1 DataSet #0 (A&&B)*", "&2 DataSet #1"}));

        a->close();
        b->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        emit Window->miWindow->aboutToShow();
        // With no children left the separator disappears as well.
        QCOMPARE(listed(), QStringList());
    }

    void shortcuts() {
        TPty pty;
        Open();
        // Qt matches window shortcuts for the active window, so without this wait the keys could
        // go unnoticed and the check for 0 downloads would prove nothing.
        QVERIFY(QTest::qWaitForWindowActive(Window.get()));
        QSignalSpy downloads(Window->actDownload, &QAction::triggered);
        QSignalSpy saves(Window->actDataSaveAs, &QAction::triggered);
        QTest::keyClick(Window.get(), Qt::Key_D, Qt::ControlModifier);
        QCOMPARE(downloads.size(), 0);
        Window->PortName = pty.SlavePath;
        Window->Connect();
        QVERIFY(WaitIdle(Window.get()));
        // Enables the download action before the key is pressed; a disabled action ignores its
        // shortcut, as the first key press showed.
        Window->UpdateActions();
        // Nothing answers on the line: the download gives up soon and says so.
        Window->ComPort.ReadTimeout = 50;
        TBoxSeen box;
        {
            TModalWatcher watcher(PressFirstButton(box));
            QTest::keyClick(Window.get(), Qt::Key_D, Qt::ControlModifier);
        }
        QCOMPARE(downloads.size(), 1);
        QTest::keyClick(Window.get(), Qt::Key_S, Qt::ControlModifier);
        // The port is open, but there is no active dataset window, so the save shortcut stays
        // without effect.
        QCOMPARE(saves.size(), 0);
    }

    // The application object turns whatever leaves a handler into the standard report, and the
    // program goes on.
    void standardReport_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        // "Chyba přístroje" in Windows-1250.
        QTest::newRow("Exception") << 0 << QStringLiteral("Chyba přístroje");
        QTest::newRow("EConvertError") << 1 << QStringLiteral("'' is not a valid integer value");
        QTest::newRow("std::exception") << 2 << QStringLiteral("bad thing");
        // A thrown value that is no known exception carries no text, so the box is expected to
        // come up empty.
        QTest::newRow("anything else") << 3 << QString();
    }
    void standardReport() {
        QFETCH(int, kind);
        QFETCH(QString, message);
        TThrower thrower;
        thrower.Throw = [kind] {
            switch (kind) {
            case 0:
                // The bytes F8 and ED are "ř" and "í" in Windows-1250; the report has to convert
                // them. The second escape ends before "s" because that is not a hexadecimal digit.
                throw Exception("Chyba p\xF8\xEDstroje");
            case 1:
                throw EConvertError("'' is not a valid integer value");
            case 2:
                throw std::runtime_error("bad thing");
            default:
                throw 42;
            }
        };
        TBoxSeen box;
        TModalWatcher watcher(PressFirstButton(box));
        // Posted, so that it is delivered by the event loop through the application object, where
        // the exception is caught. Qt takes over the event and deletes it.
        QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
        QTRY_VERIFY(box.Seen);
        // The program goes on: the next event arrives as usual.
        thrower.Throw = nullptr;
        QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
        // The throwing delivery counts as the first, so 2 means that the later event got through
        // after the report.
        QTRY_COMPARE(thrower.Delivered, 2);
        QCOMPARE(box.Title, QStringLiteral("Varnik"));
        QCOMPARE(box.Text, message);
        QCOMPARE(box.Buttons, QStringList({"OK"}));
        QCOMPARE(box.Format, Qt::PlainText);
    }

    // The conversion error of the options dialog, from the menu item to the report.
    void reportFromActionHandler() {
        Ini->Write("[Port]\nName=com3\nBaudrate=4800\n");
        Open();
        TBoxSeen box;
        bool sawOptions = false;
        // The steps apply in order: the first answers the options dialog, the second the error
        // report that follows it.
        TModalWatcher watcher({[&](QWidget* options) {
                                   sawOptions = options->inherits("TfOptions");
                                   QPushButton* ok = options->findChild<QPushButton*>("btnOk");
                                   QVERIFY(ok);
                                   ok->click();
                               },
                               PressFirstButton(box)});
        // Returns after both boxes have been answered, so the results can be checked without
        // waiting.
        Window->actPortOptions->trigger();
        QVERIFY(sawOptions);
        QVERIFY(box.Seen);
        QCOMPARE(box.Title, QStringLiteral("Varnik"));
        QString conversionError;
        // Takes the expected wording from StrToInt itself. If nothing were thrown, the string
        // would stay empty and the check after it would fail.
        try {
            StrToInt("");
        } catch (const EConvertError& e) {
            conversionError = FromCp1250(e.Message);
        }
        QVERIFY(!conversionError.isEmpty());
        QCOMPARE(box.Text, conversionError);
        QCOMPARE(box.Buttons, QStringList({"OK"}));
        // The port name has already been taken over from the dialog, in capitals, when the rate
        // fails to convert; the rate keeps its value from the file.
        QCOMPARE(Window->PortName, std::string("COM3"));
        QCOMPARE(Window->BaudRate, 4800);
        // And the window goes on working.
        Window->UpdateActions();
        QVERIFY(Window->actConnect->isEnabled());
    }
};

// The program's own application class is needed here, since standardReport and
// reportFromActionHandler depend on its handling of exceptions. It is created before the test
// object because widgets need an application.
int main(int argc, char** argv) {
    TApplication app(argc, argv);
    // Fixes the logical resolution, so that font-dependent sizes do not vary with the display;
    // several tests compare pixels.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestMainWindow test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "mainwindow_test.moc"
