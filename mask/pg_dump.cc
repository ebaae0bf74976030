// pg_dump's plain output. Only the rows of COPY ... FROM stdin; blocks are read as rows, in
// PostgreSQL's text format: tab between columns, \N for NULL, backslash escapes; every other
// byte is copied as it came. The dump's start (its schema, up to the first COPY) is held back
// until the rules have been checked against its CREATE TABLE statements.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "generator/escaping.h"
#include "mask/buffered.h"
#include "mask/error.h"
#include "mask/formats.h"
#include "mask/pipeline.h"

namespace mimeon::mask {

namespace {

constexpr std::string_view insertsRefused =
    "the dump holds INSERT statements (pg_dump --inserts); give a dump made without --inserts or --column-inserts, "
    "whose rows are in COPY blocks";

// An identifier list "a, \"B c\", d" or a qualified name "public.\"T\"": the names, quotes
// taken off. `separator` is ',' or '.'; false if the text is not such a list.
bool identifiers(std::string_view text, char separator, std::vector<std::string>& out) {
    out.clear();
    std::size_t i = 0;
    const auto blanks = [&] {
        while (i < text.size() && text[i] == ' ') ++i;
    };
    for (;;) {
        blanks();
        std::string name;
        if (i < text.size() && text[i] == '"') {
            for (++i;; ++i) {
                if (i >= text.size()) return false;
                if (text[i] == '"') {
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        name += '"';
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                name += text[i];
            }
        } else {
            while (i < text.size() && text[i] != separator && text[i] != ' ' && text[i] != '"') name += text[i++];
            if (name.empty()) return false;
        }
        out.push_back(std::move(name));
        blanks();
        if (i == text.size()) return true;
        if (text[i] != separator) return false;
        ++i;
    }
}

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& p : parts) {
        if (!out.empty()) out += '.';
        out += p;
    }
    return out;
}

// "COPY public.customers (id, email) FROM stdin;": the table and its columns.
bool copyHeader(std::string_view line, std::string& table, std::vector<std::string>& columns) {
    if (!line.starts_with("COPY ")) return false;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    constexpr std::string_view tail = ") FROM stdin;";
    if (!line.ends_with(tail)) return false;
    line.remove_suffix(tail.size());
    line.remove_prefix(5);
    // The name ends at " (" outside quotes.
    bool quoted = false;
    std::size_t open = std::string_view::npos;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') quoted = !quoted;
        if (!quoted && line[i] == '(' && i > 0 && line[i - 1] == ' ') {
            open = i;
            break;
        }
    }
    if (open == std::string_view::npos) return false;
    std::vector<std::string> name;
    if (!identifiers(line.substr(0, open - 1), '.', name)) return false;
    table = joined(name);
    return identifiers(line.substr(open + 1), ',', columns);
}

// A column's value in the text format: \N is NULL; \b \f \n \r \t \v \\, \ and one to three
// octal digits, \x and one or two hex digits; a backslash before any other character is that
// character.
void decodeText(std::string_view raw, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c != '\\' || i + 1 == raw.size()) {
            out += c;
            continue;
        }
        const char e = raw[++i];
        switch (e) {
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'v': out += '\v'; break;
        case 'x': {
            int value = 0, n = 0;
            while (n < 2 && i + 1 < raw.size() && std::isxdigit(static_cast<unsigned char>(raw[i + 1]))) {
                const char h = raw[++i];
                value = value * 16 + (h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10);
                ++n;
            }
            if (n == 0) out += 'x';
            else out += static_cast<char>(value);
            break;
        }
        default:
            if (e >= '0' && e <= '7') {
                int value = e - '0', n = 1;
                while (n < 3 && i + 1 < raw.size() && raw[i + 1] >= '0' && raw[i + 1] <= '7') {
                    value = value * 8 + (raw[++i] - '0');
                    ++n;
                }
                out += static_cast<char>(value & 0xFF);
            } else {
                out += e;
            }
        }
    }
}

// Whether `text` holds a byte below 0x20 or a backslash: sixteen bytes at a time with SSE2 (the
// last sixteen read where they end), eight at a time in a word, and a few bytes one by one.
bool controlOrBackslash(std::string_view text) {
    const char* p = text.data();
    const std::size_t size = text.size();
#if defined(__SSE2__)
    if (size >= 16) {
        const __m128i control = _mm_set1_epi8(0x1F), backslash = _mm_set1_epi8('\\');
        const auto any = [&](const char* at) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
            const __m128i low = _mm_cmpeq_epi8(_mm_max_epu8(v, control), control);  // v <= 0x1F, unsigned
            return _mm_movemask_epi8(_mm_or_si128(low, _mm_cmpeq_epi8(v, backslash))) != 0;
        };
        for (std::size_t i = 0; i + 16 < size; i += 16) {
            if (any(p + i)) return true;
        }
        return any(p + size - 16);
    }
#endif
    if (size >= 8) {
        // A byte below 0x20, or one equal to 0x5C, in a word (exact: no false alarms).
        constexpr std::uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
        const auto any = [&](const char* at) {
            std::uint64_t x;
            std::memcpy(&x, at, sizeof x);
            const std::uint64_t b = x ^ (ones * 0x5C);
            return (((x - ones * 0x20) & ~x) | ((b - ones) & ~b)) & highs;
        };
        for (std::size_t i = 0; i + 8 < size; i += 8) {
            if (any(p + i)) return true;
        }
        return any(p + size - 8) != 0;
    }
    for (std::size_t i = 0; i < size; ++i) {
        if (static_cast<unsigned char>(p[i]) < 0x20 || p[i] == '\\') return true;
    }
    return false;
}

// Copies n bytes to `to` and returns the end, sixteen at a time: the last move may read up to
// fifteen bytes past `from + n`, and write as many past `to + n`. The pieces of a row are a few
// bytes to a few dozen, so one or two moves copy most of them.
[[gnu::always_inline]] inline char* put16(char* to, const char* from, std::size_t n) {
    std::size_t i = 0;
    do {
        std::memcpy(to + i, from + i, 16);
        i += 16;
    } while (i < n);
    return to + n;
}

// The text format's escapes, as the generator's TSV writes them, at `to` (at most twice the
// text's length); returns the end.
char* encodeText(char* to, std::string_view text) {
    static const generator::TsvEscaping tsv;
    // Any control character or backslash (more than the four that are escaped, so the test is a
    // few vector compares): written through the escaping, which leaves the others as they are.
    if (!controlOrBackslash(text)) return put16(to, text.data(), text.size());
    const std::string escaped = tsv.inner(text, false);
    std::memcpy(to, escaped.data(), escaped.size());
    return to + escaped.size();
}

// The row that starts at rows[at]: the bounds of its first `columns` fields (from the row's
// start) in `bound` (the fields after them only counted), how many fields it has in `fields`, and whether it holds a backslash (an
// escape or \N) in `escaped`. Gives the offset of its line break from the row's start, or npos
// when the row has none. With SSE2, sixteen bytes at a time.
std::size_t splitRow(std::string_view rows, std::size_t at, std::size_t columns, std::pair<std::size_t, std::size_t>* bound,
                     std::size_t& fields, bool& escaped) {
    const char* base = rows.data() + at;
    const std::size_t size = rows.size() - at;
    std::size_t found = 0, start = 0, i = 0;
    const auto tab = [&](std::size_t t) {
        if (found < columns) {
            bound[found] = {start, t};
            start = t + 1;
        }
        ++found;
    };
    const auto end = [&](std::size_t e) {
        if (found < columns) bound[found] = {start, e};
        fields = found + 1;
        return e;
    };
    escaped = false;
#if defined(__SSE2__)
    const __m128i tabs = _mm_set1_epi8('\t'), breaks = _mm_set1_epi8('\n'), slashes = _mm_set1_epi8('\\');
    unsigned slash = 0;
    for (; i + 16 <= size; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + i));
        auto t = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, tabs)));
        const auto n = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, breaks)));
        const auto b = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, slashes)));
        if (n != 0) {
            const unsigned before = (n & (0U - n)) - 1;  // the bytes before the first line break
            t &= before;
            escaped = (slash | (b & before)) != 0;
        }
        slash |= b;
        for (; t != 0 && found < columns; t &= t - 1) tab(i + static_cast<std::size_t>(std::countr_zero(t)));
        for (; t != 0; t &= t - 1) ++found;
        if (n != 0) return end(i + static_cast<std::size_t>(std::countr_zero(n)));
    }
    escaped = slash != 0;
#endif
    for (; i < size; ++i) {
        if (base[i] == '\n') return end(i);
        if (base[i] == '\t') tab(i);
        escaped = escaped || base[i] == '\\';
    }
    return std::string_view::npos;
}

// The columns of "CREATE TABLE name (" ... ");" as pg_dump writes them: one a line, each line's
// first word (CONSTRAINT lines are not columns).
struct Declared {
    std::map<std::string, std::vector<std::string>> tables;
};

class DumpMasker {
public:
    DumpMasker(Input& input, generator::Sink& output, const MaskContext& context, const StreamOptions& options)
        : in_(input), out_(output), context_(context), options_(options), pipeline_(options.threads, out_) {
        out_.hold = true;
    }

    void run() {
        std::string_view line;
        while (nextLine(line)) {
            if (copy_ && masker_->active() && !endOfData(line)) {
                rowBlock();
                continue;
            }
            if (copy_) {
                if (endOfData(line)) {
                    copy_ = false;
                    masker_.reset();
                }
                pipeline_.bytes(line);
            } else {
                outsideLine(line);
            }
            in_.consume(line.size());
        }
        if (copy_) throw MaskError("the dump ends inside the COPY block of table " + copyTable_ + " (no \\. line)");
        pipeline_.drain();
        if (out_.hold) release();
        // Tables that no CREATE TABLE declared (a data-only dump) are known only now.
        for (const Rule& r : context_.rules.rules) {
            if (!std::any_of(seen_.begin(), seen_.end(), [&](const std::string& t) { return context_.rules.namesTable(r.table, t); })) {
                throw MaskError("rules line " + std::to_string(r.line) + ": the dump has no table " + r.table);
            }
        }
        out_.flush();
    }

private:
    bool nextLine(std::string_view& line) {
        for (;;) {
            const std::string_view v = in_.view();
            const std::size_t nl = v.find('\n');
            if (nl != std::string_view::npos) {
                line = v.substr(0, nl + 1);
                return true;
            }
            if (!in_.more()) {
                line = in_.view();
                return !line.empty();
            }
        }
    }

    static bool endOfData(std::string_view line) { return line == "\\.\n" || line == "\\.\r\n" || line == "\\."; }

    // The rows from here to the end of the COPY block, or of what is read, or a block's worth,
    // handed to the pipeline as one block.
    void rowBlock() {
        const std::string_view v = in_.view();
        const std::string_view span = v.substr(0, std::min(v.size(), Pipeline::blockBytes));
        // The block ends before the end-of-data line, else after the last whole line in it.
        std::size_t end = std::string_view::npos;
        for (std::size_t from = 0; end == std::string_view::npos;) {
            // From backslash to backslash (fewer than line breaks, even with \N for NULLs): "\." at a line's start.
            const std::size_t slash = span.find('\\', from);
            if (slash == std::string_view::npos) break;
            from = slash + 1;
            if (slash == 0 || span[slash - 1] != '\n' || slash + 1 >= v.size() || v[slash + 1] != '.') continue;
            const std::size_t mark = slash - 1;
            const std::size_t next = v.find('\n', mark + 1);
            if (endOfData(v.substr(mark + 1, next == std::string_view::npos ? std::string_view::npos : next - mark))) end = mark + 1;
        }
        if (end == std::string_view::npos) {
            const std::size_t last = span.rfind('\n');
            const std::size_t first = v.find('\n');
            // A row longer than a block goes alone; a last row without its line break too (refused).
            end = last != std::string_view::npos ? last + 1 : first != std::string_view::npos ? first + 1 : v.size();
        }
        const std::uint64_t rows = static_cast<std::uint64_t>(countLines(v.substr(0, end))) +
                                   (end > 0 && v[end - 1] != '\n');
        pipeline_.block(v.substr(0, end), in_.owner(), [masker = masker_, first = row_ + 1](std::string_view bytes, std::string& out) {
            maskRows(*masker, bytes, first, out);
        });
        row_ += rows;
        in_.consume(end);
    }

    void outsideLine(std::string_view line) {
        if (line.starts_with("INSERT INTO ")) {
            throw MaskError(std::string(insertsRefused));
        }
        std::string table;
        std::vector<std::string> columns;
        if (line.starts_with("COPY ") && copyHeader(line, table, columns)) {
            if (out_.hold) release();
            startCopy(table, columns);
            pipeline_.bytes(line);
            return;
        }
        if (out_.hold) schemaLine(line);
        pipeline_.bytes(line);
        // Held too long: the schema's checks are what they can be by now.
        if (out_.hold && out_.bytes().size() > (std::size_t{64} << 20)) release();
    }

    void schemaLine(std::string_view line) {
        std::string_view l = line;
        while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.remove_suffix(1);
        if (creating_) {
            if (l.starts_with(")")) {
                creating_ = false;
                return;
            }
            std::size_t i = 0;
            while (i < l.size() && l[i] == ' ') ++i;
            std::string_view rest = l.substr(i);
            if (rest.starts_with("CONSTRAINT ")) return;
            std::vector<std::string> name;
            std::size_t end = 0;
            if (!rest.empty() && rest[0] == '"') {
                end = 1;
                while (end < rest.size() && !(rest[end] == '"' && (end + 1 == rest.size() || rest[end + 1] != '"'))) end += rest[end] == '"' ? 2 : 1;
                ++end;
            } else {
                end = rest.find(' ');
            }
            if (identifiers(rest.substr(0, std::min(end, rest.size())), ',', name) && name.size() == 1) {
                declared_.tables[creatingTable_].push_back(name[0]);
            }
            return;
        }
        constexpr std::string_view create = "CREATE TABLE ";
        if (l.starts_with(create) && l.ends_with(" (")) {
            std::vector<std::string> name;
            std::string_view n = l.substr(create.size(), l.size() - create.size() - 2);
            if (n.starts_with("IF NOT EXISTS ")) n.remove_prefix(14);
            if (identifiers(n, '.', name)) {
                creatingTable_ = joined(name);
                declared_.tables[creatingTable_];
                creating_ = true;
            }
        }
    }

    // The schema is read: the rules checked against it, and what was held written.
    void release() {
        if (!declared_.tables.empty()) {
            for (const Rule& r : context_.rules.rules) {
                bool table = false, column = false;
                for (const auto& [name, columns] : declared_.tables) {
                    if (!context_.rules.namesTable(r.table, name)) continue;
                    table = true;
                    column = column || std::find(columns.begin(), columns.end(), r.column) != columns.end();
                }
                if (!table) throw MaskError("rules line " + std::to_string(r.line) + ": the dump has no table " + r.table);
                if (!column) throw MaskError("rules line " + std::to_string(r.line) + ": table " + r.table + " has no column " + r.column);
            }
            for (const auto& [name, columns] : declared_.tables) checkUnruled(name, columns, context_.rules, options_);
        }
        out_.hold = false;
    }

    void startCopy(const std::string& table, const std::vector<std::string>& columns) {
        seen_.push_back(table);
        if (declared_.tables.find(table) == declared_.tables.end()) checkUnruled(table, columns, context_.rules, options_);
        masker_ = std::make_shared<const TableMasker>(context_, table, columns);
        copy_ = true;
        copyTable_ = table;
        row_ = 0;
    }

    // Masks complete rows (each ended by a line break), row `first` first, a batch at a time.
    static void maskRows(const TableMasker& masker, std::string_view rows, std::uint64_t first, std::string& out) {
        const std::size_t columns = masker.columnCount();
        const std::vector<std::size_t>& maskedColumns = masker.maskedColumns();
        // The bounds found of the fields up to the last the masking reads; the rest only counted.
        const std::size_t bounded = masker.needed().empty() ? 0 : masker.needed().back() + 1;
        constexpr std::size_t batch = TableMasker::batch;
        std::vector<Cell> cells(batch * columns);
        std::vector<std::string> decoded(batch * columns);
        std::vector<std::pair<std::size_t, std::size_t>> bounds(batch * columns);
        std::array<std::string_view, batch> lines;
        TableMasker::Output masked;
        const auto write = [&](std::uint64_t row, std::size_t n) {
            masker.maskRows(cells, n, row, masked);
            // Room for the rows as they are, and for each masked cell's text escaped (at most
            // twice as long) or \N, and for the last move's overshoot; written in place, then cut
            // to what was written. A piece of a row is copied sixteen bytes at a time where there
            // are sixteen more bytes to read after it (all rows but the block's last few).
            std::size_t room = 2 * masked.textBytes() + 2 * n * maskedColumns.size() + 16;
            for (std::size_t r = 0; r < n; ++r) room += lines[r].size();
            const std::size_t start = out.size();
            out.resize(start + room);
            char* to = out.data() + start;
            const char* blockEnd = rows.data() + rows.size();
            const auto piece = [&](const char* from, std::size_t size) {
                if (static_cast<std::size_t>(blockEnd - from) >= size + 16) return put16(to, from, size);
                std::memcpy(to, from, size);
                return to + size;
            };
            for (std::size_t r = 0; r < n; ++r) {
                const char* line = lines[r].data();
                std::size_t copied = 0;
                for (std::size_t c : maskedColumns) {
                    const auto [begin, end] = bounds[r * columns + c];
                    to = piece(line + copied, begin - copied);
                    const std::string_view text = masked.text(r * columns + c);
                    if (masked.null(r * columns + c)) {
                        std::memcpy(to, "\\N", 2);
                        to += 2;
                    } else if (masker.plain(c)) {
                        to = put16(to, text.data(), text.size());
                    } else {
                        to = encodeText(to, text);
                    }
                    copied = end;
                }
                to = piece(line + copied, lines[r].size() - copied);
            }
            out.resize(static_cast<std::size_t>(to - out.data()));
        };
        std::uint64_t row = first;
        for (std::size_t at = 0; at < rows.size();) {
            std::size_t n = 0;
            for (; n < batch && at < rows.size(); ++n) {
                const auto refuse = [&](const std::string& why) {
                    write(row, n);  // the rows before it first: one of them may be refused before it
                    throw MaskError("table " + masker.table() + ", row " + std::to_string(row + n) + ": " + why);
                };
                auto* bound = &bounds[n * columns];
                std::size_t found = 0;
                bool escaped = false;
                const std::size_t length = splitRow(rows, at, bounded, bound, found, escaped);
                if (length == std::string_view::npos) refuse("the dump ends inside a row");
                lines[n] = rows.substr(at, length + 1);
                at += length + 1;
                if (found != columns) refuse(std::to_string(found) + " columns where COPY names " + std::to_string(columns));
                const char* body = lines[n].data();
                for (std::size_t c : masker.needed()) {
                    const std::string_view raw(body + bound[c].first, bound[c].second - bound[c].first);
                    Cell& cell = cells[n * columns + c];
                    cell.null = escaped && raw == "\\N";
                    if (cell.null) {
                        cell.text = {};
                    } else if (!escaped || raw.find('\\') == std::string_view::npos) {
                        cell.text = raw;
                    } else {
                        decodeText(raw, decoded[n * columns + c]);
                        cell.text = decoded[n * columns + c];
                    }
                }
            }
            write(row, n);
            row += n;
        }
    }

    Buffered in_;
    Gathered out_;
    const MaskContext& context_;
    const StreamOptions& options_;
    Declared declared_;
    bool creating_ = false;
    std::string creatingTable_;
    std::vector<std::string> seen_;
    bool copy_ = false;
    std::string copyTable_;
    std::shared_ptr<const TableMasker> masker_;
    std::uint64_t row_ = 0;
    Pipeline pipeline_;
};

}  // namespace

void maskPgDump(Input& input, generator::Sink& output, const MaskContext& context, const StreamOptions& options) {
    DumpMasker(input, output, context, options).run();
}



}  // namespace mimeon::mask

namespace mimeon::mask {

std::vector<SampledTable> sampleDump(Input& input, std::size_t rows) {
    Buffered in(input);
    std::vector<SampledTable> tables;
    bool copy = false;
    std::string decoded;
    for (;;) {
        std::string_view v = in.view();
        std::size_t nl = v.find('\n');
        while (nl == std::string_view::npos && in.more()) nl = (v = in.view()).find('\n');
        v = in.view();
        if (v.empty()) break;
        const std::string_view line = nl == std::string_view::npos ? v : v.substr(0, nl + 1);
        if (copy) {
            if (line.starts_with("\\.")) {
                copy = false;
            } else if (tables.back().rows.size() < rows) {
                std::string_view body = line;
                if (body.ends_with('\n')) body.remove_suffix(1);
                std::vector<std::optional<std::string>> values;
                std::size_t start = 0;
                for (;;) {
                    const std::size_t tab = body.find('\t', start);
                    const std::string_view raw = body.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start);
                    if (raw == "\\N") {
                        values.emplace_back(std::nullopt);
                    } else {
                        decodeText(raw, decoded);
                        values.emplace_back(decoded);
                    }
                    if (tab == std::string_view::npos) break;
                    start = tab + 1;
                }
                tables.back().rows.push_back(std::move(values));
            }
        } else if (line.starts_with("INSERT INTO ")) {
            throw MaskError(std::string(insertsRefused));
        } else {
            SampledTable t;
            if (copyHeader(line, t.name, t.columns)) {
                tables.push_back(std::move(t));
                copy = true;
            }
        }
        in.consume(line.size());
    }
    return tables;
}

}  // namespace mimeon::mask
