// "Download dat" and the archive: with the option off nothing is stored, with it on a whole
// download is stored once (the same recording again adds nothing), a cancelled download stores
// nothing, a failure to store is said while the window keeps its samples, and the catalog dialog
// shades exactly the entries the archive holds (and stays plain without an archive).

#include "archive/ArchiveFolder.h"
#include "archive/ArchiveIndex.h"
#include "support/GuiSim.h"

#include "app/uArchive.h"
#include "dialogs/uCatalog.h"
#include "platform/IniFile.h"
#include "recordings/WheelSelection.h"
#include "recordings/uDataSet.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

namespace {

TCardRecording Counting(size_t samples, float from) {
    TCardRecording recording;
    recording.Settings = TInstrument::DefaultTrigger();
    recording.Samples.resize(samples);
    for (size_t i = 0; i < samples; ++i) {
        recording.Samples[i].Time = {0x00, 0x00, 0x12, 0x01, 0x06, 0x26, 0};
        recording.Samples[i].AnalogIn = from + static_cast<float>(i);
    }
    return recording;
}

struct TArchiveView {
    std::vector<TArchivedRecording> Recordings;
    std::vector<std::string> Files;
};

} // namespace

class TestArchiveDownload : public QObject {
    Q_OBJECT

    std::unique_ptr<TVarnikOnSim> Env;
    QTemporaryDir Dir;
    std::string Folder;

    void WriteIni(const std::string& folder, int store) {
        TIniFile ini(QFile::encodeName(Env->Main->IniReadFileName()).toStdString());
        ini.WriteString("Archive", "Folder", folder);
        if (store >= 0)
            ini.WriteInteger("Archive", "StoreDownloads", store);
        ini.UpdateFile();
    }

    TArchiveView Archive() const {
        TArchiveView view;
        TArchiveFolder folder(Folder);
        auto db = OpenIndexDatabase("", Folder);
        TArchiveIndex index(*db);
        view.Recordings = index.Search({});
        view.Files = folder.Held();
        return view;
    }

    // Chooses `row` in the catalog dialog and waits until the download and whatever it handed to
    // the file worker have ended.
    void Download(TfVarnik& main, int row) {
        WhenModal<TfCatalog>([row](TfCatalog* form) {
            SelectRow(*form->lView, row);
            form->bOk->click();
        });
        const int before = main.MdiArea->subWindowList().size();
        main.actDownloadExecute();
        QTRY_VERIFY_WITH_TIMEOUT(main.MdiArea->subWindowList().size() > before, 10000);
        QVERIFY(WaitIdle(&main));
        QVERIFY(WaitForFileJobs(main));
    }

    // What the catalog dialog shows: which rows are shaded, and its line under the list.
    struct TMarks {
        std::vector<bool> Shaded;
        bool LineShown = false;
        QString Line;
    };
    TMarks CatalogMarks() {
        TMarks marks;
        bool seen = false;
        WhenModal<TfCatalog>([&](TfCatalog* form) {
            const QAbstractItemModel* model = form->lView->model();
            for (int r = 0; r < model->rowCount(); ++r)
                marks.Shaded.push_back(model->index(r, 1).data(Qt::BackgroundRole).isValid());
            marks.LineShown = form->lHeld->isVisible();
            marks.Line = form->lHeld->text();
            seen = true;
            QTest::keyClick(form->lView, Qt::Key_Escape);
        });
        Env->Main->actDownloadExecute();
        [&] { QTRY_VERIFY_WITH_TIMEOUT(seen, 10000); }();
        WaitIdle(Env->Main);
        WaitForFileJobs(*Env->Main);
        return marks;
    }

    void SetCard(std::vector<TCardRecording> card) {
        auto lock = Env->Lock();
        Env->Instrument().Card = std::move(card);
    }

private slots:
    void init() {
        Env = std::make_unique<TVarnikOnSim>();
        QVERIFY(Env->Connected());
        Env->Main->show();
        Folder = QDir(Dir.path())
                     .filePath(QString::fromUtf8(QTest::currentTestFunction()))
                     .toStdString();
        SetCard({Counting(30, 0), Counting(40, 100), Counting(50, 200)});
    }

    void cleanup() {
        CancelModalSteps();
        Env.reset();
    }

    void theOptionOffStoresNothing_data() {
        QTest::addColumn<int>("store");
        QTest::newRow("absent") << -1;
        QTest::newRow("0") << 0;
    }
    void theOptionOffStoresNothing() {
        QFETCH(int, store);
        WriteIni(Folder, store);
        Download(*Env->Main, 1);
        QCOMPARE(Env->Main->MdiArea->subWindowList().size(), 1);
        const TArchiveView view = Archive();
        QVERIFY(view.Recordings.empty());
        QVERIFY(view.Files.empty());
    }

    void aWholeDownloadIsStoredOnce() {
        WriteIni(Folder, 1);
        Download(*Env->Main, 1);
        TArchiveView view = Archive();
        QCOMPARE(view.Recordings.size(), size_t(1));
        const TArchivedRecording r = view.Recordings.front();
        QCOMPARE(r.Position, int64_t(1));
        QCOMPARE(r.Samples, int64_t(40));
        QVERIFY(r.Complete);
        QCOMPARE(r.Instrument, Env->Main->PortName);
        QCOMPARE(view.Files, std::vector<std::string>{r.Sha256});
        // The file holds the window's samples and checks out under its hash.
        TArchiveFolder folder(Folder);
        std::string reason;
        int64_t samples = 0;
        QVERIFY2(folder.Verify(r.Sha256, reason, &samples), reason.c_str());
        QCOMPARE(samples, int64_t(40));
        auto* window =
            qobject_cast<TfDataSet*>(Env->Main->MdiArea->subWindowList().first()->widget());
        QVERIFY(window);
        QCOMPARE(window->Records()[39].AnalogIn, 139.0f);

        // The same recording again adds neither an entry nor a file.
        Download(*Env->Main, 1);
        view = Archive();
        QCOMPARE(view.Recordings.size(), size_t(1));
        QCOMPARE(view.Recordings.front().Sha256, r.Sha256);
        QCOMPARE(view.Recordings.front().Downloaded, r.Downloaded);
        QCOMPARE(view.Files.size(), size_t(1));
        QCOMPARE(Env->Main->MdiArea->subWindowList().size(), 2);
    }

    void aCancelledDownloadStoresNothing() {
        TSimulator sim(TSimulatorOptions{}); // paced at the line rate
        sim.Start();
        {
            auto lock = sim.Lock();
            sim.Instrument().Card = {Counting(60'000, 0)};
        }
        const QString ini = QDir(Dir.path()).filePath(QStringLiteral("paced.ini"));
        {
            TIniFile file(QFile::encodeName(ini).toStdString());
            file.WriteString("Archive", "Folder", Folder);
            file.WriteInteger("Archive", "StoreDownloads", 1);
            file.UpdateFile();
        }
        auto window = std::make_unique<TfVarnik>(ini);
        auto progress = std::make_unique<TfProgress>();
        window->PortName = sim.SlavePath();
        window->BaudRate = 4'000'000; // the block takes about 2.4 s
        window->show();
        QVERIFY(ConnectAndWait(window.get()));
        WhenModal<TfCatalog>([](TfCatalog* form) {
            SelectRow(*form->lView, 0);
            form->bOk->click();
        });
        window->actDownloadExecute();
        QTRY_VERIFY_WITH_TIMEOUT(progress->isVisible() && progress->pgBar->value() > 0, 10000);
        progress->btnCancel->click();
        QTRY_VERIFY_WITH_TIMEOUT(!window->Controller().Busy(), 5000);
        QVERIFY(WaitForFileJobs(*window));
        // The window keeps what arrived; the archive gets none of it.
        QCOMPARE(window->MdiArea->subWindowList().size(), 1);
        const TArchiveView view = Archive();
        QVERIFY(view.Recordings.empty());
        QVERIFY(view.Files.empty());
        window.reset();
        progress.reset();
        fProgress = Env->Progress;
    }

    void aFailureToStoreIsSaidAndTheWindowKeepsItsSamples() {
        // A plain file where the archive's folder should be.
        {
            QFile blocker(QString::fromStdString(Folder));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        WriteIni(Folder, 1);
        QString said;
        // The catalog cannot be marked either: its line says why, and the dialog still works.
        WhenModal<TfCatalog>([](TfCatalog* form) {
            QVERIFY(form->lHeld->isVisible());
            QVERIFY2(form->lHeld->text().startsWith(QString::fromUtf8("Archiv nelze prohledat")),
                     qPrintable(form->lHeld->text()));
            SelectRow(*form->lView, 2);
            form->bOk->click();
        });
        WhenModal<QMessageBox>([&said](QMessageBox* box) {
            said = box->text();
            box->accept();
        });
        Env->Main->actDownloadExecute();
        QTRY_VERIFY_WITH_TIMEOUT(!said.isEmpty(), 10000);
        QVERIFY(WaitIdle(Env->Main));
        QVERIFY(WaitForFileJobs(*Env->Main));
        QVERIFY2(said.startsWith(QString::fromUtf8("Záznam č. 2 nelze uložit do archivu\n")),
                 qPrintable(said));
        QVERIFY2(said.contains(QString::fromStdString(Folder)), qPrintable(said));
        QCOMPARE(Env->Main->MdiArea->subWindowList().size(), 1);
        auto* window =
            qobject_cast<TfDataSet*>(Env->Main->MdiArea->subWindowList().first()->widget());
        QVERIFY(window);
        QCOMPARE(window->Records().size(), size_t(50));
    }

    void theCatalogShadesExactlyTheArchivedEntries() {
        WriteIni(Folder, 1);
        // Before the first download the archive's folder is not there yet: nothing held.
        TMarks marks = CatalogMarks();
        QCOMPARE(marks.Shaded, (std::vector<bool>{false, false, false}));
        QCOMPARE(marks.Line, QString::fromUtf8("Archiv nemá žádný z těchto záznamů"));
        Download(*Env->Main, 0);
        Download(*Env->Main, 2);
        marks = CatalogMarks();
        QCOMPARE(marks.Shaded, (std::vector<bool>{true, false, true}));
        QVERIFY(marks.LineShown);
        QCOMPARE(marks.Line, QString::fromUtf8("Zeleně: v archivu (2)"));

        // A card that no longer shows what was archived of it (erased and filled anew) has
        // nothing held, however alike its entries look.
        SetCard({Counting(30, 0), Counting(41, 100), Counting(50, 200)});
        marks = CatalogMarks();
        QCOMPARE(marks.Shaded, (std::vector<bool>{true, false, true}));
        SetCard({Counting(31, 0), Counting(40, 100)});
        marks = CatalogMarks();
        QCOMPARE(marks.Shaded, (std::vector<bool>{false, false}));
        QCOMPARE(marks.Line, QString::fromUtf8("Archiv nemá žádný z těchto záznamů"));
    }

    // The option is set in the "Archiv" window; the rest of the INI file stays as it was.
    void theArchiveWindowSetsTheOption() {
        WriteIni(Folder, -1);
        const QString ini = Env->Main->IniReadFileName();
        QVERIFY(!ReadArchiveSetup(ini).StoreDownloads);
        TfArchive window(nullptr, Folder, "", [](const QStringList&) {});
        // Its folder is not there yet: an empty list, not a failure.
        QSignalSpy searched(&window, &TfArchive::SearchDone);
        QVERIFY(searched.wait(10000));
        QCOMPARE(window.lStatus->text(), QString::fromUtf8("Záznamů: 0"));
        window.OfferStoreOption(ini);
        QVERIFY(!window.cbStoreDownloads->isHidden());
        QVERIFY(!window.cbStoreDownloads->isChecked());
        window.cbStoreDownloads->click();
        TArchiveSetup setup = ReadArchiveSetup(ini);
        QVERIFY(setup.StoreDownloads);
        QCOMPARE(setup.Folder, Folder);
        window.cbStoreDownloads->click();
        QVERIFY(!ReadArchiveSetup(ini).StoreDownloads);
        // Opened again, the window shows what the file holds.
        WriteIni(Folder, 1);
        TfArchive again(nullptr, Folder, "", [](const QStringList&) {});
        again.OfferStoreOption(ini);
        QVERIFY(again.cbStoreDownloads->isChecked());
    }

    void withoutAnArchiveTheCatalogIsPlain() {
        TMarks marks = CatalogMarks();
        QCOMPARE(marks.Shaded, (std::vector<bool>{false, false, false}));
        QVERIFY(!marks.LineShown);
    }
};

VARNIK_GUI_TEST_MAIN(TestArchiveDownload)
#include "archive_download_test.moc"
