/*
 * Copies the recordings of an instrument's card into the archive and, when asked, erases the card
 * once they have all been verified. A recording is matched by instrument, card number, position
 * and catalog key; MatchCard settles the card number first, and the lookups after it depend on
 * that. What is missing or incomplete is read, stored as a file and only then indexed, so an
 * interruption between the two leaves a file without a row, which TidyArchive picks up.
 * ArchiveDownload takes the same path for samples already read, and HeldEntries only looks.
 */
#include "archive/ArchiveSync.h"

#include "session/InstrumentSession.h"

#include "platform/CancelToken.h"
#include "protocol/Progress.h"
#include "protocol/varnik.h"

#include <filesystem>
#include <set>

namespace {

// What a recording at a position of the current card is known as.
TArchivedRecording Describe(const TSyncOptions& options, const std::string& instrument,
                            int64_t card, int64_t position, const TCatalogRecord& entry,
                            const std::vector<TFSData>& records, const TStoredFile& stored) {
    TArchivedRecording r;
    r.Instrument = instrument;
    r.Card = card;
    r.Position = position;
    r.Entry = CatalogEntryKey(entry);
    r.Port = options.Port;
    r.Sha256 = stored.Sha256;
    r.Bytes = stored.Bytes;
    r.Samples = static_cast<int64_t>(records.size());
    // An empty recording keeps both times empty and is named like lab #3; one with samples is
    // named like lab #3 2008-12-31 23:59:58.07.
    if (!records.empty()) {
        r.FirstSample = SampleTime(records.front());
        r.LastSample = SampleTime(records.back());
    }
    r.Name = instrument + " #" + std::to_string(position) +
             (r.FirstSample.empty() ? "" : " " + r.FirstSample);
    r.Downloaded = UtcNow();
    // A recording still growing when the catalog was read is fetched again next time.
    r.Complete = records.size() == entry.RecordCount;
    return r;
}

// A held recording whose file went missing or was damaged, fetched again from the card that still
// holds it; false, with `reason` saying why, when that did not put the file right.
template <typename F>
bool Refetch(TInstrumentSession& session, IProgress& progress, TArchiveFolder& folder,
             TArchiveIndex& index, const TSyncOptions& options, size_t position,
             const TArchivedRecording& held, std::string& reason, F&& tell) {
    // Stands in when the options carry no cancel; nothing sets it.
    const TCancelToken never;
    std::vector<TFSData> records;
    TRecordVector sink(records);
    session.ReadRecords(progress, static_cast<uint32_t>(position), sink);
    const TStoredFile stored = folder.Store(records, options.Cancel ? *options.Cancel : never);
    // Store has already put the samples under their own hash, so when the hashes agree the bad or
    // missing file has been replaced by the rename; otherwise it is untouched.
    if (stored.Sha256 != held.Sha256) {
        // The card's samples are not those archived under this entry: keep both, erase nothing.
        index.AddFile(stored.Sha256, stored.Bytes, static_cast<int64_t>(records.size()));
        reason += ", and the card's recording is now another one (" + stored.Sha256 + ")";
        return false;
    }
    std::string again;
    // The reason arrives holding Verify's first finding and is extended, so the operator reads for
    // example: missing, and still missing after fetching it again.
    if (!folder.Verify(held.Sha256, again)) {
        reason += ", and still " + again + " after fetching it again";
        return false;
    }
    tell("#" + std::to_string(position) + " its file was " + reason +
             "; fetched again from the card and stored as " + held.Sha256,
         true);
    return true;
}

} // namespace

std::string SampleTime(const TFSData& sample) {
    // "2008.12.31 23:59:58.07" with the date's points as dashes.
    std::string text = TimeStampToStr(sample.Time);
    // Only the first ten characters, the date, are changed, so the point before the hundredths
    // stays. With dashes the text compares directly with a filter's From and To.
    for (size_t i = 0; i < text.size() && i < 10; ++i)
        if (text[i] == '.')
            text[i] = '-';
    return text;
}

namespace {

// The instrument's card that the catalog shows; without `tell` nothing is changed and -1 says that
// the card is not the one archived.
int64_t MatchCard(TArchiveIndex& index, const std::string& instrument,
                  const std::vector<TCatalogRecord>& catalog,
                  const std::function<void(const std::string&, bool)>& tell) {
    // One complete recording that disagrees with the catalog decides for the whole card, since
    // positions count from 0 on each card and a new entry could otherwise match an old row by
    // chance.
    int64_t card = index.Card(instrument);
    const std::map<int64_t, TArchivedRecording> held = index.CardRecordings(instrument, card);
    // A card that no longer shows what the archive holds of it was erased or changed elsewhere:
    // its entries are a new card's, however alike they look.
    for (const auto& [position, recording] : held) {
        // An incomplete row may well differ by now without the card having changed: the sample
        // count is part of the key, and it rises while a recording grows.
        if (!recording.Complete)
            continue;
        // The bound is tested first, as the archive may hold position 5 while the catalog has only
        // 3 entries; that alone shows a changed card.
        if (position >= static_cast<int64_t>(catalog.size()) ||
            CatalogEntryKey(catalog[static_cast<size_t>(position)]) != recording.Entry) {
            if (!tell)
                return -1;
            index.NextCard(instrument);
            // Read back because NextCard returns nothing. The loop must stop after this: held
            // still lists the old card's rows.
            card = index.Card(instrument);
            tell("the card no longer holds what was archived of it; its recordings are taken "
                 "as a new card's",
                 true);
            break;
        }
    }
    return card;
}

TSyncedRecording StoreRecording(TArchiveFolder& folder, TArchiveIndex& index,
                                const TSyncOptions& options, const std::string& instrument,
                                int64_t card, const std::vector<TCatalogRecord>& catalog,
                                size_t position, const std::vector<TFSData>& records,
                                const std::function<void(const std::string&)>& log) {
    const TCancelToken never;
    const TStoredFile stored = folder.Store(records, options.Cancel ? *options.Cancel : never);
    // Asked before Add, which would make the answer true for each file.
    const bool already = index.HasFile(stored.Sha256);
    const TArchivedRecording recording =
        Describe(options, instrument, card, static_cast<int64_t>(position), catalog[position],
                 records, stored);
    const std::string line =
        "#" + std::to_string(position) + " " + std::to_string(records.size()) + " samples " +
        (already ? "already held as " : "stored as ") + stored.Sha256 +
        (recording.Complete ? ""
                            : " (incomplete: the catalog announced " +
                                  std::to_string(catalog[position].RecordCount) + ")");
    // The file is in its place before its row is written, so the row does not point to a file
    // still to come. The caller's log follows Add, so a failed insert is not announced as held.
    index.Add(recording, line);
    if (log)
        log(instrument + ": " + line);
    TSyncedRecording synced;
    synced.Position = static_cast<int64_t>(position);
    synced.Sha256 = stored.Sha256;
    synced.Samples = recording.Samples;
    synced.State = recording.Complete ? TSyncedRecording::New : TSyncedRecording::Incomplete;
    return synced;
}

} // namespace

std::vector<bool> HeldEntries(TArchiveIndex& index, const std::string& instrument,
                              const std::vector<TCatalogRecord>& catalog) {
    std::vector<bool> marks(catalog.size(), false);
    // The empty function keeps MatchCard from writing: a changed card gives -1 and no marks,
    // instead of a new card number.
    const int64_t card = MatchCard(index, instrument, catalog, {});
    if (card < 0)
        return marks;
    for (const auto& [position, recording] : index.CardRecordings(instrument, card))
        if (recording.Complete && position < static_cast<int64_t>(catalog.size()) &&
            recording.Entry == CatalogEntryKey(catalog[static_cast<size_t>(position)]))
            marks[static_cast<size_t>(position)] = true;
    return marks;
}

TSyncedRecording ArchiveDownload(TArchiveFolder& folder, TArchiveIndex& index,
                                 const TSyncOptions& options,
                                 const std::vector<TCatalogRecord>& catalog, size_t position,
                                 const std::vector<TFSData>& records,
                                 const std::function<void(const std::string&)>& log) {
    const std::string instrument = options.Instrument.empty() ? options.Port : options.Instrument;
    auto tell = [&](const std::string& line, bool) {
        if (log)
            log(instrument + ": " + line);
        index.Log(instrument, line);
    };
    // This comes first because it may move to a new card, whose rows are then the ones to look in.
    const int64_t card = MatchCard(index, instrument, catalog, tell);
    const auto held = index.CardRecordings(instrument, card);
    const auto found = held.find(static_cast<int64_t>(position));
    // A complete match returns without writing the given samples; an incomplete one goes on and is
    // replaced.
    if (found != held.end() && found->second.Complete &&
        found->second.Entry == CatalogEntryKey(catalog[position])) {
        TSyncedRecording synced;
        synced.Position = static_cast<int64_t>(position);
        synced.Sha256 = found->second.Sha256;
        synced.Samples = found->second.Samples;
        return synced;
    }
    return StoreRecording(folder, index, options, instrument, card, catalog, position, records,
                          log);
}

void TidyArchive(TArchiveFolder& folder, TArchiveIndex& index) {
    folder.RemoveLeftovers();
    std::set<std::string> known;
    for (const auto& [sha256, bytes] : index.Files())
        known.insert(sha256);
    // A file without a row can come from a run that stopped between storing and indexing. It is
    // adopted only when it verifies; a bad one stays in the folder, unlisted.
    for (const std::string& sha256 : folder.Held()) {
        if (known.count(sha256))
            continue;
        std::string reason;
        int64_t samples = 0;
        if (folder.Verify(sha256, reason, &samples)) {
            std::error_code error;
            const auto bytes = std::filesystem::file_size(folder.FileFor(sha256), error);
            if (!error)
                index.AddFile(sha256, static_cast<int64_t>(bytes), samples);
        }
    }
}

TSyncResult SyncInstrument(TInstrumentSession& session, IProgress& progress, TArchiveFolder& folder,
                           TArchiveIndex& index, const TSyncOptions& options,
                           const std::function<void(const std::string&)>& log) {
    TSyncResult result;
    result.Instrument = options.Instrument.empty() ? options.Port : options.Instrument;
    const std::string& instrument = result.Instrument;
    auto tell = [&](const std::string& line, bool toIndex) {
        if (log)
            log(instrument + ": " + line);
        if (toIndex)
            index.Log(instrument, line);
    };

    std::vector<TCatalogRecord> catalog;
    session.ReadCatalog(progress, catalog);

    int64_t card = MatchCard(index, instrument, catalog, tell);
    std::map<int64_t, TArchivedRecording> held = index.CardRecordings(instrument, card);
    // This stays the number of the card that was read, even when the erase below starts the next
    // one.
    result.Card = card;

    for (size_t i = 0; i < catalog.size(); ++i) {
        const int64_t position = static_cast<int64_t>(i);
        TSyncedRecording synced;
        synced.Position = position;
        const auto found = held.find(position);
        // Held complete with the same key: no transfer, so a repeated run reads only what is
        // missing or incomplete.
        if (found != held.end() && found->second.Complete &&
            found->second.Entry == CatalogEntryKey(catalog[i])) {
            synced.Sha256 = found->second.Sha256;
            synced.Samples = found->second.Samples;
            result.Recordings.push_back(synced);
            continue;
        }
        std::vector<TFSData> records;
        TRecordVector sink(records);
        session.ReadRecords(progress, static_cast<uint32_t>(i), sink);
        // Each recording is stored and indexed before the next is read, so a run broken off at the
        // tenth keeps the first nine.
        synced = StoreRecording(folder, index, options, instrument, card, catalog, i, records, log);
        result.Recordings.push_back(synced);
    }
    if (!options.EraseAfterVerify)
        return result;

    // Checked afresh from the index and the files, not from what this run believes it stored.
    held = index.CardRecordings(instrument, card);
    // A single entry in NotErased forbids the erase. The loop gathers them rather than stopping at
    // the first, so that the result names each recording that stands in the way.
    for (size_t i = 0; i < catalog.size(); ++i) {
        const std::string which = "#" + std::to_string(i) + ": ";
        const auto found = held.find(static_cast<int64_t>(i));
        std::string reason;
        // The tests run from cheap to costly: lookup, flag, then hashing and reading the whole
        // file. Refetch is tried only when that fails, while the card still has its samples, and
        // its success adds nothing to NotErased.
        if (found == held.end() || found->second.Entry != CatalogEntryKey(catalog[i]))
            result.NotErased.push_back(which + "not in the archive");
        else if (!found->second.Complete)
            result.NotErased.push_back(which + "in the archive incomplete");
        else if (!folder.Verify(found->second.Sha256, reason) &&
                 !Refetch(session, progress, folder, index, options, i, found->second, reason,
                          tell))
            result.NotErased.push_back(which + "its file " + found->second.Sha256 + " is " +
                                       reason);
    }
    if (result.NotErased.empty()) {
        // A recording made while this sync ran is on no catalog it read: read it once more, so
        // that the erase takes only what was checked.
        std::vector<TCatalogRecord> now;
        session.ReadCatalog(progress, now);
        // Sizes come first, so that the loop never reads past the shorter catalog, then key by
        // key. A recording that grew meanwhile differs too, since its count is in the key.
        bool same = now.size() == catalog.size();
        for (size_t i = 0; same && i < now.size(); ++i)
            same = CatalogEntryKey(now[i]) == CatalogEntryKey(catalog[i]);
        if (!same)
            result.NotErased.push_back("the card's catalog changed during the sync (" +
                                       std::to_string(catalog.size()) + " recordings, now " +
                                       std::to_string(now.size()) + ")");
    }
    if (!result.NotErased.empty()) {
        // Three reasons are logged as the first one and "(and 2 more)"; the full list goes back in
        // the result.
        tell("card not erased: " + result.NotErased.front() +
                 (result.NotErased.size() > 1
                      ? " (and " + std::to_string(result.NotErased.size() - 1) + " more)"
                      : ""),
             true);
        return result;
    }
    // The new card begins before the erase: should the erase fail or the run die in it, the
    // next sync fetches again rather than take new recordings for the old.
    index.NextCard(instrument);
    session.EraseCard();
    // Reached only when EraseCard did not throw.
    result.Erased = true;
    tell("card erased after all " + std::to_string(catalog.size()) +
             " recordings were verified in the archive",
         true);
    return result;
}
