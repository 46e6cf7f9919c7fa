#include "dialogs/TerminalMemo.h"

#include <QElapsedTimer>
#include <QMimeData>
#include <QPlainTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

#include <algorithm>
#include <utility>

namespace {

// The user state of a paragraph that continues the line of the one before it, and of the
// marker of dropped text.
constexpr int ContinuedLine = 1;
constexpr int DropMarker = 2;

bool Continues(const QTextBlock& block) {
    return block.userState() == ContinuedLine;
}

} // namespace

TTerminalMemo::TTerminalMemo(QWidget* parent) : QPlainTextEdit(parent) {
    connect(&Reflow, &QTimer::timeout, this, &TTerminalMemo::ReflowSlice);
}

void TTerminalMemo::AppendAtEnd(const QString& text) {
    Received += static_cast<uint64_t>(text.size());
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            end.insertBlock();
            end.block().setUserState(-1); // a line of its own
        }
        // In pieces, so that no paragraph is ever laid out at much more than the run's length.
        const QString& line = lines[i];
        for (qsizetype at = 0; at < line.size(); at += RunLength) {
            end.insertText(line.mid(at, RunLength));
            BreakLongTail(end);
        }
    }
    TrimBacklog();
    end.movePosition(QTextCursor::End);
    setTextCursor(end);
    ensureCursorVisible();
}

QString TTerminalMemo::DroppedMarker(uint64_t count) {
    // "[… vynecháno starších znaků: N …]"
    return QStringLiteral("[\u2026 vynech\u00E1no star\u0161\u00EDch znak\u016F: %1 \u2026]")
        .arg(count);
}

bool TTerminalMemo::HasMarker() const {
    return document()->firstBlock().userState() == DropMarker;
}

// The marker is the first paragraph; its text is replaced as more is dropped.
void TTerminalMemo::ShowMarker() {
    QTextCursor top(document());
    if (HasMarker()) {
        top.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        top.insertText(DroppedMarker(DroppedCount));
    } else {
        top.insertText(DroppedMarker(DroppedCount));
        top.insertBlock();
        document()->firstBlock().setUserState(DropMarker);
    }
    // What follows the marker starts a line, even when it was the rest of one.
    if (const QTextBlock next = document()->firstBlock().next(); next.isValid())
        QTextBlock(next).setUserState(-1);
}

void TTerminalMemo::TrimBacklog() {
    QTextDocument* doc = document();
    const int chars = doc->characterCount();
    const int lines = doc->blockCount();
    if (chars <= MaxBacklogChars && lines <= MaxBacklogLines)
        return;
    // Cut at the start of a paragraph: by characters and by lines, whichever goes further.
    const int keepChars = MaxBacklogChars / 100 * (100 - TrimSlack);
    const int keepLines = MaxBacklogLines / 100 * (100 - TrimSlack);
    int cut = doc->findBlock(std::max(0, chars - keepChars)).position();
    if (lines > keepLines)
        cut = std::max(cut, doc->findBlockByNumber(lines - keepLines).position());
    const int from = HasMarker() ? doc->firstBlock().length() : 0;
    if (cut <= from)
        return;
    // Counted as received: the breaks of the memo's own making were never part of the text.
    uint64_t went = 0;
    for (QTextBlock block = doc->findBlock(from); block.isValid() && block.position() < cut;
         block = block.next())
        went += static_cast<uint64_t>(block.length() - 1) + (Continues(block.next()) ? 0 : 1);
    QTextCursor span(doc);
    span.setPosition(from);
    span.setPosition(cut, QTextCursor::KeepAnchor);
    span.removeSelectedText();
    DroppedCount += went;
    Received -= std::min(Received, went);
    ShowMarker();
}

void TTerminalMemo::DropAll(uint64_t count) {
    DroppedCount += std::exchange(Received, 0) + count;
    Reflow.stop();
    setPlainText(QString());
    ShowMarker();
}

// Breaks the last paragraph once it is longer than a run.
void TTerminalMemo::BreakLongTail(QTextCursor& end) {
    if (BreakAtLastLine(document()->lastBlock()).isValid())
        end.movePosition(QTextCursor::End);
}

// The wrap breaks the line at the start of each displayed line anyway, so a paragraph break there
// shows nothing new.
QTextBlock TTerminalMemo::BreakAtLastLine(const QTextBlock& block) {
    if (block.length() - 1 <= RunLength)
        return {};
    auto* layout = qobject_cast<QPlainTextDocumentLayout*>(document()->documentLayout());
    if (!layout)
        return {};
    layout->ensureBlockLayout(block);
    const QTextLayout* lines = block.layout();
    // One displayed line holds it all (a window wider than the run): nowhere to break unseen.
    if (!lines || lines->lineCount() < 2)
        return {};
    const int at = lines->lineAt(lines->lineCount() - 1).textStart();
    if (at <= 0)
        return {};
    const int state = block.userState();
    QTextCursor cut(document());
    cut.setPosition(block.position() + at);
    cut.insertBlock();
    cut.block().previous().setUserState(state);
    cut.block().setUserState(ContinuedLine);
    return cut.block();
}

void TTerminalMemo::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    const int width = viewport()->width();
    if (width == LaidOutWidth)
        return;
    const bool first = LaidOutWidth < 0;
    LaidOutWidth = width;
    if (first)
        return;
    // The breaks were laid for the old width: join each broken line again and break it anew,
    // from the top.
    ReflowAt = QTextCursor(document());
    Reflow.start(0);
}

void TTerminalMemo::ReflowSlice() {
    QElapsedTimer slice;
    slice.start();
    QTextBlock block = document()->findBlock(ReflowAt.position());
    while (block.isValid() && slice.elapsed() < 10) {
        const QTextBlock next = block.next();
        if (next.isValid() && Continues(next)) {
            const int start = block.position();
            const int state = block.userState();
            QTextCursor join(document());
            join.setPosition(start + block.length() - 1);
            join.deleteChar();
            block = document()->findBlock(start);
            block.setUserState(state);
            const QTextBlock rest = BreakAtLastLine(block);
            if (rest.isValid())
                block = rest;
            continue;
        }
        block = next;
    }
    if (!block.isValid()) {
        Reflow.stop();
        return;
    }
    ReflowAt.setPosition(block.position());
}

QString TTerminalMemo::TextBetween(int from, int to) const {
    QString text;
    if (to <= from)
        return text;
    for (QTextBlock block = document()->findBlock(from); block.isValid(); block = block.next()) {
        const int start = block.position();
        if (start > to)
            break;
        if (start > from && !Continues(block))
            text += QLatin1Char('\n');
        const int begin = std::max(from, start) - start;
        const int stop = std::min(to, start + block.length() - 1) - start;
        text += block.text().mid(begin, stop - begin);
    }
    return text;
}

QString TTerminalMemo::Conversation() const {
    return TextBetween(0, document()->characterCount() - 1);
}

QMimeData* TTerminalMemo::createMimeDataFromSelection() const {
    const QTextCursor selection = textCursor();
    auto* mime = new QMimeData;
    mime->setText(TextBetween(selection.selectionStart(), selection.selectionEnd()));
    return mime;
}
