// The real program, sent SIGTERM, SIGINT or SIGHUP, ends as closing its main window does: exit
// status 0, the settings written beside it, nothing else left there. Also with a modal box open,
// whose loop the request ends as well. Started with its standard descriptors closed, it first
// opens them on /dev/null, so that no file it opens later takes their numbers.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <functional>
#include <sys/types.h>
#include <unistd.h>

namespace {

// Whether the process has a handler for `signal`: then it is ready for the request.
bool Catches(qint64 pid, int signal) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("SigCgt:")) {
            bool ok = false;
            const qulonglong mask = line.mid(7).trimmed().toULongLong(&ok, 16);
            return ok && (mask >> (signal - 1) & 1) != 0;
        }
    return false;
}

QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

} // namespace

class TestSignals : public QObject {
    Q_OBJECT

    // Runs a copy of the program (its settings file is the one beside it), sends `signal` once it
    // is ready, and checks that it ended normally.
    void RunAndSignal(const QTemporaryDir& dir, int signal, int settleMs,
                      const std::function<void(qint64)>& whileRunning = {}, bool closed = false) {
        const QString program = dir.filePath(QStringLiteral("varnik"));
        QVERIFY(QFile::copy(QStringLiteral(VARNIK_EXE), program));
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        if (closed)
            process.setChildProcessModifier([] {
                for (int fd = 0; fd <= 2; ++fd)
                    ::close(fd);
            });
        process.start(program, {});
        QVERIFY(process.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(Catches(process.processId(), signal), 30000);
        QTest::qWait(settleMs);
        if (whileRunning)
            whileRunning(process.processId());
        QCOMPARE(::kill(static_cast<pid_t>(process.processId()), signal), 0);
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
    }

private slots:
    void endsAsClosingTheWindowDoes_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGHUP") << SIGHUP;
    }
    void endsAsClosingTheWindowDoes() {
        QFETCH(int, signal);
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("varnik.ini"));
        {
            QFile file(ini);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[Port]\nName = COM7\n[Hand]\nx=1\n");
        }
        RunAndSignal(dir, signal, 0);
        // Written at the end: the missing key is there now, the rest as it was.
        QCOMPARE(Read(ini), QByteArray("[Port]\nName = COM7\nBaudrate=460800\n[Hand]\nx=1\n"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList({"varnik", "varnik.ini"}));
    }

    // A port name too long to be one opens a box at start; the request ends its loop too, and
    // the settings are written with the default name.
    void endsWithAModalBoxOpen() {
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("varnik.ini"));
        {
            QFile file(ini);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[Port]\nName=" + QByteArray(64 * 1024, 'x') + "\nBaudrate=9600\n");
        }
        RunAndSignal(dir, SIGTERM, 500);
        QCOMPARE(Read(ini), QByteArray("[Port]\nName=COM1\nBaudrate=9600\n"));
    }

    void closedStandardDescriptorsAreOpenedOnNull() {
        QTemporaryDir dir;
        QStringList targets;
        RunAndSignal(
            dir, SIGTERM, 200,
            [&](qint64 pid) {
                for (int fd = 0; fd <= 2; ++fd)
                    targets << QFile::symLinkTarget(
                        QStringLiteral("/proc/%1/fd/%2").arg(pid).arg(fd));
            },
            true);
        QCOMPARE(targets, QStringList({"/dev/null", "/dev/null", "/dev/null"}));
    }
};

QTEST_GUILESS_MAIN(TestSignals)
#include "signals_test.moc"
