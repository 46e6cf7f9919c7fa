#pragma once
// What the archive's tests share: a real PostgreSQL server started once for the test program
// (and stopped at its end), a fresh index of either kind for each test, and recordings to sync.

#include "archive/IndexDatabase.h"

#include "protocol/Records.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

enum class TBackend { Sqlite, Postgres };

std::string BackendName(TBackend backend);

// An empty folder of the running test's own under /tmp.
std::filesystem::path FreshFolder(const std::string& prefix);

// The URL of a fresh, empty index: an SQLite file in `folder`, or a new database on the shared
// server. Fails the test (throws) when the server cannot be started.
std::string FreshIndexUrl(TBackend backend, const std::filesystem::path& folder);

// `count` samples whose values and time stamps follow from `seed`.
std::vector<TFSData> MakeSamples(int seed, size_t count);

// The folder of tests/support, where pg-server.sh is.
std::string SupportFolder();
