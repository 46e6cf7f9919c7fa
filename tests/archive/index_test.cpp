// The archive's index, the same suite on SQLite and on a real PostgreSQL server: what an entry
// holds, one file for equal samples, the card after an erase, the search's filters, parameters
// that stay data, and several writers at once storing nothing twice.

#include "ArchiveTestSupport.h"
#include "archive/ArchiveIndex.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

TArchivedRecording Recording(const std::string& instrument, int64_t position,
                             const std::string& sha, const std::string& first,
                             const std::string& last, bool complete = true) {
    TArchivedRecording r;
    r.Instrument = instrument;
    r.Position = position;
    r.Entry = std::to_string(100 + position) + ",2,0,0,1,0,5,0";
    r.Port = "/dev/ttyUSB0";
    r.Name = instrument + " #" + std::to_string(position) + " " + first;
    r.Sha256 = sha;
    r.Samples = 100 + position;
    r.Bytes = 16 * r.Samples + 92;
    r.FirstSample = first;
    r.LastSample = last;
    r.Downloaded = "2027-01-04T05:06:07Z";
    r.Complete = complete;
    return r;
}

std::string Sha(int n) {
    std::string text = std::to_string(n);
    return std::string(64 - text.size(), 'a') + text;
}

class IndexTest : public testing::TestWithParam<TBackend> {
protected:
    void SetUp() override {
        Folder = FreshFolder("varnik-index-");
        Url = FreshIndexUrl(GetParam(), Folder);
        Db = OpenIndexDatabase(Url, Folder.string());
        Index = std::make_unique<TArchiveIndex>(*Db);
    }
    std::filesystem::path Folder;
    std::string Url;
    std::unique_ptr<IIndexDatabase> Db;
    std::unique_ptr<TArchiveIndex> Index;
};

TEST_P(IndexTest, anEntryReadsBackAsStored) {
    const TArchivedRecording r =
        Recording("pec 1", 3, Sha(1), "2026-01-02 03:04:05.06", "2026-01-02 04:00:00.00");
    Index->Add(r, "stored");
    const auto held = Index->CardRecordings("pec 1", 0);
    ASSERT_EQ(held.size(), 1u);
    const TArchivedRecording& back = held.at(3);
    EXPECT_EQ(back.Instrument, r.Instrument);
    EXPECT_EQ(back.Entry, r.Entry);
    EXPECT_EQ(back.Port, r.Port);
    EXPECT_EQ(back.Name, r.Name);
    EXPECT_EQ(back.Sha256, r.Sha256);
    EXPECT_EQ(back.Samples, r.Samples);
    EXPECT_EQ(back.Bytes, r.Bytes);
    EXPECT_EQ(back.FirstSample, r.FirstSample);
    EXPECT_EQ(back.LastSample, r.LastSample);
    EXPECT_EQ(back.Downloaded, r.Downloaded);
    EXPECT_TRUE(back.Complete);
    EXPECT_TRUE(Index->HasFile(Sha(1)));
    EXPECT_FALSE(Index->HasFile(Sha(2)));
    EXPECT_TRUE(Index->CardRecordings("pec 2", 0).empty());
    const auto events = Index->Events(10);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].Instrument, "pec 1");
    EXPECT_EQ(events[0].Text, "stored");
}

TEST_P(IndexTest, equalSamplesShareOneFile) {
    Index->Add(Recording("a", 0, Sha(7), "2026-01-01", "2026-01-01"), "");
    Index->Add(Recording("a", 1, Sha(7), "2026-01-01", "2026-01-01"), "");
    Index->Add(Recording("b", 0, Sha(7), "2026-01-01", "2026-01-01"), "");
    EXPECT_EQ(Index->Files().size(), 1u);
    EXPECT_EQ(Index->WithHash(Sha(7).substr(0, 10)).size(), 3u);
}

TEST_P(IndexTest, aCompleteEntryStaysAndAnIncompleteOneIsReplaced) {
    Index->Add(Recording("a", 0, Sha(1), "2026-01-01", "2026-01-01", false), "");
    Index->Add(Recording("a", 0, Sha(2), "2026-01-01", "2026-01-02", true), "");
    EXPECT_EQ(Index->CardRecordings("a", 0).at(0).Sha256, Sha(2));
    // A complete recording is never overwritten, whoever else stores that position.
    Index->Add(Recording("a", 0, Sha(3), "2026-01-01", "2026-01-03", true), "");
    EXPECT_EQ(Index->CardRecordings("a", 0).at(0).Sha256, Sha(2));
}

TEST_P(IndexTest, aNewCardKeepsTheOldOnesRecordingsApart) {
    EXPECT_EQ(Index->Card("a"), 0);
    Index->Add(Recording("a", 0, Sha(1), "2026-01-01", "2026-01-01"), "");
    Index->NextCard("a");
    EXPECT_EQ(Index->Card("a"), 1);
    EXPECT_EQ(Index->Card("b"), 0);
    EXPECT_TRUE(Index->CardRecordings("a", 1).empty());
    TArchivedRecording next = Recording("a", 0, Sha(2), "2026-02-01", "2026-02-01");
    next.Card = 1;
    Index->Add(next, "");
    EXPECT_EQ(Index->CardRecordings("a", 0).at(0).Sha256, Sha(1));
    EXPECT_EQ(Index->CardRecordings("a", 1).at(0).Sha256, Sha(2));
    Index->NextCard("a");
    EXPECT_EQ(Index->Card("a"), 2);
}

TEST_P(IndexTest, searchFindsByInstrumentSpanAndText) {
    Index->Add(Recording("pec", 0, Sha(0), "2026-01-01 08:00:00.00", "2026-01-01 09:00:00.00"), "");
    Index->Add(Recording("pec", 1, Sha(1), "2026-01-02 23:00:00.00", "2026-01-03 01:00:00.00"), "");
    Index->Add(Recording("pec", 2, Sha(2), "2026-01-05 10:00:00.00", "2026-01-05 10:30:00.00"), "");
    TArchivedRecording odd =
        Recording("lis 50%_x", 0, Sha(3), "2026-01-04 00:00:00.00", "2026-01-04 01:00:00.00");
    Index->Add(odd, "");
    auto positions = [&](const TArchiveFilter& f) {
        std::vector<std::string> found;
        for (const TArchivedRecording& r : Index->Search(f))
            found.push_back(r.Instrument + "#" + std::to_string(r.Position));
        return found;
    };
    using V = std::vector<std::string>;
    struct TCase {
        const char* Label;
        TArchiveFilter Filter;
        V Expected;
    } cases[] = {
        {"all, newest first", {}, {"pec#2", "lis 50%_x#0", "pec#1", "pec#0"}},
        {"one instrument", {"pec", "", "", "", -1}, {"pec#2", "pec#1", "pec#0"}},
        {"no such instrument", {"pe", "", "", "", -1}, {}},
        {"span overlapping across midnight", {"", "2026-01-03", "2026-01-03", "", -1}, {"pec#1"}},
        {"span from a time", {"", "2026-01-04 00:30", "", "", -1}, {"pec#2", "lis 50%_x#0"}},
        {"span up to a date takes its whole day",
         {"", "", "2026-01-02", "", -1},
         {"pec#1", "pec#0"}},
        {"text in any case", {"", "", "", "PEC #1", -1}, {"pec#1"}},
        {"percent and underscore are plain text", {"", "", "", "50%_", -1}, {"lis 50%_x#0"}},
        {"underscore matches only itself", {"", "", "", "0%x", -1}, {}},
        {"limit", {"", "", "", "", 2}, {"pec#2", "lis 50%_x#0"}},
        {"everything at once", {"pec", "2026-01-01", "2026-01-04", "#0", -1}, {"pec#0"}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(positions(c.Filter), c.Expected) << c.Label;
}

TEST_P(IndexTest, parametersStayData) {
    const std::string hostile = "x'); DROP TABLE varnik_files; --";
    Index->Add(Recording(hostile, 0, Sha(1), "2026-01-01", "2026-01-01"), hostile);
    TArchiveFilter filter;
    filter.Text = "DROP TABLE";
    const auto found = Index->Search(filter);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].Instrument, hostile);
    EXPECT_EQ(Index->Files().size(), 1u);
    EXPECT_EQ(Index->Events(1).at(0).Text, hostile);
}

TEST_P(IndexTest, writersAtOnceStoreEachRecordingOnce) {
    // Four syncs of the same card at once, each with its own connection, as two machines (or
    // two runs on one) would be.
    constexpr int Writers = 4, Recordings = 40;
    std::vector<std::thread> threads;
    std::vector<std::string> failures(Writers);
    for (int w = 0; w < Writers; ++w)
        threads.emplace_back([&, w] {
            try {
                auto db = OpenIndexDatabase(Url, Folder.string());
                TArchiveIndex index(*db);
                for (int i = 0; i < Recordings; ++i) {
                    const int n = (i + w * 7) % Recordings;
                    index.Add(Recording("pec", n, Sha(n % 30), "2026-01-01", "2026-01-01"),
                              "stored by " + std::to_string(w));
                }
            } catch (const Exception& e) {
                failures[static_cast<size_t>(w)] = e.Message;
            }
        });
    for (std::thread& t : threads)
        t.join();
    for (const std::string& failure : failures)
        EXPECT_EQ(failure, "");
    EXPECT_EQ(Index->CardRecordings("pec", 0).size(), size_t(Recordings));
    EXPECT_EQ(Index->Files().size(), 30u);
    EXPECT_EQ(Index->Events(1000).size(), size_t(Writers * Recordings));
}

TEST_P(IndexTest, tablesMadeTwiceAreTheSameTables) {
    Index->Add(Recording("a", 0, Sha(1), "2026-01-01", "2026-01-01"), "");
    auto again = OpenIndexDatabase(Url, Folder.string());
    TArchiveIndex second(*again);
    EXPECT_EQ(second.CardRecordings("a", 0).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Backends, IndexTest, testing::Values(TBackend::Sqlite, TBackend::Postgres),
                         [](const auto& p) { return BackendName(p.param); });

TEST(IndexUrl, passwordsAreNeverShown) {
    EXPECT_EQ(UrlWithoutPassword("postgresql://varnik:s3cret@db.lab:5432/archive"),
              "postgresql://varnik:***@db.lab:5432/archive");
    EXPECT_EQ(UrlWithoutPassword("postgresql://varnik@db.lab/archive?password=s3cret&x=1"),
              "postgresql://varnik@db.lab/archive?password=***&x=1");
    EXPECT_EQ(UrlWithoutPassword("postgresql://db.lab/archive"), "postgresql://db.lab/archive");
    EXPECT_EQ(UrlWithoutPassword("host=db password=s3cret dbname=a"),
              "host=db password=*** dbname=a");
}

TEST(IndexUrl, aWrongServerIsReportedWithoutItsPassword) {
    try {
        OpenIndexDatabase("postgresql://varnik:s3cret@127.0.0.1:1/none", "/tmp");
        FAIL() << "connected to nothing";
    } catch (const EIndexDatabase& e) {
        EXPECT_EQ(e.Message.find("s3cret"), std::string::npos) << e.Message;
        EXPECT_NE(e.Message.find("127.0.0.1"), std::string::npos) << e.Message;
    }
    EXPECT_THROW(OpenIndexDatabase("mysql://x", "/tmp"), EIndexDatabase);
}

} // namespace
