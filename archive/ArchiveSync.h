#pragma once
// One sync of one instrument into the archive: the catalog, the recordings the archive does not
// hold yet (each stored, read back and indexed in one transaction), and on request the card
// erased, but only once every recording on it is in the archive and its file checks out.

#include "archive/ArchiveFolder.h"
#include "archive/ArchiveIndex.h"

#include <functional>
#include <string>
#include <vector>

class IProgress;
class TCancelToken;
class TInstrumentSession;

struct TSyncOptions {
    std::string Instrument; // the name the operator gave it; the port when empty
    std::string Port;
    bool EraseAfterVerify = false;
    const TCancelToken* Cancel = nullptr; // ends the storing of a file too
};

struct TSyncedRecording {
    int64_t Position = 0;
    std::string Sha256;
    int64_t Samples = 0;
    enum TState { Held, New, Incomplete } State = Held;
};

struct TSyncResult {
    std::string Instrument;
    int64_t Card = 0;
    std::vector<TSyncedRecording> Recordings; // one per catalog entry, in order
    bool Erased = false;
    // When the erase was asked for and refused: why, one line per recording.
    std::vector<std::string> NotErased;
};

// Made once per archive: removes the temporaries of dead syncs and indexes hash-named files
// that check out but that no entry names yet (a sync killed between the two steps).
void TidyArchive(TArchiveFolder& folder, TArchiveIndex& index);

// `log` gets one line per recording (UTF-8), which also goes to the index's log. Failures of the
// instrument, a file or the index are thrown as they came; what was stored before stays.
TSyncResult SyncInstrument(TInstrumentSession& session, IProgress& progress, TArchiveFolder& folder,
                           TArchiveIndex& index, const TSyncOptions& options,
                           const std::function<void(const std::string&)>& log);

// The ISO form of a sample's time stamp, "2008-12-31 23:59:58.07".
std::string SampleTime(const TFSData& sample);

// Which of the catalog's entries the archive holds whole, matched as a sync matches them; none
// when the card no longer shows what was archived of it. Changes nothing.
std::vector<bool> HeldEntries(TArchiveIndex& index, const std::string& instrument,
                              const std::vector<TCatalogRecord>& catalog);

// A recording downloaded from the catalog's `position` into the archive, as a sync stores it:
// nothing new when that entry is held already (State Held).
TSyncedRecording ArchiveDownload(TArchiveFolder& folder, TArchiveIndex& index,
                                 const TSyncOptions& options,
                                 const std::vector<TCatalogRecord>& catalog, size_t position,
                                 const std::vector<TFSData>& records,
                                 const std::function<void(const std::string&)>& log = {});
