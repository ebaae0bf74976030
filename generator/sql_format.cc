/*
 * Turns a list of fields into a table definition: sqlColumns gives one typed column per field, in
 * the order given, and createTableSql joins such columns into a single statement.
 */
#include "generator/sql_format.h"

namespace mimeon::generator {

std::vector<SqlColumn> sqlColumns(const std::vector<Field>& fields, SqlTypes types, bool distinctKeys) {
    std::vector<SqlColumn> columns;
    for (Field field : fields) {
        const FieldDescriptor& d = describe(field);
        // A field without a SQLite type of its own keeps its sqlType even in a SQLite file.
        const bool sqlite = types == SqlTypes::sqliteFile && !d.sqliteType.empty();
        // Views string literals only, so it stays valid in the returned columns.
        std::string_view constraint;
        if (distinctKeys) {
            if (field == Field::id) constraint = "PRIMARY KEY";
            if (field == Field::uuid || field == Field::email || field == Field::username) constraint = "UNIQUE";
        }
        columns.push_back({std::string(d.header), std::string(sqlite ? d.sqliteType : d.sqlType), constraint});
    }
    return columns;
}

std::string createTableSql(std::string_view table, const std::vector<SqlColumn>& columns) {
    std::string sql = "CREATE TABLE IF NOT EXISTS ";
    sql += table;
    sql += " (";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i > 0) sql += ", ";
        sql += columns[i].name + " " + columns[i].type + " NOT NULL";
        // An id with distinct keys ends as "BIGINT NOT NULL PRIMARY KEY" in the sql text.
        if (!columns[i].constraint.empty()) sql.append(" ").append(columns[i].constraint);
    }
    sql += ")";
    return sql;
}


}  // namespace mimeon::generator
