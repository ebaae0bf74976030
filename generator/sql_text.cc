/*
 * Handles the two ways text enters the generated SQL: as a table name, which is checked and then
 * written bare, and as a value, which is quoted. The name check stops at the first broken rule and
 * returns its message, while quoting takes any text. Neither keeps state between calls.
 */
#include "generator/sql_text.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace mimeon::generator {
namespace {

// Words that PostgreSQL 15 reserves (pg_get_keywords() categories R and T) or that SQLite will not take
// as a table name, in lower case and sorted. The database tests check this list against both servers.
constexpr std::array<std::string_view, 117> reservedWords{
    "add", "all", "alter", "analyse", "analyze", "and", "any", "array", "as", "asc", "asymmetric",
    "authorization", "autoincrement", "between", "binary", "both", "case", "cast", "check", "collate",
    "collation", "column", "commit", "concurrently", "constraint", "create", "cross",
    "current_catalog", "current_date", "current_role", "current_schema", "current_time",
    "current_timestamp", "current_user", "default", "deferrable", "delete", "desc", "distinct", "do",
    "drop", "else", "end", "escape", "except", "exists", "false", "fetch", "for", "foreign", "freeze",
    "from", "full", "grant", "group", "having", "if", "ilike", "in", "index", "initially", "inner",
    "insert", "intersect", "into", "is", "isnull", "join", "lateral", "leading", "left", "like",
    "limit", "localtime", "localtimestamp", "natural", "not", "nothing", "notnull", "null", "offset",
    "on", "only", "or", "order", "outer", "overlaps", "placing", "primary", "references", "returning",
    "right", "select", "session_user", "set", "similar", "some", "symmetric", "table", "tablesample",
    "then", "to", "trailing", "transaction", "true", "union", "unique", "update", "user", "using",
    "values", "variadic", "verbose", "when", "where", "window", "with",
};

// Plain range tests, so the result does not depend on the locale as std::isalpha does.
bool isAsciiLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(unsigned char c) { return c >= '0' && c <= '9'; }

}  // namespace

// The order of the tests matters: front() needs a non-empty name, and the word lookup comes last,
// on a name already known to be ASCII.
std::string tableNameProblem(std::string_view name) {
    if (name.empty()) return "the table name is empty";
    if (name.size() > maxTableNameLength)
        return "the table name is longer than " + std::to_string(maxTableNameLength) + " characters";
    if (isAsciiDigit(static_cast<unsigned char>(name.front())))
        return "the table name starts with a digit";
    for (unsigned char c : name) {
        if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != '_')
            return "the table name may hold only ASCII letters, digits and underscores";
    }
    // Lowering the case catches "Select" and "SELECT" alike, and the message then shows 'select'.
    // The binary search works only while reservedWords stays sorted and in lower case.
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (std::binary_search(reservedWords.begin(), reservedWords.end(), lower)) {
        std::string problem = "'";
        problem.append(lower).append("' is a reserved word in SQL");
        return problem;
    }
    return {};
}

void appendSqlString(std::string& out, std::string_view text) {
    out += '\'';
    // Copies up to the next quote, writes two and goes on after it: O'Neil becomes 'O''Neil'. With
    // no quote left, find() gives npos, substr(0, npos) takes the whole rest and the loop ends; an
    // empty text gives ''.
    for (;;) {
        const auto quote = text.find('\'');
        out.append(text.substr(0, quote));
        if (quote == std::string_view::npos) break;
        out += "''";
        text.remove_prefix(quote + 1);
    }
    out += '\'';
}

}  // namespace mimeon::generator
