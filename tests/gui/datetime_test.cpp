// The clock dialog against the simulator: the live poll, setting by hand with its bounds and
// errors, the synchronisation with its milliseconds, the order time-then-date, and a silent
// instrument. Also the date and time texts in the locales' own formats.

#include "support/GuiSim.h"

#include "dialogs/uDateTime.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

using TLines = std::vector<std::string>;

namespace {

// "Now" for the dialog: each call takes the next value, the last one stays.
std::vector<QDateTime> Nows;
// Nows must hold at least one value, which init() sees to. With {A, B} the first call gives A and
// later calls give B, so a test can tell a first reading of the clock from a second.
QDateTime FakeNow() {
    // Taken as a copy: a reference into the vector would show the next value once the front is
    // erased.
    const QDateTime now = Nows.front();
    if (Nows.size() > 1)
        Nows.erase(Nows.begin());
    return now;
}

// What went over the line, less the poll's queries.
TLines Settings(const TLines& lines) {
    // The match is exact, so a setting such as ":SYST:DATE 2008,05,05" stays in, and so does a
    // command no test expects. A comparison with the full list therefore also shows that nothing
    // else was sent, and in which order.
    TLines settings;
    for (const std::string& line : lines)
        if (line != ":SYST:DATE?" && line != ":SYST:TIME?")
            settings.push_back(line);
    return settings;
}

// A poll asks for the date and for the time; counting just the date query counts each poll once,
// even when the time is never asked for because the date got no answer.
int Polls(const TLines& lines) {
    int count = 0;
    for (const std::string& line : lines)
        count += line == ":SYST:DATE?";
    return count;
}

} // namespace

// A test queues its step with WhenModal() first and then calls actDateTimeExecute(); the step
// works the dialog while it is open and has to close it. What was sent is compared after
// WaitIdle(), when the session has finished its exchanges.
class TestDateTime : public QObject {
    Q_OBJECT

    std::unique_ptr<TVarnikOnSim> Env;

    // Types the entries, presses "Nastavit" and returns the text of the box that came up (empty
    // for none) and the widget that has the focus afterwards.
    void SetByHand(const QString& date, const QString& time, bool expectBox, QString& boxText,
                   QWidget*& focus, TfDateTime*& form) {
        // The results leave through references to the calling test's variables. The entries are
        // captured by value, so the step has its own copies of the texts.
        WhenModal<TfDateTime>([&, date, time, expectBox](TfDateTime* f) {
            form = f;
            f->eDate->setText(date);
            f->eTime->setText(time);
            // The focus starts on a button that no test expects to find it on, so finding it in
            // eDate or eTime later shows that the dialog moved it there. click() itself does not
            // move the focus.
            f->bClose->setFocus();
            // The step for the box has to be queued before the click that brings the box up.
            if (expectBox)
                WhenModal<QMessageBox>([&](QMessageBox* box) {
                    boxText = box->text();
                    box->accept();
                });
            f->bSet->click();
            focus = f->focusWidget();
            // An active tGet shows that the dialog is back to polling, with the setting and its
            // box behind it; only then is it closed.
            QTRY_VERIFY(f->tGet->isActive());
            PressThroughWindow(f->bClose);
        });
        // WaitIdle() lets the exchanges still under way finish, so that the caller finds the list
        // of received lines complete.
        Env->Main->actDateTimeExecute();
        QVERIFY(WaitIdle(Env->Main));
    }

private slots:
    // Qt Test runs this before every test function and again for every data row, so each row has
    // its own window, simulator and fake clock.
    void init() {
        Env = std::make_unique<TVarnikOnSim>();
        QVERIFY(Env->Connected());
        // Drops what connecting has sent; otherwise those commands would turn up in every list
        // that Settings() returns.
        Env->Sim->ClearReceivedLines();
        // The 250 ms tell the two ways of setting apart: the fields carry whole seconds and send
        // 09.000, the synchronisation sends 09.250.
        Nows = {QDateTime(QDate(2008, 5, 5), QTime(13, 5, 9, 250))};
        TfDateTime::CurrentDateTime = &FakeNow;
    }

    // Runs after a failed test too. CurrentDateTime is static and would keep the fake clock for
    // whoever comes next. Without the reset of Env, init() would build the new window and
    // simulator while the old ones still existed.
    void cleanup() {
        CancelModalSteps();
        TfDateTime::CurrentDateTime = &QDateTime::currentDateTime;
        Env.reset();
    }

    // A null QDate() as the expected value means that the text must be refused.
    void dateTexts_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("date");
        QTest::newRow("C") << "C"
                           << "22 Dec 2025" << QDate(2025, 12, 22);
        // Qt by itself puts a two-digit year into the 1900s, so "25" would come out as 1925 if the
        // century were not corrected.
        QTest::newRow("two-digit year counts from 2000") << "en_US"
                                                         << "12/22/25" << QDate(2025, 12, 22);
        QTest::newRow("two-digit 00") << "cs_CZ"
                                      << "01.01.00" << QDate(2000, 1, 1);
        QTest::newRow("four digits where two are usual") << "cs_CZ"
                                                         << "22.12.2025" << QDate(2025, 12, 22);
        // The tests that type dates by hand use this dotted form, so they do not depend on the
        // locale of the machine they run on.
        QTest::newRow("dotted, any locale") << "en_US"
                                            << "31.12.2100" << QDate(2100, 12, 31);
        QTest::newRow("dotted, single digits") << "C"
                                               << "1.1.2000" << QDate(2000, 1, 1);
        QTest::newRow("blanks around") << "de_DE"
                                       << " 5.5.2008 " << QDate(2008, 5, 5);
        QTest::newRow("leap day") << "de_DE"
                                  << "29.02.2024" << QDate(2024, 2, 29);
        // Leap days in the short and the long year form of three locales.
        for (const auto& [name, twoDigits, fourDigits] :
             {std::tuple{"cs_CZ", "29.02.%1", "29.02.%1"},
              std::tuple{"de_DE", "29.02.%1", "29.2.%1"},
              std::tuple{"en_US", "2/29/%1", "02/29/%1"}})
            for (const int year : {2000, 2004, 2096}) {
                // The year 2000 is the hard one: "29.02.00" read as 1900 is no date at all, since
                // 1900 had no leap day, so adding a century to the parsed result comes too late.
                // 1904 and 1996 were leap years and would hide that mistake.
                const QString tag = QStringLiteral("leap day %1 %2 ").arg(name).arg(year);
                // The year is cut to two digits and padded with a zero: 2004 gives "04" and so
                // "29.02.04", 2000 gives "00".
                QTest::newRow(qPrintable(tag + "short"))
                    << name << QString::fromLatin1(twoDigits).arg(year % 100, 2, 10, QChar('0'))
                    << QDate(year, 2, 29);
                QTest::newRow(qPrintable(tag + "long"))
                    << name << QString::fromLatin1(fourDigits).arg(year) << QDate(year, 2, 29);
            }
        // "01" stands for 2001, which is no leap year.
        QTest::newRow("no leap day, two digits") << "cs_CZ"
                                                 << "29.02.01" << QDate();
        // 2100 divides by 100 but not by 400, so it is no leap year, although it lies within the
        // years the dialog accepts.
        QTest::newRow("2100 has none") << "en_US"
                                       << "2/29/2100" << QDate();
        QTest::newRow("no leap day") << "C"
                                     << "29.2.2023" << QDate();
        QTest::newRow("day 32") << "C"
                                << "32.1.2000" << QDate();
        QTest::newRow("empty") << "C"
                               << "" << QDate();
        QTest::newRow("letters") << "cs_CZ"
                                 << "dnes" << QDate();
    }

    void dateTexts() {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        // QTEST compares with the row's "date" column; a refused text has to equal the null date
        // there.
        QTEST(TextToDate(text, QLocale(locale)), "date");
    }

    void timeTexts_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QTime>("time");
        QTest::newRow("C") << "C"
                           << "13:05:09" << QTime(13, 5, 9);
        QTest::newRow("12-hour") << "en_US"
                                 << "1:05:09 PM" << QTime(13, 5, 9);
        // Seconds that are left out count as zero.
        QTest::newRow("no seconds") << "cs_CZ"
                                    << "13:05" << QTime(13, 5);
        // Finnish writes its times with dots; the colons must be understood as well, because the
        // tests that type a time by hand use them.
        QTest::newRow("colons in a dotted locale") << "fi_FI"
                                                   << "13:05:09" << QTime(13, 5, 9);
        // QTime ends at 23:59:59.999, so 24:00:00 is not taken as midnight.
        QTest::newRow("hour 24") << "C"
                                 << "24:00:00" << QTime();
        QTest::newRow("minute 60") << "C"
                                   << "13:60:00" << QTime();
        QTest::newRow("malformed") << "C"
                                   << "13:5x" << QTime();
        QTest::newRow("empty") << "C"
                               << "" << QTime();
    }

    void timeTexts() {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QTEST(TextToTime(text, QLocale(locale)), "time");
    }

    // What the dialog writes into the fields must read back, so that "Nastavit" with the fields
    // untouched works in every locale.
    void fieldsReadBack_data() {
        QTest::addColumn<QString>("locale");
        // The list mixes orders of day, month and year, 12-hour and 24-hour clocks, and digits
        // other than 0 to 9, as in fa_IR and ar_EG.
        for (const char* name : {"C",     "en_US", "cs_CZ", "sk_SK", "de_DE", "en_GB", "fr_FR",
                                 "es_ES", "pl_PL", "hu_HU", "fi_FI", "bg_BG", "ru_RU", "sv_SE",
                                 "nl_NL", "ja_JP", "zh_CN", "ko_KR", "fa_IR", "ar_EG", "hi_IN"})
            QTest::newRow(name) << name;
    }

    void fieldsReadBack() {
        QFETCH(QString, locale);
        const QLocale l(locale);
        // Each value has its own trap: 13 hours needs the afternoon mark on a 12-hour clock,
        // midnight is written there as 12, and the years 2099 and 2000 may be shortened to "99"
        // and "00".
        for (const QDateTime& when : {QDateTime(QDate(2008, 5, 5), QTime(13, 5, 9)),
                                      QDateTime(QDate(2099, 12, 31), QTime(0, 0, 0)),
                                      QDateTime(QDate(2000, 1, 1), QTime(23, 59, 59))}) {
            const QString date = l.toString(when.date(), QLocale::ShortFormat);
            // The time goes through DialogTimeFormat() because a locale's short time format
            // usually has no seconds, and 23:59:59 would then read back as 23:59:00.
            const QString time = l.toString(when.time(), DialogTimeFormat(l));
            QCOMPARE(TextToDate(date, l), when.date());
            QCOMPARE(TextToTime(time, l), when.time());
        }
    }

    void showsNowAndTheInstrumentClock() {
        {
            // The lock has a block of its own so that it is released before the dialog opens and
            // needs the simulator's answers.
            auto lock = Env->Lock();
            // The 17th differs from the fake clock's 5th, so the label cannot pass by showing the
            // computer's date. The single digits check the padding: "2008,5,17" must become
            // "2008.05.17".
            Env->Instrument().CannedAnswers[":SYST:DATE?"] = "2008,5,17\n";
            Env->Instrument().CannedAnswers[":SYST:TIME?"] = "13,5,9.25\n";
        }
        // A failed check inside the step leaves only the step, and a dialog that never opened
        // would run no checks at all; the flag catches the second case.
        bool shown = false;
        WhenModal<TfDateTime>([&](TfDateTime* form) {
            shown = true;
            QCOMPARE(fDateTime, form);
            QCOMPARE(form->windowTitle(), QString("Datum a čas"));
            QCOMPARE(form->size(), QSize(337, 147));
            const QLocale system = QLocale::system();
            QCOMPARE(form->eDate->text(), system.toString(QDate(2008, 5, 5), QLocale::ShortFormat));
            QCOMPARE(form->eTime->text(),
                     system.toString(QTime(13, 5, 9, 250), DialogTimeFormat(system)));
            QCOMPARE(form->tGet->interval(), 250);
            // Retried, because the text appears only after a poll has been answered.
            QTRY_COMPARE(form->lDateTime->text(), QString("2008.05.17 13.05.09.25"));
            PressThroughWindow(form->bClose);
        });
        Env->Main->actDateTimeExecute();
        QVERIFY(WaitIdle(Env->Main));
        QVERIFY(shown);
        QCOMPARE(fDateTime, nullptr);
        // Opening, polling and closing the dialog must not change the instrument's clock.
        QVERIFY(Settings(Env->Lines()).empty());
    }

    // The fields as the dialog filled them are taken as they stand.
    void setsTheFieldsAsFilled() {
        WhenModal<TfDateTime>([](TfDateTime* form) {
            // Close is pressed without waiting for tGet to run again; both commands must go out
            // all the same.
            form->bSet->click();
            PressThroughWindow(form->bClose);
        });
        Env->Main->actDateTimeExecute();
        QVERIFY(WaitIdle(Env->Main));
        QCOMPARE(Settings(Env->Lines()),
                 TLines({":SYST:TIME 13,05,09.000", ":SYST:DATE 2008,05,05"}));
    }

    void setSendsTheTimeThenTheDate() {
        QString box;
        QWidget* focus = nullptr;
        TfDateTime* form = nullptr;
        SetByHand("5.5.2008", "13:05:09", false, box, focus, form);
        QCOMPARE(box, QString());
        // The unfiltered lines are kept, since Settings() would hide a query that came between the
        // two commands.
        const TLines lines = Env->Lines();
        QCOMPARE(Settings(lines), TLines({":SYST:TIME 13,05,09.000", ":SYST:DATE 2008,05,05"}));
        // No poll comes between the two.
        const auto time = std::find(lines.begin(), lines.end(), ":SYST:TIME 13,05,09.000");
        // The comparison of the whole list has already ended the test if either command is
        // missing, so both the found position and the one after it exist.
        QCOMPARE(*(time + 1), std::string(":SYST:DATE 2008,05,05"));
        // Only the hour of the time is compared, which leaves room for a clock that has run on
        // since it was set to 13:05:09.
        auto lock = Env->Lock();
        const TClock clock = Env->Instrument().Clock();
        QCOMPARE(clock.Year, 2008);
        QCOMPARE(clock.Month, 5);
        QCOMPARE(clock.Day, 5);
        QCOMPARE(clock.Hour, 13);
    }

    // The accepted range is 1.1.2000 to 31.12.2100 with both ends included; the first four rows
    // stand on either side of each end.
    void dateBounds_data() {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("sent"); // empty: refused with "Neplatné datum"
        QTest::newRow("31.12.2100") << "31.12.2100"
                                    << ":SYST:DATE 2100,12,31";
        QTest::newRow("1.1.2000") << "1.1.2000"
                                  << ":SYST:DATE 2000,01,01";
        QTest::newRow("1.1.2101") << "1.1.2101"
                                  << "";
        // A year written with four digits is taken as it stands: 1999 is refused, not moved into
        // the 2000s.
        QTest::newRow("31.12.1999") << "31.12.1999"
                                    << "";
        QTest::newRow("empty") << ""
                               << "";
        // This is no date at all, whereas 1.1.2101 is a real one out of range; both bring the same
        // message.
        QTest::newRow("31.2.2020") << "31.2.2020"
                                   << "";
        QTest::newRow("words") << "zítra"
                               << "";
    }

    void dateBounds() {
        QFETCH(QString, date);
        QFETCH(QString, sent);
        QString box;
        QWidget* focus = nullptr;
        TfDateTime* form = nullptr;
        // Noon is a valid time, so only the date can be the reason for a refusal.
        SetByHand(date, "12:00:00", sent.isEmpty(), box, focus, form);
        if (sent.isEmpty()) {
            QCOMPARE(box, QString("Neplatné datum"));
            QCOMPARE(focus, form->eDate);
            // The time is sent first, yet a bad date must stop it too: both fields are checked
            // before anything goes out.
            QVERIFY(Settings(Env->Lines()).empty());
        } else {
            QCOMPARE(box, QString());
            QCOMPARE(Settings(Env->Lines()),
                     TLines({":SYST:TIME 12,00,00.000", sent.toStdString()}));
        }
    }

    void badTime_data() {
        QTest::addColumn<QString>("time");
        QTest::newRow("empty") << "";
        QTest::newRow("hour 25") << "25:00:00";
        QTest::newRow("malformed") << "13:5x";
    }

    void badTime() {
        QFETCH(QString, time);
        QString box;
        QWidget* focus = nullptr;
        TfDateTime* form = nullptr;
        SetByHand("5.5.2008", time, true, box, focus, form);
        QCOMPARE(box, QString("Neplatný čas"));
        QCOMPARE(focus, form->eTime);
        QVERIFY(Settings(Env->Lines()).empty());
    }

    // The poll stays off while the failure is on the screen, and runs again afterwards.
    void refusedTimeSendsNoDate() {
        // The blank at the end keeps the query ":SYST:TIME?" out of the refusal, so the poll can
        // go on working.
        Env->Refuse(":SYST:TIME ");
        QString box;
        // If the box never comes, the -1 stays and the comparison with 0 fails, instead of passing
        // for want of a count.
        int pollsDuringBox = -1;
        bool pollsAfter = false;
        WhenModal<TfDateTime>([&](TfDateTime* f) {
            f->eDate->setText("5.5.2008");
            f->eTime->setText("13:05:09");
            WhenModal<QMessageBox>([&](QMessageBox* b) {
                box = b->text();
                const int before = Polls(Env->Lines());
                // 600 ms cover two ticks of the 250 ms timer, so a poll left running would be
                // seen.
                QTest::qWait(600);
                pollsDuringBox = Polls(Env->Lines()) - before;
                b->accept();
            });
            f->bSet->click();
            // Counted anew after the click, so that the polls made before the setting cannot pass
            // for a restart.
            const int after = Polls(Env->Lines());
            QTRY_VERIFY(Polls(Env->Lines()) > after);
            pollsAfter = true;
            PressThroughWindow(f->bClose);
        });
        Env->Main->actDateTimeExecute();
        QVERIFY(WaitIdle(Env->Main));
        QCOMPARE(box, QString("Nelze nastavit datum a čas\n-222,\"Data out of range\""));
        QCOMPARE(pollsDuringBox, 0);
        QVERIFY(pollsAfter);
        QCOMPARE(Settings(Env->Lines()), TLines({":SYST:TIME 13,05,09.000"}));
    }

    void refusedDateAfterTheTime() {
        Env->Refuse(":SYST:DATE ");
        QString box;
        QWidget* focus = nullptr;
        TfDateTime* form = nullptr;
        // The time has been accepted by then. The list ends with the refused date, so no third
        // command tries to put the old time back.
        SetByHand("5.5.2008", "13:05:09", true, box, focus, form);
        QCOMPARE(box, QString("Nelze nastavit datum a čas\n-222,\"Data out of range\""));
        QCOMPARE(Settings(Env->Lines()),
                 TLines({":SYST:TIME 13,05,09.000", ":SYST:DATE 2008,05,05"}));
    }

    void syncSendsTheMilliseconds() {
        WhenModal<TfDateTime>([](TfDateTime* f) {
            Nows = {QDateTime(QDate(2008, 5, 5), QTime(13, 5, 9, 250))};
            f->bSync->click();
            QTRY_VERIFY(f->tGet->isActive());
            PressThroughWindow(f->bClose);
        });
        Env->Main->actDateTimeExecute();
        QVERIFY(WaitIdle(Env->Main));
        QCOMPARE(Settings(Env->Lines()),
                 TLines({":SYST:TIME 13,05,09.250", ":SYST:DATE 2008,05,05"}));
    }

    // The date is read once the time is acknowledged: across midnight it is the new day's.
    void syncReadsTheDateAfterTheTime() {
        WhenModal<TfDateTime>([](TfDateTime* f) {
            // Set inside the step, because the dialog has already read the clock to fill its
            // fields and would have used up the first value. A single reading would send
            // 2008,12,31 after the instrument had passed midnight, leaving it a day behind.
            Nows = {QDateTime(QDate(2008, 12, 31), QTime(23, 59, 59, 999)),
                    QDateTime(QDate(2009, 1, 1), QTime(0, 0, 0, 2))};
            f->bSync->click();
            PressThroughWindow(f->bClose);
        });
        Env->Main->actDateTimeExecute();
        QVERIFY(WaitIdle(Env->Main));
        QCOMPARE(Settings(Env->Lines()),
                 TLines({":SYST:TIME 23,59,59.999", ":SYST:DATE 2009,01,01"}));
    }

    void syncWithTheRealClock() {
        // Replaces the fake clock that init() has put in; cleanup() sets the same function again,
        // so nothing is left to undo here.
        TfDateTime::CurrentDateTime = &QDateTime::currentDateTime;
        QTime before, after;
        WhenModal<TfDateTime>([&](TfDateTime* f) {
            // The two readings enclose the click alone, so the check also demands that the time is
            // read within the click and not later, when the command's turn comes.
            before = QTime::currentTime();
            f->bSync->click();
            after = QTime::currentTime();
            PressThroughWindow(f->bClose);
        });
        Env->Main->actDateTimeExecute();
        QVERIFY(WaitIdle(Env->Main));
        const TLines settings = Settings(Env->Lines());
        QCOMPARE(settings.size(), size_t(2));
        // ":SYST:TIME " has 11 characters; what follows, such as "13,05,09.250", becomes
        // "13:05:09.250" and can be parsed to the millisecond.
        const QTime sent = QTime::fromString(
            QString::fromStdString(settings[0]).mid(11).replace(',', ':'), "HH:mm:ss.zzz");
        QVERIFY(sent.isValid());
        if (before <= after) // not across midnight
            QVERIFY(before <= sent && sent <= after);
        // The command's capitals contain none of the format letters d, M and y, so toString()
        // leaves them as they are.
        QCOMPARE(QString::fromStdString(settings[1]),
                 QDate::currentDate().toString(":SYST:DATE yyyy,MM,dd"));
    }

    void refusedSync() {
        Env->Refuse(":SYST:TIME ");
        QString box;
        WhenModal<TfDateTime>([&](TfDateTime* f) {
            WhenModal<QMessageBox>([&](QMessageBox* b) {
                box = b->text();
                b->accept();
            });
            f->bSync->click();
            QTRY_VERIFY(f->tGet->isActive());
            PressThroughWindow(f->bClose);
        });
        Env->Main->actDateTimeExecute();
        QVERIFY(WaitIdle(Env->Main));
        QCOMPARE(box, QString("Nelze synchronizovat datum a čas\n-222,\"Data out of range\""));
        // As with setting by hand, a refused time keeps the date from being sent.
        QCOMPARE(Settings(Env->Lines()), TLines({":SYST:TIME 13,05,09.250"}));
    }

    // With a silent instrument and the port's full time-out, the dialog stays usable: one poll
    // waits for its answer and no second one piles up behind it, and "Zavřít" closes the dialog
    // at once, cutting the waiting poll short so the next command need not wait for it.
    void silentInstrumentLeavesTheDialogUsable() {
        // Ten seconds are far longer than the dialog is open, so the poll cannot end by its own
        // time-out and closing quickly must come from cutting it short.
        Env->Main->ComPort.ReadTimeout = 10000;
        {
            auto lock = Env->Lock();
            Env->Instrument().Faults.Silent = true;
        }
        Env->Sim->ClearReceivedLines();
        qint64 closeTook = -1;
        int polls = -1;
        bool polling = false;
        QElapsedTimer clock;
        WhenModal<TfDateTime>([&](TfDateTime* f) {
            // With a tick every 250 ms, a dialog that did not wait for the pending poll would have
            // asked about four times by now.
            QTest::qWait(1100); // four ticks and more
            polls = Polls(Env->Lines());
            polling = f->Polling();
            // Typing reaches the dialog while the poll waits.
            f->eDate->clear();
            QTest::keyClicks(f->eDate, "1.2.2026");
            QCOMPARE(f->eDate->text(), QString("1.2.2026"));
            // Started just before the close and never restarted: it first measures the closing and
            // later the quiet time that follows the cut.
            clock.start();
            PressThroughWindow(f->bClose);
        });
        Env->Main->actDateTimeExecute();
        QVERIFY(WaitIdle(Env->Main));
        // Read after WaitIdle(), so the 100 ms cover the end of the waiting poll as well as the
        // closing of the window.
        closeTook = clock.elapsed();
        QCOMPARE(polls, 1);
        QVERIFY(polling);
        QVERIFY2(closeTook < 100, qPrintable(QString::number(closeTook)));
        // The poll was cut short, so its answer may still come: the next exchange goes out once
        // the line has been quiet for a read time-out after the cut, and no later.
        {
            auto lock = Env->Lock();
            Env->Instrument().Faults.Silent = false;
        }
        Env->Main->StartAcquisition();
        QVERIFY(WaitIdle(Env->Main));
        const qint64 quiet = Env->Main->ComPort.ReadTimeout;
        // With the time-out of 10000 ms the acquisition must end between 10 and 12 seconds after
        // the close; an earlier end would mean that the command went out while the old answer
        // could still arrive.
        QVERIFY2(clock.elapsed() >= quiet && clock.elapsed() < quiet + 2000,
                 qPrintable(QString::number(clock.elapsed())));
    }

    // A silent instrument, or one whose answer does not parse, leaves the last text and shows
    // no box; the dialog still closes.
    void failingPollKeepsTheText_data() {
        QTest::addColumn<bool>("silent");
        QTest::newRow("silent") << true;
        QTest::newRow("garbled answer") << false;
    }

    void failingPollKeepsTheText() {
        QFETCH(bool, silent);
        // A time-out shorter than the timer's 250 ms lets the silent polls fail quickly, so
        // several fit into the test.
        Env->Main->ComPort.ReadTimeout = 100;
        {
            auto lock = Env->Lock();
            Env->Instrument().CannedAnswers[":SYST:DATE?"] = "2008,5,17\n";
            Env->Instrument().CannedAnswers[":SYST:TIME?"] = "13,5,9.25\n";
        }
        QString kept;
        bool boxSeen = false;
        WhenModal<TfDateTime>([&](TfDateTime* f) {
            // A good text has to be there before the fault begins, or there would be nothing to
            // keep.
            QTRY_COMPARE(f->lDateTime->text(), QString("2008.05.17 13.05.09.25"));
            {
                auto lock = Env->Lock();
                // In the garbled case the date is still answered properly and only the time has
                // semicolons for commas, so a half-good poll must not change the text either.
                if (silent)
                    Env->Instrument().Faults.Silent = true;
                else
                    Env->Instrument().CannedAnswers[":SYST:TIME?"] = "13;5;9\n";
            }
            // Counted after the fault is in place. Polls do not overlap, so a third new query
            // means that two polls have failed and the dialog still goes on asking.
            const int before = Polls(Env->Lines());
            // A loop of its own, since each pass also has to look for a box; it gives up after 200
            // passes of 20 ms, about 4 seconds.
            for (int i = 0; i < 200 && Polls(Env->Lines()) < before + 3; ++i) {
                QTest::qWait(20);
                // A message box would take the dialog's place as the active modal widget. Once
                // seen it stays noted, even if it has gone by the next pass.
                boxSeen = boxSeen || QApplication::activeModalWidget() != f;
            }
            // The loop also ends when its passes run out; this tells that case from three real
            // polls.
            QVERIFY(Polls(Env->Lines()) >= before + 3);
            kept = f->lDateTime->text();
            PressThroughWindow(f->bClose);
        });
        Env->Main->actDateTimeExecute();
        QVERIFY(WaitIdle(Env->Main));
        QCOMPARE(kept, QString("2008.05.17 13.05.09.25"));
        QVERIFY(!boxSeen);
        QCOMPARE(fDateTime, nullptr);
    }
};

VARNIK_GUI_TEST_MAIN(TestDateTime)
#include "datetime_test.moc"
