// The progress window: caption, label and bar through Start, SetPosition, SetRange and Close; its
// window settings; that it paints at once while the event loop is blocked, and only when what it
// shows changes; the relay from the session thread; and that a failing exchange leaves it hidden.

#include "GuiSupport.h"

#include "app/Application.h"
#include "app/uMain.h"
#include "app/uProgress.h"
#include "platform/Exception.h"
#include "protocol/Progress.h"

#include <QLabel>
#include <QProgressBar>
#include <QTest>

#include <memory>

namespace {

// "Načítám frontu chyb", "Načítám data" and "Půběh" in Windows-1250.
const std::string ErrorQueueCaption = "Na\xE8\xEDt\xE1m frontu chyb";
const std::string DataCaption = "Na\xE8\xEDt\xE1m data";
const std::string ProgressText = "P\xF9"
                                 "b\xECh";

// Counts the paint events a widget receives.
class TPaintCounter : public QObject {
public:
    explicit TPaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int Count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++Count;
        return false;
    }
};

// Counts the calls queued to an object.
class TMetaCallCounter : public QObject {
public:
    explicit TMetaCallCounter(QObject* object) { object->installEventFilter(this); }
    int Count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MetaCall)
            ++Count;
        return false;
    }
};

bool Empty(const QProgressBar* bar) {
    return bar->value() == bar->minimum() && bar->maximum() > bar->minimum();
}

bool Full(const QProgressBar* bar) {
    return bar->value() == bar->maximum() && bar->maximum() > bar->minimum();
}

} // namespace

class TestProgress : public QObject {
    Q_OBJECT

    std::unique_ptr<TfProgress> Progress;

private slots:
    void init() {
        Progress = std::make_unique<TfProgress>();
        QCOMPARE(fProgress, Progress.get());
    }
    void cleanup() {
        Progress.reset();
        QVERIFY(fProgress == nullptr);
    }

    void form() {
        QVERIFY(Progress->isHidden());
        QVERIFY(Progress->windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(Progress->windowType(), Qt::Tool);
        QCOMPARE(Progress->size(), QSize(394, 53));
        QCOMPARE(Progress->minimumSize(), Progress->maximumSize());
        QCOMPARE(Progress->pgBar->geometry(), QRect(8, 27, 378, 16));
        QCOMPARE(Progress->lText->geometry(), QRect(8, 8, 378, 13));
        QVERIFY(Progress->lText->text().isEmpty());
        QVERIFY(Progress->windowTitle().isEmpty());
        QCOMPARE(Progress->pgBar->minimum(), 0);
        QCOMPARE(Progress->pgBar->maximum(), 100);
        QCOMPARE(Progress->pgBar->value(), 0);
    }

    void startSetPositionClose() {
        Progress->Start(ErrorQueueCaption, ProgressText, 8);
        QVERIFY(Progress->isVisible());
        QCOMPARE(Progress->windowTitle(), QStringLiteral("Načítám frontu chyb"));
        QCOMPARE(Progress->lText->text(), QStringLiteral("Půběh"));
        QCOMPARE(Progress->pgBar->maximum(), 8);
        QVERIFY(Empty(Progress->pgBar));
        Progress->SetPosition(3);
        QCOMPARE(Progress->pgBar->value(), 3);
        Progress->SetPosition(8);
        QVERIFY(Full(Progress->pgBar));
        Progress->Close();
        QVERIFY(Progress->isHidden());

        // The next exchange shows the same window again, from the start.
        Progress->Start(DataCaption, ProgressText, 100);
        QVERIFY(Progress->isVisible());
        QCOMPARE(Progress->windowTitle(), QStringLiteral("Načítám data"));
        QCOMPARE(Progress->pgBar->maximum(), 100);
        QVERIFY(Empty(Progress->pgBar));
        // Start while visible only replaces what it shows.
        Progress->SetPosition(40);
        Progress->Start(ErrorQueueCaption, ProgressText, 8);
        QCOMPARE(Progress->windowTitle(), QStringLiteral("Načítám frontu chyb"));
        QVERIFY(Empty(Progress->pgBar));
        Progress->Close();
    }

    void setRange_data() {
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("empty");
        QTest::addColumn<bool>("full");
        QTest::newRow("empty block") << 0 << 0 << 0 << true << false;
        QTest::newRow("start of a block") << 0 << 3120 << 0 << true << false;
        QTest::newRow("part of a block") << 1560 << 3120 << 1560 << false << false;
        QTest::newRow("whole block") << 3120 << 3120 << 3120 << false << true;
        QTest::newRow("past the end") << 4000 << 3120 << 3120 << false << true;
        QTest::newRow("below zero") << -5 << 3120 << 0 << true << false;
        QTest::newRow("a large block") << 999999999 << 999999999 << 999999999 << false << true;
    }
    void setRange() {
        QFETCH(int, position);
        QFETCH(int, maximum);
        QFETCH(int, value);
        QFETCH(bool, empty);
        QFETCH(bool, full);
        Progress->Start(DataCaption, ProgressText, 100);
        Progress->SetPosition(50);
        Progress->SetRange(position, maximum);
        QCOMPARE(Progress->pgBar->value(), value);
        QCOMPARE(Empty(Progress->pgBar), empty);
        QCOMPARE(Full(Progress->pgBar), full);
        // Never a busy indicator, which would animate on its own.
        QVERIFY(Progress->pgBar->maximum() > Progress->pgBar->minimum());
        Progress->Close();
    }

    void emptyRangeStaysEmpty() {
        Progress->Start(DataCaption, ProgressText, 100);
        Progress->SetRange(0, 0);
        Progress->SetPosition(0);
        QVERIFY(Empty(Progress->pgBar));
        Progress->SetPosition(1);
        QVERIFY(Empty(Progress->pgBar));
        Progress->Close();
    }

    // The exchanges run on the session thread, so the event loop paints the window as soon as it
    // comes round; a change that moves no pixel paints nothing.
    void paintsWhenTheLoopComesRoundAndOnlyOnChange() {
        TPaintCounter window(Progress.get()), bar(Progress->pgBar), label(Progress->lText);
        Progress->Start(DataCaption, ProgressText, 100);
        QTRY_VERIFY(window.Count >= 1);
        QVERIFY(label.Count >= 1);
        QVERIFY(bar.Count >= 1);

        auto barPaints = [&bar](auto change) {
            QCoreApplication::processEvents();
            const int before = bar.Count;
            change();
            QCoreApplication::processEvents();
            return bar.Count - before;
        };
        Progress->SetRange(0, 37800); // a new range paints once, whatever its fill
        QCOMPARE(barPaints([&] { Progress->SetPosition(0); }), 0);
        QVERIFY(barPaints([&] { Progress->SetPosition(18900); }) >= 1);
        QCOMPARE(barPaints([&] { Progress->SetPosition(18900); }), 0);
        // Less than a pixel's worth.
        QCOMPARE(barPaints([&] { Progress->SetPosition(18910); }), 0);
        QVERIFY(barPaints([&] { Progress->SetPosition(37800); }) >= 1);
        QVERIFY(barPaints([&] { Progress->SetRange(100, 200); }) >= 1);
        QVERIFY(barPaints([&] { Progress->SetRange(0, 0); }) >= 1);
        Progress->Close();
    }

    // A download reports every 16-byte sample. The bar is handed a new value only when its fill
    // can move by a pixel, yet it follows the transfer all the way and ends full.
    void followsADownloadPixelByPixel() {
        constexpr int Samples = 100'000, Bytes = Samples * 16;
        Progress->Start(DataCaption, ProgressText, 100);
        Progress->SetRange(0, Bytes);
        int changes = 0, lastValue = 0;
        bool steady = true;
        connect(Progress->pgBar, &QProgressBar::valueChanged, this, [&](int value) {
            ++changes;
            steady = steady && value > lastValue;
            lastValue = value;
        });
        const int width = Progress->pgBar->width();
        for (int done = 16; done <= Bytes; done += 16) {
            Progress->SetPosition(done);
            // Never more than a pixel behind what has arrived.
            if (int64_t(done - Progress->pgBar->value()) * width >= Bytes) {
                QFAIL(qPrintable(QStringLiteral("%1 bytes shown of %2")
                                     .arg(Progress->pgBar->value())
                                     .arg(done)));
            }
        }
        QVERIFY(steady);
        QVERIFY2(changes >= width / 2 && changes <= width + 1,
                 qPrintable(QString::number(changes)));
        QVERIFY(Full(Progress->pgBar));
        Progress->Close();
    }

    // From the session thread a download's positions reach the window a thousandth of the range
    // at a time, even when the GUI thread takes each one at once, and the bar still ends full.
    void relayCarriesAThousandthAtATime() {
        constexpr int Samples = 100'000, Bytes = Samples * 16;
        QObject gui;
        TMetaCallCounter carried(&gui);
        TProgressRelay relay(&gui);
        relay.Start(DataCaption, ProgressText, 100);
        relay.SetRange(0, Bytes);
        QCoreApplication::sendPostedEvents(&gui, QEvent::MetaCall);
        carried.Count = 0;
        for (int done = 16; done <= Bytes; done += 16) {
            relay.SetPosition(done);
            QCoreApplication::sendPostedEvents(&gui, QEvent::MetaCall);
        }
        QVERIFY2(carried.Count >= 900 && carried.Count <= 1001,
                 qPrintable(QString::number(carried.Count)));
        QVERIFY(Full(Progress->pgBar));
        relay.Close();
        QCoreApplication::sendPostedEvents(&gui, QEvent::MetaCall);
        QVERIFY(Progress->isHidden());
    }

    void centredOverTheMainWindow() {
        TTempIni ini;
        TfVarnik window(ini.Path());
        window.show();
        Progress->Start(DataCaption, ProgressText, 100);
        const QPoint offset = Progress->frameGeometry().center() - window.frameGeometry().center();
        QVERIFY2(offset.manhattanLength() <= 2,
                 qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));
        Progress->Close();
    }

    // The guard that every exchange puts around its work hides the window before the failure
    // reaches anyone who reports it.
    void hiddenWhenTheExchangeThrows() {
        bool visibleInside = false;
        try {
            TProgressGuard guard(*fProgress, ErrorQueueCaption, 8);
            visibleInside = Progress->isVisible();
            throw Exception("time-out");
        } catch (const Exception&) {
            QVERIFY(Progress->isHidden());
        }
        QVERIFY(visibleInside);
        QCOMPARE(Progress->lText->text(), QStringLiteral("Půběh"));
    }

    void hiddenWhenAMainWindowExchangeFails() {
        TTempIni ini;
        TfVarnik window(ini.Path());
        QStringList lines{"stale"};
        bool failed = false, ended = false;
        // Not connected: the first port operation fails.
        window.ReadErrorQueue([&](std::exception_ptr failure, QStringList& read) {
            failed = failure != nullptr;
            lines = read;
            ended = true;
        });
        QTRY_VERIFY(ended);
        QVERIFY(failed);
        QCOMPARE(Progress->windowTitle(), QStringLiteral("Načítám frontu chyb"));
        QVERIFY(Progress->isHidden());
        QVERIFY(lines.isEmpty());
    }
};

int main(int argc, char** argv) {
    TApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestProgress test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "progress_test.moc"
