// The "Archiv" window over an archive that a sync filled: it lists every recording newest first,
// its filters narrow the list as varnik-cli archive's do, "Otevřít" hands the chosen recording's
// file to the main window, and an index that cannot be opened is said in an error box.

#include "archive/ArchiveFolder.h"
#include "archive/ArchiveIndex.h"

#include "app/uArchive.h"
#include "platform/CancelToken.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

std::vector<TFSData> Samples(int seed, int count) {
    std::vector<TFSData> samples(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        TFSData& s = samples[static_cast<size_t>(i)];
        s = TFSData{};
        s.Time = {static_cast<uint8_t>(i % 10), 0, 0x12, static_cast<uint8_t>(seed), 0x06, 0x26, 0};
        s.AnalogIn = static_cast<float>(seed + i);
    }
    return samples;
}

} // namespace

class TestArchiveWindow : public QObject {
    Q_OBJECT

    QTemporaryDir Dir;
    std::string Folder;
    std::vector<std::string> Hashes;

    // Waits for the search under way to end.
    static void Settle(TfArchive& window) {
        QSignalSpy done(&window, &TfArchive::SearchDone);
        QVERIFY(done.wait(10000));
    }

private slots:
    void initTestCase() {
        Folder = QDir(Dir.path()).filePath("archive").toStdString();
        TArchiveFolder files(Folder);
        auto db = OpenIndexDatabase("", Folder);
        TArchiveIndex index(*db);
        const TCancelToken never;
        // Three recordings of two instruments, on the 1st, 2nd and 3rd of June.
        const char* instruments[] = {"pec 1", "pec 1", "lis 2"};
        for (int i = 0; i < 3; ++i) {
            const std::vector<TFSData> samples = Samples(i + 1, 20 + i);
            const TStoredFile stored = files.Store(samples, never);
            TArchivedRecording r;
            r.Instrument = instruments[i];
            r.Position = i;
            r.Entry = std::to_string(i);
            r.Port = "/dev/ttyUSB0";
            r.Sha256 = stored.Sha256;
            r.Bytes = stored.Bytes;
            r.Samples = static_cast<int64_t>(samples.size());
            r.FirstSample = "2026-06-0" + std::to_string(i + 1) + " 12:00:00.00";
            r.LastSample = "2026-06-0" + std::to_string(i + 1) + " 12:00:09.00";
            r.Name = r.Instrument + " #" + std::to_string(i) + " " + r.FirstSample;
            r.Downloaded = "2027-01-04T05:00:00Z";
            r.Complete = true;
            index.Add(r, "");
            Hashes.push_back(stored.Sha256);
        }
    }

    void listsAndFilters() {
        QStringList opened;
        TfArchive window(nullptr, Folder, "", [&](const QStringList& names) { opened = names; });
        Settle(window);
        QCOMPARE(window.Model.rowCount(), 3);
        // Newest first.
        QCOMPARE(window.Model.data(window.Model.index(0, 0), Qt::DisplayRole).toString(),
                 QStringLiteral("lis 2"));
        QCOMPARE(window.Model.data(window.Model.index(0, 7), Qt::DisplayRole).toString(),
                 QString::fromStdString(Hashes[2]));

        struct TCase {
            const char *Instrument, *From, *To, *Text;
            int Rows;
        } cases[] = {
            {"pec 1", "", "", "", 2},      {"", "2026-06-02", "", "", 2},
            {"", "", "2026-06-01", "", 1}, {"", "", "", "PEC 1 #1", 1},
            {"nic", "", "", "", 0},
        };
        for (const TCase& c : cases) {
            window.eInstrument->setText(QString::fromUtf8(c.Instrument));
            window.eFrom->setText(QString::fromUtf8(c.From));
            window.eTo->setText(QString::fromUtf8(c.To));
            window.eText->setText(QString::fromUtf8(c.Text));
            QTest::mouseClick(window.btnSearch, Qt::LeftButton);
            Settle(window);
            QCOMPARE(window.Model.rowCount(), c.Rows);
        }

        // Return in a filter searches too; "Otevřít" hands over the chosen recording's file.
        window.eInstrument->clear();
        window.eText->setText(QStringLiteral("#1"));
        window.eFrom->clear();
        window.eTo->clear();
        QTest::keyClick(window.eText, Qt::Key_Return);
        Settle(window);
        QCOMPARE(window.Model.rowCount(), 1);
        QTest::mouseClick(window.btnOpen, Qt::LeftButton);
        QCOMPARE(opened,
                 QStringList(QString::fromStdString(TArchiveFolder::PathFor(Folder, Hashes[1]))));
        QVERIFY(QFile::exists(opened.first()));
    }

    void anIndexThatCannotBeOpenedIsSaid() {
        QString text;
        // The box comes once the search has failed; look for it until it does.
        QTimer look;
        look.setInterval(20);
        QObject::connect(&look, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                look.stop();
                text = box->text();
                box->accept();
            }
        });
        look.start();
        TfArchive window(nullptr, Folder, "postgresql://varnik:s3cret@127.0.0.1:1/none",
                         [](const QStringList&) {});
        Settle(window);
        QVERIFY2(text.startsWith(QString::fromUtf8("Archiv nelze prohledat\n")), qPrintable(text));
        QVERIFY(!text.contains(QStringLiteral("s3cret")));
        QCOMPARE(window.Model.rowCount(), 0);
    }
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    TestArchiveWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "archive_test.moc"
