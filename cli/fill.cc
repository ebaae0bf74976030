/*
 * Fills the tables of a database schema with made-up rows, as the command line's fill command. The
 * arguments are parsed and checked against each other, the schema and an optional recipe are read,
 * and both become one plan, which is then explained, loaded into PostgreSQL, written as a SQLite
 * file, or written through sinks as SQL or CSV. Everything up to the plan only reads, so a bad
 * option or schema is turned down before an output is touched. Stop handling is installed just
 * before writing, and only for an output that is not standard output.
 */
#include "cli/fill.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <string_view>

#include "cli/cli.h"
#include "cli/options.h"
#include "cli/stop_policy.h"
#include "cli/text.h"
#include "fill/plan.h"
#include "fill/postgres_load.h"
#include "fill/recipe.h"
#include "fill/schema.h"
#include "fill/sqlite_file.h"
#include "fill/sqlite_schema.h"
#include "fill/write.h"
#include "generator/output/fd_sink.h"
#include "generator/output/output_file.h"
#include "generator/request.h"
#include "process/cores.h"

namespace mimeon::cli {

namespace {

using generator::quoted;

constexpr std::string_view fillUsage =
    "Usage: mimeon fill SCHEMA [OPTION]...\n"
    "Fill every table of a database schema (PostgreSQL DDL, or an existing SQLite\n"
    "database's) with rows that keep its constraints: foreign keys point at parent\n"
    "rows, UNIQUE and PRIMARY KEY values never repeat, NOT NULL, CHECK lists and\n"
    "ranges, enums and domains hold. Row r of table T is a function of the seed, T\n"
    "and r alone.\n"
    "\n";

constexpr std::string_view fillTail =
    "\n"
    "Exit status: 0 on success, 1 on a failure while writing, 2 on a bad option or a\n"
    "schema it cannot honour (one line naming the table, column and clause).\n";

// The options, in the order --help lists them.
constexpr OptionNames fillOptions[] = {
    {"rows", 0, "LIST", "rows per table: users=1e6,orders=5e6 (default 1000 each)"},
    {"recipe", 0, "FILE", "counts, columns' ranges, distributions and NULL shares"},
    {"seed", 's', "S", "the seed, 0 to 2^64-1 (default: one from the system)"},
    {"format", 'f', "F",
     "sql (default: one script, COPY blocks, one transaction)\n"
     "or csv (a file per table, in the folder -o names)\n"
     "or sqlite (a database file: -o FILE, foreign keys on)"},
    {"output", 'o', "PATH",
     "the script (default standard output), a folder for a\n"
     "script per table (sql with FOLDER/), or the CSV folder;\n"
     "each file renamed into place whole at the end"},
    {"shard", 0, "I/N", "only the I-th of N equal slices of every table"},
    {"threads", 'j', "T", "threads making rows (default: every core); same bytes"},
    {"to", 0, "URL",
     "COPY the rows into PostgreSQL (postgresql://...), in one\n"
     "transaction; a failing row rolls it back and is named;\n"
     "with --shard, N shards load into one database at once"},
    {"create", 0, "", "with --to: make the tables from SCHEMA first"},
    {"per-table", 0, "", "with --to: one transaction per table"},
    {"wait", 0, "SECONDS",
     "with --to and --shard: how long to wait for a shard not\n"
     "yet started or not heard from (default 120)"},
    {"explain", 0, "", "print the plan: tables, counts, each column's choice"},
    {"help", 0, "", "print this help and exit"},
};

// Gives the usage status back, so that each check can report and leave in one return statement.
int usage(const std::string& message) {
    const std::string line = cat({"mimeon fill: ", message, "\n"});
    std::fwrite(line.data(), 1, line.size(), stderr);
    return statusUsage;
}

// Gives the whole file, or nothing with the reason in error. An empty file is no failure and gives
// an empty string. Binary mode matters because the schema may be a SQLite database.
std::optional<std::string> readFile(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = cat({"cannot read ", quoted(path), ": ", std::strerror(errno)});
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        error = cat({"cannot read ", quoted(path), ": ", std::strerror(errno)});
        return std::nullopt;
    }
    return text.str();
}

// The parsed command line. The defaults stand for options not given: an empty output is standard
// output, zero threads means every usable core, and an absent seed is drawn from the system later.
struct FillOptions {
    std::string schema;
    std::string rows;
    std::string recipe;
    std::optional<std::uint64_t> seed;
    fill::Format format = fill::Format::sql;
    std::string output;
    // Counted from 0, unlike the option: --shard 2/4 is stored as shard 1 of 4. The defaults
    // describe the whole output as a single shard.
    std::uint64_t shard = 0, shards = 1;
    unsigned threads = 0;
    bool explain = false;
    bool help = false;
    // Kept beside format, which has no value for SQLite; runFill tests this flag before it gets to
    // the formats written through sinks.
    bool sqlite = false;  // a SQLite file in place of the format's bytes
    // Tells an explicit --format sql from the default, since --to refuses even that.
    bool formatGiven = false;
    std::string to;  // a connection string: never shown, it may hold a password
    bool create = false;
    bool perTable = false;
    std::optional<unsigned> wait;
};

// The options, or a message naming the one that is wrong.
std::string parse(int argc, const char* const* argv, FillOptions& o) {
    // Stores one option, found by its index in fillOptions, and gives a message when its value is
    // bad. The branches compare names as the table spells them, so an option added to the table
    // without a branch here would be accepted and do nothing.
    const auto apply = [&](std::size_t index, std::optional<std::string_view> given) -> std::string {
        const std::string_view name = fillOptions[index].name;
        const std::string_view v = given.value_or("");
        // A flag comes without a value and passes; a value that is present but empty is refused
        // for whichever option it was given to.
        if (given && v.empty()) return cat({"option '--", name, "' needs a value"});
        if (name == "help") {
            o.help = true;
        } else if (name == "explain") {
            o.explain = true;
        } else if (name == "create") {
            o.create = true;
        } else if (name == "per-table") {
            o.perTable = true;
        } else if (name == "rows") {
            // Repeated --rows add up to one list: users=5 and then orders=7 become
            // "users=5,orders=7". Most other options keep the last value given.
            if (!o.rows.empty()) o.rows += ',';
            o.rows += v;
        } else if (name == "recipe") {
            o.recipe = v;
        } else if (name == "to") {
            o.to = v;
        } else if (name == "output") {
            o.output = v;
        } else if (name == "seed") {
            const auto seed = generator::parseSeed(v);
            if (!seed) return cat({"--seed: ", quoted(v), " is not a number from 0 to 2^64-1"});
            o.seed = seed;
        } else if (name == "format") {
            o.formatGiven = true;
            if (v == "sql") o.format = fill::Format::sql;
            else if (v == "csv") o.format = fill::Format::csv;
            else if (v == "sqlite") o.sqlite = true;
            else return cat({"--format: ", quoted(v), " is not sql, csv or sqlite"});
        } else if (name == "shard") {
            const std::size_t slash = v.find('/');
            const auto index = slash == std::string_view::npos ? std::nullopt : generator::parseCount(v.substr(0, slash));
            const auto count = slash == std::string_view::npos ? std::nullopt : generator::parseCount(v.substr(slash + 1));
            if (!index || !count || *index == 0 || *index > *count)
                return cat({"--shard: ", quoted(v), " is not I/N with 1 <= I <= N"});
            o.shard = *index - 1;
            o.shards = *count;
        } else if (name == "wait") {
            const auto seconds = generator::parseCount(v);
            // The upper bound, one day, also keeps the number well inside unsigned for the cast
            // below.
            if (!seconds || *seconds == 0 || *seconds > 86400) return cat({"--wait: ", quoted(v), " is not a number of seconds from 1 to 86400"});
            o.wait = static_cast<unsigned>(*seconds);
        } else if (name == "threads") {
            const auto threads = generator::parseCount(v);
            if (!threads || *threads == 0 || *threads > 1024)
                return cat({"--threads: ", quoted(v), " is not a number from 1 to 1024"});
            o.threads = static_cast<unsigned>(*threads);
        }
        return {};
    };
    // Takes the schema's path, the one argument that is not an option; a second one is an error
    // and does not replace the first.
    const auto operand = [&](std::string_view schema) -> std::string {
        if (!o.schema.empty()) return cat({"one schema only: ", quoted(schema)});
        o.schema = schema;
        return {};
    };
    if (std::string error = parseArguments(std::span(argv + 1, static_cast<std::size_t>(argc - 1)), fillOptions, apply, operand);
        !error.empty()) {
        return error;
    }
    // Comes before the checks on combinations, so --help works without a schema. Those checks run
    // once all arguments are in, so the order of the options on the line does not matter to them.
    if (o.help) return {};
    if (o.schema.empty()) return "a SCHEMA file is needed";
    // --explain is let through here and for sqlite below, as it prints the plan and opens no
    // output.
    if (o.format == fill::Format::csv && o.output.empty() && !o.explain) return "--format csv needs -o FOLDER";
    if (!o.to.empty() && (o.formatGiven || !o.output.empty())) return "--to writes into the database: no --format or -o with it";
    if (o.to.empty() && (o.create || o.perTable)) return std::string(o.create ? "--create" : "--per-table") + " needs --to";
    // One shard means that --shard was not given or was 1/1; either way there is no other shard to
    // wait for.
    if (o.wait && (o.to.empty() || o.shards == 1)) return "--wait needs --to and --shard";
    // Every shard must make the same run's rows, and find the others by it.
    if (!o.to.empty() && o.shards > 1 && !o.seed) return "--shard with --to needs --seed, the same for every shard";
    if (o.sqlite && o.output.empty() && !o.explain) return "--format sqlite needs -o FILE";
    if (o.sqlite && o.shards > 1) return "--shard with --format sqlite: a shard's rows refer to parents in other shards";
    return {};
}

// --rows users=1e6,orders=5e6
std::string parseRows(const std::string& list, fill::Overrides& overrides) {
    // Cuts the list at its commas. In "users=5,orders=7" the first item ends at 7 and the next
    // starts at 8; no comma follows, so it ends at the size, 16, and start becomes 17, which ends
    // the loop. Because start may equal the size, an empty list or a trailing comma gives one
    // empty item, which is refused.
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find(',', start), list.size());
        const std::string_view item = std::string_view(list).substr(start, end - start);
        const std::size_t eq = item.find('=');
        const auto count = eq == std::string_view::npos ? std::nullopt : generator::parseCount(item.substr(eq + 1));
        if (!count || eq == 0) return cat({"--rows: ", quoted(item), " is not TABLE=N"});
        // Assignment, so the last count for a table holds, whether the earlier one came from the
        // same list or was already in overrides from the recipe.
        overrides.rows[std::string(item.substr(0, eq))] = *count;
        start = end + 1;
    }
    return {};
}

// A table's name as a file's in the output folder: a slash, a control character or a leading
// dot (which the schema's quoted names may hold) would put it elsewhere or hide it, so each is
// written as "_".
std::string fileNameOf(std::string_view table) {
    std::string name;
    // The cast keeps the bytes of UTF-8 letters: where char is signed they are negative and would
    // otherwise pass for control characters. "a/b" becomes "a_b".
    for (char c : table) name += c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '_' : c;
    // The leading dot itself stays and gets an underscore in front, so ".x" becomes "_.x"; an
    // empty name becomes "_".
    if (name.empty() || name[0] == '.') name.insert(name.begin(), '_');
    return name;
}

}  // namespace

// Runs the command from arguments to exit status. SIGPIPE is expected to be ignored already, which
// runCli sees to before calling, so that a closed pipe can arrive as an exception.
int runFill(int argc, const char* const* argv) {
    FillOptions options;
    if (const std::string problem = parse(argc, argv, options); !problem.empty()) {
        return usage(cat({problem, ". Try 'mimeon fill --help'."}));
    }
    if (options.help) {
        const std::string help = cat({fillUsage, optionLines(fillOptions), fillTail});
        std::fwrite(help.data(), 1, help.size(), stdout);
        return std::fflush(stdout) == 0 ? statusOk : statusFailed;
    }
    std::string error;
    // Read whole even for a SQLite database: the bytes decide below which kind of schema it is,
    // and a database is then read through its path.
    const auto schemaText = readFile(options.schema, error);
    if (!schemaText) return usage(error);
    fill::Overrides overrides;
    if (!options.recipe.empty()) {
        const auto recipeText = readFile(options.recipe, error);
        if (!recipeText) return usage(error);
        try {
            // Replaces all of overrides, so it has to come before --rows is applied, whose counts
            // are meant to win over the recipe's.
            overrides = fill::readRecipe(*recipeText);
        } catch (const fill::RecipeError& problem) {
            return usage(cat({options.recipe, ":", problem.what()}));
        }
    }
    // With no --rows, parseRows is still called and objects to the empty list before changing
    // anything; the test on options.rows drops that objection.
    if (const std::string problem = parseRows(options.rows, overrides); !options.rows.empty() && !problem.empty())
        return usage(problem);
    fill::Plan plan;
    try {
        // Decided by the file's content, not by its name.
        const bool sqliteSchema = fill::isSqliteDatabase(*schemaText);
        if (sqliteSchema && options.create)
            return usage("--create makes tables from a PostgreSQL schema, not from a SQLite database");
        fill::Schema schema =
            sqliteSchema ? fill::readSqliteSchema(options.schema) : fill::readPostgresSchema(*schemaText, options.schema);
        // The seed is fixed here, once for all tables; without --seed each run draws its own.
        plan = fill::makePlan(std::move(schema), overrides, options.seed ? *options.seed : systemSeed());
    } catch (const fill::SchemaError& problem) {
        return usage(problem.what());
    }
    // Leaves before any folder is made or output opened.
    if (options.explain) {
        const std::string text = fill::explainPlan(plan);
        std::fwrite(text.data(), 1, text.size(), stdout);
        return std::fflush(stdout) == 0 ? statusOk : statusFailed;
    }
    fill::WriteOptions write;
    write.format = options.format;
    write.shard = options.shard;
    write.shards = options.shards;
    write.threads = options.threads ? options.threads : process::usableCores();
    // -o FOLDER/ (or a folder that is there) with sql: a script per table, numbered in load order.
    struct stat existing {};
    // "-o out/" asks for a script per table even when out is not there yet, as the folder is made
    // below; "-o out" does so only when out is already a folder, and otherwise names a single
    // script.
    write.scriptPerTable =
        options.format == fill::Format::sql && !options.output.empty() &&
        (options.output.back() == '/' || (::stat(options.output.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)));
    if (options.format == fill::Format::csv || write.scriptPerTable) {
        std::set<std::string> names;
        for (const fill::PlannedTable& table : plan.tables) {
            // Different tables can end up with one file name, as "a/b" and "a_b" both do. That is
            // refused before the folder is made, so that one table's file cannot take the place of
            // another's.
            if (!names.insert(fileNameOf(table.table->name)).second)
                return usage(cat({"table ", table.table->name, ": its file's name would be another table's"}));
        }
        // Makes only the last part of the path, so its parent has to exist. A name already in use
        // is accepted for now; the stat that follows turns it down if it is not a folder.
        if (::mkdir(options.output.c_str(), 0777) != 0 && errno != EEXIST) {
            return usage(cat({"cannot make the folder ", quoted(options.output), ": ", std::strerror(errno)}));
        }
        struct stat info {};
        if (::stat(options.output.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            return usage(cat({quoted(options.output), " is not a folder"}));
    }
    // Writing to standard output leaves nothing behind to tidy up, so there the signals keep their
    // usual effect.
    if (!options.output.empty() || !options.to.empty()) installStopPolicy();
    try {
        if (!options.to.empty()) {
            fill::LoadOptions load;
            load.create = options.create;
            load.perTable = options.perTable;
            if (options.wait) load.waitSeconds = *options.wait;
            // The schema's text goes along beside the plan, for making the tables when --create is
            // given. The parser has already refused --format and -o here.
            fill::loadPostgres(plan, write, options.to, *schemaText, load);
            return statusOk;
        }
        if (options.sqlite) {
            fill::writeSqlite(plan, write, options.output);
            return statusOk;
        }
        // The function handed over makes the sink for a table's name: a CSV file, a numbered
        // script, the one script named by -o, or standard output.
        fill::writeFill(plan, write, [&](const std::string& table) -> std::unique_ptr<generator::Sink> {
            if (options.format == fill::Format::csv)
                return std::make_unique<generator::FileSink>(options.output + "/" + fileNameOf(table) + ".csv");
            if (write.scriptPerTable) {
                // The search has no end test: the name must be that of a table in the plan.
                std::size_t position = 0;
                while (plan.tables[position].table->name != table) ++position;
                const std::string count = std::to_string(plan.tables.size());
                std::string number = std::to_string(position + 1);
                // Pads with zeros to the width of the table count, so that sorting by name gives
                // the load order: of 12 tables, the one at position 2 gets number 3 and the file
                // name starts with "03-".
                number.insert(0, count.size() - number.size(), '0');
                return std::make_unique<generator::FileSink>(options.output + "/" + number + "-" + fileNameOf(table) + ".sql");
            }
            if (!options.output.empty()) return std::make_unique<generator::FileSink>(options.output);
            return std::make_unique<generator::StdoutSink>();
        });
    } catch (const generator::OutputClosed&) {
        // The reader of the pipe has left, which counts as success, as it does for the generator.
        return statusOk;
    } catch (const generator::StopRequested& stop) {
        endByStop(stop);
    } catch (const fill::SchemaError& problem) {
        // The handlers are tried from the top, so this one has to stand before the general one
        // below for a schema problem found during writing to give the usage status and not the
        // failed one.
        return usage(problem.what());
    } catch (const std::exception& failure) {
        const std::string line = cat({"mimeon fill: ", failure.what(), "\n"});
        std::fwrite(line.data(), 1, line.size(), stderr);
        return statusFailed;
    }
    return statusOk;
}

}  // namespace mimeon::cli
