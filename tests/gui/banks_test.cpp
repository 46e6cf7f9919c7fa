// Settings banks, acquisition start and abort, and the card erase against the simulator: the bank
// prompts with their validation, the refusals, and the erase's question and purge.

#include "support/GuiSim.h"

#include <QAbstractButton>
#include <QInputDialog>
#include <QMessageBox>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

using TLines = std::vector<std::string>;

class TestBanks : public QObject {
    Q_OBJECT

    std::unique_ptr<TVarnikOnSim> Env;

    // Runs the store or recall handler, answering its prompt with `text` (or cancelling it), and
    // returns the text of the error box, if one came up.
    QString RunBank(bool store, const QString& text, bool cancel, bool expectBox) {
        QString box;
        WhenModal<QInputDialog>([&](QInputDialog* prompt) {
            QCOMPARE(prompt->windowTitle(),
                     QString(store ? "Uložit nastavení" : "Načíst nastavení"));
            QCOMPARE(prompt->labelText(),
                     QString(store ? "Banka pro uložení:" : "Banka pro načtení:"));
            QCOMPARE(prompt->textValue(), QString("0"));
            if (expectBox)
                WhenModal<QMessageBox>([&](QMessageBox* b) {
                    box = b->text();
                    QCOMPARE(b->windowTitle(), QString("Error"));
                    b->accept();
                });
            prompt->setTextValue(text);
            if (cancel)
                DismissThroughWindow(prompt);
            else
                prompt->accept();
        });
        if (store)
            Env->Main->actStoreSettingsExecute();
        else
            Env->Main->actLoadSettingsExecute();
        WaitIdle(Env->Main);
        return box;
    }

private slots:
    void init() {
        Env = std::make_unique<TVarnikOnSim>();
        QVERIFY(Env->Connected());
        Env->Sim->ClearReceivedLines();
    }

    void cleanup() {
        CancelModalSteps();
        Env.reset();
    }

    void bankPrompt_data() {
        QTest::addColumn<bool>("store");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("sent"); // empty: refused with the box
        QTest::newRow("store 3") << true << "3"
                                 << "*SAV 3";
        QTest::newRow("store 0") << true << "0"
                                 << "*SAV 0";
        QTest::newRow("store 4") << true << "4"
                                 << "";
        QTest::newRow("store -1") << true << "-1"
                                  << "";
        QTest::newRow("store empty") << true << ""
                                     << "";
        QTest::newRow("store letters") << true << "tři"
                                       << "";
        QTest::newRow("store blank first") << true << " 2"
                                           << "";
        QTest::newRow("store fraction") << true << "2.0"
                                        << "";
        QTest::newRow("store huge") << true << "65539"
                                    << "";
        QTest::newRow("recall 0") << false << "0"
                                  << "*RCL 0";
        QTest::newRow("recall 3") << false << "3"
                                  << "*RCL 3";
        QTest::newRow("recall 4") << false << "4"
                                  << "";
        QTest::newRow("recall letters") << false << "x"
                                        << "";
    }

    void bankPrompt() {
        QFETCH(bool, store);
        QFETCH(QString, text);
        QFETCH(QString, sent);
        const QString box = RunBank(store, text, false, sent.isEmpty());
        if (sent.isEmpty()) {
            QCOMPARE(box, QString(store ? "Neplatná banka pro uložení (0-3)"
                                        : "Neplatná banka pro načtení (0-3)"));
            QCOMPARE(Env->Lines(), TLines());
        } else {
            QCOMPARE(box, QString());
            QCOMPARE(Env->Lines(), TLines{sent.toStdString()});
            QCOMPARE(Env->Sim->ReceivedBytes(), sent.toStdString() + "\n");
        }
        QVERIFY(!fProgress->isVisible());
    }

    // Stored settings come back on recall.
    void storeThenRecall() {
        {
            auto lock = Env->Lock();
            Env->Instrument().Trigger.Count = 1234;
        }
        RunBank(true, "2", false, false);
        {
            auto lock = Env->Lock();
            Env->Instrument().Trigger.Count = 1;
        }
        RunBank(false, "2", false, false);
        auto lock = Env->Lock();
        QCOMPARE(Env->Instrument().Trigger.Count, 1234);
    }

    void cancelledPromptSendsNothing_data() {
        QTest::addColumn<bool>("store");
        QTest::newRow("store") << true;
        QTest::newRow("recall") << false;
    }

    void cancelledPromptSendsNothing() {
        QFETCH(bool, store);
        TShownWindows shown;
        QCOMPARE(RunBank(store, "1", true, false), QString());
        QCOMPARE(Env->LinesBeforeRoundTrip(), TLines());
        QVERIFY(!shown.Shown("QMessageBox"));
    }

    void refusedBank_data() {
        QTest::addColumn<bool>("store");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QString>("box");
        QTest::newRow("store refused")
            << true << false << "Nelze uložit nastavení\n-222,\"Data out of range\"";
        QTest::newRow("recall refused")
            << false << false << "Nelze načíst nastavení\n-222,\"Data out of range\"";
        QTest::newRow("store unanswered")
            << true << true
            << "Nelze uložit nastavení\nComPort Error 9998: Read operation time out";
    }

    void refusedBank() {
        QFETCH(bool, store);
        QFETCH(bool, silent);
        Env->Main->ComPort.ReadTimeout = 200;
        if (silent) {
            auto lock = Env->Lock();
            Env->Instrument().Faults.Silent = true;
        } else {
            Env->Refuse(store ? "*SAV" : "*RCL");
        }
        QTEST(RunBank(store, "1", false, true), "box");
        QVERIFY(!fProgress->isVisible());
        QVERIFY(Env->Connected());
    }

    void initAndAbort() {
        Env->Main->actInitExecute();
        QVERIFY(WaitIdle(Env->Main));
        {
            auto lock = Env->Lock();
            QVERIFY(Env->Instrument().Acquiring());
        }
        Env->Main->actAbortExecute();
        QVERIFY(WaitIdle(Env->Main));
        {
            auto lock = Env->Lock();
            QVERIFY(!Env->Instrument().Acquiring());
        }
        QCOMPARE(Env->Lines(), TLines({":INIT", ":ABOR"}));
    }

    // Neither handler catches: the instrument's line reaches the standard report alone.
    void refusedInitReachesTheReport_data() {
        QTest::addColumn<QString>("command");
        QTest::newRow(":INIT") << ":INIT";
        QTest::newRow(":ABOR") << ":ABOR";
    }

    void refusedInitReachesTheReport() {
        QFETCH(QString, command);
        Env->Refuse(command.toStdString());
        QString title, text;
        WhenModal<QMessageBox>([&](QMessageBox* box) {
            title = box->windowTitle();
            text = box->text();
            box->accept();
        });
        QMetaObject::invokeMethod(Env->Main,
                                  command == ":INIT" ? "actInitExecute" : "actAbortExecute",
                                  Qt::QueuedConnection);
        QTRY_COMPARE_WITH_TIMEOUT(title, QString("Varnik"), 10000);
        QCOMPARE(text, QString("-222,\"Data out of range\""));
        QCOMPARE(Env->Lines(), TLines{command.toStdString()});
        QVERIFY(Env->Connected());
    }

    void eraseCancelledSendsNothing() {
        {
            auto lock = Env->Lock();
            Env->Instrument().Card.push_back(TCardRecording{});
        }
        QString question;
        WhenModal<QMessageBox>([&](QMessageBox* box) {
            question = box->text();
            QCOMPARE(box->icon(), QMessageBox::Warning);
            QCOMPARE(box->standardButtons(), QMessageBox::Yes | QMessageBox::Cancel);
            PressThroughWindow(box->button(QMessageBox::Cancel));
        });
        Env->Main->actFormatExecute();
        QVERIFY(WaitIdle(Env->Main));
        QCOMPARE(question, QString("Opravdu chcete smazat všechna data na paměťové kartě?"));
        QCOMPARE(Env->LinesBeforeRoundTrip(), TLines());
        auto lock = Env->Lock();
        QCOMPARE(Env->Instrument().Card.size(), size_t(1));
    }

    // An answer left waiting from before is purged, not taken as the acknowledgement.
    void erasePurgesThenClears() {
        {
            auto lock = Env->Lock();
            Env->Instrument().Card.push_back(TCardRecording{});
        }
        Env->Main->SendCommand("*IDN?", false);
        QVERIFY(WaitIdle(Env->Main));
        QTRY_VERIFY(Env->Main->ComPort.InQueue() > 0);
        TShownWindows shown;
        WhenModal<QMessageBox>([](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); });
        Env->Main->actFormatExecute();
        QVERIFY(WaitIdle(Env->Main));
        QCOMPARE(Env->Lines(), TLines({"*IDN?", ":DATA:CLR"}));
        QTest::qWait(20);
        QCOMPARE(shown.Count("QMessageBox"), 1); // the question, and no error after it
        auto lock = Env->Lock();
        QVERIFY(Env->Instrument().Card.empty());
    }

    void eraseRefused() {
        Env->Refuse(":DATA:CLR");
        QString box;
        WhenModal<QMessageBox>([&](QMessageBox* question) {
            WhenModal<QMessageBox>([&](QMessageBox* b) {
                box = b->text();
                b->accept();
            });
            question->button(QMessageBox::Yes)->click();
        });
        Env->Main->actFormatExecute();
        QVERIFY(WaitIdle(Env->Main));
        QCOMPARE(box, QString("Nelze naformátovat kartu\n-222,\"Data out of range\""));
        QVERIFY(Env->Connected());
    }
};

VARNIK_GUI_TEST_MAIN(TestBanks)
#include "banks_test.moc"
