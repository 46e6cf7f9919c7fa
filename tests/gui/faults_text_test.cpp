// Bad text from outside: an instrument error line that holds markup, control bytes and Windows-1250
// letters is shown as plain text, decoded as Windows-1250, in every message box that shows the
// instrument's words (the refusals of :INIT, :ABOR, the banks, the erase, the clock and the
// configuration), in the error-queue list and in the terminal; a port name holding markup is shown
// as it stands too. A sample time that is no date stops the chart with the standard report.

#include "FaultActions.h"

#include <QListWidget>
#include <QPlainTextEdit>
#include <QTabWidget>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

namespace {

// As the instrument sends it (Windows-1250), and as the operator must see it.
const std::string BadBytes = "-222,\"<b>x</b><img src=\"file:///etc/hosts\">&amp; \x01\x07\t\x1b[1m"
                             "\x7f \x8A\x9E\"";

// The decoded twin of BadBytes, so the two must change together. Only the last two letters differ
// in value: in Windows-1250 the byte 0x8A is U+0160 and 0x9E is U+017E, while the ASCII bytes,
// control bytes included, keep their codes.
QString BadText() {
    return QStringLiteral("-222,\"<b>x</b><img src=\"file:///etc/hosts\">&amp; ") + QChar(0x01) +
           QChar(0x07) + QChar('\t') + QChar(0x1B) + QStringLiteral("[1m") + QChar(0x7F) +
           QChar(' ') + QChar(0x0160) + QChar(0x017E) + QChar('"');
}

} // namespace

class TestFaultsText : public QObject {
    Q_OBJECT

    std::unique_ptr<TFaultBench> Bench;

private slots:
    void init() {
        Bench = std::make_unique<TFaultBench>();
        QVERIFY(Bench->Connected());
        Bench->SetCard({FaultRecording(3)});
    }

    // Qt Test runs this after a failed test too, so it also has to clear up after a check that
    // returned early. ProcessDeletes comes last, once the bench has been torn down.
    void cleanup() {
        CancelModalSteps();
        Bench.reset();
        ProcessDeletes();
    }

    // The action travels as an int because a QFETCH type has to be known to Qt's meta-type system;
    // the test casts it back.
    void refusalShownAsSent_data() {
        QTest::addColumn<int>("action");
        QTest::newRow(":INIT") << int(aInit);
        QTest::newRow(":ABOR") << int(aAbort);
        QTest::newRow("store") << int(aStore);
        QTest::newRow("recall") << int(aRecall);
        QTest::newRow("erase") << int(aErase);
        QTest::newRow("clock set") << int(aClockSet);
        QTest::newRow("clock sync") << int(aClockSync);
        QTest::newRow("config write") << int(aConfigWrite);
    }

    void refusalShownAsSent() {
        QFETCH(int, action);
        const auto a = static_cast<TAction>(action);
        TFaultDriver driver(*Bench);
        const TRun run = driver.Run(a, [&] {
            auto lock = Bench->Sim().Lock();
            // The lock is held over both assignments and released when the lambda returns.
            Bench->Sim().Instrument().Faults.RefuseCommand = Refused(a, fRefuse);
            Bench->Sim().Instrument().Faults.RefuseWith = BadBytes;
        });
        QVERIFY(run.Finished);
        QCOMPARE(run.Reports.size(), size_t(1));
        QCOMPARE(run.Reports.front().Title, Title(a));
        QCOMPARE(run.Reports.front().Text, Prefix(a) + BadText());
        // Comparing the text is not enough: with Qt's default AutoText a message box may render a
        // string holding tags as rich text, although the string itself is unchanged.
        QCOMPARE(run.Reports.front().Format, Qt::PlainText);
    }

    void errorQueueListsTheLineAsSent() {
        {
            auto lock = Bench->Sim().Lock();
            Bench->Sim().Instrument().PushError(BadBytes);
            Bench->Sim().Instrument().PushError("-100,\"Command error\"");
        }
        QStringList items;
        // Set up before the Trigger below, which opens the dialog. The step must close the dialog
        // itself, and it copies the items out so that they can be compared after the form is gone.
        WhenModal<TfErrorQueue>([&](TfErrorQueue* form) {
            for (int i = 0; i < form->lbErrors->count(); ++i)
                items << form->lbErrors->item(i)->text();
            PressThroughWindow(form->bClose);
        });
        QVERIFY(Trigger(Bench->Main()->actErrorQueue));
        QCOMPARE(items, (QStringList{BadText(), QStringLiteral("-100,\"Command error\"")}));
    }

    void terminalShowsTheAnswerAsSent() {
        {
            auto lock = Bench->Sim().Lock();
            // The line feed ends the answer, and the wait below counts on it.
            Bench->Sim().Instrument().CannedAnswers["*IDN?"] = BadBytes + "\n";
        }
        QString memo;
        WhenModal<TfTerminal>([&](TfTerminal* form) {
            QTest::keyClicks(form->mData, QStringLiteral("*IDN?"));
            QTest::keyClick(form->mData, Qt::Key_Return);
            // One line feed is there as soon as Return is pressed, so ending in one proves
            // nothing; the second is the end of the answer. The result is not checked here: after
            // a time-out the memo comparison below fails and shows what did arrive.
            WaitUntil(
                [form] {
                    return form->mData->toPlainText().endsWith(QChar('\n')) &&
                           form->mData->toPlainText().count(QChar('\n')) >= 2;
                },
                3000);
            memo = form->mData->toPlainText();
            form->close();
        });
        TBoxRecorder recorder(Bench->Main());
        QVERIFY(Trigger(Bench->Main()->actTerminal));
        QCOMPARE(memo, QStringLiteral("*IDN?\n") + BadText() + QChar('\n'));
        QCOMPARE(recorder.Reports().size(), size_t(0));
    }

    void portNameShownAsItStands() {
        Bench->Main()->Disconnect();
        QVERIFY(WaitIdle(Bench->Main()));
        // The slash in "</b>" makes this a path through a directory "<b>tty<", which does not
        // exist, hence ENOENT below. Rendered as markup, the name would lose its tags and "&amp;"
        // would turn into "&".
        Bench->Main()->PortName = "/dev/<b>tty</b>&amp;";
        TBoxRecorder recorder(Bench->Main());
        QVERIFY(Trigger(Bench->Main()->actConnect));
        QCOMPARE(recorder.Reports().size(), size_t(1));
        QCOMPARE(recorder.Reports().front().Text,
                 QStringLiteral("Nelze se připojit k portu /dev/<b>tty</b>&amp;\n") +
                     QString::fromStdString(EComPort(9991).Message) + "\n" +
                     QString::fromLocal8Bit(std::strerror(ENOENT)));
        QCOMPARE(recorder.Reports().front().Format, Qt::PlainText);
    }

    void sampleTimeThatIsNoDate() {
        TCardRecording recording = FaultRecording(3);
        // Month 0 in the middle one of three samples: the download must still work, and only
        // drawing the chart trips over the date.
        recording.Samples[1].Time.Month = 0x00;
        Bench->SetCard({recording});
        TFaultDriver driver(*Bench);
        driver.VerifyWorks(aRecords, driver.Run(aRecords, [] {}));
        QMdiSubWindow* child = Bench->Main()->MdiArea->currentSubWindow();
        auto* dataSet = child ? qobject_cast<TfDataSet*>(child->widget()) : nullptr;
        QVERIFY(dataSet);

        // Created after the download, so that it collects only what the chart brings up.
        TBoxRecorder recorder(Bench->Main());
        QTest::mouseClick(dataSet->PageControl1->tabBar(), Qt::LeftButton, {},
                          dataSet->PageControl1->tabBar()->tabRect(1).center());
        // Lets the event loop run so that the chart is painted before the reports are counted.
        QTest::qWait(50);
        QCOMPARE(dataSet->PageControl1->currentWidget(), dataSet->tsChart);
        QCOMPARE(recorder.Reports().size(), size_t(1));   // one showing, one report
        dataSet->resize(dataSet->size() + QSize(10, 10)); // a resize draws again
        QTest::qWait(50);
        const std::vector<TBox> reports = recorder.Reports();
        // Only a lower bound, since one resize may cause more than one repaint; each further
        // report must still read the same.
        QVERIFY(reports.size() > 1);
        for (const TBox& box : reports) {
            QCOMPARE(box.Title, QStringLiteral("Varnik"));
            QCOMPARE(box.Text, QStringLiteral("Invalid argument to date encode"));
            QCOMPARE(box.Format, Qt::PlainText);
        }
        // The window goes on: the table still shows every sample.
        QTest::mouseClick(dataSet->PageControl1->tabBar(), Qt::LeftButton, {},
                          dataSet->PageControl1->tabBar()->tabRect(0).center());
        QCOMPARE(dataSet->PageControl1->currentWidget(), dataSet->tsTab);
        // The failed drawing has not dropped the bad sample or those around it.
        QCOMPARE(dataSet->Records().size(), size_t(3));
    }
};

VARNIK_GUI_TEST_MAIN(TestFaultsText)
#include "faults_text_test.moc"
