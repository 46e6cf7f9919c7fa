// A sync of the simulator's card into the archive, on SQLite and PostgreSQL: only what is new is
// fetched (a synced card costs one catalog read), equal samples are stored once, the card is
// erased only when every recording checks out, a card changed elsewhere is not taken for the old
// one, and a sync cut short by a vanished instrument or killed outright is taken up by the next.

#include "ArchiveTestSupport.h"
#include "archive/ArchiveHost.h"
#include "archive/ArchiveSync.h"
#include "session/InstrumentSession.h"

#include "platform/CancelToken.h"
#include "protocol/Progress.h"
#include "simulator/Simulator.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class SyncTest : public testing::TestWithParam<TBackend> {
protected:
    void SetUp() override {
        Log.clear();
        Folder = FreshFolder("varnik-sync-");
        Url = FreshIndexUrl(GetParam(), Folder);
        Db = OpenIndexDatabase(Url, Folder.string());
        Index = std::make_unique<TArchiveIndex>(*Db);
        Files = std::make_unique<TArchiveFolder>((Folder / "archive").string());
        StartSimulator({{TInstrument::DefaultTrigger(), MakeSamples(1, 300)},
                        {TInstrument::DefaultTrigger(), MakeSamples(2, 5000)},
                        {TInstrument::DefaultTrigger(), {}},
                        {TInstrument::DefaultTrigger(), MakeSamples(1, 300)}});
    }

    void StartSimulator(std::vector<TCardRecording> card, TFaults faults = {}) {
        Session.reset();
        Sim.reset();
        TSimulatorOptions options;
        options.Pacing = false;
        options.Faults = faults;
        Sim = std::make_unique<TSimulator>(options);
        Sim->Start();
        {
            auto lock = Sim->Lock();
            Sim->Instrument().Card = std::move(card);
        }
        Session = std::make_unique<TInstrumentSession>();
        TPortSettings port;
        port.Name = Sim->SlavePath();
        Session->Connect(port);
    }

    TSyncResult Sync(bool erase = false) {
        TSyncOptions options;
        options.Instrument = "pec";
        options.Port = Sim->SlavePath();
        options.EraseAfterVerify = erase;
        TNullProgress quiet;
        return SyncInstrument(*Session, quiet, *Files, *Index, options,
                              [this](const std::string& line) { Log.push_back(line); });
    }

    // The lines the simulator received, once a query has proved that it read them all.
    std::vector<std::string> Received() {
        Session->Query("*IDN?");
        std::vector<std::string> lines = Sim->ReceivedLines();
        lines.pop_back();
        return lines;
    }

    size_t CardSize() {
        auto lock = Sim->Lock();
        return Sim->Instrument().Card.size();
    }

    fs::path Folder;
    std::string Url;
    std::unique_ptr<IIndexDatabase> Db;
    std::unique_ptr<TArchiveIndex> Index;
    std::unique_ptr<TArchiveFolder> Files;
    std::unique_ptr<TSimulator> Sim;
    std::unique_ptr<TInstrumentSession> Session;
    std::vector<std::string> Log;
    const TCancelToken Never;
};

TEST_P(SyncTest, fetchesOnlyWhatIsNewAndStoresEqualSamplesOnce) {
    const TSyncResult first = Sync();
    ASSERT_EQ(first.Recordings.size(), 4u);
    for (const TSyncedRecording& r : first.Recordings)
        EXPECT_EQ(r.State, TSyncedRecording::New);
    EXPECT_EQ(first.Recordings[0].Sha256, first.Recordings[3].Sha256);
    EXPECT_EQ(first.Recordings[1].Samples, 5000);
    EXPECT_EQ(Files->Held().size(), 3u);
    EXPECT_EQ(Index->Files().size(), 3u);
    EXPECT_EQ(Log.size(), 4u);
    for (const TSyncedRecording& r : first.Recordings) {
        std::string reason;
        EXPECT_TRUE(Files->Verify(r.Sha256, reason)) << reason;
        EXPECT_EQ(TArchiveFolder::HashOf(Files->FileFor(r.Sha256)), r.Sha256);
    }

    Sim->ClearReceivedLines();
    const TSyncResult second = Sync();
    EXPECT_EQ(Received(), std::vector<std::string>{":DATA:CAT?"});
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(second.Recordings[i].State, TSyncedRecording::Held);
        EXPECT_EQ(second.Recordings[i].Sha256, first.Recordings[i].Sha256);
    }

    // A new recording on the card is all the next sync fetches.
    {
        auto lock = Sim->Lock();
        Sim->Instrument().Card.push_back({TInstrument::DefaultTrigger(), MakeSamples(9, 70)});
    }
    Sim->ClearReceivedLines();
    const TSyncResult third = Sync();
    EXPECT_EQ(Received(), (std::vector<std::string>{":DATA:CAT?", ":DATA:REC? 4,1"}));
    EXPECT_EQ(third.Recordings[4].State, TSyncedRecording::New);
}

// Damages the archived file of `sha` in place, or removes it.
void Spoil(const std::string& file, bool remove) {
    if (remove) {
        fs::remove(file);
        return;
    }
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(200);
    f.put('\x5A');
}

TEST_P(SyncTest, aSpoiltFileIsFetchedAgainBeforeTheCardIsErased) {
    for (const bool remove : {false, true}) {
        SetUp();
        const TSyncResult first = Sync();
        const std::string file = Files->FileFor(first.Recordings[1].Sha256);
        Spoil(file, remove);
        Sim->ClearReceivedLines();
        const TSyncResult erased = Sync(true);
        EXPECT_TRUE(erased.Erased) << remove;
        EXPECT_TRUE(erased.NotErased.empty());
        EXPECT_EQ(Received(), (std::vector<std::string>{":DATA:CAT?", ":DATA:REC? 1,1",
                                                        ":DATA:CAT?", ":DATA:CLR"}));
        std::string reason;
        EXPECT_TRUE(Files->Verify(first.Recordings[1].Sha256, reason)) << reason;
        EXPECT_EQ(CardSize(), 0u);
        EXPECT_EQ(Index->Card("pec"), 1);
        // What was on the card is all still in the archive.
        EXPECT_EQ(Index->CardRecordings("pec", 0).size(), 4u);
        ASSERT_FALSE(Log.empty());
        EXPECT_NE(Log[Log.size() - 2].find("fetched again"), std::string::npos) << Log.back();
    }
}

TEST_P(SyncTest, theCardStaysWhenASpoiltFileCannotBePutRight) {
    const TSyncResult first = Sync();
    Spoil(Files->FileFor(first.Recordings[1].Sha256), false);
    // The card's recording is no longer the one archived, though its entry reads the same.
    {
        auto lock = Sim->Lock();
        Sim->Instrument().Card[1].Samples = MakeSamples(8, 5000);
    }
    Sim->ClearReceivedLines();
    const TSyncResult refused = Sync(true);
    EXPECT_FALSE(refused.Erased);
    ASSERT_EQ(refused.NotErased.size(), 1u);
    EXPECT_NE(refused.NotErased[0].find("#1"), std::string::npos) << refused.NotErased[0];
    EXPECT_NE(refused.NotErased[0].find("damaged"), std::string::npos) << refused.NotErased[0];
    EXPECT_NE(refused.NotErased[0].find("another one"), std::string::npos) << refused.NotErased[0];
    EXPECT_EQ(Received(), (std::vector<std::string>{":DATA:CAT?", ":DATA:REC? 1,1"}));
    EXPECT_EQ(CardSize(), 4u);
    // Both sets of samples are kept.
    EXPECT_TRUE(Index->HasFile(Files->Store(MakeSamples(8, 5000), Never).Sha256));
}

TEST_P(SyncTest, aRecordingMadeDuringTheSyncKeepsTheCard) {
    // Acquisition ends a new recording while the sync downloads the last one it knows of.
    class TRecordMeanwhile : public IProgress {
    public:
        explicit TRecordMeanwhile(TSimulator& sim) : Sim(sim) {}
        void Start(const std::string&, const std::string&, int) override {
            if (++Starts == 5) { // the catalog, then recordings 0 to 3
                auto lock = Sim.Lock();
                Sim.Instrument().Card.push_back(
                    {TInstrument::DefaultTrigger(), MakeSamples(30, 9)});
            }
        }
        void SetPosition(int) override {}
        void SetRange(int, int) override {}
        void Close() override {}

    private:
        TSimulator& Sim;
        int Starts = 0;
    } progress(*Sim);
    TSyncOptions options;
    options.Instrument = "pec";
    options.Port = Sim->SlavePath();
    options.EraseAfterVerify = true;
    const TSyncResult result = SyncInstrument(*Session, progress, *Files, *Index, options, nullptr);
    EXPECT_FALSE(result.Erased);
    ASSERT_EQ(result.NotErased.size(), 1u);
    EXPECT_NE(result.NotErased[0].find("changed during the sync"), std::string::npos)
        << result.NotErased[0];
    EXPECT_EQ(CardSize(), 5u);
    // The next one takes the new recording too, and then erases.
    EXPECT_TRUE(Sync(true).Erased);
    EXPECT_EQ(Index->CardRecordings("pec", 0).size(), 5u);
}

TEST_P(SyncTest, aRecordingLikeAnErasedOneIsFetchedAfterTheErase) {
    Sync(true);
    ASSERT_EQ(CardSize(), 0u);
    // The same settings and count as the old first entry, but other samples.
    {
        auto lock = Sim->Lock();
        Sim->Instrument().Card.push_back({TInstrument::DefaultTrigger(), MakeSamples(5, 300)});
    }
    const TSyncResult next = Sync();
    ASSERT_EQ(next.Recordings.size(), 1u);
    EXPECT_EQ(next.Recordings[0].State, TSyncedRecording::New);
    EXPECT_EQ(next.Recordings[0].Sha256, Files->Store(MakeSamples(5, 300), Never).Sha256);
}

TEST_P(SyncTest, aCardChangedElsewhereIsTakenAsANewCard) {
    const TSyncResult first = Sync();
    // Erased by hand and recorded anew: fewer entries, the first of them unlike the old.
    StartSimulator({{TInstrument::DefaultTrigger(), MakeSamples(6, 10)}});
    const TSyncResult next = Sync();
    EXPECT_EQ(next.Card, first.Card + 1);
    ASSERT_EQ(next.Recordings.size(), 1u);
    EXPECT_EQ(next.Recordings[0].State, TSyncedRecording::New);
    EXPECT_EQ(Index->CardRecordings("pec", first.Card).size(), 4u);
}

TEST_P(SyncTest, aVanishedInstrumentLeavesWhatCameWholeAndTheNextSyncGoesOn) {
    std::vector<TCardRecording> card = {{TInstrument::DefaultTrigger(), MakeSamples(1, 300)},
                                        {TInstrument::DefaultTrigger(), MakeSamples(2, 5000)},
                                        {TInstrument::DefaultTrigger(), MakeSamples(3, 80)}};
    StartSimulator(card);
    TFaults vanish;
    vanish.VanishAfterBytes = 40000;
    TSyncOptions options;
    options.Instrument = "pec";
    options.Port = Sim->SlavePath();
    // Set once the catalog has been read, so that the block it cuts is a recording's.
    class TVanishAfterCatalog : public IProgress {
    public:
        TVanishAfterCatalog(TSimulator& sim, TFaults faults) : Sim(sim), Faults(faults) {}
        void Start(const std::string&, const std::string&, int) override {
            if (++Starts == 3) // catalog, recording 0, then recording 1
                Sim.SetFaults(Faults);
        }
        void SetPosition(int) override {}
        void SetRange(int, int) override {}
        void Close() override {}

    private:
        TSimulator& Sim;
        TFaults Faults;
        int Starts = 0;
    } progress(*Sim, vanish);
    EXPECT_THROW(SyncInstrument(*Session, progress, *Files, *Index, options, nullptr), Exception);
    const int64_t cardNumber = Index->Card("pec");
    const auto held = Index->CardRecordings("pec", cardNumber);
    // Recording 0 is in; recording 1 never arrived whole and left nothing behind.
    EXPECT_EQ(held.size(), 1u);
    EXPECT_EQ(held.count(0), 1u);
    EXPECT_EQ(Files->Held().size(), 1u);
    for (const std::string& sha : Files->Held()) {
        std::string reason;
        EXPECT_TRUE(Files->Verify(sha, reason)) << sha << ": " << reason;
    }
    // Back again: the next sync fetches what is missing and nothing twice.
    StartSimulator(card);
    Sim->ClearReceivedLines();
    const TSyncResult next = Sync();
    EXPECT_EQ(next.Recordings[1].State, TSyncedRecording::New);
    EXPECT_EQ(next.Recordings[2].State, TSyncedRecording::New);
    EXPECT_EQ(Received(),
              (std::vector<std::string>{":DATA:CAT?", ":DATA:REC? 1,1", ":DATA:REC? 2,1"}));
}

TEST_P(SyncTest, leftoversOfAKilledSyncAreTidied) {
    Sync();
    // A stored file that the index never got (killed between the rename and the commit) ...
    const TStoredFile orphan = Files->Store(MakeSamples(42, 123), Never);
    // ... a temporary of a sync that is dead, and one of a sync that still runs (this one).
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    waitpid(child, nullptr, 0);
    const fs::path dead =
        fs::path(Files->Path()) / (".part-" + HostName() + "-" + std::to_string(child) + "-0.vrec");
    const fs::path live = fs::path(Files->Path()) /
                          (".part-" + HostName() + "-" + std::to_string(getpid()) + "-99.vrec");
    std::ofstream(dead) << "half";
    std::ofstream(live) << "being written";
    TidyArchive(*Files, *Index);
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_TRUE(fs::exists(live));
    EXPECT_TRUE(Index->HasFile(orphan.Sha256));
    // A damaged file under a hash name is not indexed as if it were sound.
    const std::string fake(64, 'b');
    std::ofstream(Files->FileFor(fake)) << "not a recording";
    TidyArchive(*Files, *Index);
    EXPECT_FALSE(Index->HasFile(fake));
    EXPECT_EQ(Index->Files().size(), 4u); // the card's three and the orphan
}

INSTANTIATE_TEST_SUITE_P(Backends, SyncTest, testing::Values(TBackend::Sqlite, TBackend::Postgres),
                         [](const auto& p) { return BackendName(p.param); });

} // namespace
