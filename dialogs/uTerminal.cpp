// TfTerminal: every byte that arrives is shown, each typed line is sent with Enter. What arrives is
// handed over by the session thread as it comes; the window never waits on the line itself.
//
// Line ends: a received line feed is the line break. A carriage return cannot be kept in the
// memo's text (a QTextDocument turns it into a paragraph break of its own), so received carriage
// returns are not shown; a CR LF pair thus gives one break, even when its two bytes arrive in
// different ticks.

#include "dialogs/uTerminal.h"

#include "dialogs/Dialogs.h"
#include "dialogs/MessageBoxes.h"
#include "dialogs/QtText.h"
#include "dialogs/TerminalIntake.h"
#include "dialogs/TerminalMemo.h"
#include "platform/Exception.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>

#include <exception>
#include <utility>

TfTerminal* fTerminal = nullptr;

namespace {

QFont TerminalFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setFamilies({QStringLiteral("Courier New"), font.family()});
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(11);
    return font;
}

} // namespace

QString CaretLine(const QPlainTextEdit* memo) {
    const QTextCursor caret = memo->textCursor();
    const QTextBlock block = caret.block();
    if (auto* layout = qobject_cast<QPlainTextDocumentLayout*>(memo->document()->documentLayout()))
        layout->ensureBlockLayout(block);
    if (const QTextLayout* text = block.layout(); text && text->lineCount() > 0) {
        const QTextLine line = text->lineForTextPosition(caret.positionInBlock());
        if (line.isValid())
            return block.text().mid(line.textStart(), line.textLength());
    }
    return block.text();
}

TfTerminal::TfTerminal(TInstrumentLink link, QWidget* parent)
    : QDialog(parent), Link(std::move(link)) {
    setObjectName(QStringLiteral("fTerminal"));
    setWindowTitle(QStringLiteral("Terminál"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setFont(FormFont());
    resize(592, 473);

    mData = new TTerminalMemo(this);
    mData->setAccessibleName(windowTitle()); // a screen reader's name for the memo
    mData->setFont(TerminalFont());
    mData->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    mData->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // What arrived is part of the conversation, not an edit to take back; and a long session
    // would keep a second copy of everything in the undo history.
    mData->setUndoRedoEnabled(false);
    mData->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(mData);

    // What arrives is gathered and shown a batch at a time, however fast it comes.
    auto* memo = static_cast<TTerminalMemo*>(mData);
    Arrived = new TTerminalIntake([this](const std::string& bytes) { AppendReceived(bytes); },
                                  [memo](uint64_t count) { memo->DropAll(count); }, this);
    if (Link.Listen) {
        Link.Listen(
            this, [this](const std::string& bytes) { Arrived->Take(bytes); },
            [this](std::exception_ptr failure) { ReceiveFailed(failure); });
        IsListening = true;
    }
}

TfTerminal::~TfTerminal() {
    if (IsListening && Link.StopListening)
        Link.StopListening();
}

bool TfTerminal::PortOpen() const {
    return Link.IsOpen && Link.IsOpen();
}

void TfTerminal::ReceiveFailed(std::exception_ptr failure) {
    // Reported once, in the standard report; the window stays open and listens again after.
    std::string message;
    try {
        std::rethrow_exception(failure);
    } catch (const Exception& e) {
        message = e.Message;
    } catch (...) {
    }
    IsListening = false;
    ShowExceptionReport(FromCp1250(message));
    IsListening = true;
    if (Link.ResumeListening)
        Link.ResumeListening();
}

void TfTerminal::AppendReceived(const std::string& bytes) {
    QString text = FromCp1250(bytes);
    text.remove(QLatin1Char('\r'));
    static_cast<TTerminalMemo*>(mData)->AppendAtEnd(text);
}

bool TfTerminal::mDataKeyPress(QKeyEvent* key) {
    if (!PortOpen())
        return false;
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    const QTextCursor caret = mData->textCursor();
    const bool atEnd = caret.selectionStart() == mData->document()->characterCount() - 1;
    // What arrives while the line is still being sent is shown after its line break, which comes
    // once the line has gone out; a line that could not be sent gets none.
    Arrived->SetHeld(true);
    QPointer<TfTerminal> form(this);
    Link.SendCommand(ToCp1250(CaretLine(mData)), false, [form, atEnd](std::exception_ptr failure) {
        if (form) {
            if (!failure && atEnd) {
                // The break is inserted here rather than by the memo, so that Shift or Ctrl with
                // Enter make the same plain line break.
                QTextCursor end(form->mData->document());
                end.movePosition(QTextCursor::End);
                end.insertBlock();
                form->mData->setTextCursor(end);
                form->mData->ensureCursorVisible();
            }
            form->Arrived->SetHeld(false);
        }
        // The standard report gets a failure from the event loop, as for any handler.
        if (failure)
            std::rethrow_exception(failure);
    });
    return true;
}

bool TfTerminal::eventFilter(QObject* watched, QEvent* event) {
    if (watched == mData && event->type() == QEvent::KeyPress)
        return mDataKeyPress(static_cast<QKeyEvent*>(event));
    return QDialog::eventFilter(watched, event);
}

void TfTerminal::keyPressEvent(QKeyEvent* event) {
    // Only the close box closes the terminal; Esc is a key like any other here.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
