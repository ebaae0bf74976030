// CSV and TSV with a header row: RFC 4180 fields (quoted with ", "" for a quote inside, line
// breaks inside quotes), records ended by CRLF or LF. Every byte but the masked fields' is
// copied as it came.
#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "generator/escaping.h"
#include "mask/buffered.h"
#include "mask/error.h"
#include "mask/formats.h"
#include "mask/pipeline.h"

namespace mimeon::mask {

namespace {

struct Field {
    std::size_t begin, end;  // raw bytes, quotes included
    bool quoted;
};

// The length of the record at the start of `bytes` (its line break included), its fields in
// `fields`; 0 when the record may go on past what is there (and `last` is false). Throws for a
// quoted field followed by anything but a delimiter or a line break.
struct ParseProblem {
    const char* what;
};

std::size_t parseRecord(std::string_view bytes, char delimiter, bool last, std::vector<Field>& fields) {
    fields.clear();
    std::size_t i = 0;
    for (;;) {
        Field f{i, i, false};
        if (i < bytes.size() && bytes[i] == '"') {
            f.quoted = true;
            std::size_t j = i + 1;
            for (;;) {
                const std::size_t q = bytes.find('"', j);
                if (q == std::string_view::npos) {
                    if (last) throw ParseProblem{"a quoted field is not closed before the end of the input"};
                    return 0;
                }
                if (q + 1 < bytes.size() && bytes[q + 1] == '"') {
                    j = q + 2;
                    continue;
                }
                if (q + 1 == bytes.size() && !last) return 0;  // "" may follow
                i = q + 1;
                break;
            }
            if (i < bytes.size() && bytes[i] != delimiter && bytes[i] != '\n' && bytes[i] != '\r') {
                throw ParseProblem{"a quoted field is followed by more than a delimiter or a line break"};
            }
        } else {
            while (i < bytes.size() && bytes[i] != delimiter && bytes[i] != '\n' && bytes[i] != '\r') ++i;
        }
        f.end = i;
        fields.push_back(f);
        if (i == bytes.size()) return last ? i : 0;
        if (bytes[i] == delimiter) {
            ++i;
            continue;
        }
        if (bytes[i] == '\n') return i + 1;
        // '\r': CRLF ends the record; a lone CR too.
        if (i + 1 == bytes.size() && !last) return 0;
        return i + 1 < bytes.size() && bytes[i + 1] == '\n' ? i + 2 : i + 1;
    }
}

// A field's value: quotes taken off and "" made ".
std::string_view decode(std::string_view raw, bool quoted, std::string& scratch) {
    if (!quoted) return raw;
    const std::string_view inner = raw.substr(1, raw.size() - 2);
    if (inner.find('"') == std::string_view::npos) return inner;
    scratch.clear();
    for (std::size_t i = 0; i < inner.size(); ++i) {
        scratch += inner[i];
        if (inner[i] == '"') ++i;
    }
    return scratch;
}

void encode(std::string& out, std::string_view text, char delimiter, bool quote) {
    if (!quote && text.find_first_of(std::string_view(delimiter == ',' ? ",\"\r\n" : "\t\"\r\n")) == std::string_view::npos) {
        out += text;
        return;
    }
    const generator::CsvEscaping csv;
    out.append(csv.open()).append(csv.inner(text, true)).append(csv.close());
}

}  // namespace

void checkOnlyTable(const std::string& table, const Rules& rules) {
    for (const Rule& r : rules.rules) {
        if (!rules.namesTable(r.table, table)) {
            throw MaskError("rules line " + std::to_string(r.line) + ": the input has no table " + r.table + " (it is table " + table + ")");
        }
    }
}

namespace {

// Masks whole records (as the reader found them), record `first` first, a batch at a time.
void maskRecords(const TableMasker& masker, char delimiter, std::string_view records, std::uint64_t first, std::string& out) {
    const std::size_t columns = masker.columnCount();
    constexpr std::size_t batch = TableMasker::batch;
    std::vector<std::vector<Field>> fields(batch);
    std::vector<Cell> cells(batch * columns);
    std::vector<std::string> decoded(batch * columns);
    std::array<std::string_view, batch> lines;
    std::array<bool, batch> blank{};
    TableMasker::Output masked;
    const auto write = [&](std::uint64_t row, std::size_t n) {
        masker.maskRows(cells, n, row, masked);
        for (std::size_t r = 0; r < n; ++r) {
            if (blank[r]) {
                out.append(lines[r]);
                continue;
            }
            std::size_t copied = 0;
            for (std::size_t c = 0; c < columns; ++c) {
                if (!masker.masked(c)) continue;
                out.append(lines[r].substr(copied, fields[r][c].begin - copied));
                if (!masked.null(r * columns + c)) encode(out, masked.text(r * columns + c), delimiter, fields[r][c].quoted);
                copied = fields[r][c].end;
            }
            out.append(lines[r].substr(copied));
        }
    };
    std::uint64_t row = first;
    for (std::size_t at = 0; at < records.size();) {
        std::size_t n = 0;
        for (; n < batch && at < records.size(); ++n) {
            const std::string_view rest = records.substr(at);
            const std::size_t length = parseRecord(rest, delimiter, true, fields[n]);
            lines[n] = rest.substr(0, length);
            at += length;
            // A blank line is kept as it is (a one-column file's empty value is a row like any other).
            blank[n] = (lines[n] == "\n" || lines[n] == "\r\n") && columns > 1;
            for (std::size_t c = 0; c < columns; ++c) cells[n * columns + c] = Cell{{}, blank[n]};
            if (blank[n]) continue;
            if (fields[n].size() != columns) {
                write(row, n);  // the records before it first: one of them may be refused before it
                throw MaskError("table " + masker.table() + ", row " + std::to_string(row + n) + ": " + std::to_string(fields[n].size()) +
                                " fields where the header has " + std::to_string(columns));
            }
            for (std::size_t c : masker.needed()) {
                const Field& f = fields[n][c];
                cells[n * columns + c].text = decode(lines[n].substr(f.begin, f.end - f.begin), f.quoted, decoded[n * columns + c]);
            }
        }
        write(row, n);
        row += n;
    }
}

}  // namespace

void maskDelimited(char delimiter, Input& input, generator::Sink& output, const MaskContext& context, const StreamOptions& options) {
    Buffered in(input);
    Gathered out(output);
    Pipeline pipeline(options.threads, out);
    const std::string& table = options.table;
    checkOnlyTable(table, context.rules);
    std::vector<Field> fields;
    std::string scratch;
    std::uint64_t row = 0;      // records handed on
    std::uint64_t gathered = 0;  // records read into the block being gathered
    std::size_t pending = 0;    // its bytes, at the start of what is read
    bool header = true;
    // The record `pending` bytes into what is read, read on until it is whole: its length, 0 at the end.
    const auto nextRecord = [&]() -> std::size_t {
        try {
            for (;;) {
                if (const std::size_t n = parseRecord(in.view().substr(pending), delimiter, false, fields)) return n;
                if (!in.more()) return in.view().size() == pending ? 0 : parseRecord(in.view().substr(pending), delimiter, true, fields);
            }
        } catch (const ParseProblem& problem) {
            throw MaskError("table " + table + (header ? std::string(", the header") : ", row " + std::to_string(row + gathered + 1)) +
                            ": " + problem.what);
        }
    };
    std::size_t length = nextRecord();
    if (length == 0) throw MaskError("table " + table + ": the input is empty (it needs a header row)");
    std::vector<std::string> columns;
    for (const Field& f : fields) {
        columns.emplace_back(decode(in.view().substr(f.begin, f.end - f.begin), f.quoted, scratch));
    }
    const auto masker = std::make_shared<const TableMasker>(context, table, columns);
    checkUnruled(table, columns, context.rules, options);
    pipeline.bytes(in.view().substr(0, length));
    in.consume(length);
    header = false;

    const auto handOn = [&] {
        if (pending == 0) return;
        const std::string_view block = in.view().substr(0, pending);
        if (masker->active()) {
            pipeline.block(block, [masker, delimiter, first = row + 1](std::string_view bytes, std::string& out) {
                maskRecords(*masker, delimiter, bytes, first, out);
            });
        } else {
            pipeline.bytes(block);
        }
        row += gathered;
        gathered = 0;
        in.consume(pending);
        pending = 0;
    };
    while ((length = nextRecord()) != 0) {
        pending += length;
        ++gathered;
        if (pending >= Pipeline::blockBytes) handOn();
    }
    handOn();
    pipeline.drain();
    out.flush();
}

}  // namespace mimeon::mask

namespace mimeon::mask {

SampledTable sampleDelimited(char delimiter, Input& input, const std::string& table, std::size_t rows) {
    Buffered in(input);
    std::vector<Field> fields;
    std::string scratch;
    SampledTable sample{table, {}, {}};
    bool header = true;
    for (;;) {
        std::size_t n = 0;
        try {
            while ((n = parseRecord(in.view(), delimiter, false, fields)) == 0) {
                if (!in.more()) {
                    n = in.view().empty() ? 0 : parseRecord(in.view(), delimiter, true, fields);
                    break;
                }
            }
        } catch (const ParseProblem& problem) {
            throw MaskError("table " + table + ": " + problem.what);
        }
        if (n == 0) break;
        const std::string_view record = in.view().substr(0, n);
        std::vector<std::optional<std::string>> values;
        for (const Field& f : fields) values.emplace_back(std::string(decode(record.substr(f.begin, f.end - f.begin), f.quoted, scratch)));
        in.consume(n);
        if (header) {
            for (auto& v : values) sample.columns.push_back(*v);
            header = false;
        } else {
            sample.rows.push_back(std::move(values));
            if (sample.rows.size() >= rows) break;
        }
    }
    if (header) throw MaskError("table " + table + ": the input is empty (it needs a header row)");
    return sample;
}

}  // namespace mimeon::mask
