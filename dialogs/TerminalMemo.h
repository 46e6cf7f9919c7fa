#pragma once
// The terminal's memo: a plain-text edit whose received text is appended at the end with a cost
// that does not grow with the line it lands on.
//
// A line that never ends (a stream without line feeds) would otherwise be one ever longer
// paragraph, laid out again whole on every append. Here such a line is kept as a run of short
// paragraphs, each broken where the wrap breaks it at the current width, so that it shows as
// before; the breaks of the memo's own making are marked and left out of the text it gives. When
// the width changes, those breaks are laid anew a slice at a time, so that no turn of the event
// loop waits for the whole line.
//
// The memo keeps a bounded backlog: past MaxBacklogChars characters or MaxBacklogLines lines the
// oldest text goes, and a marker in the first line says how much has gone so far.

#include <QPlainTextEdit>
#include <QString>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>

#include <cstdint>

class QMimeData;

class TTerminalMemo : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit TTerminalMemo(QWidget* parent = nullptr);

    // Appends `text` (line feeds as line breaks) at the end and puts the caret after it.
    void AppendAtEnd(const QString& text);
    // The memo's text as shown, without the breaks of the memo's own making.
    QString Conversation() const;
    // The same for the characters from position `from` up to `to`.
    QString TextBetween(int from, int to) const;

    // Drops everything shown, as older than `count` characters that were dropped unseen.
    void DropAll(uint64_t count);
    // How many characters have been dropped so far.
    uint64_t Dropped() const { return DroppedCount; }
    // The marker's text for `count` dropped characters.
    static QString DroppedMarker(uint64_t count);

    // How long a paragraph of a line that keeps coming grows before it is broken.
    static constexpr int RunLength = 2048;
    // The backlog, and how far below it a trim goes, so that not every append trims.
    static constexpr int MaxBacklogChars = 2'000'000;
    static constexpr int MaxBacklogLines = 100'000;
    static constexpr int TrimSlack = 10; // percent

protected:
    QMimeData* createMimeDataFromSelection() const override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void BreakLongTail(QTextCursor& end);
    // Breaks `block`, when longer than a run, at the start of its last displayed line; returns
    // the part after the break, or an invalid block when it was not broken.
    QTextBlock BreakAtLastLine(const QTextBlock& block);
    void ReflowSlice();
    void TrimBacklog();
    void ShowMarker();
    bool HasMarker() const;

    int LaidOutWidth = -1;
    QTextCursor ReflowAt; // the next paragraph to join with the ones that continue it
    QTimer Reflow;
    uint64_t DroppedCount = 0;
    uint64_t Received = 0; // characters appended and still shown
};
