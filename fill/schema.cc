/*
 * Turns the text of a PostgreSQL schema into tables, columns, keys and value limits that generated
 * rows can keep, and throws SchemaError at a clause it cannot honour. PostgreSQL's own parser
 * yields a JSON tree, whose statements are taken in written order, because a type, domain or table
 * has to be known before a later statement uses it. CHECK clauses narrow a column's choices and
 * ranges step by step. After the last statement, partition bounds narrow the parent's key column,
 * partitions hand their foreign keys to the parent and drop out, and references are resolved
 * against the finished table list.
 */
#include "fill/schema.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include <nlohmann/json.hpp>
#include <pg_query.h>

#include "dataset/civil_date.h"
#include "process/shared_library.h"

namespace {

// libpg_query is loaded when a schema is first read, not linked: every other run of the program
// (the interactive one above all) never maps it.
#define MIMEON_PG_QUERY_FUNCTIONS(X) \
    X(pg_query_parse)                \
    X(pg_query_free_parse_result)

// Reader::read reaches both functions through library(), so a further parser function it is to
// call needs its name in the list above.
MIMEON_LIBRARY_FUNCTIONS("libpg_query.so.1504.0", MIMEON_PG_QUERY_FUNCTIONS)

}  // namespace

namespace mimeon::fill {

namespace {

using Json = nlohmann::json;

// Changes ASCII letters only and ignores the locale, so the bytes of a UTF-8 name outside ASCII
// stay as they are.
std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return out;
}

// The parse tree leaves a field out where it holds its type's zero value.
const Json& member(const Json& node, const char* name) {
    // One shared null value stands for every absent field, so lookups can be chained without
    // checks: a null has no members, is no array and iterates as empty.
    static const Json none;
    if (!node.is_object()) return none;
    const auto found = node.find(name);
    return found == node.end() ? none : *found;
}
std::string text(const Json& node, const char* name) {
    const Json& value = member(node, name);
    return value.is_string() ? value.get<std::string>() : std::string();
}
// An absent field reads as 0, in line with the tree leaving zeros out.
int integer(const Json& node, const char* name) {
    const Json& value = member(node, name);
    return value.is_number_integer() ? value.get<int>() : 0;
}

// The strings of a list of String nodes: ["pg_catalog", "int4"].
std::vector<std::string> strings(const Json& list) {
    std::vector<std::string> out;
    if (!list.is_array()) return out;
    // An item that is not a String node adds an empty string, so the result has as many entries as
    // the list.
    for (const Json& item : list) out.push_back(text(member(item, "String"), "sval"));
    return out;
}

// A node's one kind: {"A_Const": {...}} gives "A_Const" and the body.
std::pair<std::string, const Json*> kindOf(const Json& node) {
    // The pointer leads into the tree and is good only while the tree lives. An object with two or
    // more keys, or none, counts as having no kind, and callers test the null body or the empty
    // name.
    if (node.is_object() && node.size() == 1) return {node.begin().key(), &node.begin().value()};
    return {"", nullptr};
}

// Follows nested casts down to what they wrap: 'a'::varchar::text gives the constant 'a'. The
// result is a reference into the same tree, not a copy.
const Json& unwrapCasts(const Json& node) {
    auto [kind, body] = kindOf(node);
    if (kind == "TypeCast") return unwrapCasts(member(*body, "arg"));
    return node;
}

// A constant: its text (numbers as written, strings unquoted), or nothing if the node is not one.
struct Constant {
    std::string text;
    bool number = false;
};
std::optional<Constant> constantOf(const Json& raw) {
    auto [kind, body] = kindOf(unwrapCasts(raw));
    if (kind != "A_Const") return std::nullopt;
    // The test is for the key, not for a value inside it: the constant 0 has an ival whose inner
    // number is left out, and integer() then gives 0 and the text "0". An SQL NULL has none of
    // these four keys and ends as nullopt.
    if (body->contains("ival")) return Constant{std::to_string(integer(member(*body, "ival"), "ival")), true};
    // A number with a decimal point arrives as text and stays text here, so 99.50 keeps its last
    // digit.
    if (body->contains("fval")) return Constant{text(member(*body, "fval"), "fval"), true};
    if (body->contains("sval")) return Constant{text(member(*body, "sval"), "sval"), false};
    // A false has its inner field left out, so anything but a stored true becomes "false". It
    // counts as text, not as a number, which sends `active = true` down the text path of a CHECK.
    if (body->contains("boolval")) return Constant{member(member(*body, "boolval"), "boolval").is_boolean() &&
                                                      member(*body, "boolval")["boolval"].get<bool>() ? "true" : "false",
                                                  false};
    return std::nullopt;
}

// The column a node names (a ColumnRef, perhaps cast), else empty.
std::string columnOf(const Json& raw) {
    auto [kind, body] = kindOf(unwrapCasts(raw));
    if (kind != "ColumnRef") return {};
    const std::vector<std::string> fields = strings(member(*body, "fields"));
    // The last part is the column's own name: both orders.total and total give "total". The table
    // in front is not compared with anything.
    return fields.empty() ? std::string() : fields.back();
}

// What a CREATE DOMAIN says, held as a column so that applyType and check work on domains and
// table columns alike.
struct Domain {
    Column shape;  // type, NOT NULL, choices, ranges
};

// Holds the state of one reading: the types, views and tables met so far. It keeps views of the
// caller's text and file name, which must outlive it, and read() moves the schema out, so a Reader
// serves for one call.
class Reader {
public:
    Reader(std::string_view sql, std::string_view file) : sql_(sql), file_(file) {}

    // Parses, takes the statements in order, then runs the steps that need the complete schema. An
    // error at any point throws, so a half-built schema is never returned.
    Schema read() {
        // The parser reads a C string: what came after a NUL byte would go unread.
        if (const std::size_t nul = sql_.find('\0'); nul != std::string_view::npos)
            throw SchemaError(cat(lineOf(static_cast<int>(nul)), "a NUL byte in the schema"));
        const Library& pgQuery = library();
        if (!pgQuery.loaded()) throw SchemaError("cannot read a schema without PostgreSQL's parser: " + pgQuery.failure);
        // The view need not end in a NUL, hence the std::string copy. It lives until the call
        // returns, so nothing after this line may rely on the parser's input still being there.
        PgQueryParseResult result = pgQuery.pg_query_parse(std::string(sql_).c_str());
        // Frees the parser's result on every way out, the throws below included. The error message
        // and the tree's text belong to that result and are copied before it goes.
        struct Free {
            const Library& library;
            PgQueryParseResult& result;
            ~Free() { library.pg_query_free_parse_result(result); }
        } owner{pgQuery, result};
        if (result.error) {
            throw SchemaError(cat(lineOf(result.error->cursorpos - 1), std::string("syntax error: ") + result.error->message));
        }
        Json tree;
        try {
            tree = Json::parse(result.parse_tree);
        } catch (const Json::exception& failure) {
            throw SchemaError(std::string(file_) + ": the parser's tree could not be read: " + failure.what());
        }
        // A text without statements leaves stmts out, so the loop runs zero times and the schema
        // comes out empty.
        for (const Json& entry : member(tree, "stmts")) {
            // Kept for the messages of this statement: a node with a negative location is reported
            // at the statement's start. It must be set before statement() runs.
            statementStart_ = integer(entry, "stmt_location");
            statement(member(entry, "stmt"));
        }
        // Has to wait until all statements are in, because partitions are created or attached
        // after the parent they narrow.
        for (Table& table : schema_.tables) finishPartitions(table);
        // A partition's references hold for the rows routed into it: they are the parent's.
        for (const Table& part : schema_.tables) {
            // Found again by name, since pointers taken while tables were being added may have
            // gone stale.
            Table* parent = part.partition ? schema_.table(part.partitionOf) : nullptr;
            if (!parent) continue;
            for (const ForeignKey& key : part.foreignKeys) {
                // Partitions that repeat one reference add it to the parent once. The keys are
                // compared as written and without their line numbers; column lists left out are
                // filled in only later, by checkReferences.
                const bool known = std::any_of(parent->foreignKeys.begin(), parent->foreignKeys.end(), [&](const ForeignKey& k) {
                    return k.columns == key.columns && k.parent == key.parent && k.parentColumns == key.parentColumns;
                });
                if (!known) parent->foreignKeys.push_back(key);
            }
        }
        // Must follow the loop above, which reads the partitions' foreign keys. Afterwards a
        // REFERENCES that names a partition finds no such table and is refused.
        std::erase_if(schema_.tables, [](const Table& table) { return table.partition; });
        // Runs on the full list, so a foreign key may point to a table created further down, as
        // two tables that reference each other need.
        checkReferences(schema_);
        // A member is not moved by a plain return, so the move is spelled out to spare a copy of
        // the whole schema.
        return std::move(schema_);
    }

private:
    // Counts the newlines before a byte offset, plus one: in "a\nb", offset 2 has one before it
    // and gives "2". A negative offset counts as 0 and one past the end as the end, so the search
    // never leaves the text.
    std::string lineOf(int location) const {
        const std::size_t end = std::min<std::size_t>(location < 0 ? 0 : static_cast<std::size_t>(location), sql_.size());
        return std::to_string(1 + std::count(sql_.begin(), sql_.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
    }
    // A negative location means the node has none, and the start of the statement stands in for
    // it.
    int lineNumber(int location) const { return std::stoi(lineOf(location < 0 ? statementStart_ : location)); }
    std::string cat(const std::string& line, const std::string& message) const {
        return std::string(file_) + ":" + line + ": " + message;
    }
    // Does not return, which callers rely on: they test a pointer, refuse if it is null, and
    // dereference it on the next line without an else.
    [[noreturn]] void refuse(int location, const std::string& where, const std::string& clause) const {
        throw SchemaError(cat(lineOf(location < 0 ? statementStart_ : location), where + ": " + clause));
    }
    static std::string at(const std::string& table, const std::string& column = {}) {
        return column.empty() ? "table " + table : "table " + table + ", column " + column;
    }

    // users and public.users become the same name, while audit.log keeps its schema. Every table
    // lookup has to go through here, or the two spellings would count as two tables.
    static std::string tableName(const Json& range) {
        const std::string schema = text(range, "schemaname");
        const std::string name = text(range, "relname");
        return schema.empty() || schema == "public" ? name : schema + "." + name;
    }

    // Sends each statement to its handler. A kind that is neither handled nor listed as left alone
    // is refused, so that nothing that might constrain rows passes unnoticed.
    void statement(const Json& node) {
        auto [kind, body] = kindOf(node);
        if (!body) return;
        if (kind == "CreateStmt") return createTable(*body);
        if (kind == "CreateEnumStmt") {
            // Only the last part of the name is kept, so a type made as public.mood is found by a
            // column that says just mood.
            const std::vector<std::string> name = strings(member(*body, "typeName"));
            enums_[lower(name.back())] = strings(member(*body, "vals"));
            return;
        }
        if (kind == "CreateDomainStmt") return createDomain(*body);
        if (kind == "AlterTableStmt") return alterTable(*body);
        if (kind == "IndexStmt") return createIndex(*body);
        // What holds no rows, or only works on them after they are in: left alone.
        static const char* const leftAlone[] = {
            "CreateSeqStmt", "AlterSeqStmt", "ViewStmt", "CreateFunctionStmt", "CreateTrigStmt", "RuleStmt",
            "CommentStmt", "GrantStmt", "GrantRoleStmt", "VariableSetStmt", "SelectStmt", "CreateExtensionStmt",
            "CreateSchemaStmt", "AlterOwnerStmt", "DefineStmt", "CompositeTypeStmt", "CreatePolicyStmt",
            "CreatePublicationStmt", "CreateStatsStmt", "AlterDefaultPrivilegesStmt", "CreateCastStmt",
            "CreateOpClassStmt", "TransactionStmt", "CreateRoleStmt", "AlterFunctionStmt", "CreateEventTrigStmt",
            "DropStmt", "AlterObjectSchemaStmt", "RenameStmt", "CreateTableSpaceStmt", "AlterEnumStmt",
            "AlterDomainStmt", "CreateConversionStmt", "AlterTSConfigurationStmt", "DoStmt", "CreatePLangStmt",
            "AlterExtensionStmt", "CreateAmStmt", "AlterCollationStmt", "CreateTransformStmt", "RefreshMatViewStmt",
            "CreateForeignTableStmt", "CreateFdwStmt", "CreateForeignServerStmt", "CreateUserMappingStmt", "ClusterStmt"};
        if (std::find(std::begin(leftAlone), std::end(leftAlone), kind) != std::end(leftAlone)) return;
        if (kind == "CreateTableAsStmt" && text(*body, "objtype") == "OBJECT_MATVIEW") {
            // Remembered only so that createIndex can pass over a UNIQUE index on it instead of
            // refusing an unknown table.
            views_.insert(tableName(member(member(*body, "into"), "rel")));  // a view, filled by REFRESH
            return;
        }
        if (kind == "CreateTableAsStmt") refuse(-1, "CREATE TABLE AS", "cannot be filled (its rows come from a query)");
        refuse(-1, "statement " + kind, "not supported");
    }

    // A type name to a column's type, length, precision, enum labels or domain.
    void applyType(Column& column, const Json& typeName, const std::string& where) {
        // The parser may put a schema in front, as in pg_catalog.int4. The last part decides, and
        // the length of the list matters once more below, for char.
        const std::vector<std::string> names = strings(member(typeName, "names"));
        const int location = integer(typeName, "location");
        if (member(typeName, "arrayBounds").is_array()) {
            // Each [] adds one bound: int[] has one and is accepted, int[][] has two and is
            // refused. The flag says array; the type set further down is that of the elements.
            if (member(typeName, "arrayBounds").size() != 1) refuse(location, where, "type " + names.back() + " with more than one dimension not supported");
            column.array = true;
        }
        const std::string name = lower(names.back());
        // The numbers in parentheses after the type: numeric(10,2) gives 10 and 2, a plain numeric
        // gives an empty list. Anything that is not a numeric constant is skipped.
        std::vector<long> mods;
        for (const Json& mod : member(typeName, "typmods")) {
            const auto constant = constantOf(mod);
            if (constant && constant->number) mods.push_back(std::strtol(constant->text.c_str(), nullptr, 10));
        }
        // Holds the parser's internal names beside the SQL spellings, since a name may arrive as
        // either. It is searched before the schema's own enums and domains, so a type of theirs
        // with one of these names is not reached.
        static const std::map<std::string, Type> builtIn = {
            {"int2", Type::smallint}, {"smallint", Type::smallint}, {"int4", Type::integer}, {"int", Type::integer},
            {"integer", Type::integer}, {"int8", Type::bigint}, {"bigint", Type::bigint}, {"numeric", Type::numeric},
            {"decimal", Type::numeric}, {"float4", Type::real}, {"real", Type::real}, {"float8", Type::doublePrecision},
            {"bool", Type::boolean}, {"boolean", Type::boolean}, {"text", Type::text}, {"citext", Type::text},
            {"varchar", Type::varchar}, {"bpchar", Type::character}, {"char", Type::character}, {"date", Type::date},
            {"timestamp", Type::timestamp}, {"timestamptz", Type::timestamptz}, {"time", Type::time},
            {"uuid", Type::uuid}, {"json", Type::json}, {"jsonb", Type::jsonb}, {"tsvector", Type::tsvector}, {"bytea", Type::bytea},
            {"inet", Type::inet}, {"interval", Type::interval}};
        // In a raw parse tree serial is still a type name of its own, so it is turned here into
        // the integer type beneath it and marked as filled by a sequence.
        static const std::map<std::string, Type> serials = {
            {"serial", Type::integer}, {"serial4", Type::integer}, {"bigserial", Type::bigint},
            {"serial8", Type::bigint}, {"smallserial", Type::smallint}, {"serial2", Type::smallint}};
        if (const auto found = builtIn.find(name); found != builtIn.end()) {
            column.type = found->second;
            if ((column.type == Type::varchar || column.type == Type::character) && !mods.empty()) column.length = static_cast<int>(mods[0]);
            // A qualified name such as pg_catalog.bpchar with no length is taken as char, while a
            // bare bpchar keeps no length.
            if (column.type == Type::character && mods.empty() && names.size() > 1) column.length = 1;  // char is char(1)
            if (column.type == Type::numeric && !mods.empty()) {
                column.precision = static_cast<int>(mods[0]);
                // numeric(10) means ten digits and none after the point, so a missing scale is set
                // to 0 and not left open.
                column.scale = mods.size() > 1 ? static_cast<int>(mods[1]) : 0;
                // A scale above the precision, as in numeric(2,4), is refused here.
                if (column.scale < 0 || column.scale > column.precision) refuse(location, where, "type numeric with a negative scale or one above its precision not supported");
            }
            // A precision of zero or more, as in timestamp(3), is accepted but not recorded on the
            // column.
            if ((column.type == Type::timestamp || column.type == Type::timestamptz || column.type == Type::time) && !mods.empty() && mods[0] < 0)
                refuse(location, where, "type " + name + " with a negative precision");
            return;
        }
        if (const auto found = serials.find(name); found != serials.end()) {
            column.type = found->second;
            column.serial = true;
            column.hasDefault = true;
            return;
        }
        // An enum column is handled as text limited to the labels, copied in declared order, so an
        // IN list in a later CHECK can narrow them for this column without touching the type.
        if (const auto found = enums_.find(name); found != enums_.end()) {
            column.type = Type::text;
            column.enumType = names.back();
            column.choices = found->second;
            return;
        }
        // The fields are copied one by one because assigning the whole shape would also overwrite
        // the column's name and line. NOT NULL and the default are joined with ||, so that a
        // domain without them does not clear what the column already has.
        if (const auto found = domains_.find(name); found != domains_.end()) {
            const Column& shape = found->second.shape;
            column.type = shape.type;
            column.length = shape.length;
            column.precision = shape.precision;
            column.scale = shape.scale;
            column.enumType = shape.enumType;
            column.choices = shape.choices;
            column.range = shape.range;
            column.lengthRange = shape.lengthRange;
            column.notNull = column.notNull || shape.notNull;
            column.hasDefault = column.hasDefault || shape.hasDefault;
            return;
        }
        // A composite type ends here too: its CREATE TYPE is passed over, and only a column that
        // uses it is refused.
        refuse(location, where, "type " + names.back() + " not supported");
    }

    // Reads the constraints into a column that belongs to no table. A domain built on another
    // domain starts from that one's limits, as applyType copies them first and check() then
    // tightens them.
    void createDomain(const Json& body) {
        const std::vector<std::string> name = strings(member(body, "domainname"));
        Domain domain;
        // Inside a domain's CHECK the value under test is written VALUE, which the parser hands
        // over as a column named value.
        domain.shape.name = "value";
        const std::string where = "domain " + name.back();
        applyType(domain.shape, member(body, "typeName"), where);
        for (const Json& item : member(body, "constraints")) {
            const Json& constraint = member(item, "Constraint");
            const std::string type = text(constraint, "contype");
            if (type == "CONSTR_NOTNULL") domain.shape.notNull = true;
            else if (type == "CONSTR_NULL") {}
            else if (type == "CONSTR_DEFAULT") domain.shape.hasDefault = true;
            else if (type == "CONSTR_CHECK") check(member(constraint, "raw_expr"), [&](const std::string& c) -> Column* {
                         // Any other name yields null, and the CHECK is refused. No list of
                         // comparisons is passed either, since a domain has no second column to
                         // compare with.
                         return c == "value" ? &domain.shape : nullptr;
                     }, where, integer(constraint, "location"));
            else refuse(integer(constraint, "location"), where, "constraint " + type + " not supported");
        }
        // Stored only when complete. Columns copy the limits when they are read, so the domain has
        // to come before the tables that use it.
        domains_[lower(name.back())] = std::move(domain);
    }

    // Builds the table aside and adds it to the schema once its columns are read; the table's own
    // constraints are applied after that.
    void createTable(const Json& body) {
        const Json& relation = member(body, "relation");
        Table table;
        table.name = tableName(relation);
        table.line = lineNumber(integer(relation, "location"));
        table.file = file_;
        const std::string where = at(table.name);
        if (schema_.table(table.name)) refuse(integer(relation, "location"), where, "defined twice");
        if (member(body, "partbound").is_object()) {
            // PARTITION OF: a part of its parent's rows, which go through the parent.
            const Json& parents = member(body, "inhRelations");
            // The parent has to stand earlier in the text. The pointer leads into schema_.tables
            // and goes stale as soon as a table is added.
            Table* parent = parents.is_array() && parents.size() == 1 ? schema_.table(tableName(member(parents[0], "RangeVar"))) : nullptr;
            if (!parent) refuse(integer(relation, "location"), where, "PARTITION OF a table not created before it");
            partitionBound(*parent, member(body, "partbound"), integer(relation, "location"));
            // The partition gets the parent's columns so that later statements naming it, such as
            // an ALTER TABLE that adds a foreign key, find them.
            table.columns = parent->columns;
            table.partition = true;
            table.partitionOf = parent->name;
            // May move all tables in memory, parent among them, so everything needed from parent
            // is taken before this line.
            schema_.tables.push_back(std::move(table));
            return;
        }
        if (member(body, "inhRelations").is_array()) refuse(integer(relation, "location"), where, "INHERITS not supported");
        if (member(body, "ofTypename").is_object()) refuse(integer(relation, "location"), where, "OF type not supported");
        // Held back until all columns are known: a table constraint may stand before the columns
        // it names. The pointers lead into the parse tree, which outlives this call.
        std::vector<const Json*> tableConstraints;
        for (const Json& element : member(body, "tableElts")) {
            auto [kind, item] = kindOf(element);
            if (kind == "ColumnDef") {
                Column column;
                column.name = text(*item, "colname");
                column.line = lineNumber(integer(*item, "location"));
                const std::string columnWhere = at(table.name, column.name);
                if (table.column(column.name)) refuse(integer(*item, "location"), columnWhere, "defined twice");
                applyType(column, member(*item, "typeName"), columnWhere);
                // The column goes into the table before its constraints are read, because keys and
                // CHECKs look it up there by name. Doing this later would refuse `id int CHECK (id
                // > 0)`.
                table.columns.push_back(column);
                for (const Json& c : member(*item, "constraints")) columnConstraint(table, table.columns.size() - 1, member(c, "Constraint"));
            } else if (kind == "Constraint") {
                tableConstraints.push_back(item);
            } else {
                refuse(integer(*item, "location"), where, (kind == "TableLikeClause" ? "LIKE" : kind) + " not supported");
            }
        }
        if (const Json& partitioning = member(body, "partspec"); partitioning.is_object()) {
            const Json& params = member(partitioning, "partParams");
            // An expression as key has no name and gives an empty string, as do two or more
            // columns, and both are refused on the next line. finishPartitions relies on a
            // non-empty key naming a real column.
            const std::string key = params.is_array() && params.size() == 1 ? text(member(params[0], "PartitionElem"), "name") : std::string();
            if (key.empty() || !table.column(key)) refuse(integer(relation, "location"), where, "PARTITION BY more than one column or an expression not supported");
            table.partitionKey = key;
            const std::string strategy = text(partitioning, "strategy");
            // Whatever is neither range nor list becomes 'h', for hash, and puts no limit on the
            // key.
            table.partitionStrategy = strategy == "range" ? 'r' : strategy == "list" ? 'l' : 'h';
        }
        schema_.tables.push_back(std::move(table));
        // Works on the stored table, since the local one has been moved from. The reference from
        // back() holds because reading constraints adds no tables.
        for (const Json* constraint : tableConstraints) tableConstraint(schema_.tables.back(), *constraint);
    }

    // Applies one constraint written beside a column. The caller must already have added the
    // column, and index must be its place in table.columns.
    void columnConstraint(Table& table, std::size_t index, const Json& constraint) {
        const std::string type = text(constraint, "contype");
        const int location = integer(constraint, "location");
        const std::string name = table.columns[index].name;
        const std::string where = at(table.name, name);
        Column& column = table.columns[index];
        if (type == "CONSTR_NOTNULL") column.notNull = true;
        else if (type == "CONSTR_NULL") {}
        else if (type == "CONSTR_DEFAULT") defaultOf(column, member(constraint, "raw_expr"));
        else if (type == "CONSTR_IDENTITY") column.serial = column.hasDefault = column.notNull = true;
        else if (type == "CONSTR_GENERATED") column.generated = true;
        else if (type == "CONSTR_PRIMARY") {
            // A primary key implies NOT NULL, and the column has to say so itself, as the key does
            // not carry it.
            column.notNull = true;
            addKey(table, {{name}, true, lineNumber(location)}, location);
        } else if (type == "CONSTR_UNIQUE") addKey(table, {{name}, false, lineNumber(location)}, location);
        else if (type == "CONSTR_FOREIGN") {
            // Plain `REFERENCES p` gives an empty list of parent columns here. checkReferences
            // fills it with p's primary key at the end, when p is sure to have been read.
            table.foreignKeys.push_back({{name}, tableName(member(constraint, "pktable")), strings(member(constraint, "pk_attrs")), lineNumber(location)});
        } else if (type == "CONSTR_CHECK") {
            // The lookup covers the whole table as far as it has been read, not just this column,
            // so the CHECK may also limit a column declared before it.
            check(member(constraint, "raw_expr"), [&](const std::string& c) { return table.column(c); }, where, location, &table.comparisons);
        } else if (type.rfind("CONSTR_ATTR_", 0) == 0) {
            // DEFERRABLE, INITIALLY DEFERRED: the data keeps every key whenever it is checked.
        } else {
            refuse(location, where, "constraint " + type + " not supported");
        }
    }

    // What the default computes is not kept, only that there is one. A call of nextval also marks
    // the column as serial, which is how pg_dump writes such columns: an integer with DEFAULT
    // nextval(...).
    void defaultOf(Column& column, const Json& expression) {
        column.hasDefault = true;
        auto [kind, body] = kindOf(unwrapCasts(expression));
        if (kind == "FuncCall") {
            const std::vector<std::string> name = strings(member(*body, "funcname"));
            if (!name.empty() && lower(name.back()) == "nextval") column.serial = true;
        }
    }

    // Serves both CREATE TABLE and ALTER TABLE ... ADD CONSTRAINT. The table must already hold
    // every column the constraint names.
    void tableConstraint(Table& table, const Json& constraint) {
        const std::string type = text(constraint, "contype");
        const int location = integer(constraint, "location");
        const std::string where = at(table.name);
        const std::vector<std::string> keys = strings(member(constraint, "keys"));
        for (const std::string& key : keys) {
            // Done before the branches below, which dereference table.column(key) without a test.
            // For FOREIGN KEY and CHECK the list of keys is empty.
            if (!table.column(key)) refuse(location, at(table.name, key), "no such column");
        }
        if (type == "CONSTR_PRIMARY") {
            for (const std::string& key : keys) table.column(key)->notNull = true;
            addKey(table, {keys, true, lineNumber(location)}, location);
        } else if (type == "CONSTR_UNIQUE") {
            addKey(table, {keys, false, lineNumber(location)}, location);
        } else if (type == "CONSTR_FOREIGN") {
            const std::vector<std::string> columns = strings(member(constraint, "fk_attrs"));
            for (const std::string& c : columns) {
                if (!table.column(c)) refuse(location, at(table.name, c), "FOREIGN KEY names no such column");
            }
            table.foreignKeys.push_back({columns, tableName(member(constraint, "pktable")), strings(member(constraint, "pk_attrs")), lineNumber(location)});
        } else if (type == "CONSTR_CHECK") {
            check(member(constraint, "raw_expr"), [&](const std::string& c) { return table.column(c); }, where, location, &table.comparisons);
        } else if (type == "CONSTR_NOTNULL") {
            for (const std::string& key : keys) table.column(key)->notNull = true;
        } else if (type.rfind("CONSTR_ATTR_", 0) == 0) {
        } else {
            refuse(location, where, "constraint " + (type == "CONSTR_EXCLUSION" ? std::string("EXCLUDE") : type) + " not supported");
        }
    }

    // Keeps the primary key, if there is one, at the front of the list. checkReferences looks for
    // it only there, so code that adds a primary key must come through here.
    void addKey(Table& table, UniqueKey key, int location) {
        if (key.primary) {
            // Looking at the front is enough, since a primary key is put nowhere else.
            if (!table.keys.empty() && table.keys.front().primary) refuse(location, at(table.name), "PRIMARY KEY given twice");
            table.keys.insert(table.keys.begin(), std::move(key));
        } else {
            table.keys.push_back(std::move(key));
        }
    }

    // What a CHECK says of the columns it names: IN lists, ranges and length bounds, joined by
    // AND. Anything else is refused: the rows could not be made to keep it.
    // A comparison of two columns (`ends_at > starts_at`) goes to `comparisons`, the plan's to
    // honour; a domain's CHECK has none.
    using Find = std::function<Column*(const std::string&)>;
    // The entry for every CHECK. It wraps the caller's lookup so that an array column is refused
    // wherever in the expression it turns up.
    void check(const Json& expression, const Find& columnNamed, const std::string& where, int location,
               std::vector<Comparison>* comparisons = nullptr) {
        // What a CHECK says of an array is not what it says of its elements.
        checkPart(expression, [&](const std::string& name) -> Column* {
            Column* column = columnNamed(name);
            if (column && column->array) refuse(location, where, "CHECK on an array column not supported");
            return column;
        }, where, location, comparisons);
    }
    // The column a node names as it is, uncast (a cast compares something else), else empty.
    static std::string bareColumn(const Json& node) { return kindOf(node).first == "ColumnRef" ? columnOf(node) : std::string(); }
    // Reads one part of the expression and calls itself for the parts of an AND. Columns are
    // changed as it goes, so a later refusal leaves earlier limits in place; that does no harm, as
    // the exception ends the whole reading.
    void checkPart(const Json& expression, const Find& find, const std::string& where, int location, std::vector<Comparison>* comparisons) {
        auto [kind, body] = kindOf(expression);
        // Throws through refuse() on every call, so the lines after each test may use the pointer
        // or optional it has tested.
        const auto notUnderstood = [&]() {
            refuse(location, where, "CHECK not understood (only IN lists, ranges, length bounds, IS NOT NULL and comparisons of two columns, joined by AND)");
        };
        // Records a condition between two columns. The names are stored without a lookup, so
        // `CHECK (a < b)` written beside a may stand before b is declared. Where there is no list,
        // as for a domain, the CHECK is refused.
        const auto compare = [&](const std::string& left, const std::string& op, const std::string& right) {
            if (!comparisons) notUnderstood();
            comparisons->push_back({left, op == "!=" ? "<>" : op, right, lineNumber(location)});
        };
        if (!body) notUnderstood();
        if (kind == "BoolExpr") {
            // Only AND can be split into limits that each hold on their own. With OR a row need
            // keep just one side, and NOT turns the limits round, so both are refused.
            if (text(*body, "boolop") != "AND_EXPR") notUnderstood();
            for (const Json& arg : member(*body, "args")) checkPart(arg, find, where, location, comparisons);
            return;
        }
        if (kind == "NullTest") {
            Column* column = find(columnOf(member(*body, "arg")));
            // IS NULL is refused, as is a test of anything but a column: columnOf then gives an
            // empty name, which the lookup does not find.
            if (!column || text(*body, "nulltesttype") != "IS_NOT_NULL") notUnderstood();
            column->notNull = true;
            return;
        }
        if (kind != "A_Expr") notUnderstood();
        const std::string exprKind = text(*body, "kind");
        const std::vector<std::string> op = strings(member(*body, "name"));
        const Json& left = member(*body, "lexpr");
        const Json& right = member(*body, "rexpr");
        // IN (...) and = ANY (ARRAY[...]), as pg_dump writes IN lists.
        if (exprKind == "AEXPR_IN" || (exprKind == "AEXPR_OP_ANY" && op.size() == 1 && op[0] == "=")) {
            Column* column = find(columnOf(left));
            if (!column) notUnderstood();
            // pg_dump may cast the whole array, as in (ARRAY['a', 'b'])::text[], so the cast is
            // taken off here. Casts on the single items come off in constantOf.
            auto [listKind, list] = kindOf(unwrapCasts(right));
            // The last branch is a temporary, so the expression as a whole yields a copy, and the
            // reference keeps that copy alive to the end of the block.
            const Json& items = listKind == "List" ? member(*list, "items") : listKind == "A_ArrayExpr" ? member(*list, "elements") : Json();
            // NOT IN comes as the same kind with the operator <>, and is refused here. The list
            // names what is forbidden, while choices holds what is allowed.
            if (!items.is_array() || (exprKind == "AEXPR_IN" && op[0] != "=")) notUnderstood();
            std::vector<std::string> values;
            for (const Json& item : items) {
                const auto constant = constantOf(item);
                // One item that is not a plain constant, a NULL included, refuses the whole CHECK,
                // as dropping it would change what the list says.
                if (!constant) notUnderstood();
                values.push_back(constant->text);
            }
            if (!column->choices.empty()) {
                // Both an enum's labels (or an earlier list) and this list: the values in both.
                std::vector<std::string> both;
                // With the labels new, paid, void and the list 'paid', 'sent', only paid is left.
                // The order is that of the earlier list.
                for (const std::string& v : column->choices) {
                    if (std::find(values.begin(), values.end(), v) != values.end()) both.push_back(v);
                }
                values = both;
            }
            // An empty choices list means no limit elsewhere in this class, so an empty overlap
            // must be refused here and not stored.
            if (values.empty()) refuse(location, where, "CHECK leaves no value");
            column->choices = values;
            return;
        }
        if (exprKind == "AEXPR_BETWEEN") {
            Column* column = find(columnOf(left));
            const Json& items = member(member(right, "List"), "items");
            if (!column || !items.is_array() || items.size() != 2) notUnderstood();
            // c BETWEEN a AND b, a bound or both other columns: a <= c, c <= b.
            const std::string lowColumn = bareColumn(items[0]), highColumn = bareColumn(items[1]);
            if (!lowColumn.empty() || !highColumn.empty()) {
                // A cast on the left compares something other than the column itself, and a
                // comparison holds two plain column names, so the cast form is refused.
                if (bareColumn(left).empty()) notUnderstood();
                if (!lowColumn.empty()) compare(bareColumn(left), ">=", lowColumn);
                if (!highColumn.empty()) compare(bareColumn(left), "<=", highColumn);
            }
            // Each bound is handled by itself: `c BETWEEN a AND 10` records the comparison c >= a
            // and sets the range's top to 10. An empty optional here means that a column took that
            // side.
            const auto low = lowColumn.empty() ? constantOf(items[0]) : std::optional<Constant>();
            const auto high = highColumn.empty() ? constantOf(items[1]) : std::optional<Constant>();
            // A side that is neither column nor constant, such as a call of now(), is refused: its
            // value is not known while reading.
            if ((!low && lowColumn.empty()) || (!high && highColumn.empty())) notUnderstood();
            // Brings a bound to the number the range is kept in: seconds for dates and timestamps,
            // the value itself for numbers. Text bounds, as in BETWEEN 'a' AND 'f', are refused
            // because a range holds no text.
            const auto value = [&](const Constant& c) -> long double {
                if (column->type == Type::date || column->type == Type::timestamp || column->type == Type::timestamptz) {
                    const auto seconds = secondsOf(c.text, column->type == Type::timestamptz);
                    if (!seconds) notUnderstood();
                    return *seconds;
                }
                if (!c.number) notUnderstood();
                return std::strtold(c.text.c_str(), nullptr);
            };
            if (low) bound(column->range, ">=", value(*low));
            if (high) bound(column->range, "<=", value(*high));
            return;
        }
        static const std::set<std::string> relations = {"<", "<=", ">", ">=", "=", "<>", "!="};
        // Other operators such as LIKE, and an operator written with its schema, end here.
        if (exprKind != "AEXPR_OP" || op.size() != 1 || !relations.count(op[0])) notUnderstood();
        std::string relation = op[0];
        if (!bareColumn(left).empty() && !bareColumn(right).empty()) {
            // Equality between two columns is not passed on; the comparisons handed over are order
            // relations and <>.
            if (relation == "=") notUnderstood();
            return compare(bareColumn(left), relation, bareColumn(right));
        }
        const Json* columnSide = &left;
        const Json* valueSide = &right;
        // Puts the column on the left: `0 < c` is read as `c > 0`, so the relation is mirrored
        // together with the sides. With constants on both sides nothing is swapped, and the column
        // lookup below fails.
        if (!constantOf(right) && constantOf(left)) {
            std::swap(columnSide, valueSide);
            static const std::map<std::string, std::string> flipped = {{"<", ">"}, {">", "<"}, {"<=", ">="}, {">=", "<="}, {"<>", "<>"}, {"!=", "!="}, {"=", "="}};
            const auto found = flipped.find(relation);
            if (found == flipped.end()) notUnderstood();
            relation = found->second;
        }
        const auto constant = constantOf(*valueSide);
        if (!constant) notUnderstood();
        // length(c) > 0, char_length(c) <= 40.
        auto [sideKind, side] = kindOf(unwrapCasts(*columnSide));
        // Limits the length of the text and not its value, so the numbers go to lengthRange. A
        // cast inside the call, as in length((c)::text), is taken off by columnOf.
        if (sideKind == "FuncCall") {
            const std::vector<std::string> function = strings(member(*side, "funcname"));
            const Json& args = member(*side, "args");
            const std::string name = function.empty() ? std::string() : lower(function.back());
            if ((name != "length" && name != "char_length" && name != "character_length") || !args.is_array() || args.size() != 1) notUnderstood();
            Column* column = find(columnOf(args[0]));
            // Comparing a length with <> would cut a hole in the range, which a low and a high
            // bound cannot express.
            if (!column || !constant->number || relation == "<>" || relation == "!=") notUnderstood();
            // An exact length becomes two bounds: length(c) = 5 gives 5 to 5.
            if (relation == "=") {
                bound(column->lengthRange, ">=", std::strtold(constant->text.c_str(), nullptr));
                bound(column->lengthRange, "<=", std::strtold(constant->text.c_str(), nullptr));
            } else {
                bound(column->lengthRange, relation, std::strtold(constant->text.c_str(), nullptr));
            }
            return;
        }
        Column* column = find(columnOf(*columnSide));
        if (!column) notUnderstood();
        const bool temporal = column->type == Type::date || column->type == Type::timestamp || column->type == Type::timestamptz;
        if (temporal) {
            const auto seconds = secondsOf(constant->text, column->type == Type::timestamptz);
            // Words such as 'now' or 'infinity' are no written date, so secondsOf gives nothing
            // and the CHECK is refused.
            if (!seconds || relation == "<>" || relation == "!=") notUnderstood();
            if (relation == "=") {
                bound(column->range, ">=", *seconds);
                bound(column->range, "<=", *seconds);
            } else {
                bound(column->range, relation, *seconds);
            }
            return;
        }
        if (!constant->number) {
            // c <> '': a text that is never empty.
            if ((relation == "<>" || relation == "!=") && constant->text.empty()) {
                // Set through bound() so that a stricter length read earlier stays: with length(c)
                // >= 3 before it, the minimum remains 3.
                bound(column->lengthRange, ">=", 1);
                return;
            }
            if (relation == "=") {
                // A single allowed value, kept as a list of one. A boolean constant comes this way
                // too, as the text true or false.
                column->choices = {constant->text};
                return;
            }
            notUnderstood();
        }
        const long double value = std::strtold(constant->text.c_str(), nullptr);
        if (relation == "=") {
            bound(column->range, ">=", value);
            bound(column->range, "<=", value);
        } else if (relation == "<>" || relation == "!=") {
            // Only c <> 0 beside a range that starts at 0: c > 0.
            if (value != 0 || !column->range.low || *column->range.low != 0) notUnderstood();
            // The parts of a CHECK are taken from left to right: `c >= 0 AND c <> 0` gets here
            // with low already at 0, while the other order finds no low yet and is refused.
            column->range.lowOpen = true;
        } else {
            bound(column->range, relation, value);
        }
    }

    // Tightens a range and never widens it, so several CHECKs, a domain and partition bounds can
    // be applied in turn. After >= 0, the relation > 5 sets low to 5, open; >= 3 then changes
    // nothing. At an equal value the open bound wins, as it is the stricter. Callers split = into
    // >= and <= first.
    static void bound(Range& range, const std::string& relation, long double value) {
        if (relation == ">" || relation == ">=") {
            if (!range.low || value > *range.low || (value == *range.low && relation == ">")) {
                range.low = value;
                range.lowOpen = relation == ">";
            }
        } else if (relation == "<" || relation == "<=") {
            if (!range.high || value < *range.high || (value == *range.high && relation == "<")) {
                range.high = value;
                range.highOpen = relation == "<";
            }
        } else {
            throw SchemaError("unknown relation " + relation);
        }
    }

    // Applies the commands of one ALTER TABLE in order. Those that add limits change the table,
    // those listed as harmless are skipped, and the rest are refused. No table is added here, so
    // the pointer to the table stays good throughout.
    void alterTable(const Json& body) {
        const Json& relation = member(body, "relation");
        const std::string name = tableName(relation);
        if (text(body, "objtype") != "OBJECT_TABLE" && !text(body, "objtype").empty()) return;  // sequences, views
        Table* table = schema_.table(name);
        static const char* const harmless[] = {"AT_ChangeOwner", "AT_ClusterOn", "AT_EnableTrig", "AT_DisableTrig",
                                               "AT_EnableTrigAll", "AT_ReplicaIdentity", "AT_SetStatistics",
                                               "AT_SetStorage", "AT_EnableRowSecurity", "AT_SetRelOptions",
                                               "AT_SetIdentity", "AT_ValidateConstraint"};
        const auto isHarmless = [&](const std::string& subtype) {
            return std::find(std::begin(harmless), std::end(harmless), subtype) != std::end(harmless);
        };
        if (!table) {
            // pg_dump sets the owner of sequences and views by ALTER TABLE too.
            for (const Json& item : member(body, "cmds")) {
                // An unknown name passes as long as its commands are all harmless, since it may
                // belong to a sequence or view that is not kept.
                if (!isHarmless(text(member(item, "AlterTableCmd"), "subtype")))
                    refuse(integer(relation, "location"), at(name), "ALTER TABLE of a table not created before it");
            }
            return;
        }
        for (const Json& item : member(body, "cmds")) {
            const Json& command = member(item, "AlterTableCmd");
            const std::string subtype = text(command, "subtype");
            const std::string columnName = text(command, "name");
            // Looked up only when a branch asks for it, as ADD CONSTRAINT and ATTACH PARTITION
            // need no column. The reference must not be kept across ADD COLUMN, which may move the
            // columns in memory.
            const auto column = [&]() -> Column& {
                Column* found = table->column(columnName);
                if (!found) refuse(-1, at(table->name, columnName), "ALTER TABLE names no such column");
                return *found;
            };
            if (subtype == "AT_AttachPartition") {
                const Json& command_ = member(member(command, "def"), "PartitionCmd");
                // From here on the attached table is treated like one made by PARTITION OF: read()
                // passes its foreign keys to the parent and then removes it.
                if (Table* part = schema_.table(tableName(member(command_, "name")))) {
                    part->partition = true;
                    part->partitionOf = table->name;
                }
                partitionBound(*table, member(command_, "bound"), integer(relation, "location"));
            } else if (subtype == "AT_AddConstraint") {
                tableConstraint(*table, member(member(command, "def"), "Constraint"));
            } else if (subtype == "AT_ColumnDefault") {
                if (member(command, "def").is_object()) defaultOf(column(), member(command, "def"));
            } else if (subtype == "AT_SetNotNull") {
                column().notNull = true;
            } else if (subtype == "AT_AddIdentity") {
                Column& c = column();
                c.serial = c.hasDefault = c.notNull = true;
            } else if (subtype == "AT_AddColumn") {
                const Json& definition = member(member(command, "def"), "ColumnDef");
                Column added;
                added.name = text(definition, "colname");
                added.line = lineNumber(integer(definition, "location"));
                if (table->column(added.name)) refuse(integer(definition, "location"), at(table->name, added.name), "defined twice");
                applyType(added, member(definition, "typeName"), at(table->name, added.name));
                // Added before its constraints are read, as in createTable, because these find the
                // column through the table.
                table->columns.push_back(added);
                for (const Json& c : member(definition, "constraints")) columnConstraint(*table, table->columns.size() - 1, member(c, "Constraint"));
            } else if (!isHarmless(subtype)) {
                // Cuts off the leading AT_, so AT_DropColumn is reported as DropColumn.
                refuse(-1, at(table->name, columnName), "ALTER TABLE " + subtype.substr(3) + " not supported");
            }
        }
    }

    // Adds one partition's bound to the parent, whether it comes from PARTITION OF or ATTACH
    // PARTITION. The bounds are only collected here; finishPartitions puts them to use.
    void partitionBound(Table& parent, const Json& bound, int location) {
        const std::string where = at(parent.name, parent.partitionKey);
        if (parent.partitionKey.empty()) refuse(location, at(parent.name), "a partition of a table not PARTITIONed BY");
        // One default partition is enough: it takes the rows no other one does, so the bounds no
        // longer limit the key.
        if (member(bound, "is_default").is_boolean() && bound["is_default"].get<bool>()) {
            parent.defaultPartition = true;
            return;
        }
        const Column& key = *parent.column(parent.partitionKey);
        // Gives a range bound as a number, or nothing where that side is open: FROM (MINVALUE) TO
        // (0) becomes none and 0. The parser hands MINVALUE and MAXVALUE over as column names, so
        // any column name counts as open.
        const auto datum = [&](const Json& node) -> std::optional<long double> {
            if (!columnOf(node).empty()) return std::nullopt;  // MINVALUE, MAXVALUE
            const auto constant = constantOf(node);
            if (!constant) refuse(location, where, "a partition bound not understood");
            if (constant->number) return std::strtold(constant->text.c_str(), nullptr);
            // A quoted bound has to be a date or timestamp, and the key column a type that holds
            // one; text ranges are refused.
            const auto seconds = secondsOf(constant->text, key.type == Type::timestamptz);
            if (!seconds || (key.type != Type::date && key.type != Type::timestamp && key.type != Type::timestamptz))
                refuse(location, where, "a partition bound not understood");
            return seconds;
        };
        const std::string strategy = text(bound, "strategy");
        // A bound writes its strategy as one letter, unlike the range and list that createTable
        // reads from PARTITION BY.
        if (strategy == "r") {
            const Json& from = member(bound, "lowerdatums");
            const Json& to = member(bound, "upperdatums");
            if (!from.is_array() || !to.is_array() || from.size() != 1 || to.size() != 1) refuse(location, where, "a partition bound not understood");
            parent.partitionRanges.emplace_back(datum(from[0]), datum(to[0]));
        } else if (strategy == "l") {
            for (const Json& value : member(bound, "listdatums")) {
                const auto constant = constantOf(value);
                if (!constant) refuse(location, where, "a partition's list not understood");
                // Kept as text, even for numbers, as that is how choices are held and compared.
                parent.partitionValues.push_back(constant->text);
            }
        }
        // Hash partitions take every value.
    }

    // The partition key kept within the partitions' bounds, unless a default partition takes the rest.
    void finishPartitions(Table& table) {
        // Leaves the key unlimited if some partition accepts any value: a default one, or hash
        // partitions, which are not checked for gaps here.
        if (table.partitionKey.empty() || table.defaultPartition || table.partitionStrategy == 'h') return;
        Column& key = *table.column(table.partitionKey);
        const std::string where = at(table.name, key.name);
        if (table.partitionStrategy == 'l') {
            if (table.partitionValues.empty()) throw SchemaError(cat(std::to_string(table.line), where + ": PARTITION BY LIST with no partition to hold its rows"));
            std::vector<std::string> kept;
            for (const std::string& v : table.partitionValues) {
                // Only values that both a partition and the CHECK allow are kept: partitions for a
                // and b and a CHECK for b and c leave b.
                if (key.choices.empty() || std::find(key.choices.begin(), key.choices.end(), v) != key.choices.end()) kept.push_back(v);
            }
            if (kept.empty()) throw SchemaError(cat(std::to_string(table.line), where + ": no partition holds a value its CHECK allows"));
            key.choices = kept;
            return;
        }
        // A copy, so that sorting leaves the table's own list in the order of the statements.
        auto ranges = table.partitionRanges;
        if (ranges.empty()) throw SchemaError(cat(std::to_string(table.line), where + ": PARTITION BY RANGE with no partition to hold its rows"));
        // A range open at the bottom comes before all others. Two of them compare as equal, which
        // std::sort needs for a consistent order.
        std::sort(ranges.begin(), ranges.end(), [](const auto& a, const auto& b) {
            return !a.first ? b.first.has_value() : b.first && *a.first < *b.first;
        });
        for (std::size_t i = 0; i + 1 < ranges.size(); ++i) {
            // Neighbours must meet exactly: 0 to 100 and 100 to 200 pass, while 0 to 100 and 150
            // to 200 throw. The single low and high kept for a column could not express the hole
            // between them.
            if (!ranges[i].second || !ranges[i + 1].first || *ranges[i].second != *ranges[i + 1].first)
                throw SchemaError(cat(std::to_string(table.line), where + ": the partitions leave gaps between their bounds (not supported without a DEFAULT partition)"));
        }
        // With the gaps ruled out, the outer ends describe the whole: 0 to 100 and 100 to 200 give
        // low 0 and high 200. An open end sets no bound, and bound() keeps a stricter CHECK.
        if (ranges.front().first) bound(key.range, ">=", *ranges.front().first);
        // The upper end of a partition is not part of it, hence < here and >= at the lower end.
        if (ranges.back().second) bound(key.range, "<", *ranges.back().second);
    }

    // Turns a UNIQUE index into a key of the table. The index's WHERE clause is not looked at, so
    // a partial index counts as unique over all rows, which is stricter than what it asks.
    void createIndex(const Json& body) {
        if (!member(body, "unique").is_boolean() || !body["unique"].get<bool>()) return;  // only a UNIQUE index constrains rows
        const Json& relation = member(body, "relation");
        Table* table = schema_.table(tableName(relation));
        const int location = integer(relation, "location");
        // The rows of a materialized view come from its query, so its index sets no rule for the
        // tables.
        if (!table && views_.count(tableName(relation))) return;
        if (!table) refuse(location, at(tableName(relation)), "CREATE UNIQUE INDEX on a table not created before it");
        UniqueKey key{{}, false, lineNumber(location)};
        for (const Json& param : member(body, "indexParams")) {
            const Json& element = member(param, "IndexElem");
            // Empty if the index entry is an expression and not a plain column.
            std::string name = text(element, "name");
            if (name.empty()) {
                // lower(email), upper(code): unique whenever the column is, as the rows' texts differ in more than case.
                auto [kind, call] = kindOf(member(element, "expr"));
                const std::vector<std::string> function = kind == "FuncCall" ? strings(member(*call, "funcname")) : std::vector<std::string>();
                const Json& args = kind == "FuncCall" ? member(*call, "args") : Json();
                if (function.empty() || (lower(function.back()) != "lower" && lower(function.back()) != "upper") || !args.is_array() || args.size() != 1)
                    refuse(location, at(table->name), "UNIQUE index on an expression not supported");
                // An argument that is no plain column gives an empty name, which the lookup below
                // refuses.
                name = columnOf(args[0]);
            }
            if (!table->column(name)) refuse(location, at(table->name, name), "UNIQUE index names no such column");
            key.columns.push_back(name);
        }
        // Stored as a key like any other, so a foreign key may reference these columns;
        // checkReferences makes no difference between a UNIQUE constraint and an index.
        table->keys.push_back(std::move(key));
    }

    std::string_view sql_;
    std::string_view file_;
    Schema schema_;
    // Labels in declared order, under the lower-case name without its schema.
    std::map<std::string, std::vector<std::string>> enums_;
    std::map<std::string, Domain> domains_;
    std::set<std::string> views_;  // materialized views, which may have indexes
    int statementStart_ = 0;
};

}  // namespace

// Reads YYYY-MM-DD, then optionally a time and an offset, from left to right, and gives the moment
// in seconds so that dates and timestamps compare as numbers. Any other form, or text left over at
// the end, gives nothing and no partial value.
std::optional<long double> secondsOf(std::string_view text, bool zoned) {
    std::size_t at = 0;
    // Takes exactly count digits and moves on only if all are there, so 2024-1-05 fails at the
    // month.
    const auto digits = [&](std::size_t count) -> std::optional<int> {
        if (at + count > text.size()) return std::nullopt;
        int value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const char c = text[at + i];
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + (c - '0');
        }
        at += count;
        return value;
    };
    // Steps over the character if it is next and otherwise leaves the position alone, which lets
    // callers try ' ' and then 'T'.
    const auto expect = [&](char c) {
        if (at < text.size() && text[at] == c) {
            ++at;
            return true;
        }
        return false;
    };
    const auto year = digits(4);
    if (!year || !expect('-')) return std::nullopt;
    const auto month = digits(2);
    if (!month || !expect('-')) return std::nullopt;
    const auto day = digits(2);
    // The month must be known to be 1 to 12 before daysInMonth is asked about it on the next line.
    if (!day || *month < 1 || *month > 12 || *day < 1 || *day > 31) return std::nullopt;
    if (*day > dataset::daysInMonth(*year, *month)) return std::nullopt;
    long double seconds = static_cast<long double>(dataset::daysFromCivil({*year, *month, *day})) * 86400;
    // A date alone stands for its midnight.
    if (at == text.size()) return seconds;
    if (!expect(' ') && !expect('T')) return std::nullopt;
    const auto hour = digits(2);
    if (!hour || !expect(':')) return std::nullopt;
    const auto minute = digits(2);
    // Hour 24 is let through and carries over by plain addition: 24:00 adds 86400 seconds, which
    // is midnight of the next day.
    if (!minute || *hour > 24 || *minute > 59) return std::nullopt;
    seconds += *hour * 3600 + *minute * 60;
    if (expect(':')) {
        const auto second = digits(2);
        // A second of 60 is accepted too, so 23:59:60 comes to the same value as 24:00.
        if (!second || *second > 60) return std::nullopt;
        seconds += *second;
        if (expect('.')) {
            long double fraction = 0.1L;
            while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
                // Each digit weighs a tenth of the one before: .25 adds 2 * 0.1 and 5 * 0.01. The
                // number of digits is not limited.
                seconds += (text[at++] - '0') * fraction;
                fraction /= 10;
            }
        }
    }
    // Without an offset the time stays as written, so a zoned value that gives none is read as
    // UTC.
    if (at == text.size()) return seconds;
    const char sign = text[at];
    if (sign != '+' && sign != '-') return std::nullopt;
    ++at;
    const auto offsetHours = digits(2);
    if (!offsetHours) return std::nullopt;
    // In seconds: +05:30 gives 18000 + 1800 = 19800. For a zoned value it is taken off to reach
    // UTC, so 12:00+05:30 becomes 06:30.
    int offset = *offsetHours * 3600;
    if (expect(':')) {
        const auto offsetMinutes = digits(2);
        if (!offsetMinutes) return std::nullopt;
        offset += *offsetMinutes * 60;
    }
    // Refuses what follows a complete offset: +02 and +02:00 pass, +0200 leaves two digits over
    // and fails.
    if (at != text.size()) return std::nullopt;
    // A timestamp without time zone takes no notice of an offset, as PostgreSQL does.
    if (zoned) seconds -= sign == '+' ? offset : -offset;
    return seconds;
}

std::string placeOf(const Table& table, int line) {
    return table.file + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": ";
}

// Checks every foreign key against the finished schema, and also changes it: a key that names no
// parent columns gets those of the parent's primary key. Code that uses parentColumns must
// therefore run after this.
void checkReferences(Schema& schema) {
    for (Table& table : schema.tables) {
        for (ForeignKey& key : table.foreignKeys) {
            const Table* parent = schema.table(key.parent);
            const std::string where = placeOf(table, key.line) + "table " + table.name + ", column " + key.columns.front();
            if (!parent) throw SchemaError(where + ": REFERENCES " + key.parent + ", which the schema does not create");
            if (key.parentColumns.empty()) {
                // Looks at the first key alone, which is enough because addKey keeps the primary
                // key at the front.
                if (parent->keys.empty() || !parent->keys.front().primary) throw SchemaError(where + ": REFERENCES " + key.parent + ", which has no PRIMARY KEY");
                key.parentColumns = parent->keys.front().columns;
            }
            if (key.parentColumns.size() != key.columns.size())
                throw SchemaError(where + ": FOREIGN KEY of " + std::to_string(key.columns.size()) + " columns referencing " +
                                  std::to_string(key.parentColumns.size()));
            // The order of the columns does not matter: a reference to (b, a) matches PRIMARY KEY
            // (a, b). Part of a key does not match, since a permutation needs equal lengths.
            const bool referencesKey = std::any_of(parent->keys.begin(), parent->keys.end(), [&](const UniqueKey& k) {
                return std::is_permutation(k.columns.begin(), k.columns.end(), key.parentColumns.begin(), key.parentColumns.end());
            });
            if (!referencesKey) throw SchemaError(where + ": REFERENCES columns of " + key.parent + " that are not its PRIMARY KEY or UNIQUE");
        }
    }
}

std::string_view typeName(Type type) {
    // Indexed by the value of Type, so the names must stand in the order of its enumerators, and a
    // new type needs its name at the same place.
    static constexpr std::string_view names[] = {"smallint", "integer", "bigint", "numeric", "real", "double precision",
                                                 "boolean", "text", "varchar", "char", "date", "timestamp",
                                                 "timestamptz", "time", "uuid", "json", "jsonb", "tsvector", "bytea", "inet", "interval"};
    return names[static_cast<std::size_t>(type)];
}

// Compares names exactly, case included, and gives null if there is none. The pointer leads into
// the vector and goes stale once a column is added.
const Column* Table::column(std::string_view name) const {
    for (const Column& c : columns) {
        if (c.name == name) return &c;
    }
    return nullptr;
}
// Shares the search of the const overload. Casting const away is sound because this overload is
// called only on a table that is not const.
Column* Table::column(std::string_view name) { return const_cast<Column*>(std::as_const(*this).column(name)); }

// Expects the name as tableName() writes it, without public in front. As with columns, the pointer
// does not survive the adding or removing of tables.
const Table* Schema::table(std::string_view name) const {
    for (const Table& t : tables) {
        if (t.name == name) return &t;
    }
    return nullptr;
}
Table* Schema::table(std::string_view name) { return const_cast<Table*>(std::as_const(*this).table(name)); }

// Uses a fresh Reader for each call, so no type or table carries over from one schema to the next.
Schema readPostgresSchema(std::string_view sql, std::string_view file) { return Reader(sql, file).read(); }

}  // namespace mimeon::fill
