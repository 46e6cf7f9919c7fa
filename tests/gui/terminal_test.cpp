// The terminal against the simulator: typed lines sent with Enter, replies shown as they arrive
// (in pieces, CR LF as one break, Windows-1250), Enter on earlier and wrapped lines, and port
// failures that reach the standard report while the window stays open.

#include "support/GuiSim.h"

#include "dialogs/uTerminal.h"

#include <QFontInfo>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using TLines = std::vector<std::string>;

namespace {

void PutCaret(QPlainTextEdit* memo, int position) {
    QTextCursor caret = memo->textCursor();
    caret.setPosition(position);
    memo->setTextCursor(caret);
}

bool CaretAtEnd(const QPlainTextEdit* memo) {
    return memo->textCursor().position() == memo->document()->characterCount() - 1 &&
           !memo->textCursor().hasSelection();
}

} // namespace

class TestTerminal : public QObject {
    Q_OBJECT

    std::unique_ptr<TVarnikOnSim> Env;

    void Can(const std::string& line, const std::string& answer) {
        auto lock = Env->Lock();
        Env->Instrument().CannedAnswers[line] = answer;
    }

    // Runs the terminal with `step`, then closes it by its close box.
    void Run(std::function<void(TfTerminal*)> step) {
        bool shown = false;
        WhenModal<TfTerminal>([&, step](TfTerminal* form) {
            shown = true;
            step(form);
            form->close();
        });
        Env->Main->actTerminalExecute();
        QVERIFY(WaitIdle(Env->Main));
        QVERIFY(shown);
        QCOMPARE(fTerminal, nullptr);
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

    void form() {
        Run([](TfTerminal* form) {
            QCOMPARE(fTerminal, form);
            QCOMPARE(form->windowTitle(), QString("Terminál"));
            QCOMPARE(form->size(), QSize(592, 473));
            QVERIFY(form->isModal());
            QVERIFY(form->minimumSize() != form->maximumSize());
            QCOMPARE(form->mData->geometry(), form->rect());
            QVERIFY(QFontInfo(form->mData->font()).fixedPitch());
            QCOMPARE(form->mData->lineWrapMode(), QPlainTextEdit::WidgetWidth);
            QVERIFY(form->Listening());
            QVERIFY(form->mData->toPlainText().isEmpty());
            // Esc is no way out of the terminal.
            QTest::keyClick(form->mData, Qt::Key_Escape);
            QVERIFY(form->isVisible());
        });
    }

    // The main window's "Terminál" action opens it, modal and released afterwards.
    void actionOpensIt() {
        Env->Main->UpdateActions();
        QVERIFY(Env->Main->actTerminal->isEnabled());
        QPointer<TfTerminal> opened;
        WhenModal<TfTerminal>([&](TfTerminal* form) {
            opened = form;
            form->close();
        });
        Env->Main->actTerminal->trigger();
        QVERIFY(opened);
        QCOMPARE(fTerminal, nullptr);
        QTRY_VERIFY(!opened); // released once back in the event loop
    }

    void typedLineIsSentAndTheReplyShownBelow() {
        Run([this](TfTerminal* form) {
            QTest::keyClicks(form->mData, ":SYST:ERR?");
            QTest::keyClick(form->mData, Qt::Key_Return);
            QTRY_COMPARE(Env->Sim->ReceivedBytes(), std::string(":SYST:ERR?\n"));
            QTRY_COMPARE(form->mData->toPlainText(), QString(":SYST:ERR?\n0,\"No error\"\n"));
            QVERIFY(CaretAtEnd(form->mData));
        });
        QCOMPARE(Env->Lines(), TLines{":SYST:ERR?"});
    }

    // A reply spread over several ticks reads as one text; a CR at the end of one piece and the
    // LF at the start of the next make one break, and the bytes are Windows-1250.
    void replyInPieces() {
        Can("A", "0,\"No");
        Can("B", " error\"\r");
        Can("C", "\n\xE8\x9E\r\n");
        Run([this](TfTerminal* form) {
            Env->Main->SendCommand("A", false);
            QVERIFY(WaitIdle(Env->Main));
            QTRY_COMPARE(form->mData->toPlainText(), QString("0,\"No"));
            Env->Main->SendCommand("B", false);
            QVERIFY(WaitIdle(Env->Main));
            QTRY_COMPARE(form->mData->toPlainText(), QString("0,\"No error\""));
            Env->Main->SendCommand("C", false);
            QVERIFY(WaitIdle(Env->Main));
            QTRY_COMPARE(form->mData->toPlainText(), QString("0,\"No error\"\nčž\n"));
            QCOMPARE(form->mData->document()->blockCount(), 3);
            QVERIFY(CaretAtEnd(form->mData));
        });
    }

    void enterOnAnEarlierLineResendsIt() {
        Run([this](TfTerminal* form) {
            QTest::keyClicks(form->mData, "*IDN?");
            QTest::keyClick(form->mData, Qt::Key_Return);
            QTRY_VERIFY(form->mData->document()->blockCount() == 3);
            const QString before = form->mData->toPlainText();
            PutCaret(form->mData, 2);
            QTest::keyClick(form->mData, Qt::Key_Enter);  // the keypad's Enter
            QCOMPARE(form->mData->toPlainText(), before); // no break inserted
            QTRY_COMPARE(Env->Lines(), TLines({"*IDN?", "*IDN?"}));
            // The second answer goes to the end, and the caret with it.
            QTRY_COMPARE(form->mData->document()->blockCount(), 4);
            QVERIFY(form->mData->toPlainText().startsWith(before));
            QVERIFY(CaretAtEnd(form->mData));
        });
    }

    void enterOnAnEmptyLastLineSendsALineFeed() {
        Run([this](TfTerminal* form) {
            QTest::keyClick(form->mData, Qt::Key_Return);
            QTRY_COMPARE(Env->Sim->ReceivedBytes(), std::string("\n"));
            QCOMPARE(form->mData->document()->blockCount(), 2);
            QTest::keyClick(form->mData, Qt::Key_Return, Qt::ShiftModifier);
            QTRY_COMPARE(Env->Sim->ReceivedBytes(), std::string("\n\n"));
            QCOMPARE(form->mData->document()->blockCount(), 3);
        });
    }

    // With wrapping on, the line sent is the displayed line that holds the caret.
    void wrappedLineSendsTheDisplayedLine() {
        Run([this](TfTerminal* form) {
            form->resize(200, 300);
            QTest::qWait(10);
            const QString typed = QString("word ").repeated(20).trimmed();
            QTest::keyClicks(form->mData, typed);
            QVERIFY(form->mData->document()->firstBlock().layout()->lineCount() > 1);
            const QString last = CaretLine(form->mData);
            QVERIFY(!last.isEmpty() && last.size() < typed.size());
            QVERIFY(typed.endsWith(last));
            QTest::keyClick(form->mData, Qt::Key_Return);
            PutCaret(form->mData, 1);
            const QString first = CaretLine(form->mData);
            QVERIFY(typed.startsWith(first) && first.size() < typed.size());
            QTest::keyClick(form->mData, Qt::Key_Return);
            QTRY_COMPARE(Env->Lines(), TLines({last.toStdString(), first.toStdString()}));
        });
    }

    // What the operator types elsewhere stays; what arrives goes to the end, and the caret too.
    void receivedTextGoesToTheEnd() {
        Can("A", "abc\n");
        Run([this](TfTerminal* form) {
            form->mData->setPlainText("first\nsecond");
            PutCaret(form->mData, 3);
            QTest::keyClicks(form->mData, "XY");
            QTextCursor selection = form->mData->textCursor();
            selection.setPosition(0, QTextCursor::KeepAnchor);
            form->mData->setTextCursor(selection);
            Env->Main->SendCommand("A", false);
            QVERIFY(WaitIdle(Env->Main));
            QTRY_COMPARE(form->mData->toPlainText(), QString("firXYst\nsecondabc\n"));
            QVERIFY(CaretAtEnd(form->mData));
        });
    }

    // An answer that comes while the typed line is still being sent is shown after its break.
    void answerDuringTheSendComesAfterTheBreak() {
        std::function<void(const std::string&)> receive;
        TInstrumentLink link;
        link.IsOpen = [] { return true; };
        link.Listen = [&](QObject*, std::function<void(const std::string&)> r, auto) {
            receive = std::move(r);
        };
        link.SendCommand = [&](const std::string&, bool, TInstrumentLink::TDone done) {
            receive("answer\n");
            done(nullptr);
        };
        TfTerminal form(link);
        form.show();
        QTest::keyClicks(form.mData, "*IDN?");
        QTest::keyClick(form.mData, Qt::Key_Return);
        QCOMPARE(form.mData->toPlainText(), QString("*IDN?\nanswer\n"));
    }

    // The port is closed: the memo is a plain editor, and Enter breaks the line anywhere.
    void closedPortMakesAPlainEditor() {
        Run([this](TfTerminal* form) {
            Env->Main->Disconnect();
            QVERIFY(WaitIdle(Env->Main));
            QTest::keyClicks(form->mData, "ab");
            PutCaret(form->mData, 1);
            QTest::keyClick(form->mData, Qt::Key_Return);
            QCOMPARE(form->mData->toPlainText(), QString("a\nb"));
            QTest::qWait(30);
        });
        QCOMPARE(Env->Sim->ReceivedBytes(), std::string());
    }

    // A failed write reaches the standard report; the line stays without a break, the window
    // stays open and works on.
    void writeFailureReachesTheReport() {
        QString title, text;
        Run([&](TfTerminal* form) {
            QTest::keyClicks(form->mData, "*IDN?");
            Env->Sim->Vanish();
            WhenModal<QMessageBox>([&](QMessageBox* box) {
                title = box->windowTitle();
                text = box->text();
                box->accept();
            });
            QTest::keyClick(form->mData, Qt::Key_Return);
            QTRY_COMPARE_WITH_TIMEOUT(title, QString("Varnik"), 10000);
            QCOMPARE(QApplication::activeModalWidget(), form);
            QCOMPARE(form->mData->toPlainText(), QString("*IDN?"));
            QVERIFY(form->Listening());
        });
        QCOMPARE(text, QString("ComPort Error 9997: Write operation error"));
    }

    // A failed read in the timer reaches the standard report once; the window stays open, the
    // timer keeps running and receives again once the port works. The port's descriptor is
    // swapped for the writing end of a pipe holding bytes: it reports them waiting and refuses
    // to read them.
    void readFailureInTheTimerReachesTheReport() {
        const int port = static_cast<int>(Env->Main->ComPort.Handle);
        int pipeEnds[2];
        QCOMPARE(pipe(pipeEnds), 0);
        QCOMPARE(write(pipeEnds[1], "xyz", 3), ssize_t(3));
        const int saved = dup(port);
        QVERIFY(saved >= 0);
        Can("A", "again\n");

        TShownWindows shown;
        QString title, text;
        bool stillRunning = false;
        Run([&](TfTerminal* form) {
            WhenModal<QMessageBox>([&](QMessageBox* box) {
                title = box->windowTitle();
                text = box->text();
                QTest::qWait(200); // ticks while the report is up open no second one
                char drained[3];
                QCOMPARE(read(pipeEnds[0], drained, 3), ssize_t(3));
                QCOMPARE(dup2(saved, port), port);
                box->accept();
            });
            QCOMPARE(dup2(pipeEnds[1], port), port);
            QTRY_COMPARE_WITH_TIMEOUT(title, QString("Varnik"), 10000);
            QTRY_COMPARE(QApplication::activeModalWidget(), form);
            stillRunning = form->Listening();
            Env->Main->SendCommand("A", false);
            QVERIFY(WaitIdle(Env->Main));
            QTRY_COMPARE(form->mData->toPlainText(), QString("again\n"));
        });
        close(saved);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        QCOMPARE(text, QString("ComPort Error 9996: Read operation error"));
        QVERIFY(stillRunning);
        QCOMPARE(shown.Count("QMessageBox"), 1);
    }
};

VARNIK_GUI_TEST_MAIN(TestTerminal)
#include "terminal_test.moc"
