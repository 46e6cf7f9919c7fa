// The index in SQLite: one file, a write-ahead log so that a reader never waits for a writer, and
// a busy wait so that two syncs on one machine take turns instead of failing.
#include "archive/IndexDatabase.h"

#include "platform/Cp1250.h"

#include <sqlite3.h>

namespace {

// Owns one SQLite connection. Run does all the work, for the settings made in the constructor as
// well, and every failure after opening goes through Fail.
class TSqliteIndex : public IIndexDatabase {
public:
    explicit TSqliteIndex(const std::string& file) : File(file) {
        if (sqlite3_open_v2(file.c_str(), &Db,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                            nullptr) != SQLITE_OK) {
            // A failed open usually still leaves a handle, which holds the message and must be
            // closed. The text is copied first because closing frees it.
            const std::string message = Db ? sqlite3_errmsg(Db) : "out of memory";
            sqlite3_close(Db);
            throw EIndexDatabase(Utf8ToCp1250(file + ": " + message));
        }
        sqlite3_busy_timeout(Db, 60000);
        Run("PRAGMA journal_mode=WAL", {});
        // With FULL the log is synced at each commit, so that a committed transaction outlasts a
        // power cut.
        Run("PRAGMA synchronous=FULL", {});
        // SQLite keeps this setting per connection, so it has to be made on every open.
        Run("PRAGMA foreign_keys=ON", {});
    }
    ~TSqliteIndex() override { sqlite3_close(Db); }

    std::vector<TSqlRow> Run(const std::string& sql,
                             const std::vector<TSqlValue>& params) override {
        sqlite3_stmt* statement = nullptr;
        // Only the first statement in the text is compiled and the rest is not reported, so each
        // call must carry exactly one.
        if (sqlite3_prepare_v2(Db, sql.c_str(), static_cast<int>(sql.size()), &statement,
                               nullptr) != SQLITE_OK)
            Fail();
        // Finalizes the statement on return and on a throw. Fail has read the error from the
        // connection by the time the unwinding gets here.
        struct TFinalize {
            sqlite3_stmt* S;
            ~TFinalize() { sqlite3_finalize(S); }
        } finalize{statement};
        for (size_t i = 0; i < params.size(); ++i) {
            // The same $N as PostgreSQL's: SQLite numbers named parameters as they first occur,
            // so they are looked up by name.
            const int at =
                sqlite3_bind_parameter_index(statement, ("$" + std::to_string(i + 1)).c_str());
            // Index 0 means that the text does not name this parameter, so there is nothing to
            // bind. In "VALUES ($2, $1)" the lookup gives $2 index 1 and $1 index 2.
            if (at == 0)
                continue;
            int result = SQLITE_OK;
            if (const auto* number = std::get_if<int64_t>(&params[i]))
                result = sqlite3_bind_int64(statement, at, *number);
            else if (const auto* text = std::get_if<std::string>(&params[i]))
                result = sqlite3_bind_text(statement, at, text->data(),
                                           static_cast<int>(text->size()), SQLITE_TRANSIENT);
            else
                result = sqlite3_bind_null(statement, at);
            if (result != SQLITE_OK)
                Fail();
        }
        std::vector<TSqlRow> rows;
        for (;;) {
            const int step = sqlite3_step(statement);
            if (step == SQLITE_DONE)
                break;
            if (step != SQLITE_ROW)
                Fail();
            TSqlRow row(static_cast<size_t>(sqlite3_column_count(statement)));
            // The text is fetched before its length, because fetching may convert the value and
            // the byte count must be that of the converted text. A null column stays unset.
            for (size_t c = 0; c < row.size(); ++c)
                if (const unsigned char* text = sqlite3_column_text(statement, static_cast<int>(c)))
                    row[c] = std::string(
                        reinterpret_cast<const char*>(text),
                        static_cast<size_t>(sqlite3_column_bytes(statement, static_cast<int>(c))));
            rows.push_back(std::move(row));
        }
        return rows;
    }

    void Begin() override { Run("BEGIN IMMEDIATE", {}); }
    std::string Kind() const override { return "sqlite"; }
    std::string Where() const override { return File; }

private:
    [[noreturn]] void Fail() {
        // The extended code tells a clash of unique keys from other broken constraints. For a busy
        // database the low byte is enough: SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xff is 5,
        // SQLITE_BUSY.
        const int code = sqlite3_extended_errcode(Db);
        const bool conflict = code == SQLITE_CONSTRAINT_PRIMARYKEY ||
                              code == SQLITE_CONSTRAINT_UNIQUE || (code & 0xff) == SQLITE_BUSY;
        throw EIndexDatabase(Utf8ToCp1250(File + ": " + sqlite3_errmsg(Db)), conflict);
    }

    std::string File;
    sqlite3* Db = nullptr;
};

} // namespace

std::unique_ptr<IIndexDatabase> OpenSqliteIndex(const std::string& file) {
    return std::make_unique<TSqliteIndex>(file);
}
