// Table names and SQL string literals from arbitrary bytes: a name taken is a plain identifier, and
// every text without a NUL byte reads back through SQLite's parser as itself, in one literal.
#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "generator/sql_text.h"

namespace {

bool plainIdentifier(std::string_view name) {
    if (name.empty() || name.size() > 63 || (name[0] >= '0' && name[0] <= '9')) return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) return false;
    }
    return true;
}

sqlite3* database() {
    static sqlite3* db = [] {
        sqlite3* opened = nullptr;
        if (sqlite3_open(":memory:", &opened) != SQLITE_OK) std::abort();
        return opened;
    }();
    return db;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (mimeon::generator::tableNameProblem(text).empty() && !plainIdentifier(text)) std::abort();
    if (text.find('\0') != std::string_view::npos) return 0;

    std::string sql = "SELECT ";
    mimeon::generator::appendSqlString(sql, text);
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(database(), sql.c_str(), static_cast<int>(sql.size()), &statement, &tail) != SQLITE_OK) std::abort();
    if (tail != sql.c_str() + sql.size() || sqlite3_step(statement) != SQLITE_ROW) std::abort();
    const auto* value = static_cast<const char*>(sqlite3_column_blob(statement, 0));
    const auto bytes = static_cast<std::size_t>(sqlite3_column_bytes(statement, 0));
    if (std::string_view(value == nullptr ? "" : value, bytes) != text) std::abort();
    sqlite3_finalize(statement);
    return 0;
}
