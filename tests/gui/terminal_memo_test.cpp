// The terminal's memo under a line that keeps coming: it shows the same displayed lines as one
// paragraph holding the whole text would, gives back the text as received (in the memo's text and
// in a copy), and keeps every paragraph short, so that an append costs the same however long the
// line has grown.

#include "dialogs/TerminalMemo.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QPlainTextDocumentLayout>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

namespace {

// Every displayed line of `memo`, in order, as its text.
QStringList DisplayedLines(QPlainTextEdit* memo) {
    auto* layout = qobject_cast<QPlainTextDocumentLayout*>(memo->document()->documentLayout());
    QStringList lines;
    for (QTextBlock block = memo->document()->begin(); block.isValid(); block = block.next()) {
        layout->ensureBlockLayout(block);
        const QTextLayout* text = block.layout();
        for (int i = 0; i < text->lineCount(); ++i) {
            const QTextLine line = text->lineAt(i);
            lines << block.text().mid(line.textStart(), line.textLength());
        }
    }
    return lines;
}

void SetUp(QPlainTextEdit* memo) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(11);
    memo->setFont(font);
    memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    memo->setUndoRedoEnabled(false);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn); // as the terminal has it
    memo->resize(592, 473);
    memo->show();
}

// `count` characters without a line feed; with blanks every `word` characters when it is not 0.
QString Run(int count, int word) {
    QString text;
    for (int i = 0; i < count; ++i)
        text += word && i % word == word - 1 ? QChar(' ') : QChar('A' + i * 7 % 26);
    return text;
}

} // namespace

class TestTerminalMemo : public QObject {
    Q_OBJECT

private slots:
    void showsAndGivesBackWhatArrived_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("piece");
        QTest::newRow("no blanks, a tick's worth at a time") << Run(20000, 0) << 460;
        QTest::newRow("no blanks, byte by byte") << Run(5000, 0) << 1;
        QTest::newRow("no blanks, in one go") << Run(20000, 0) << 20000;
        QTest::newRow("words") << Run(20000, 9) << 460;
        QTest::newRow("long lines between line feeds")
            << Run(7000, 0) + "\n\nshort\n" + Run(9000, 13) + "\n" + Run(3000, 0) << 777;
        QTest::newRow("short lines") << QString("*IDN?\nVarnik,1.0\n\n:SYST:ERR?\n0,\"OK\"\n") << 3;
    }
    void showsAndGivesBackWhatArrived() {
        QFETCH(QString, text);
        QFETCH(int, piece);
        TTerminalMemo memo;
        SetUp(&memo);
        QPlainTextEdit whole;
        SetUp(&whole);
        for (int at = 0; at < text.size(); at += piece)
            memo.AppendAtEnd(text.mid(at, piece));
        whole.setPlainText(text);
        QTest::qWait(1);

        QCOMPARE(DisplayedLines(&memo), DisplayedLines(&whole));
        QCOMPARE(memo.Conversation(), text);
        QCOMPARE(memo.textCursor().position(), memo.document()->characterCount() - 1);

        // Every paragraph stays short, whatever the length of the line it belongs to.
        for (QTextBlock block = memo.document()->begin(); block.isValid(); block = block.next())
            QVERIFY2(block.length() - 1 <= 2 * TTerminalMemo::RunLength,
                     qPrintable(QString::number(block.length())));

        // A copy of all of it is the text as it arrived.
        memo.selectAll();
        memo.copy();
        QCOMPARE(QApplication::clipboard()->text(), text);
    }

    void copyOfAPart() {
        const QString text = Run(9000, 0) + "\nnext";
        TTerminalMemo memo;
        SetUp(&memo);
        for (int at = 0; at < text.size(); at += 500)
            memo.AppendAtEnd(text.mid(at, 500));
        QVERIFY(memo.document()->blockCount() > 3); // the line was broken up
        // From inside the long line to inside the next one.
        const int from = 3000, to = memo.document()->characterCount() - 3;
        QTextCursor selection(memo.document());
        selection.setPosition(from);
        selection.setPosition(to, QTextCursor::KeepAnchor);
        memo.setTextCursor(selection);
        memo.copy();
        const QString copied = QApplication::clipboard()->text();
        QVERIFY(copied.endsWith("\nne"));
        QVERIFY(text.contains(copied));
        QCOMPARE(memo.TextBetween(from, to), copied);
    }

    // After the window changes its width the long line wraps as one paragraph would at the new
    // width, once the memo has laid its breaks anew.
    void widthChange() {
        const QString text = Run(15000, 0) + "\nend\n" + Run(12000, 11);
        TTerminalMemo memo;
        SetUp(&memo);
        QPlainTextEdit whole;
        SetUp(&whole);
        for (int at = 0; at < text.size(); at += 460)
            memo.AppendAtEnd(text.mid(at, 460));
        whole.setPlainText(text);
        for (const int width : {400, 777, 592}) {
            memo.resize(width, 473);
            whole.resize(width, 473);
            QTRY_COMPARE(DisplayedLines(&memo), DisplayedLines(&whole));
            QCOMPARE(memo.Conversation(), text);
        }
        // What arrives next continues the line as before.
        memo.AppendAtEnd(Run(5000, 11));
        whole.setPlainText(text + Run(5000, 11));
        QCOMPARE(DisplayedLines(&memo), DisplayedLines(&whole));
    }

    // Typed text is the operator's and is left alone; what arrives goes after it.
    void typedTextThenAnswer() {
        TTerminalMemo memo;
        SetUp(&memo);
        QTest::keyClicks(&memo, ":DATA:REC? 0,1");
        memo.AppendAtEnd("\n" + Run(6000, 0));
        QCOMPARE(memo.Conversation(), ":DATA:REC? 0,1\n" + Run(6000, 0));
        QCOMPARE(memo.document()->firstBlock().text(), QStringLiteral(":DATA:REC? 0,1"));
        // A line break the operator makes after a broken-up line is a line break of the text.
        QTextCursor caret = memo.textCursor();
        caret.insertBlock();
        memo.setTextCursor(caret);
        QTest::keyClicks(&memo, "*IDN?");
        QCOMPARE(memo.Conversation(), ":DATA:REC? 0,1\n" + Run(6000, 0) + "\n*IDN?");
    }
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    TestTerminalMemo test;
    return QTest::qExec(&test, argc, argv);
}

#include "terminal_memo_test.moc"
