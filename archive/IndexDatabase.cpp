/*
 * Turns the address given for the index into an open database. The prefix of the address alone
 * decides between SQLite and PostgreSQL, and one that fits neither ends in an exception whose
 * message first goes through the password masking.
 */
#include "archive/IndexDatabase.h"

#include <filesystem>

std::string UrlWithoutPassword(const std::string& url) {
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos) {
        // A key=value connection string: its password= is left out.
        const size_t at = url.find("password=");
        if (at == std::string::npos)
            return url;
        const size_t end = url.find(' ', at);
        return url.substr(0, at) + "password=***" +
               (end == std::string::npos ? "" : url.substr(end));
    }
    std::string shown = url;
    const size_t authorityEnd = shown.find_first_of("/?", scheme + 3);
    // The search runs backwards from the end of the authority, so an @ in the path or the query is
    // not taken for the one before the host.
    const size_t atSign = shown.rfind('@', authorityEnd);
    if (atSign != std::string::npos && atSign > scheme) {
        const size_t colon = shown.find(':', scheme + 3);
        if (colon != std::string::npos && colon < atSign)
            shown.replace(colon, atSign - colon, ":***");
    }
    // A password given as a query parameter, too.
    const size_t query = shown.find("password=");
    if (query != std::string::npos) {
        const size_t end = shown.find('&', query);
        shown.replace(query, (end == std::string::npos ? shown.size() : end) - query,
                      "password=***");
    }
    return shown;
}

std::unique_ptr<IIndexDatabase> OpenIndexDatabase(const std::string& url,
                                                  const std::string& folder) {
    if (url.empty())
        return OpenSqliteIndex((std::filesystem::path(folder) / "index.sqlite").string());
    if (url.rfind("sqlite:", 0) == 0)
        return OpenSqliteIndex(url.substr(7));
    if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0)
        return OpenPostgresIndex(url);
    throw EIndexDatabase("--db takes postgresql://... or sqlite:FILE, not '" +
                         UrlWithoutPassword(url) + "'");
}
