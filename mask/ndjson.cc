// NDJSON: one JSON object a line. A rule's column is a top-level key or a dotted path through
// nested objects ("address.city" in {"address": {"city": ...}}); a string or number there is
// masked, null stays null, a missing key is left missing. Every other byte of the line is kept.
#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "generator/escaping.h"
#include "mask/buffered.h"
#include "mask/error.h"
#include "mask/formats.h"
#include "mask/pipeline.h"

namespace mimeon::mask {

namespace {

// Where one wanted path's value lies in a line. `other` stands for an object, an array, true or
// false; `missing` is what remains when the scan never meets the path.
struct Found {
    std::size_t begin = 0, end = 0;  // the value's bytes in the line
    enum class Type : std::uint8_t { missing, string, number, null, other } type = Type::missing;
};

// Carries only the reason. The callers catch it and throw a MaskError that adds the table and row,
// which the scanner doesn't know.
struct JsonProblem {
    const char* what;
};

// Reads one JSON value of a line, noting where the wanted paths' values are.
class Scanner {
public:
    // `found` must have a slot for each index in `wanted` and be reset beforehand: the scanner
    // writes only the slots of paths it meets.
    Scanner(std::string_view line, const std::map<std::string, std::size_t, std::less<>>& wanted, std::vector<Found>& found)
        : s_(line), wanted_(wanted), found_(found) {}

    // The whole line must be one object; only blanks may stand around it.
    void object() {
        blanks();
        if (at('{') == false) throw JsonProblem{"a line is not a JSON object"};
        std::string path;
        value(path, 0);
        blanks();
        if (i_ != s_.size()) throw JsonProblem{"more after the JSON object"};
    }

private:
    // False at the end of the line too, so callers need no bounds check of their own.
    bool at(char c) const { return i_ < s_.size() && s_[i_] == c; }
    void blanks() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\r' || s_[i_] == '\n')) ++i_;
    }
    void expect(char c) {
        if (!at(c)) throw JsonProblem{"not valid JSON"};
        ++i_;
    }
    // A string's raw bytes (quotes included) skipped.
    void string() {
        // A backslash takes the next byte with it, so the quote in "a\"b" doesn't end the string.
        // Whether an escape is valid is left to decodeJsonString, which runs on every key but only
        // on the values that are wanted.
        expect('"');
        for (;;) {
            if (i_ >= s_.size()) throw JsonProblem{"a JSON string is not closed"};
            // Unsigned, so that UTF-8 bytes from 0x80 up don't count as negative and fail the
            // control character test.
            const unsigned char c = static_cast<unsigned char>(s_[i_++]);
            if (c == '"') return;
            if (c < 0x20) throw JsonProblem{"a control character inside a JSON string"};
            if (c == '\\') {
                if (i_ >= s_.size()) throw JsonProblem{"a JSON string is not closed"};
                ++i_;
            }
        }
    }
    void number() {
        const std::size_t start = i_;
        if (at('-')) ++i_;
        // Returns whether there was at least one digit, which each part of a number needs: "-",
        // "1." and "2e+" are all refused.
        const auto digits = [&] {
            const std::size_t from = i_;
            while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
            return i_ > from;
        };
        if (!digits()) throw JsonProblem{"not valid JSON"};
        if (at('.')) {
            ++i_;
            if (!digits()) throw JsonProblem{"not valid JSON"};
        }
        if (at('e') || at('E')) {
            ++i_;
            if (at('+') || at('-')) ++i_;
            if (!digits()) throw JsonProblem{"not valid JSON"};
        }
        (void)start;
    }
    void word(std::string_view w) {
        // substr stops at the end of the line, so a word cut short compares unequal instead of
        // reading past it.
        if (s_.substr(i_, w.size()) != w) throw JsonProblem{"not valid JSON"};
        i_ += w.size();
    }
    // Scans one value of any type, calling itself for members and elements. `path` is one string
    // shared by the levels of nested objects: each member adds its key and cuts it off again.
    void value(std::string& path, int depth) {
        // The outer object is depth 0. The limit bounds the recursion, so a deeply nested line
        // ends in an error and not in an exhausted stack.
        if (depth > 64) throw JsonProblem{"JSON nested more than 64 deep"};
        blanks();
        // Taken after the blanks, so the noted range is the value alone and the spacing before it
        // is copied through.
        const std::size_t begin = i_;
        Found::Type type = Found::Type::other;
        if (at('{')) {
            ++i_;
            blanks();
            if (at('}')) {
                ++i_;
            } else {
                for (;;) {
                    blanks();
                    const std::size_t keyStart = i_;
                    string();
                    std::string key;
                    decodeJsonString(s_.substr(keyStart, i_ - keyStart), key);
                    blanks();
                    expect(':');
                    const std::size_t had = path.size();
                    if (!path.empty()) path += '.';
                    path += key;
                    value(path, depth + 1);
                    // Back to the parent's path for the next member: "address" becomes
                    // "address.city" for the value, then "address" again.
                    path.resize(had);
                    blanks();
                    if (at(',')) {
                        ++i_;
                        continue;
                    }
                    expect('}');
                    break;
                }
            }
        } else if (at('[')) {
            ++i_;
            blanks();
            if (at(']')) {
                ++i_;
            } else {
                std::string inside = path + "[]";  // no path goes into an array
                for (;;) {
                    value(inside, depth + 1);
                    blanks();
                    if (at(',')) {
                        ++i_;
                        continue;
                    }
                    expect(']');
                    break;
                }
            }
        } else if (at('"')) {
            string();
            type = Found::Type::string;
        } else if (at('t')) {
            word("true");
        } else if (at('f')) {
            word("false");
        } else if (at('n')) {
            word("null");
            type = Found::Type::null;
        } else {
            number();
            type = Found::Type::number;
        }
        // Reached once the value is scanned, so i_ is just past it: in {"a": 12} the path a gets
        // begin 6 and end 8. Objects and arrays are noted too, as `other`. Depth 0 is left out
        // because the outer object has no path.
        if (const auto w = wanted_.find(path); w != wanted_.end() && depth > 0) {
            found_[w->second] = {begin, i_, type};
        }
    }

    std::string_view s_;
    std::size_t i_ = 0;
    const std::map<std::string, std::size_t, std::less<>>& wanted_;
    std::vector<Found>& found_;

public:
    // `raw` is a string as string() skipped it, both quotes included; the loop leaves them out. A
    // backslash is therefore followed by at least one byte before the closing quote, which makes
    // the ++i below stay in range.
    static void decodeJsonString(std::string_view raw, std::string& out) {
        out.clear();
        const auto hex4 = [&](std::size_t at) {
            if (at + 4 > raw.size()) throw JsonProblem{"a bad \\u escape"};
            unsigned v = 0;
            for (std::size_t k = at; k < at + 4; ++k) {
                const char h = raw[k];
                v = v * 16 + static_cast<unsigned>(h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10 : h >= 'A' && h <= 'F' ? h - 'A' + 10 : throw JsonProblem{"a bad \\u escape"});
            }
            return v;
        };
        for (std::size_t i = 1; i + 1 < raw.size(); ++i) {
            const char c = raw[i];
            if (c != '\\') {
                out += c;
                continue;
            }
            const char e = raw[++i];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                unsigned cp = hex4(i + 1);
                // Leaves i on the last hex digit; the loop's ++i moves past it.
                i += 4;
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    if (i + 2 >= raw.size() || raw[i + 1] != '\\' || raw[i + 2] != 'u') throw JsonProblem{"a lone surrogate in a \\u escape"};
                    const unsigned low = hex4(i + 3);
                    if (low < 0xDC00 || low > 0xDFFF) throw JsonProblem{"a lone surrogate in a \\u escape"};
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    i += 6;
                } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                    throw JsonProblem{"a lone surrogate in a \\u escape"};
                }
                // The code point is written as UTF-8 in one to four bytes: 0xE9 gives C3 A9,
                // 0x20AC gives E2 82 AC, and 0x1F600 gives F0 9F 98 80.
                if (cp < 0x80) {
                    out += static_cast<char>(cp);
                } else if (cp < 0x800) {
                    out += static_cast<char>(0xC0 | (cp >> 6));
                    out += static_cast<char>(0x80 | (cp & 0x3F));
                } else if (cp < 0x10000) {
                    out += static_cast<char>(0xE0 | (cp >> 12));
                    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                    out += static_cast<char>(0x80 | (cp & 0x3F));
                } else {
                    out += static_cast<char>(0xF0 | (cp >> 18));
                    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
                    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                    out += static_cast<char>(0x80 | (cp & 0x3F));
                }
                break;
            }
            default:
                throw JsonProblem{"a bad escape in a JSON string"};
            }
        }
    }
};

// A fake as a JSON string, escaped as the generator's JSON writers escape.
void appendJsonString(std::string& out, std::string_view text) {
    static const generator::JsonEscaping json;
    out += '"';
    // Text that needs no escaping is appended directly, without building an escaped string.
    if (json.plain(text)) out += text;
    else out += json.inner(text, false);
    out += '"';
}

// A masked number stays a number where its fake reads as one ("42", not "02111").
bool plainNumber(std::string_view t) {
    // At most 15 digits, which a reader that keeps numbers as doubles still holds exactly. A
    // leading zero is allowed only in "0" itself. A fake with a sign or a decimal point fails the
    // test and is written as a string.
    return !t.empty() && t.size() < 16 && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
           (t.size() == 1 || t[0] != '0');
}

// The rules of the one table, with one index throughout: a path's place in `columns` is also its
// place in `rules`, its value in `wanted`, and its slot in the found, cells and decoded vectors of
// maskLines.
struct NdjsonTable {
    std::vector<Rule> rules;               // with the paths as their columns
    std::vector<std::string> columns;      // the paths
    std::map<std::string, std::size_t, std::less<>> wanted;
};

// Masks whole lines and appends them to `out`. Each line is scanned for the wanted paths, the
// values found become the cells of one row, and the line is copied with only the masked values
// replaced. `first` is the row number of the first line, used for the masker and for error
// messages.
void maskLines(const TableMasker& masker, const NdjsonTable& table, std::string_view lines, std::uint64_t first, std::string& out) {
    const std::size_t columns = table.columns.size();
    std::vector<Found> found(columns);
    std::vector<Cell> cells(columns);
    std::vector<std::string> decoded(columns);
    TableMasker::Output masked;
    std::vector<std::size_t> order;
    std::uint64_t row = first;
    // The row advances in the loop header, so a blank line skipped with `continue` still counts,
    // as it does in the row count of maskNdjson.
    for (std::size_t at = 0; at < lines.size(); ++row) {
        std::size_t nl = lines.find('\n', at);
        nl = nl == std::string_view::npos ? lines.size() : nl + 1;
        const std::string_view line = lines.substr(at, nl - at);
        at = nl;
        // Only the end is cut off, so offsets found in `body` hold in `line` as well, and the copy
        // at the bottom brings the line break along.
        std::string_view body = line;
        while (!body.empty() && (body.back() == '\n' || body.back() == '\r')) body.remove_suffix(1);
        if (body.find_first_not_of(" \t") == std::string_view::npos) {  // a blank line
            out.append(line);
            continue;
        }
        // Without this, a path missing from this line would keep the offsets it had in the line
        // before.
        std::fill(found.begin(), found.end(), Found{});
        try {
            Scanner(body, table.wanted, found).object();
        } catch (const JsonProblem& problem) {
            throw MaskError("table " + masker.table() + ", row " + std::to_string(row) + ": " + problem.what);
        }
        for (std::size_t c = 0; c < columns; ++c) {
            const Found& f = found[c];
            // A missing value and a null look the same to the masker; they are told apart again
            // when the line is written.
            cells[c] = Cell{{}, f.type == Found::Type::missing || f.type == Found::Type::null};
            const std::string_view raw = body.substr(f.begin, f.end - f.begin);
            if (f.type == Found::Type::string) {
                try {
                    // A bad escape in a value comes to light only here, since the scan skips
                    // escapes unread.
                    Scanner::decodeJsonString(raw, decoded[c]);
                } catch (const JsonProblem& problem) {
                    throw MaskError("table " + masker.table() + ", row " + std::to_string(row) + ", column " + table.columns[c] + ": " +
                                    problem.what);
                }
                cells[c].text = decoded[c];
            } else if (f.type == Found::Type::number) {
                // The number goes in as it is spelled, so 1 and 1.0 are different texts.
                cells[c].text = raw;
            } else if (f.type == Found::Type::other && masker.masked(c)) {
                // Refused only for a column that is masked; one that isn't goes on with an empty
                // text.
                throw MaskError("table " + masker.table() + ", row " + std::to_string(row) + ", column " + table.columns[c] +
                                ": an object, array or true/false where a value to mask was due");
            }
        }
        masker.maskRow(cells, row, masked);
        order.clear();
        for (std::size_t c = 0; c < columns; ++c) {
            // A missing value has no place in the line to write to. A null has one, and its output
            // is decided by masked.null().
            if (masker.masked(c) && found[c].type != Found::Type::missing) order.push_back(c);
        }
        // The columns stand in the order of the rules, but the copy below only moves forward.
        // Unsorted, begin - copied could wrap around below zero.
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return found[a].begin < found[b].begin; });
        std::size_t copied = 0;
        for (std::size_t c : order) {
            // With {"a": 12} and the fake 57, this copies the six bytes up to the value, 57 is
            // added, and `copied` becomes 8, which leaves the closing brace for the end.
            out.append(line.substr(copied, found[c].begin - copied));
            const std::string_view text = masked.text(c);
            if (masked.null(c)) out += "null";
            else if (found[c].type == Found::Type::number && plainNumber(text)) out += text;
            else appendJsonString(out, text);
            copied = found[c].end;
        }
        out.append(line.substr(copied));
    }
}

}  // namespace

// Settles the rules first, then reads the input in blocks of whole lines and gives each block to
// the pipeline, with maskLines as the work to do on it. Only the first line is looked at here;
// errors in later lines come from maskLines.
void maskNdjson(Input& input, generator::Sink& output, const MaskContext& context, const StreamOptions& options) {
    Buffered in(input);
    Gathered out(output);
    Pipeline pipeline(options.threads, out);
    // The rules of this table, with "table.a.b" read as the path a.b.
    auto table = std::make_shared<NdjsonTable>();
    // With the input table t, a rule for column city of table t.address gets the path
    // address.city. The dot is part of the prefix compared, so a table named tx doesn't pass for
    // t.
    for (const Rule& r : context.rules.rules) {
        std::string path;
        if (r.table == options.table) path = r.column;
        else if (r.table.starts_with(options.table + ".")) path = r.table.substr(options.table.size() + 1) + "." + r.column;
        else throw MaskError("rules line " + std::to_string(r.line) + ": the input has no table " + r.table + " (it is table " + options.table + ")");
        Rule rule = r;
        rule.table = options.table;
        rule.column = path;
        // The size before the push_back is the index the path is about to get.
        table->wanted.emplace(path, table->columns.size());
        table->columns.push_back(path);
        table->rules.push_back(std::move(rule));
    }
    const auto masker = std::make_shared<const TableMasker>(context, options.table, table->columns, table->rules);
    // The first object names the paths there are: a rule naming one it lacks is refused before any output.
    bool first = true;
    std::uint64_t row = 0;
    for (;;) {
        // A block needs at least one line break or the end of the input. The view is taken again
        // after each more(), which may move the bytes to another buffer.
        std::string_view v = in.view();
        while (v.find('\n') == std::string_view::npos && in.more()) v = in.view();
        v = in.view();
        if (v.empty()) break;
        const std::string_view span = v.substr(0, std::min(v.size(), Pipeline::blockBytes));
        // The block ends after the last line break in reach: with breaks at 9 and 19 in 25 bytes
        // read, it is the first 20, and the other 5 wait for more input.
        std::size_t end = span.rfind('\n');
        // No break in reach means a line longer than blockBytes, which goes whole up to its own
        // break, or the input's last line without one.
        end = end != std::string_view::npos ? end + 1 : std::min(v.size(), v.find('\n') == std::string_view::npos ? v.size() : v.find('\n') + 1);
        const std::string_view block = v.substr(0, end);
        if (first) {
            first = false;
            std::string_view line = block.substr(0, block.find('\n'));
            while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            std::vector<Found> found(table->columns.size());
            try {
                Scanner(line, table->wanted, found).object();
            } catch (const JsonProblem& problem) {
                throw MaskError("table " + options.table + ", row 1: " + problem.what);
            }
            for (std::size_t c = 0; c < found.size(); ++c) {
                // A null counts as present; only a path that isn't there at all is refused.
                if (found[c].type == Found::Type::missing) {
                    throw MaskError("rules line " + std::to_string(table->rules[c].line) + ": table " + options.table + " has no " +
                                    table->columns[c] + " (in its first object)");
                }
            }
        }
        // A last line without a line break is a row too: one break and an open end make 2 rows.
        // The block is never empty here, so back() is valid.
        const auto rows = static_cast<std::uint64_t>(countLines(block)) + (block.back() != '\n');
        // The shared pointers are captured by value, so the work keeps the masker and table alive.
        // `from` is fixed before `row` moves on, which gives each block its own row numbers.
        pipeline.block(block, [masker, table, from = row + 1](std::string_view bytes, std::string& o) {
            maskLines(*masker, *table, bytes, from, o);
        });
        row += rows;
        in.consume(end);
    }
    pipeline.drain();
    // Gathered hands bytes on by itself only when enough have built up, so the remainder needs
    // this flush, after the drain.
    out.flush();
}

}  // namespace mimeon::mask
