// The index in PostgreSQL, for a lab whose machines share one archive. libpq does the
// connection, the password (URL, PGPASSWORD, ~/.pgpass) and TLS as the server asks.
#include "archive/IndexDatabase.h"

#include "platform/Cp1250.h"

#include <cstring>
#include <libpq-fe.h>

namespace {

// Owns one libpq connection from constructor to destructor. Messages and Where use the masked form
// of the URL, since the full one is not kept.
class TPostgresIndex : public IIndexDatabase {
public:
    explicit TPostgresIndex(const std::string& url) : Shown(UrlWithoutPassword(url)) {
        Connection = PQconnectdb(url.c_str());
        // libpq hands back a connection object even when connecting failed, and null only when
        // memory ran out. The message is copied before PQfinish frees it, and PQfinish is called
        // here because the destructor does not run for a constructor that throws.
        if (!Connection || PQstatus(Connection) != CONNECTION_OK) {
            const std::string message = Connection ? PQerrorMessage(Connection) : "out of memory";
            PQfinish(Connection);
            throw EIndexDatabase(Utf8ToCp1250(Shown + ": " + Trimmed(message)));
        }
        // Our own notices (CREATE ... IF NOT EXISTS) are no news for the operator.
        PQsetNoticeProcessor(
            Connection, [](void*, const char*) {}, nullptr);
    }
    ~TPostgresIndex() override { PQfinish(Connection); }

    std::vector<TSqlRow> Run(const std::string& sql,
                             const std::vector<TSqlValue>& params) override {
        // The pointers in values point into texts, which therefore gets its full size first and
        // must live until the call returns. An unset parameter keeps its null pointer, which libpq
        // sends as SQL NULL.
        std::vector<std::string> texts(params.size());
        std::vector<const char*> values(params.size(), nullptr);
        for (size_t i = 0; i < params.size(); ++i) {
            if (const auto* number = std::get_if<int64_t>(&params[i]))
                texts[i] = std::to_string(*number);
            else if (const auto* text = std::get_if<std::string>(&params[i]))
                texts[i] = *text;
            else
                continue;
            values[i] = texts[i].c_str();
        }
        // Without parameter types the server infers them from the statement. Parameters and
        // results both travel as text, so the number 42 goes out as "42".
        PGresult* result = PQexecParams(Connection, sql.c_str(), static_cast<int>(params.size()),
                                        nullptr, values.data(), nullptr, nullptr, 0);
        // Frees the result on every way out, the throw below included; PQclear accepts null.
        struct TClear {
            PGresult* R;
            ~TClear() { PQclear(R); }
        } clear{result};
        const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
            // 23505 unique violation, 40001 serialization failure, 40P01 deadlock.
            const bool conflict =
                state && (std::strcmp(state, "23505") == 0 || std::strcmp(state, "40001") == 0 ||
                          std::strcmp(state, "40P01") == 0);
            // Within a transaction the server refuses further statements after an error until a
            // ROLLBACK, so a caller that retries on a conflict has to roll back first.
            throw EIndexDatabase(Utf8ToCp1250(Shown + ": " + Trimmed(PQerrorMessage(Connection))),
                                 conflict);
        }
        // A statement that yields no rows has a tuple count of zero and returns an empty list.
        std::vector<TSqlRow> rows(static_cast<size_t>(PQntuples(result)));
        const int columns = PQnfields(result);
        for (size_t r = 0; r < rows.size(); ++r) {
            rows[r].resize(static_cast<size_t>(columns));
            for (int c = 0; c < columns; ++c)
                if (!PQgetisnull(result, static_cast<int>(r), c))
                    rows[r][static_cast<size_t>(c)] = std::string(
                        PQgetvalue(result, static_cast<int>(r), c),
                        static_cast<size_t>(PQgetlength(result, static_cast<int>(r), c)));
        }
        return rows;
    }

    void Begin() override { Run("BEGIN", {}); }
    std::string Kind() const override { return "postgresql"; }
    std::string Where() const override { return Shown; }

private:
    static std::string Trimmed(std::string text) {
        // libpq ends its messages with a newline, which would break the line they are shown in.
        while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
            text.pop_back();
        return text;
    }

    std::string Shown;
    PGconn* Connection = nullptr;
};

} // namespace

std::unique_ptr<IIndexDatabase> OpenPostgresIndex(const std::string& url) {
    return std::make_unique<TPostgresIndex>(url);
}
