/*
 * Turns archive operations into SQL that both SQLite and PostgreSQL accept, and rows of text back
 * into structs. The constructor runs the schema first, so that later statements find their tables.
 * Writes after that go through InTransaction, which repeats the whole work on a clash, while reads
 * run as single statements outside it. Times are kept as text whose order is the order in time, so
 * plain string comparison sorts and filters them.
 */
#include "archive/ArchiveIndex.h"

#include "protocol/Records.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

namespace {

// The order counts: varnik_recordings refers to varnik_files, and an index needs its table. IF NOT
// EXISTS lets the list run at each start, but a column edited here does not reach a table already
// made.
const char* const Schema[] = {
    "CREATE TABLE IF NOT EXISTS varnik_files ("
    " sha256 TEXT PRIMARY KEY, bytes BIGINT NOT NULL, samples BIGINT NOT NULL,"
    " stored_at TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS varnik_cards ("
    " instrument TEXT PRIMARY KEY, card BIGINT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS varnik_recordings ("
    " instrument TEXT NOT NULL, card BIGINT NOT NULL, position BIGINT NOT NULL,"
    " entry TEXT NOT NULL, port TEXT NOT NULL, name TEXT NOT NULL,"
    " sha256 TEXT NOT NULL REFERENCES varnik_files (sha256), samples BIGINT NOT NULL,"
    " first_sample TEXT NOT NULL, last_sample TEXT NOT NULL, downloaded TEXT NOT NULL,"
    " complete BIGINT NOT NULL, PRIMARY KEY (instrument, card, position))",
    "CREATE INDEX IF NOT EXISTS varnik_recordings_time ON varnik_recordings (first_sample)",
    "CREATE INDEX IF NOT EXISTS varnik_recordings_sha256 ON varnik_recordings (sha256)",
    "CREATE TABLE IF NOT EXISTS varnik_log ("
    " at TEXT NOT NULL, instrument TEXT NOT NULL, text TEXT NOT NULL)",
};

// FromRow reads these by number, so a column added here must be added there at the same place.
// Statements using the list must name varnik_recordings r and varnik_files f; only bytes comes
// from f.
const char* const RecordingColumns =
    "r.instrument, r.card, r.position, r.entry, r.port, r.name, r.sha256, r.samples, f.bytes,"
    " r.first_sample, r.last_sample, r.downloaded, r.complete";

int64_t Number(const std::optional<std::string>& text) {
    return text ? std::stoll(*text) : 0;
}

TArchivedRecording FromRow(const TSqlRow& row) {
    TArchivedRecording r;
    r.Instrument = row[0].value_or("");
    r.Card = Number(row[1]);
    r.Position = Number(row[2]);
    r.Entry = row[3].value_or("");
    r.Port = row[4].value_or("");
    r.Name = row[5].value_or("");
    r.Sha256 = row[6].value_or("");
    r.Samples = Number(row[7]);
    r.Bytes = Number(row[8]);
    r.FirstSample = row[9].value_or("");
    r.LastSample = row[10].value_or("");
    r.Downloaded = row[11].value_or("");
    r.Complete = Number(row[12]) != 0;
    return r;
}

// LIKE's own characters in the operator's text match only themselves.
std::string LikePattern(const std::string& text) {
    // The operator's 50% becomes %50!%%, where ! marks the next character as literal, as ESCAPE
    // '!' in Search declares. Empty text gives %%, which Search takes as no condition; a typed %
    // gives %!%% and stays a condition.
    std::string pattern = "%";
    for (const char c : text) {
        if (c == '%' || c == '_' || c == '!')
            pattern += '!';
        pattern += c;
    }
    return pattern + "%";
}

} // namespace

// Stored rows are compared with this text, so a change of format makes MatchCard take archived
// cards for changed ones. The 0xff mask prints a byte of -1 as 255, and nine significant digits
// tell any two different 32-bit floats apart.
std::string CatalogEntryKey(const TCatalogRecord& entry) {
    char text[160];
    std::snprintf(text, sizeof text, "%u,%u,%u,%u,%.9g,%.9g,%.9g,%.9g", entry.RecordCount,
                  entry.TriggerSource & 0xff, entry.ExtRising & 0xff, entry.ExtFalling & 0xff,
                  static_cast<double>(entry.Timer), static_cast<double>(entry.AlarmLow),
                  static_cast<double>(entry.AlarmHigh), static_cast<double>(entry.AlarmTInt));
    return text;
}

std::string UtcNow() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    // Fixed widths from the year down make the text sort by time, which Events relies on.
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

TArchiveIndex::TArchiveIndex(IIndexDatabase& db) : Db(db) {
    for (const char* statement : Schema) {
        // Two machines making the tables at once on PostgreSQL: one of them clashes, and then
        // finds them made.
        for (int attempt = 0;; ++attempt) {
            try {
                Db.Run(statement);
                break;
            } catch (const EIndexDatabase& e) {
                // Only clashes are retried: six tries at most with 50 ms between them, so a
                // lasting one surfaces after a quarter of a second of waiting.
                if (!e.Conflict || attempt == 5)
                    throw;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
    }
}

// The work may run up to 21 times, so it must do nothing but database statements: a rollback
// undoes nothing else. The waits grow from 10 to 200 ms, 2.1 seconds in all. COMMIT stands inside
// the try because a clash may show only there.
template <typename F> void TArchiveIndex::InTransaction(F&& work) {
    for (int attempt = 0;; ++attempt) {
        Db.Begin();
        try {
            work();
            Db.Run("COMMIT");
            return;
        } catch (const EIndexDatabase& e) {
            try {
                // A failed rollback is swallowed so that the first error is the one judged and
                // thrown on.
                Db.Run("ROLLBACK");
            } catch (const EIndexDatabase&) {
            }
            if (!e.Conflict || attempt == 20)
                throw;
        } catch (...) {
            try {
                Db.Run("ROLLBACK");
            } catch (const EIndexDatabase&) {
            }
            throw;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10 * (attempt + 1)));
    }
}

int64_t TArchiveIndex::Card(const std::string& instrument) {
    const auto rows = Db.Run("SELECT card FROM varnik_cards WHERE instrument = $1", {instrument});
    // No row means 0, and NextCard's first insert makes 1, so the first erase already gives a
    // different number.
    return rows.empty() ? 0 : Number(rows[0][0]);
}

void TArchiveIndex::NextCard(const std::string& instrument) {
    InTransaction([&] {
        // Adding in the statement itself, not reading and writing back, keeps two callers from
        // both making 5 out of 4.
        Db.Run("INSERT INTO varnik_cards (instrument, card) VALUES ($1, 1)"
               " ON CONFLICT (instrument) DO UPDATE SET card = varnik_cards.card + 1",
               {instrument});
    });
}

std::map<int64_t, TArchivedRecording> TArchiveIndex::CardRecordings(const std::string& instrument,
                                                                    int64_t card) {
    std::map<int64_t, TArchivedRecording> held;
    for (const TSqlRow& row :
         Db.Run(std::string("SELECT ") + RecordingColumns +
                    " FROM varnik_recordings r JOIN varnik_files f ON f.sha256 = r.sha256"
                    " WHERE r.instrument = $1 AND r.card = $2",
                {instrument, card})) {
        TArchivedRecording r = FromRow(row);
        held.emplace(r.Position, std::move(r));
    }
    return held;
}

bool TArchiveIndex::HasFile(const std::string& sha256) {
    return !Db.Run("SELECT 1 FROM varnik_files WHERE sha256 = $1", {sha256}).empty();
}

void TArchiveIndex::Add(const TArchivedRecording& r, const std::string& logLine) {
    InTransaction([&] {
        // The file's row comes first because the recording's row refers to it. A known hash keeps
        // its old row.
        Db.Run("INSERT INTO varnik_files (sha256, bytes, samples, stored_at)"
               " VALUES ($1, $2, $3, $4) ON CONFLICT (sha256) DO NOTHING",
               {r.Sha256, r.Bytes, r.Samples, r.Downloaded});
        // Only a row with complete = 0 is overwritten. On a complete one the update does nothing
        // and raises no error, so a finished recording can't be replaced by a later partial one.
        Db.Run("INSERT INTO varnik_recordings (instrument, card, position, entry, port, name,"
               " sha256, samples, first_sample, last_sample, downloaded, complete)"
               " VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12)"
               " ON CONFLICT (instrument, card, position) DO UPDATE SET entry = excluded.entry,"
               " port = excluded.port, name = excluded.name, sha256 = excluded.sha256,"
               " samples = excluded.samples, first_sample = excluded.first_sample,"
               " last_sample = excluded.last_sample, downloaded = excluded.downloaded,"
               " complete = excluded.complete WHERE varnik_recordings.complete = 0",
               {r.Instrument, r.Card, r.Position, r.Entry, r.Port, r.Name, r.Sha256, r.Samples,
                r.FirstSample, r.LastSample, r.Downloaded, int64_t(r.Complete ? 1 : 0)});
        // In the same transaction, so that the log never tells of a recording that was rolled
        // back.
        if (!logLine.empty())
            Db.Run("INSERT INTO varnik_log (at, instrument, text) VALUES ($1, $2, $3)",
                   {UtcNow(), r.Instrument, logLine});
    });
}

void TArchiveIndex::AddFile(const std::string& sha256, int64_t bytes, int64_t samples) {
    InTransaction([&] {
        Db.Run("INSERT INTO varnik_files (sha256, bytes, samples, stored_at)"
               " VALUES ($1, $2, $3, $4) ON CONFLICT (sha256) DO NOTHING",
               {sha256, bytes, samples, UtcNow()});
    });
}

// A To of ten characters gets 99 as its hour: 2024-05-01 99 sorts after 2024-05-01 23:59:59, so
// that day's samples still count. A negative Limit becomes the largest integer, because PostgreSQL
// refuses a negative LIMIT.
std::vector<TArchivedRecording> TArchiveIndex::Search(const TArchiveFilter& filter) {
    // One statement whatever is asked: an empty parameter matches everything.
    std::vector<TArchivedRecording> found;
    // Two spans overlap when neither begins after the other ends: samples of 1 to 5 March match a
    // search from 4 to 10 March, since 5 >= 4 and 1 <= 10. An empty recording has no times, so it
    // drops out as soon as From is given.
    for (const TSqlRow& row :
         Db.Run(std::string("SELECT ") + RecordingColumns +
                    " FROM varnik_recordings r JOIN varnik_files f ON f.sha256 = r.sha256"
                    " WHERE ($1 = '' OR r.instrument = $1)"
                    " AND ($2 = '' OR r.last_sample >= $2)"
                    " AND ($3 = '' OR r.first_sample <= $3)"
                    " AND ($4 = '%%' OR lower(r.name) LIKE lower($4) ESCAPE '!')"
                    " ORDER BY r.first_sample DESC, r.instrument, r.card, r.position"
                    " LIMIT $5",
                {filter.Instrument, filter.From,
                 // The whole last day of a span given as a date.
                 filter.To.empty() || filter.To.size() > 10 ? filter.To : filter.To + " 99",
                 LikePattern(filter.Text), filter.Limit < 0 ? INT64_MAX : filter.Limit}))
        found.push_back(FromRow(row));
    return found;
}

std::vector<std::pair<std::string, int64_t>> TArchiveIndex::Files() {
    std::vector<std::pair<std::string, int64_t>> files;
    for (const TSqlRow& row : Db.Run("SELECT sha256, bytes FROM varnik_files ORDER BY sha256"))
        files.emplace_back(row[0].value_or(""), Number(row[1]));
    return files;
}

std::vector<TArchivedRecording> TArchiveIndex::WithHash(const std::string& sha256prefix) {
    std::vector<TArchivedRecording> found;
    for (const TSqlRow& row :
         Db.Run(std::string("SELECT ") + RecordingColumns +
                    " FROM varnik_recordings r JOIN varnik_files f ON f.sha256 = r.sha256"
                    " WHERE r.sha256 LIKE $1 ORDER BY r.instrument, r.card, r.position",
                {sha256prefix + "%"}))
        found.push_back(FromRow(row));
    return found;
}

void TArchiveIndex::Log(const std::string& instrument, const std::string& text) {
    InTransaction([&] {
        Db.Run("INSERT INTO varnik_log (at, instrument, text) VALUES ($1, $2, $3)",
               {UtcNow(), instrument, text});
    });
}

std::vector<TArchiveEvent> TArchiveIndex::Events(int64_t limit) {
    std::vector<TArchiveEvent> events;
    for (const TSqlRow& row :
         Db.Run("SELECT at, instrument, text FROM varnik_log ORDER BY at DESC LIMIT $1", {limit}))
        events.push_back({row[0].value_or(""), row[1].value_or(""), row[2].value_or("")});
    return events;
}
