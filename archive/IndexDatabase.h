#pragma once
// The archive's index behind one small interface: SQLite in the archive folder, or a PostgreSQL
// server that several machines share. Both take the same statements, with their parameters
// written $1, $2 ... and always bound, never spliced into the text.

#include "platform/Exception.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// A failure of the database: its own message, and whether it is a clash of unique keys or of
// concurrent transactions (which a caller may simply retry).
class EIndexDatabase : public Exception {
public:
    EIndexDatabase(std::string message, bool conflict = false)
        : Exception(std::move(message)), Conflict(conflict) {}
    bool Conflict;
};

using TSqlValue = std::variant<std::monostate, int64_t, std::string>;
using TSqlRow = std::vector<std::optional<std::string>>;

class IIndexDatabase {
public:
    virtual ~IIndexDatabase() = default;
    // Runs one statement; the rows it yields, each column as text (null: none).
    virtual std::vector<TSqlRow> Run(const std::string& sql,
                                     const std::vector<TSqlValue>& params = {}) = 0;
    // Begins a transaction that writes: SQLite takes its write lock at once, so that two writers
    // queue instead of deadlocking on the upgrade.
    virtual void Begin() = 0;
    // "sqlite" or "postgresql".
    virtual std::string Kind() const = 0;
    // Where the index is, fit to show: a file, or the server without its password.
    virtual std::string Where() const = 0;
};

// SQLite in `file` (made on first use), with a write-ahead log.
std::unique_ptr<IIndexDatabase> OpenSqliteIndex(const std::string& file);
// A connection string or URL as libpq takes it (postgresql://...). The password, if any, comes
// from the URL, PGPASSWORD or the password file, and is never shown.
std::unique_ptr<IIndexDatabase> OpenPostgresIndex(const std::string& url);

// `url` empty or "sqlite:FILE": SQLite (FILE, or index.sqlite in `folder`); postgresql:// or
// postgres://: PostgreSQL. Anything else throws EIndexDatabase.
std::unique_ptr<IIndexDatabase> OpenIndexDatabase(const std::string& url,
                                                  const std::string& folder);

// The URL with any password left out, for messages.
std::string UrlWithoutPassword(const std::string& url);
