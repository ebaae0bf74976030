#pragma once

#include <string>
#include <string_view>

namespace mimeon::generator {

// The longest table name taken: PostgreSQL keeps 63 bytes of an identifier.
inline constexpr std::size_t maxTableNameLength = 63;

// Why `name` cannot be a table name (a sentence for the user), or an empty text when it can. A table
// name is a plain identifier: ASCII letters, digits and underscores, not starting with a digit, at most
// 63 characters, and not a word either PostgreSQL or SQLite reserves. Only such a name is ever written
// into SQL text, unquoted, so that both databases fold and match it the way a user types it.
std::string tableNameProblem(std::string_view name);

// Appends `text` as an SQL string literal: in single quotes, every single quote doubled. Backslashes and
// line breaks stand for themselves in standard SQL (PostgreSQL's standard_conforming_strings, SQLite).
void appendSqlString(std::string& out, std::string_view text);

}  // namespace mimeon::generator
