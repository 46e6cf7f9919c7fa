#pragma once
// What the archive's index holds and every statement on it, the same for SQLite and PostgreSQL.
// A recording is one row per instrument, card and catalog position, pointing to the file that
// holds its samples; the file is named by its SHA-256, so two entries with the same samples share
// it. Unique keys and one transaction per recording keep two syncs at once from storing anything
// twice.

#include "archive/IndexDatabase.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct TArchivedRecording {
    std::string Instrument; // the name the operator gave the instrument (the port by default)
    int64_t Card = 0;       // which filling of the instrument's card: one more after each erase
    int64_t Position = 0;   // in the catalog
    std::string Entry;      // the catalog entry's fields, as CatalogEntryKey makes them
    std::string Port;
    std::string Name;   // "<instrument> #<position> <first sample>", what text search sees
    std::string Sha256; // of the whole recording file
    int64_t Samples = 0;
    int64_t Bytes = 0;       // of the file
    std::string FirstSample; // "2008-12-31 23:59:58.07"; empty for an empty recording
    std::string LastSample;
    std::string Downloaded; // UTC, "2027-01-04T05:06:07Z"
    bool Complete = false;  // as many samples as the catalog entry announced
};

struct TArchiveFilter {
    std::string Instrument; // exact; empty: any
    std::string From, To;   // "YYYY-MM-DD[ HH:MM:SS]": recordings that overlap the span
    std::string Text;       // in the name, any case; empty: any
    int64_t Limit = -1;     // at most this many, newest first; -1: all
};

struct TArchiveEvent {
    std::string At, Instrument, Text;
};

class TArchiveIndex {
public:
    // Makes the tables on first use.
    explicit TArchiveIndex(IIndexDatabase& db);

    IIndexDatabase& Database() { return Db; }

    // The instrument's current card (0 before its first erase).
    int64_t Card(const std::string& instrument);
    // Starts a new card for the instrument, before its card is erased: what comes after is never
    // taken for what was there before.
    void NextCard(const std::string& instrument);

    // The recordings held of one card, by position.
    std::map<int64_t, TArchivedRecording> CardRecordings(const std::string& instrument,
                                                         int64_t card);
    bool HasFile(const std::string& sha256);

    // In one transaction: the file (unless known), the recording (replacing an incomplete one at
    // its position) and a line in the log.
    void Add(const TArchivedRecording& recording, const std::string& logLine);
    // A verified file that no entry yet names (a sync killed between storing and indexing).
    void AddFile(const std::string& sha256, int64_t bytes, int64_t samples);

    std::vector<TArchivedRecording> Search(const TArchiveFilter& filter);
    // Every file the index knows, with its size.
    std::vector<std::pair<std::string, int64_t>> Files();
    // Of any card; empty when none.
    std::vector<TArchivedRecording> WithHash(const std::string& sha256prefix);

    void Log(const std::string& instrument, const std::string& text);
    std::vector<TArchiveEvent> Events(int64_t limit);

private:
    // Runs `work` in a transaction, again when it clashed with another writer.
    template <typename F> void InTransaction(F&& work);

    IIndexDatabase& Db;
};

// The catalog entry's fields as one text: what matches an entry on the card to the archive.
struct TCatalogRecord;
std::string CatalogEntryKey(const TCatalogRecord& entry);
// The current time in UTC, as Downloaded holds it.
std::string UtcNow();
