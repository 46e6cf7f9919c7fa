// A full disk while the program writes: the CSV export of a downloaded recording (replacing the
// file, or writing a hard-linked one in place) and the INI file at exit. Either way the existing
// file stays whole, no temporary file is left beside it, and the operator gets the standard report;
// the export works again once there is room. The disk is a small tmpfs where this process may mount
// one (in a mount namespace of its own), and a file size limit everywhere.

#include "FaultActions.h"

#include "app/MainRecordings.h"
#include "platform/FileFailures.h"
#include "protocol/CsvWriter.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

namespace {

bool MountNamespace = false; // set by main, before any thread exists

QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size() && file.flush();
}

// A folder whose disk is full, or made to look full, while the object is armed.
class TFullDisk {
public:
    enum TKind { Tmpfs, SizeLimit };

    explicit TFullDisk(TKind kind) : Kind(kind) {
        // A name that must show as it stands in a report.
        Folder = Base.filePath(QStringLiteral("disk <b>1</b>"));
        QDir().mkpath(Folder);
        if (Kind == Tmpfs)
            Mounted = MountNamespace && mount("tmpfs", QFile::encodeName(Folder).constData(),
                                              "tmpfs", 0, "size=1m") == 0;
    }
    ~TFullDisk() {
        Limit.reset();
        if (Mounted)
            umount2(QFile::encodeName(Folder).constData(), MNT_DETACH);
    }
    TFullDisk(const TFullDisk&) = delete;
    TFullDisk& operator=(const TFullDisk&) = delete;

    bool Usable() const { return Kind == SizeLimit || Mounted; }
    QString Path(const char* name) const { return Folder + QLatin1Char('/') + name; }

    // From now on nothing more fits. `limitBytes` is the file size allowed without a tmpfs.
    bool Arm(unsigned long limitBytes) {
        if (Kind == SizeLimit) {
            Limit = std::make_unique<TFileSizeLimit>(limitBytes);
            return Limit->Active();
        }
        const int fd = ::open(QFile::encodeName(Path("filler")).constData(),
                              O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        static const char block[4096] = {};
        while (::write(fd, block, sizeof block) > 0) {
        }
        const bool full = errno == ENOSPC;
        // The last partial page too.
        while (::write(fd, block, 1) > 0) {
        }
        ::close(fd);
        return full;
    }
    void Disarm() {
        Limit.reset();
        QFile::remove(Path("filler"));
    }
    // The reason the system gives for the failed write.
    QString Reason() const {
        return QString::fromLocal8Bit(std::strerror(Kind == Tmpfs ? ENOSPC : EFBIG));
    }
    QStringList Files() const {
        QStringList names = QDir(Folder).entryList(QDir::Files | QDir::Hidden);
        names.removeAll(QStringLiteral("filler"));
        return names;
    }

private:
    TKind Kind;
    QTemporaryDir Base;
    QString Folder;
    bool Mounted = false;
    std::unique_ptr<TFileSizeLimit> Limit;
};

QString SaveAnswer;
bool AnswerSave(QWidget*, QString& fileName, TFileFormat&) {
    fileName = SaveAnswer;
    return true;
}

} // namespace

class TestFaultsFiles : public QObject {
    Q_OBJECT

private slots:
    void cleanup() {
        CancelModalSteps();
        AskSaveFileName = AskSaveFileNameDialog;
        ProcessDeletes();
    }

    // A hard-linked target is written in place: the same refusal, the old content whole.
    void csvExportOnAFullDisk_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("hardLinked");
        QTest::newRow("tmpfs") << int(TFullDisk::Tmpfs) << false;
        QTest::newRow("file size limit") << int(TFullDisk::SizeLimit) << false;
        QTest::newRow("tmpfs, hard-linked") << int(TFullDisk::Tmpfs) << true;
        QTest::newRow("file size limit, hard-linked") << int(TFullDisk::SizeLimit) << true;
    }

    void csvExportOnAFullDisk() {
        QFETCH(int, kind);
        QFETCH(bool, hardLinked);
        TFullDisk disk(static_cast<TFullDisk::TKind>(kind));
        if (!disk.Usable())
            QSKIP("no tmpfs can be mounted here");
        const QByteArray old = QByteArray("2008.05.17 12:30:00.00;2;0;0;0;0.000\r\n").repeated(20);
        const QString target = disk.Path("data.csv");
        QVERIFY(Write(target, old));
        QStringList files{QStringLiteral("data.csv")};
        if (hardLinked) {
            QCOMPARE(::link(QFile::encodeName(target).constData(),
                            QFile::encodeName(disk.Path("other.csv")).constData()),
                     0);
            files << QStringLiteral("other.csv");
        }

        TFaultBench bench;
        bench.SetCard({FaultRecording(8000)}); // about 300 KB of CSV
        TFaultDriver driver(bench);
        driver.VerifyWorks(aRecords, driver.Run(aRecords, [] {}));
        SaveAnswer = target;
        AskSaveFileName = AnswerSave;

        QVERIFY(disk.Arm(64 * 1024));
        std::vector<TBox> reports;
        {
            TBoxRecorder recorder(bench.Main());
            QVERIFY(Trigger(bench.Main()->actDataSaveAs));
            QVERIFY(WaitForFileJobs(*bench.Main()));
            reports = recorder.Reports();
        }
        disk.Disarm();
        QCOMPARE(reports.size(), size_t(1));
        QCOMPARE(reports.front().Title, QStringLiteral("Varnik"));
        // The path and the system's reason, each on a line of its own.
        QCOMPARE(reports.front().Text,
                 QStringLiteral("Soubor nelze zapsat\n") + target + "\n" + disk.Reason());
        QCOMPARE(reports.front().Format, Qt::PlainText);
        QVERIFY(Read(target) == old);
        QCOMPARE(disk.Files(), files);

        // With room again the same export goes through, whole.
        {
            TBoxRecorder recorder(bench.Main());
            QVERIFY(Trigger(bench.Main()->actDataSaveAs));
            QVERIFY(WaitForFileJobs(*bench.Main()));
            QCOMPARE(recorder.Reports().size(), size_t(0));
        }
        std::string expected;
        char line[CsvLineMax];
        for (const TFSData& sample : bench.Card.front().Samples)
            expected.append(line, FormatCsvLine(sample, line));
        const QByteArray written = Read(target);
        QCOMPARE(written.size(), qsizetype(expected.size()));
        QVERIFY(written == QByteArray::fromStdString(expected));
        QCOMPARE(disk.Files(), files);
        if (hardLinked)
            QVERIFY(Read(disk.Path("other.csv")) == written);
    }

    void iniAtExitOnAFullDisk_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("tmpfs") << int(TFullDisk::Tmpfs);
        QTest::newRow("file size limit") << int(TFullDisk::SizeLimit);
    }

    void iniAtExitOnAFullDisk() {
        QFETCH(int, kind);
        TFullDisk disk(static_cast<TFullDisk::TKind>(kind));
        if (!disk.Usable())
            QSKIP("no tmpfs can be mounted here");
        const QByteArray old("; written by hand\r\n[Port]\r\nName=COM7\r\nBaudrate=9600\r\n"
                             "[Other]\r\nKey=Value\r\n");
        const QString ini = disk.Path("varnik.ini");
        QVERIFY(Write(ini, old));

        auto main = std::make_unique<TfVarnik>(ini);
        main->show();
        QCOMPARE(main->PortName, std::string("COM7"));
        QCOMPARE(main->BaudRate, 9600);
        main->PortName = "COM2"; // what would have been saved

        QVERIFY(disk.Arm(16));
        std::vector<TBox> reports;
        {
            TBoxRecorder recorder(main.get());
            QVERIFY(Trigger(main->actExit));
            reports = recorder.Reports();
        }
        disk.Disarm();
        QCOMPARE(reports.size(), size_t(1));
        QCOMPARE(reports.front().Title, QStringLiteral("Varnik"));
        QCOMPARE(reports.front().Text,
                 QStringLiteral("Cannot write file \"%1\". %2").arg(ini, disk.Reason()));
        QCOMPARE(reports.front().Format, Qt::PlainText);
        // The program still ends, and the file it could not replace is as it was.
        QVERIFY(!main->isVisible());
        main.reset();
        QVERIFY(Read(ini) == old);
        QCOMPARE(disk.Files(), QStringList{QStringLiteral("varnik.ini")});
    }
};

int main(int argc, char** argv) {
    // A mount namespace of its own, while the process has one thread: a tmpfs mounted by the
    // tests is then seen by nobody else and gone with the process.
    MountNamespace = unshare(CLONE_NEWNS) == 0 &&
                     mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    QLocale::setDefault(QLocale::c());
    TApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    TModalWatchdog watchdog;
    TestFaultsFiles test;
    return QTest::qExec(&test, argc, argv);
}

#include "faults_files_test.moc"
