/*
 * Builds the fixed bytes around field texts for three kinds of output: delimited rows, JSON and
 * SQL statements. Constant texts are made in the constructors, and steps() joins before(), after()
 * and recordEnd() into one list that serves for each record of a run. Bytes that depend on a
 * record's place in the run go through its frame instead, so a writer emits begin(), then each
 * record inside its frame, then end().
 */
#include "generator/layout.h"

#include <stdexcept>

#include "generator/sql_format.h"
#include "generator/sql_text.h"

namespace mimeon::generator {
namespace {

class DelimitedLayout final : public Layout {
public:
    DelimitedLayout(const Escaping& escaping, std::string_view separator, std::string_view lineEnd, bool header,
                    const FormatOptions& options)
        : Layout(escaping), separator_(separator), lineEnd_(lineEnd) {
        if (!header) return;
        // These have to be the same fields, in the same order, as those later given to steps(), or
        // the header row would not match its columns.
        for (std::size_t i = 0; i < options.fields.size(); ++i) {
            header_.append(i == 0 ? "" : separator_).append(escaping.whole(describe(options.fields[i]).header));
        }
        header_ += lineEnd_;
    }

    std::string before(std::size_t i, const FieldDescriptor&) const override { return i == 0 ? std::string() : separator_; }
    std::string recordEnd() const override { return lineEnd_; }
    void begin(ByteBuffer& out, std::uint64_t) const override { out.append(header_); }
    void end(ByteBuffer&, std::uint64_t) const override {}

private:
    std::string separator_;
    std::string lineEnd_;
    std::string header_;
};

class JsonLayout final : public Layout {
public:
    // An array's elements each on a line of their own, separated by commas.
    explicit JsonLayout(JsonRecords records) : Layout(jsonEscaping), array_(records == JsonRecords::array) {
        // The comma is written before a later record, not after an earlier one, so the last record
        // needs no special case and the run's length is not needed here.
        if (array_) frameBy("\n", ",\n");
    }

    std::string before(std::size_t i, const FieldDescriptor& field) const override {
        // The value's opening quote belongs here and its closing quote to after(). A first string
        // field a gives {"a":" and a later number b gives ,"b": with its value bare.
        return std::string(i == 0 ? "{\"" : ",\"").append(field.name).append(quoted(field) ? "\":\"" : "\":");
    }
    std::string after(const FieldDescriptor& field) const override { return quoted(field) ? "\"" : ""; }
    std::string recordEnd() const override { return array_ ? "}" : "}\n"; }
    void begin(ByteBuffer& out, std::uint64_t) const override {
        if (array_) out.append('[');
    }
    void end(ByteBuffer& out, std::uint64_t n) const override {
        // An empty run had no frame to write a line break, so it closes at once as [].
        if (array_) out.append(n == 0 ? "]\n" : "\n]\n");
    }
private:
    static bool quoted(const FieldDescriptor& field) { return field.jsonType == JsonType::string; }
    bool array_;
};

// CREATE TABLE IF NOT EXISTS before the run; then, counting from the run's first record, "BEGIN;"
// every sqlTransactionRecords records, a multi-row INSERT of sqlInsertRecords, and "COMMIT;"
// after the last record of each transaction and of the run. A number is written as one (its
// text is digits), every other value as a string.
class SqlLayout final : public Layout {
public:
    explicit SqlLayout(const FormatOptions& options) : Layout(sqlEscaping) {
        if (options.fields.empty()) throw std::invalid_argument("no fields to write");
        // The table name goes into the INSERT text as it is, so it is checked before any statement
        // is built.
        if (const auto problem = tableNameProblem(options.table); !problem.empty()) throw std::invalid_argument(problem);
        create_ = createTableSql(options.table, sqlColumns(options.fields, SqlTypes::sqlText, options.distinctKeys)) + ";\n";
        insert_ = "INSERT INTO " + options.table + " (";
        for (std::size_t i = 0; i < options.fields.size(); ++i) {
            insert_.append(i > 0 ? ", " : "").append(describe(options.fields[i]).header);
        }
        insert_ += ") VALUES\n";
        transaction_ = "BEGIN;\n" + insert_;
        // The bound is the worst case, a run of one record: BEGIN and the INSERT before it, the
        // closing text with COMMIT after it. A longer frame text would have to raise this sum.
        frameByPosition(transaction_.size() + lastOfTransaction.size());
    }

    std::string before(std::size_t i, const FieldDescriptor& field) const override {
        return std::string(i == 0 ? "(" : ", ").append(quoted(field) ? "'" : "");
    }
    std::string after(const FieldDescriptor& field) const override { return quoted(field) ? "'" : ""; }
    // The row's closing parenthesis is in the frame's `after`, since what follows it depends on
    // the record's position.
    std::string recordEnd() const override { return {}; }
    void begin(ByteBuffer& out, std::uint64_t) const override { out.append(create_); }
    void end(ByteBuffer&, std::uint64_t) const override {}

private:
    Frame positionalFrame(std::uint64_t p, std::uint64_t n) const override {
        Frame frame;
        // The transaction is tested first because its text already holds the INSERT: where both
        // start on one record, testing the INSERT first would lose BEGIN. The ends below keep the
        // same order for the sake of COMMIT.
        if (p % sqlTransactionRecords == 0) frame.before = transaction_;
        else if (p % sqlInsertRecords == 0) frame.before = insert_;
        // Covers a run that stops partway through an INSERT, which would otherwise end in a comma
        // with its transaction open.
        const bool last = p + 1 == n;
        if (last || p % sqlTransactionRecords == sqlTransactionRecords - 1) frame.after = lastOfTransaction;
        else if (p % sqlInsertRecords == sqlInsertRecords - 1) frame.after = lastOfInsert;
        else frame.after = "),\n";
        return frame;
    }

    static constexpr std::string_view lastOfInsert = ");\n";
    static constexpr std::string_view lastOfTransaction = ");\nCOMMIT;\n";
    static bool quoted(const FieldDescriptor& field) { return field.jsonType != JsonType::number; }
    std::string create_;
    std::string insert_;
    std::string transaction_;  // "BEGIN;" and the INSERT
};

}  // namespace

// Gives one step more than there are fields. JSON lines with a string a and a number b give {"a":"
// then ","b": then the closing brace and line break, the last with a null field.
std::vector<LayoutStep> Layout::steps(const std::vector<Field>& fields) const {
    if (fields.empty()) throw std::invalid_argument("no fields to write");
    std::vector<LayoutStep> steps(fields.size() + 1);
    std::string fixed;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const FieldDescriptor& field = describe(fields[i]);
        // The step keeps the descriptor's address, so describe() has to return a reference to an
        // object that outlives the steps.
        steps[i] = {fixed + before(i, field), &field};
        fixed = after(field);
    }
    steps.back() = {fixed + recordEnd(), nullptr};
    return steps;
}

std::unique_ptr<Layout> delimitedLayout(const Escaping& escaping, std::string_view separator, std::string_view lineEnd,
                                        bool header, const FormatOptions& options) {
    return std::make_unique<DelimitedLayout>(escaping, separator, lineEnd, header, options);
}

std::unique_ptr<Layout> jsonLayout(JsonRecords records) { return std::make_unique<JsonLayout>(records); }

std::unique_ptr<Layout> sqlLayout(const FormatOptions& options) { return std::make_unique<SqlLayout>(options); }

}  // namespace mimeon::generator
