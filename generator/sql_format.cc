#include "generator/sql_format.h"

#include <stdexcept>

#include "generator/sql_text.h"

namespace mimeon::generator {
namespace {

class SqlFormat final : public Format {
public:
    explicit SqlFormat(const FormatOptions& options) : fields_(options.fields) {
        if (fields_.empty()) throw std::invalid_argument("no fields to write");
        if (const auto problem = tableNameProblem(options.table); !problem.empty())
            throw std::invalid_argument(problem);
        create_ = createTableSql(options.table, sqlColumns(fields_, SqlTypes::sqlText, options.distinctKeys)) + ";\n";
        insert_ = "INSERT INTO " + options.table + " (";
        for (std::size_t i = 0; i < fields_.size(); ++i) insert_ += (i > 0 ? ", " : "") + std::string(describe(fields_[i]).header);
        insert_ += ") VALUES\n";
    }

    void begin(ByteBuffer& out, std::uint64_t) const override { out.append(create_); }
    void end(ByteBuffer&, std::uint64_t) const override {}
    std::size_t recordBytesHint() const override { return 16 * fields_.size() + 8; }

    void record(ByteBuffer& out, const Record& r, std::uint64_t p, std::uint64_t n) const override {
        thread_local std::string row;
        row.clear();
        if (p % sqlTransactionRecords == 0) row += "BEGIN;\n";
        if (p % sqlInsertRecords == 0) row += insert_;
        row += '(';
        thread_local std::string text;
        for (std::size_t i = 0; i < fields_.size(); ++i) {
            if (i > 0) row += ", ";
            text.clear();
            const FieldDescriptor& field = describe(fields_[i]);
            field.text(text, r);
            // A number is written as one (its text is digits); every other value as a string.
            if (field.jsonType == JsonType::number) row += text;
            else appendSqlString(row, text);
        }
        const bool last = p + 1 == n;
        if (last || p % sqlInsertRecords == sqlInsertRecords - 1) {
            row += ");\n";
            if (last || p % sqlTransactionRecords == sqlTransactionRecords - 1) row += "COMMIT;\n";
        } else {
            row += "),\n";
        }
        out.append(row);
    }

private:
    std::vector<Field> fields_;
    std::string create_;
    std::string insert_;
};

class SqliteRowsFormat final : public Format {
public:
    explicit SqliteRowsFormat(const FormatOptions& options) : fields_(options.fields) {
        if (fields_.empty()) throw std::invalid_argument("no fields to write");
    }
    void begin(ByteBuffer&, std::uint64_t) const override {}
    void end(ByteBuffer&, std::uint64_t) const override {}
    std::size_t recordBytesHint() const override { return 12 * fields_.size(); }

    void record(ByteBuffer& out, const Record& r, std::uint64_t, std::uint64_t) const override {
        thread_local std::string row;
        row.clear();
        for (Field field : fields_) {
            appendFieldText(row, r, field);
            row += '\0';
        }
        out.append(row);
    }

private:
    std::vector<Field> fields_;
};

}  // namespace

std::unique_ptr<Format> makeSqlFormat(const FormatOptions& options) { return std::make_unique<SqlFormat>(options); }

std::unique_ptr<Format> makeSqliteRowsFormat(const FormatOptions& options) {
    return std::make_unique<SqliteRowsFormat>(options);
}

std::vector<SqlColumn> sqlColumns(const std::vector<Field>& fields, SqlTypes types, bool distinctKeys) {
    std::vector<SqlColumn> columns;
    for (Field field : fields) {
        const FieldDescriptor& d = describe(field);
        const bool sqlite = types == SqlTypes::sqliteFile && !d.sqliteType.empty();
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
        if (!columns[i].constraint.empty()) sql.append(" ").append(columns[i].constraint);
    }
    sql += ")";
    return sql;
}


}  // namespace mimeon::generator
