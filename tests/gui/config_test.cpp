// The trigger configuration end to end against the simulator: the eight replies shown in TfConfig,
// the eight set commands on "Nastavit", cancelling, refused entries and refused settings.

#include "session/SettingTexts.h"
#include "support/GuiSim.h"

#include "dialogs/uConfiguration.h"
#include "platform/Exception.h"

#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

using TLines = std::vector<std::string>;
// Drives the trigger configuration from the main window's action down to the lines a simulated
// instrument receives. A test prepares the replies, registers a WhenModal step that edits and
// closes TfConfig, starts the action, waits until the main window is idle and then compares the
// received lines. Confirming must add set commands after the eight queries, while closing or a bad
// entry must add none. Three tests call EditSettings() on a form of their own to look at the
// values it leaves behind.
Q_DECLARE_METATYPE(TLines)

namespace {

// The order matters twice: it is the order in which the queries must arrive, and Answer() pairs
// its replies with it by position.
const TLines Queries = {":TRIG:SOUR?", ":TRIG:COUN?",     ":TRIG:TIM?",       ":TRIG:EXTR?",
                        ":TRIG:EXTF?", ":TRIG:ALAR:LOW?", ":TRIG:ALAR:HIGH?", ":TRIG:ALAR:TINT?"};

// The first list is taken by value and extended as a copy, so passing Queries leaves the shared
// constant as it is. Eight queries and eight set commands give the sixteen lines of a full run.
TLines Concat(TLines a, const TLines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Gives row numbers, not bits. In the trigger list row r is bit r, but the input lists begin with
// DI0.7, so there row r is bit 7 - r.
QList<int> CheckedRows(const QListWidget* list) {
    QList<int> rows;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            rows << i;
    return rows;
}

QStringList ItemTexts(const QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

// The row must exist, as item() returns null for one outside the list.
void SetChecked(QListWidget* list, int row, bool checked) {
    list->item(row)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

// Lets a data row name the edit as text, since the form does not exist yet when the data is built.
// A name not compared here, a misspelt one included, ends at eAlarmTInt.
QLineEdit* EditNamed(TfConfig* form, const QString& name) {
    if (name == "eCount")
        return form->eCount;
    if (name == "eTimer")
        return form->eTimer;
    if (name == "eAlarmHigh")
        return form->eAlarmHigh;
    if (name == "eAlarmLow")
        return form->eAlarmLow;
    return form->eAlarmTInt;
}

} // namespace

// Qt Test calls init() and cleanup() around each test function and each data row, so each one gets
// its own simulator, connection and main window state.
class TestConfig : public QObject {
    Q_OBJECT

    std::unique_ptr<TVarnikOnSim> Env;

    // The eight replies, as the instrument sends them.
    void Answer(const QStringList& replies) {
        // Held to the end of the function, so the eight replies change together as far as other
        // holders of the lock can see.
        auto lock = Env->Lock();
        // Exactly eight replies are read, so the list must have at least that many. Each gets the
        // line feed that ends a reply.
        for (int i = 0; i < 8; ++i)
            Env->Instrument().CannedAnswers[Queries[i]] = replies[i].toStdString() + "\n";
    }

    // In query order: sources, count, timer, rising, falling, low alarm, high alarm, interval.
    // "IMM,TIM" is mask 3, bits 0 and 1.
    void AnswerExample() { Answer({"IMM,TIM", "100", "0.5", "3", "128", "2.5", "7.5", "0.25"}); }

private slots:
    void init() {
        Env = std::make_unique<TVarnikOnSim>();
        QVERIFY(Env->Connected());
        // Forgets what was received while connecting, so that the lines a test compares begin with
        // its own first query.
        Env->Sim->ClearReceivedLines();
    }

    void cleanup() {
        // Pending steps go first, so that none is left to act on a window while the environment is
        // being taken down.
        CancelModalSteps();
        Env.reset();
    }

    void showsTheReplies_data() {
        QTest::addColumn<QStringList>("replies");
        QTest::addColumn<QList<int>>("sources");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("timer");
        QTest::addColumn<QList<int>>("rising");
        // The expected columns list the high alarm before the low one, while the replies carry low
        // before high. In the first row "2.5", "7.5" therefore becomes "7.500", "2.500".
        QTest::addColumn<QList<int>>("falling");
        QTest::addColumn<QString>("high");
        QTest::addColumn<QString>("low");
        QTest::addColumn<QString>("interval");

        // Rising mask 3 has bits 0 and 1 set, which are DI0.0 and DI0.1 in rows 7 and 6. Falling
        // mask 128 is bit 7, DI0.7 in row 0.
        QTest::newRow("example") << QStringList{"IMM,TIM", "100", "0.5", "3",
                                                "128",     "2.5", "7.5", "0.25"}
                                 << QList<int>{0, 1} << "100"
                                 << "0.50" << QList<int>{6, 7} << QList<int>{0} << "7.500"
                                 << "2.500"
                                 << "0.25";
        // 300 keeps its low eight bits, 44: DI0.5, DI0.3 and DI0.2.
        QTest::newRow("mask 300") << QStringList{"TIM", "1", "1", "300", "255", "0", "0", "0"}
                                  << QList<int>{1} << "1"
                                  << "1.00" << QList<int>{2, 4, 5}
                                  << QList<int>{0, 1, 2, 3, 4, 5, 6, 7} << "0.000"
                                  << "0.000"
                                  << "0.00";
        // The names arrive in the reverse of the list order, and each must still find its own row:
        // EXT row 2 and USR row 6.
        QTest::newRow("USR,EXT") << QStringList{"USR,EXT", "0", "0", "0", "0", "0", "0", "0"}
                                 << QList<int>{2, 6} << "0"
                                 << "0.00" << QList<int>{} << QList<int>{} << "0.000"
                                 << "0.000"
                                 << "0.00";
        // The count 4294967295 has all 32 bits set and reads -1 as a signed number. The value
        // -0.0004 rounds to zero and must not keep its minus sign, and 9.9996 gains a digit before
        // the point.
        QTest::newRow("every source") << QStringList{"IMM,TIM,EXT,ALRL,ALRH,BUS,USR",
                                                     "4294967295",
                                                     "-1.25",
                                                     "1",
                                                     "128",
                                                     "-0.0004",
                                                     "9.9996",
                                                     "12.345"}
                                      << QList<int>{0, 1, 2, 3, 4, 5, 6} << "-1"
                                      << "-1.25" << QList<int>{7} << QList<int>{0} << "10.000"
                                      << "0.000"
                                      << "12.35";
        // Replies that are no numbers leave the settings at their start, zero.
        QTest::newRow("no numbers")
            << QStringList{"", "abc", "1,5", "x", "", "volts", "", "0.5s"} << QList<int>{} << "0"
            << "0.00" << QList<int>{} << QList<int>{} << "0.000"
            << "0.000"
            << "0.00";
    }

    void showsTheReplies() {
        QFETCH(QStringList, replies);
        Answer(replies);
        // The comparisons sit inside the step, so without this flag the test would pass if the
        // dialog never opened.
        bool shown = false;
        WhenModal<TfConfig>([&](TfConfig* form) {
            shown = true;
            // The global pointer names the form while the dialog is open and must be null again
            // once the action is over.
            QCOMPARE(fConfig, form);
            QCOMPARE(form->PageControl1->currentIndex(), 0);
            // QTEST compares with the data column of that name in the current row, which saves
            // fetching each one.
            QTEST(CheckedRows(form->clTrigger), "sources");
            QTEST(form->eCount->text(), "count");
            QTEST(form->eTimer->text(), "timer");
            QTEST(CheckedRows(form->clExtRising), "rising");
            QTEST(CheckedRows(form->clExtFalling), "falling");
            QTEST(form->eAlarmHigh->text(), "high");
            QTEST(form->eAlarmLow->text(), "low");
            QTEST(form->eAlarmTInt->text(), "interval");
            PressThroughWindow(form->bCancel);
        });
        Env->Main->actConfigExecute();
        QVERIFY(WaitIdle(Env->Main));
        QVERIFY(shown);
        QCOMPARE(fConfig, nullptr);
        // Just the queries, in their order: reading the settings and closing with the cancel
        // button sends no set command.
        QCOMPARE(Env->Lines(), Queries);
    }

    void formTexts() {
        AnswerExample();
        bool shown = false;
        WhenModal<TfConfig>([&](TfConfig* form) {
            shown = true;
            QCOMPARE(form->windowTitle(), QString("Konfigurace Varniku"));
            QCOMPARE(form->size(), QSize(332, 283));
            // The Czech captions rely on this source being UTF-8, which is how QString reads a
            // plain literal.
            const QStringList pages = {"Obecné", "Časovač", "Externí spoušť", "Alarm"};
            QCOMPARE(form->PageControl1->count(), 4);
            for (int i = 0; i < 4; ++i)
                QCOMPARE(form->PageControl1->tabText(i), pages[i]);
            QCOMPARE(ItemTexts(form->clTrigger),
                     QStringList({"Přímá", "Časovač", "Externí spoušť", "Alarm dolní hranice",
                                  "Alarm horní hranice", "Software Trigger", "Uživatel"}));
            // The highest input comes first, so the list reads like a written binary number. The
            // row-to-bit rule of the mask tests depends on this order.
            const QStringList inputs = {"DI0.7", "DI0.6", "DI0.5", "DI0.4",
                                        "DI0.3", "DI0.2", "DI0.1", "DI0.0"};
            QCOMPARE(ItemTexts(form->clExtRising), inputs);
            QCOMPARE(ItemTexts(form->clExtFalling), inputs);
            QCOMPARE(form->bOk->text(), QString("Nastavit"));
            QCOMPARE(form->bCancel->text(), QString("Zavřít"));
            QCOMPARE(form->eCount->geometry(), QRect(105, 157, 67, 21));
            QCOMPARE(form->clTrigger->geometry(), QRect(3, 35, 317, 102));
            PressThroughWindow(form->bCancel);
        });
        Env->Main->actConfigExecute();
        QVERIFY(WaitIdle(Env->Main));
        QVERIFY(shown);
    }

    void confirmingSendsTheEightCommands() {
        AnswerExample();
        WhenModal<TfConfig>([](TfConfig* form) { form->bOk->click(); });
        Env->Main->actConfigExecute();
        QVERIFY(WaitIdle(Env->Main));
        // The values go out in the form the edits show them, so the reply "0.5" comes back as
        // "0.50" and "2.5" as "2.500".
        QCOMPARE(Env->Lines(),
                 Concat(Queries, {":TRIG:SOUR IMM,TIM", ":TRIG:COUN 100", ":TRIG:TIM 0.50",
                                  ":TRIG:EXTR 3", ":TRIG:EXTF 128", ":TRIG:ALAR:LOW 2.500",
                                  ":TRIG:ALAR:HIGH 7.500", ":TRIG:ALAR:TINT 0.25"}));
        // The lines above prove what was sent, and this part what the instrument made of it. The
        // lock covers the reads through the reference and so stays until the end.
        auto lock = Env->Lock();
        const TTriggerSettings& t = Env->Instrument().Trigger;
        QCOMPARE(t.TriggerSource, uint8_t(3));
        QCOMPARE(t.Count, 100);
        QCOMPARE(t.ExtRising, uint8_t(3));
        QCOMPARE(t.ExtFalling, uint8_t(128));
        QCOMPARE(t.AlarmHigh, 7.5f);
    }

    void editedValuesGoOutAsEdited() {
        AnswerExample();
        WhenModal<TfConfig>([](TfConfig* form) {
            for (int i = 0; i < 7; ++i)
                SetChecked(form->clTrigger, i, false);
            form->eCount->setText("+250");
            // As a float 1.005 is slightly below the half, about 1.004999995, so plain rounding to
            // two places would give 1.00. The expected 1.01 shows that the decimal value as typed
            // is rounded, and 0.1235 becoming 0.124 is the same case.
            form->eTimer->setText("1.005");
            // Clearing DI0.0 takes 1 from mask 3 and leaves 2. Checking DI0.5 adds 32 to 128,
            // which gives the 160 sent.
            SetChecked(form->clExtRising, 7, false); // DI0.0
            SetChecked(form->clExtFalling, 2, true); // DI0.5
            form->eAlarmLow->setText("+0.1235");
            form->eAlarmHigh->setText("1e1");
            form->eAlarmTInt->setText(".5");
            form->bOk->click();
        });
        Env->Main->actConfigExecute();
        QVERIFY(WaitIdle(Env->Main));
        // Every source cleared leaves the blank alone after the command.
        QCOMPARE(Env->Lines(),
                 Concat(Queries, {":TRIG:SOUR ", ":TRIG:COUN 250", ":TRIG:TIM 1.01", ":TRIG:EXTR 2",
                                  ":TRIG:EXTF 160", ":TRIG:ALAR:LOW 0.124",
                                  ":TRIG:ALAR:HIGH 10.000", ":TRIG:ALAR:TINT 0.50"}));
    }

    void closingSendsNothing_data() {
        QTest::addColumn<int>("way");
        QTest::newRow("Zavřít") << 0;
        QTest::newRow("close box") << 1;
        QTest::newRow("Esc") << 2;
    }

    void closingSendsNothing() {
        QFETCH(int, way);
        AnswerExample();
        WhenModal<TfConfig>([way](TfConfig* form) {
            // An unsaved change is made first, so that closing has something to discard in each of
            // the three ways.
            form->eCount->setText("7");
            if (way == 0)
                PressThroughWindow(form->bCancel);
            else if (way == 1)
                form->close();
            else
                QTest::keyClick(form, Qt::Key_Escape);
        });
        Env->Main->actConfigExecute();
        QVERIFY(WaitIdle(Env->Main));
        QCOMPARE(Env->LinesBeforeRoundTrip(), Queries);
    }

    void entryThatDoesNotConvertSendsNothing_data() {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        // The decimal sign is the point, and the message quotes the entry as it was typed.
        QTest::newRow("comma") << "eTimer"
                               << "1,5"
                               << "'1,5' is not a valid floating point value";
        QTest::newRow("letters in the count") << "eCount"
                                              << "12a"
                                              << "'12a' is not a valid integer value";
        // One more than 2147483647, the largest signed 32-bit value. A typed count is refused
        // here, whereas a reply beyond that range is wrapped.
        QTest::newRow("count beyond 32 bits") << "eCount"
                                              << "2147483648"
                                              << "'2147483648' is not a valid integer value";
        // The interval is the last setting sent, so this row also shows that all entries are
        // converted before the first command goes out.
        QTest::newRow("empty") << "eAlarmTInt"
                               << ""
                               << "'' is not a valid floating point value";
        // 1e39 is a valid double but exceeds the largest float, about 3.4e38, so the check has to
        // be made against the narrower type.
        QTest::newRow("beyond a float") << "eAlarmHigh"
                                        << "1e39"
                                        << "'1e39' is not a valid floating point value";
        // A leading blank is refused, although a leading plus sign is accepted.
        QTest::newRow("blank") << "eAlarmLow"
                               << " 1"
                               << "' 1' is not a valid floating point value";
    }

    void entryThatDoesNotConvertSendsNothing() {
        QFETCH(QString, edit);
        QFETCH(QString, text);
        QFETCH(QString, message);
        AnswerExample();
        WhenModal<TfConfig>([&](TfConfig* form) {
            EditNamed(form, edit)->setText(text);
            form->bOk->click();
        });
        // The failed conversion leaves the action as an exception, and its message is what the
        // operator gets to see.
        QCOMPARE(ReportAfter(Env->Main, [this] { Env->Main->actConfigExecute(); }), message);
        QCOMPARE(fConfig, nullptr);
        QCOMPARE(Env->Lines(), Queries);
    }

    // The settings before the failing entry have been collected; the failing one and those after
    // it keep what they held.
    void editSettingsCollectsUpToTheFailure() {
        TfConfig form;
        uint8_t source = 1, rising = 1, falling = 1;
        int32_t count = 1;
        float timer = 1, low = 1, high = 1, interval = 1;
        WhenModal<TfConfig>([](TfConfig* f) {
            // Source 1 with row 6, bit 0x40, added gives 0x41. In the input lists row 0 is bit
            // 0x80, so both masks go from 1 to 0x81.
            SetChecked(f->clTrigger, 6, true);
            f->eCount->setText("42");
            f->eTimer->setText("2");
            SetChecked(f->clExtRising, 0, true);
            SetChecked(f->clExtFalling, 0, true);
            f->eAlarmHigh->setText("9");
            // The high alarm is collected before the low one: 9 is taken over while the low alarm
            // keeps its 1. The set commands go out the other way round, low before high.
            f->eAlarmLow->setText("low");
            f->bOk->click();
        });
        QVERIFY_THROWS_EXCEPTION(EConvertError, form.EditSettings(source, count, timer, rising,
                                                                  falling, low, high, interval));
        QCOMPARE(source, uint8_t(0x41));
        QCOMPARE(count, 42);
        QCOMPARE(timer, 2.0f);
        QCOMPARE(rising, uint8_t(0x81));
        QCOMPARE(falling, uint8_t(0x81));
        QCOMPARE(high, 9.0f);
        QCOMPARE(low, 1.0f);
        QCOMPARE(interval, 1.0f);
        // The exception must not leave the form on the screen.
        QVERIFY(!form.isVisible());
    }

    // varnik-cli shows the settings with the same texts.
    void entriesShowTheSharedTexts() {
        // Designated initializers must keep the order in which TTriggerSettings declares its
        // members. The value -0.0625 is an exact half in binary, so it really tests the rounding:
        // away from zero gives -0.063, to even would give -0.062.
        const TTriggerSettings s = {.TriggerSource = 0x12,
                                    .Count = -3,
                                    .Timer = 12.345f,
                                    .ExtRising = 0x0F,
                                    .ExtFalling = 0xF0,
                                    .AlarmLow = -0.0625f,
                                    .AlarmHigh = 1e6f,
                                    .AlarmTInt = 0.005f};
        auto shared = [&s](TSetting setting) {
            return QString::fromStdString(SettingText(s, setting));
        };
        TfConfig form;
        // EditSettings() writes through its arguments, so it works on copies, and the constant
        // stays available for the shared texts.
        uint8_t source = s.TriggerSource, rising = s.ExtRising, falling = s.ExtFalling;
        int32_t count = s.Count;
        float timer = s.Timer, low = s.AlarmLow, high = s.AlarmHigh, interval = s.AlarmTInt;
        QStringList shown;
        WhenModal<TfConfig>([&](TfConfig* f) {
            shown << f->eCount->text() << f->eTimer->text() << f->eAlarmLow->text()
                  << f->eAlarmHigh->text() << f->eAlarmTInt->text();
            PressThroughWindow(f->bCancel);
        });
        // The dialog runs inside this call, so the list of shown texts is filled when it returns.
        // False means that the operator did not confirm.
        QVERIFY(!form.EditSettings(source, count, timer, rising, falling, low, high, interval));
        QCOMPARE(shown, QStringList({shared(TSetting::Count), shared(TSetting::Timer),
                                     shared(TSetting::AlarmLow), shared(TSetting::AlarmHigh),
                                     shared(TSetting::AlarmTInt)}));
        // Written out too: the shared texts themselves could be wrong. Halves round away from
        // zero, 0.005f as the 0.005 it was typed as.
        QCOMPARE(shown, QStringList({"-3", "12.35", "-0.063", "1000000.000", "0.01"}));
    }

    void cancelLeavesTheSettings() {
        TfConfig form;
        // Source 5 has bit 0 set, so unchecking row 0 would turn it into 4 if the edit got
        // through. The values all differ, so one stored in the wrong variable would show too.
        uint8_t source = 5, rising = 6, falling = 7;
        int32_t count = 8;
        float timer = 9, low = 10, high = 11, interval = 12;
        WhenModal<TfConfig>([](TfConfig* f) {
            f->eCount->setText("1");
            SetChecked(f->clTrigger, 0, false);
            PressThroughWindow(f->bCancel);
        });
        QVERIFY(!form.EditSettings(source, count, timer, rising, falling, low, high, interval));
        QCOMPARE(source, uint8_t(5));
        QCOMPARE(count, 8);
        QCOMPARE(rising, uint8_t(6));
        QCOMPARE(timer, 9.0f);
    }

    void refusalStopsTheRest() {
        AnswerExample();
        // The blank at the end matters: it matches the set command ":TRIG:EXTR 3" but not the
        // query ":TRIG:EXTR?", which must still be answered for the dialog to open.
        Env->Refuse(":TRIG:EXTR ");
        WhenModal<TfConfig>([](TfConfig* form) { form->bOk->click(); });
        QCOMPARE(ReportAfter(Env->Main, [this] { Env->Main->actConfigExecute(); }),
                 QString("-222,\"Data out of range\""));
        // The refused command is in the list because it did reach the instrument. The four that
        // would follow it are not.
        QCOMPARE(Env->Lines(), Concat(Queries, {":TRIG:SOUR IMM,TIM", ":TRIG:COUN 100",
                                                ":TRIG:TIM 0.50", ":TRIG:EXTR 3"}));
        // A refusal is an answer, not a broken line, so the connection has to stay open.
        QVERIFY(Env->Connected());
    }

    // A failure leaving the handler reaches the standard report, and the program goes on.
    void refusalReachesTheReport() {
        AnswerExample();
        // The message carries markup on purpose. The box must use plain text, or the tags would be
        // interpreted and vanish from what the operator reads.
        Env->Refuse(":TRIG:TIM ", "-222,\"<b>Data</b> out of range\"");
        QString title, text;
        WhenModal<TfConfig>([&](TfConfig* form) {
            form->bOk->click();
            // Registered from within the first step, since the report box opens only after the
            // configuration dialog has been confirmed and the command refused.
            WhenModal<QMessageBox>([&](QMessageBox* box) {
                title = box->windowTitle();
                text = box->text();
                QCOMPARE(box->textFormat(), Qt::PlainText);
                box->accept();
            });
        });
        // Queued, so that the handler runs from the event loop and its exception goes to the
        // program's own report instead of coming back into this test. The slot is looked up by
        // name at run time, so renaming it does not fail to compile.
        QMetaObject::invokeMethod(Env->Main, "actConfigExecute", Qt::QueuedConnection);
        // Waiting here runs the event loop that the queued call needs. The step sets title and
        // text together, so the text is ready once the title matches.
        QTRY_COMPARE_WITH_TIMEOUT(title, QString("Varnik"), 10000);
        QCOMPARE(text, QString("-222,\"<b>Data</b> out of range\""));
        QTRY_COMPARE(fConfig, nullptr);
    }

    void silentInstrumentShowsNoDialog() {
        // Set before the action starts, because the test has to sit through one full timeout.
        Env->Main->ComPort.ReadTimeout = 200;
        {
            // The inner block releases the lock before the action starts, so it is not held while
            // the simulator deals with the query.
            auto lock = Env->Lock();
            Env->Instrument().Faults.Silent = true;
        }
        TShownWindows shown;
        const QString report = ReportAfter(Env->Main, [this] { Env->Main->actConfigExecute(); });
        // Just the start of the message is fixed here, and on a mismatch the whole report is
        // printed.
        QVERIFY2(report.startsWith("ComPort Error 9998:"), qPrintable(report));
        // Gives the event loop a moment, so that a dialog opened late would still be noticed by
        // the check below.
        QTest::qWait(20);
        QVERIFY(!shown.Shown("TfConfig"));
        QCOMPARE(fConfig, nullptr);
        // The first query without a reply ends the sequence, so the other seven are never sent.
        QCOMPARE(Env->Lines(), TLines{":TRIG:SOUR?"});
    }
};

// As TestConfig is declared in this .cpp with Q_OBJECT, its moc output is included below, where
// the class is already complete.
VARNIK_GUI_TEST_MAIN(TestConfig)
#include "config_test.moc"
