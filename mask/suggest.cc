/*
 * Drafts a rules file from a sample of the input. suggestRules has the input sampled into tables
 * and writes a commented heading; suggestTable then appends a section for each table, judging a
 * column by its name through personalKind and, where the name tells nothing, by its sampled
 * values.
 */
#include "mask/suggest.h"

#include <algorithm>

#include "mask/error.h"
#include "mask/formats.h"

namespace mimeon::mask {

namespace {

bool looksLikeEmail(std::string_view v) {
    const std::size_t at = v.find('@');
    return at != std::string_view::npos && at > 0 && v.find('.', at) != std::string_view::npos && v.find(' ') == std::string_view::npos;
}

// Other names, the empty one included, are put in quotes with inner quotes doubled: a"b becomes
// "a""b".
std::string ruleName(std::string_view name) {
    const bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
    });
    if (plain) return std::string(name);
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// Collects the personal columns first and writes afterwards, since the person mark depends on all
// of them.
void suggestTable(std::string& out, const SampledTable& t) {
    struct Line {
        std::string column;
        Kind kind;
    };
    std::vector<Line> lines;
    for (std::size_t c = 0; c < t.columns.size(); ++c) {
        std::optional<Kind> kind = personalKind(t.columns[c]);
        if (!kind) {
            std::size_t values = 0, emails = 0;
            for (const auto& row : t.rows) {
                // Short rows, NULLs and empty texts are no evidence either way, so a sparse column
                // is judged by the values it has.
                if (c >= row.size() || !row[c] || row[c]->empty()) continue;
                ++values;
                emails += looksLikeEmail(*row[c]);
            }
            // More than half must look like emails: 3 of 5 is enough (6 > 5), 2 of 4 is not (4 > 4
            // fails).
            if (values > 0 && emails * 2 > values) kind = Kind::email;
        }
        if (kind) lines.push_back({t.columns[c], *kind});
    }
    out += "\n# table " + t.name + "\n";
    if (lines.empty()) {
        out += "# (no column looks personal)\n";
        return;
    }
    // The row's person: the table's own email if it has one ("email"), else its first email column.
    const auto own = std::find_if(lines.begin(), lines.end(), [](const Line& l) { return personalKind(l.column) == Kind::email && (l.column == "email" || l.column == "Email" || l.column == "EMAIL"); });
    const auto anyEmail = std::find_if(lines.begin(), lines.end(), [](const Line& l) { return l.kind == Kind::email; });
    // With no email column this is lines.end(), which the loop below never reaches, so no line is
    // marked person.
    const auto person = own != lines.end() ? own : anyEmail;
    for (auto it = lines.begin(); it != lines.end(); ++it) {
        std::string line = ruleName(t.name) + "." + ruleName(it->column);
        // Pads to 32 characters so the fields line up; a name of 32 or more still gets one space,
        // without which it would run into the field.
        line.resize(std::max<std::size_t>(line.size() + 1, 32), ' ');
        line += kindInfo(it->kind).name;
        if (it->kind == Kind::email) line += " key=email";
        if (it == person) line += " person";
        out += line + "\n";
    }
}

}  // namespace

// `table` names a delimited input only; a dump's tables come with their own names from sampleDump.
std::string suggestRules(Format format, Input& input, const std::string& table) {
    std::vector<SampledTable> tables;
    if (format == Format::pgDump) {
        tables = sampleDump(input, 200);
    } else if (format == Format::ndjson) {
        throw MaskError("--suggest reads CSV, TSV and pg_dump inputs");
    } else {
        tables.push_back(sampleDelimited(format == Format::tsv ? '\t' : ',', input, table, 200));
    }
    std::string out =
        "# Rules suggested by mimeon mask --suggest, from the columns' names and a sample of their values.\n"
        "# Only a suggestion: read every line, and the columns left out, before masking with them.\n"
        "# TABLE.COLUMN  FIELD|null|keep  [key=NAME] [person] [unique] [filter=state|filter=sex]\n";
    for (const SampledTable& t : tables) suggestTable(out, t);
    return out;
}

}  // namespace mimeon::mask
