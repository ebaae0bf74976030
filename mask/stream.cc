/*
 * Takes bytes to be masked from an input to the masker of their format, and judges column names.
 * The format has to be settled first, by formatFromName from a stated name or by detectFormat from
 * the opening bytes and the file's name; maskStream then hands input, output and rules to that
 * format's function and finishes the output once it returns. Beside that path, personalKind maps a
 * column's name to a field, and checkUnruled uses it to find columns left without a rule. The only
 * state kept between calls is each input's own position.
 */
#include "mask/stream.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "mask/buffered.h"
#include "mask/error.h"
#include "mask/formats.h"

namespace mimeon::mask {

// Returns after one successful read, so a pipe may give fewer bytes than asked for well before its
// end; only 0 means the end.
std::size_t FdInput::read(char* into, std::size_t size) {
    for (;;) {
        const ssize_t n = ::read(fd_, into, size);
        if (n >= 0) return static_cast<std::size_t>(n);
        // A signal came before any byte was read: nothing is lost, so the call is repeated rather
        // than failing the run.
        if (errno == EINTR) continue;
        throw ReadError("cannot read " + name_ + ": " + std::strerror(errno));
    }
}

// The view is also the position: each call cuts what it copied off the front, so an empty view
// gives 0. The bytes stay the caller's and must outlive this object. With 5 bytes left and a size
// of 4, the calls return 4, 1 and 0.
std::size_t MemoryInput::read(char* into, std::size_t size) {
    const std::size_t n = std::min(size, bytes_.size());
    std::memcpy(into, bytes_.data(), n);
    bytes_.remove_prefix(n);
    return n;
}

std::optional<Format> formatFromName(std::string_view name) {
    if (name == "csv") return Format::csv;
    if (name == "tsv") return Format::tsv;
    if (name == "ndjson") return Format::ndjson;
    if (name == "pg_dump" || name == "pgdump" || name == "dump") return Format::pgDump;
    if (name == "sqlite") return Format::sqlite;
    return std::nullopt;
}

namespace {

// Looks at the last path component only, so the dot in "v1.2/data" starts no extension, nor does
// the one that opens ".csv". The last dot counts: "a.csv.gz" gives "gz". Case is kept, and
// detectFormat compares with lower-case names.
std::string_view extensionOf(std::string_view name) {
    const std::size_t slash = name.rfind('/');
    const std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
    const std::size_t dot = base.rfind('.');
    return dot == std::string_view::npos || dot == 0 ? std::string_view{} : base.substr(dot + 1);
}

}  // namespace

// What the bytes show goes before what the name says, and guessing comes last. The refusals stand
// first, so an archive named dump.sql is not taken for a plain dump.
Format detectFormat(std::string_view start, std::string_view name) {
    if (start.starts_with("PGDMP")) {
        throw MaskError("the input is a pg_dump custom-format archive (-Fc); give a plain dump: pg_dump -Fp, "
                        "or pg_restore -f - ARCHIVE");
    }
    // The tar magic sits at offset 257, so 257 + 5 = 262 bytes are needed; without the size test,
    // substr would throw std::out_of_range on a start shorter than 257.
    if (start.size() >= 262 && start.substr(257, 5) == "ustar") {
        throw MaskError("the input is a tar archive (pg_dump -Ft?); give a plain dump: pg_dump -Fp, or pg_restore -f - ARCHIVE");
    }
    // The explicit length 16 takes in the zero byte that ends the header text; a view made from
    // the literal alone would stop at 15.
    if (start.starts_with(std::string_view("SQLite format 3\0", 16))) return Format::sqlite;
    const std::string_view ext = extensionOf(name);
    // Tested before the extension, so a dump saved as customers.csv is still read as a dump. The
    // search after a line break also finds the heading below other opening lines.
    if (start.starts_with("--\n-- PostgreSQL database dump") || start.find("\n-- PostgreSQL database dump") != std::string_view::npos ||
        start.starts_with("-- PostgreSQL database dump")) {
        return Format::pgDump;
    }
    if (ext == "sql") return Format::pgDump;
    if (ext == "tsv" || ext == "tab") return Format::tsv;
    if (ext == "csv") return Format::csv;
    if (ext == "ndjson" || ext == "jsonl") return Format::ndjson;
    std::size_t i = 0;
    while (i < start.size() && (start[i] == ' ' || start[i] == '\n' || start[i] == '\r' || start[i] == '\t')) ++i;
    if (i < start.size() && start[i] == '{') return Format::ndjson;
    const std::string_view firstLine = start.substr(0, start.find('\n'));
    // Only the first line is counted, and a tie goes to CSV: two tabs against one comma give TSV,
    // while a single column or an empty input gives CSV.
    return std::count(firstLine.begin(), firstLine.end(), '\t') > std::count(firstLine.begin(), firstLine.end(), ',') ? Format::tsv
                                                                                                                     : Format::csv;
}

std::string tableFromPath(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = base.rfind('.');
    // Cuts the last extension only, so "orders.old.csv" becomes "orders.old"; a name whose only
    // dot comes first, such as ".data", stays whole.
    if (dot != std::string_view::npos && dot > 0) base = base.substr(0, dot);
    return std::string(base);
}

// Normalises the name, then looks for it whole, then by its ending. The result is a guess from the
// name alone; no value is seen here.
std::optional<Kind> personalKind(std::string_view column) {
    // Lower case, words joined by '_': "FirstName", "first-name" and "First Name" are first_name.
    std::string n;
    for (std::size_t i = 0; i < column.size(); ++i) {
        const char c = column[i];
        if (c >= 'A' && c <= 'Z') {
            // A word starts only where a capital follows a lower-case letter: "EMAIL" stays email,
            // and "customerEMail" becomes customer_email, not customer_e_mail.
            if (i > 0 && !n.empty() && n.back() != '_' && column[i - 1] >= 'a' && column[i - 1] <= 'z') n += '_';
            n += static_cast<char>(c + 32);
        } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            n += c;
        } else if (!n.empty() && n.back() != '_') {
            // A run of other characters gives a single '_', and none at the start, so "  First -
            // Name" is first_name too.
            n += '_';
        }
    }
    while (!n.empty() && n.back() == '_') n.pop_back();
    struct Name {
        std::string_view name;
        Kind kind;
    };
    // These match the whole name only: "first" is a first name, "first_order" is not.
    static constexpr Name exact[] = {
        {"first_name", Kind::firstName}, {"firstname", Kind::firstName}, {"fname", Kind::firstName}, {"given_name", Kind::firstName},
        {"forename", Kind::firstName},   {"first", Kind::firstName},     {"last_name", Kind::lastName}, {"lastname", Kind::lastName},
        {"lname", Kind::lastName},       {"surname", Kind::lastName},    {"family_name", Kind::lastName}, {"last", Kind::lastName},
        {"name", Kind::fullName},        {"full_name", Kind::fullName},  {"fullname", Kind::fullName},  {"customer_name", Kind::fullName},
        {"contact_name", Kind::fullName}, {"person_name", Kind::fullName}, {"display_name", Kind::fullName},
        {"email", Kind::email},          {"e_mail", Kind::email},        {"email_address", Kind::email}, {"mail", Kind::email},
        {"emailaddress", Kind::email},   {"username", Kind::username},   {"user_name", Kind::username}, {"login", Kind::username},
        {"user_login", Kind::username},  {"handle", Kind::username},     {"phone", Kind::phone},        {"phone_number", Kind::phone},
        {"phonenumber", Kind::phone},    {"telephone", Kind::phone},     {"tel", Kind::phone},          {"mobile", Kind::phone},
        {"mobile_phone", Kind::phone},   {"cell", Kind::phone},          {"cell_phone", Kind::phone},   {"home_phone", Kind::phone},
        {"work_phone", Kind::phone},     {"fax", Kind::phone},           {"street_address", Kind::streetAddress},
        {"address", Kind::streetAddress}, {"address1", Kind::streetAddress}, {"address_1", Kind::streetAddress},
        {"address_line1", Kind::streetAddress}, {"address_line_1", Kind::streetAddress}, {"street", Kind::streetAddress},
        {"street1", Kind::streetAddress}, {"addr", Kind::streetAddress}, {"city", Kind::city},   {"town", Kind::city},
        {"state", Kind::state},          {"state_code", Kind::state},    {"province", Kind::state},     {"region", Kind::state},
        {"zip", Kind::zip},              {"zipcode", Kind::zip},         {"zip_code", Kind::zip},       {"postal_code", Kind::zip},
        {"postalcode", Kind::zip},       {"postcode", Kind::zip},        {"county", Kind::county},      {"birth_date", Kind::birthDate},
        {"birthdate", Kind::birthDate},  {"date_of_birth", Kind::birthDate}, {"dob", Kind::birthDate},  {"birthday", Kind::birthDate},
        {"sex", Kind::sex},              {"gender", Kind::sex},
    };
    for (const Name& e : exact) {
        if (e.name == n) return e.kind;
    }
    // A role before the usual name: customer_email, billing_phone, shipping_zip, home_address.
    static constexpr Name suffixes[] = {{"_email", Kind::email},      {"_email_address", Kind::email}, {"_phone", Kind::phone},
                                        {"_phone_number", Kind::phone}, {"_first_name", Kind::firstName}, {"_last_name", Kind::lastName},
                                        {"_full_name", Kind::fullName}, {"_username", Kind::username}, {"_address", Kind::streetAddress},
                                        {"_street_address", Kind::streetAddress}, {"_city", Kind::city}, {"_zip", Kind::zip},
                                        {"_zip_code", Kind::zip},    {"_postal_code", Kind::zip},     {"_birth_date", Kind::birthDate},
                                        {"_dob", Kind::birthDate}};
    // The first match wins, so a longer ending must stand before a shorter one of another kind:
    // customer_email_address meets "_email_address" before "_address" and is an email, not a
    // street. There is no bare "_name" ending, so product_name matches nothing.
    for (const Name& e : suffixes) {
        if (n.size() > e.name.size() && n.ends_with(e.name)) return e.kind;
    }
    return std::nullopt;
}

void checkUnruled(const std::string& table, std::span<const std::string> columns, const Rules& rules, const StreamOptions& options) {
    std::string unruled;
    for (const std::string& column : columns) {
        if (!personalKind(column)) continue;
        const auto ruled = rules.forTable(table);
        // A rule of any action counts, keep included: a keep rule is how a personal-looking column
        // passes without complaint. The names must be equal exactly, case included.
        if (std::any_of(ruled.begin(), ruled.end(), [&](const Rule* r) { return r->column == column; })) continue;
        if (!unruled.empty()) unruled += ", ";
        unruled += column;
    }
    if (unruled.empty()) return;
    // Thrown after the loop, so one message names every such column.
    if (options.strict) {
        throw MaskError("table " + table + ": columns that look personal have no rule (--strict): " + unruled);
    }
    // The callback may be unset, and calling an empty std::function would throw; the columns then
    // pass without a word.
    if (options.notice) options.notice("table " + table + ": columns that look personal have no rule and pass unmasked: " + unruled);
}

void maskStream(Format format, Input& input, generator::Sink& output, const MaskContext& context, const StreamOptions& options) {
    switch (format) {
    case Format::csv:
    case Format::tsv:
        maskDelimited(format == Format::tsv ? '\t' : ',', input, output, context, options);
        break;
    case Format::pgDump:
        maskPgDump(input, output, context, options);
        break;
    case Format::ndjson:
        maskNdjson(input, output, context, options);
        break;
    case Format::sqlite:
        // Refused before the input is read or the output written to.
        throw MaskError("an SQLite database is masked from a file into a file: give INPUT and -o OUTPUT");
    }
    output.finish();
}

}  // namespace mimeon::mask
