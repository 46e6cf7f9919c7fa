#pragma once
// Helpers of the shell's GUI tests: a watcher that deals with the modal window a call opens, a
// pseudo-terminal to connect to, and a settings file of the test's own.

#include "support/ModalReady.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <stdexcept>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

// What a message box showed.
struct TBoxSeen {
    bool Seen = false;
    QString Title, Text;
    QStringList Buttons;
    Qt::TextFormat Format = Qt::AutoText;
};

// Polls for the modal windows that the code under test opens and hands each new one to the next
// step. The watcher stops when it is destroyed, so a test that opens nothing does not hang.
class TModalWatcher {
public:
    explicit TModalWatcher(std::function<void(QWidget*)> act)
        : TModalWatcher(std::vector<std::function<void(QWidget*)>>{std::move(act)}) {}
    explicit TModalWatcher(std::vector<std::function<void(QWidget*)>> steps)
        : Steps(std::move(steps)) {
        QObject::connect(&Timer, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || modal == Last || Next >= Steps.size())
                return;
            if (!ReadyForKeys(modal))
                return;
            Last = modal;
            Steps[Next++](modal);
        });
        Timer.start(10);
    }
    bool Fired() const { return Next > 0; }
    size_t StepsDone() const { return Next; }

private:
    std::vector<std::function<void(QWidget*)>> Steps;
    QTimer Timer;
    QPointer<QWidget> Last;
    size_t Next = 0;
};

// Records the message box and presses its first button.
inline std::function<void(QWidget*)> PressFirstButton(TBoxSeen& seen) {
    return [&seen](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box) {
            modal->close();
            return;
        }
        seen.Seen = true;
        seen.Title = box->windowTitle();
        seen.Text = box->text();
        seen.Format = box->textFormat();
        for (QAbstractButton* button : box->buttons())
            seen.Buttons << button->text();
        box->buttons().value(0)->click();
    };
}

// The master side of a pseudo-terminal; the program opens the slave as its port.
class TPty {
public:
    TPty() {
        Master = posix_openpt(O_RDWR | O_NOCTTY);
        if (Master < 0 || grantpt(Master) != 0 || unlockpt(Master) != 0)
            throw std::runtime_error("no pseudo-terminal");
        SlavePath = ptsname(Master);
        // Keep the slave open on our side as well, so the line stays up between the
        // program's opens.
        Slave = ::open(SlavePath.c_str(), O_RDWR | O_NOCTTY);
    }
    ~TPty() {
        if (Slave >= 0)
            ::close(Slave);
        ::close(Master);
    }
    TPty(const TPty&) = delete;
    TPty& operator=(const TPty&) = delete;

    // The line settings the slave was given, as the master sees them.
    termios Settings() const {
        termios t{};
        tcgetattr(Master, &t);
        return t;
    }

    int Master = -1;
    int Slave = -1;
    std::string SlavePath;
};

// A folder of the test's own for its settings file.
class TTempIni {
public:
    QString Path() const { return Dir.filePath(QStringLiteral("varnik.ini")); }
    QString Folder() const { return Dir.path(); }
    void Write(const QByteArray& text) const {
        QFile file(Path());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(text) != text.size())
            throw std::runtime_error("cannot write the test's INI file");
    }
    QByteArray Read() const {
        QFile file(Path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    QTemporaryDir Dir;
};
