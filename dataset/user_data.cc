/*
 * Turns four CSV texts into the byte table that UsData reads, so that people can be drawn from a
 * folder's own names, places and streets. loadUserDataSet reads the files and hands their texts to
 * buildUserDataSet, which can also be called with texts directly. There each text goes through
 * readTable and parseCsv, text and weight check the cells, and BlobWriter lays them out as named
 * sections, over which a UsData is opened at the end. Input that breaks a rule ends in a
 * UserDataError naming the file and, where it applies, the line and column. The one state shared
 * between calls is the readCheck hook, polled by the long loops.
 */
#include "dataset/user_data.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <numeric>
#include <optional>
#include <string_view>

#include "dataset/alias_table.h"
#include "dataset/states.h"

namespace mimeon::dataset {

namespace {

// With at most maxRows rows, a column of weights sums to no more than 10^12: too much for 32 bits,
// so totals are kept in 64.
constexpr std::uint64_t maxWeight = 1000000;
constexpr std::size_t maxRows = 1000000;
constexpr std::size_t maxFileBytes = std::size_t{256} << 20;
constexpr std::size_t maxLineBytes = 4096;
constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

// One hook for the whole process; null means that there is nothing to call.
std::atomic<ReadCheck> readCheck{nullptr};

// Called from inside the loops over bytes, blocks and rows, so that the hook gets its turn during
// a long load and not just between files.
void checkRead() {
    if (const ReadCheck check = readCheck.load(std::memory_order_relaxed)) check();
}

// `escapeHigh`: bytes from 0x80 up shown as escapes too, for a text that is not UTF-8.
std::string quotedText(std::string_view text, bool escapeHigh = false) {
    // Control characters become escapes so that a message stays on one line: a tab shows as \x09.
    // Such an escape takes four characters and the terminating zero, which the buffer of 8 holds.
    std::string out = "'";
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || (escapeHigh && u >= 0x80)) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", u);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "'";
}

// One CSV file's rows as fields, after its header, with the line each row began on.
struct Table {
    // rows[r] and lines[r] belong together, both without the header, and a row's fields stand in
    // the order of columns. Line numbers count from 1.
    std::string file;
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows;
    std::vector<std::size_t> lines;

    // The row is an index into rows, not a line number: a quoted field may span several lines, so
    // the two can drift apart.
    [[noreturn]] void fail(std::size_t row, std::size_t column, std::string_view problem) const {
        throw UserDataError(file + " line " + std::to_string(lines[row]) + ", column " + columns[column] + ": " +
                            std::string(problem));
    }
};

// RFC 4180 fields: a quoted field may hold commas, line breaks and doubled quotes.
std::vector<std::vector<std::string>> parseCsv(std::string_view text, const std::string& file,
                                               std::vector<std::size_t>& lines) {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    // line follows each line break, including those inside quotes; rowLine stays at the line on
    // which the current row began, which is what the caller gets for its messages.
    std::size_t line = 1, rowLine = 1;
    // quoted means that the scan is inside quotes; wasQuoted stays set from the opening quote to
    // the end of the field, so that only a comma or a line break may follow the closing one.
    bool quoted = false, wasQuoted = false;
    // Moved-from strings and vectors have no promised content, hence the clear after each move.
    const auto endRow = [&] {
        row.push_back(std::move(field));
        field.clear();
        rows.push_back(std::move(row));
        row.clear();
        lines.push_back(rowLine);
        wasQuoted = false;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((i & 0xFFFFF) == 0) checkRead();
        const char c = text[i];
        if (quoted) {
            // A doubled quote inside quotes stands for one, and the second is skipped: "a""b" in
            // the file gives a"b. This test must come before the one for a closing quote.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                if (c == '\n') ++line;
                field += c;
            }
        } else if (c == '"' && field.empty() && !wasQuoted) {
            // A quote opens a quoted field only as the field's first character. Further on in an
            // unquoted field it is kept as an ordinary character, so 5"x stays as it is.
            quoted = wasQuoted = true;
        } else if (c == ',') {
            row.push_back(std::move(field));
            field.clear();
            wasQuoted = false;
        } else if (c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
            // CR LF counts as one line break. A CR without an LF is not a break and goes into the
            // field, where text() refuses it as a control character.
            if (c == '\r') ++i;
            endRow();
            // The header and a million rows at most: more is refused before it takes the memory.
            if (rows.size() > maxRows + 1) throw UserDataError(file + ": more than 1,000,000 rows");
            // Moved on only after endRow has recorded the line on which the finished row began.
            rowLine = ++line;
        } else if (wasQuoted) {
            throw UserDataError(file + " line " + std::to_string(line) + ": text after a closing quote");
        } else {
            field += c;
        }
    }
    // Reported at the row's first line, since the open quote has swallowed everything up to the
    // end of the text.
    if (quoted) throw UserDataError(file + " line " + std::to_string(rowLine) + ": a quote is not closed");
    // A last row without a line break still counts, while a text that ends in a line break gets no
    // extra row. A blank line in the middle is a row with one field, which readTable refuses for
    // its field count.
    if (!field.empty() || !row.empty()) endRow();
    return rows;
}

// What a read of `file` failed with, as the message's cause: "no such file or directory".
// `reading`: the file was opened, and a read of it failed ("cannot be read (input/output error)").
[[noreturn]] void failRead(const std::string& file, int error, bool reading = false) {
    std::string cause = std::strerror(error);
    // Lowers the first letter so that the cause reads on after the file name, but leaves it when a
    // second capital follows, as in an abbreviation.
    if (cause.size() > 1 && cause[0] >= 'A' && cause[0] <= 'Z' && !(cause[1] >= 'A' && cause[1] <= 'Z'))
        cause[0] = static_cast<char>(cause[0] - 'A' + 'a');
    throw UserDataError(file + ": " + (reading ? "cannot be read (" + cause + ")" : cause));
}

// The descriptor of a file being read, closed however the read ends.
class OpenFile {
public:
    // Takes ownership of a descriptor that was opened successfully. Copying is deleted because two
    // owners would close the same number twice.
    explicit OpenFile(int fd) : fd_(fd) {}
    ~OpenFile() { close(fd_); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

private:
    int fd_;
};

// A regular file's bytes, read in blocks up to maxFileBytes and lines of maxLineBytes at most,
// both counted as the bytes come: a device, a FIFO, a folder or a socket is refused before a
// byte is read (the open does not wait for a FIFO's writer), and a file that is too large or
// never ends stops the read at the limit. Symbolic links are followed; a loop of them is refused.
std::string readFile(const std::filesystem::path& folder, const std::string& file) {
    const std::string path = (folder / file).string();
    const auto notRegular = [&](mode_t mode) {
        const std::string kind = S_ISDIR(mode)                  ? " (a folder)"
                                 : S_ISFIFO(mode)               ? " (a FIFO)"
                                 : S_ISSOCK(mode)               ? " (a socket)"
                                 : S_ISCHR(mode) || S_ISBLK(mode) ? " (a device)"
                                                                  : "";
        throw UserDataError(file + ": not a regular file" + kind);
    };
    struct stat status {};
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // Saved before stat, which may overwrite errno and would then make the message tell of the
        // wrong failure.
        const int error = errno;
        // A socket cannot be opened at all (ENXIO): say what it is.
        if (stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) notRegular(status.st_mode);
        failRead(file, error);
    }
    const OpenFile opened(fd);
    // Asks about the open descriptor and not the path, so the answer holds for the very file being
    // read even if the name now leads to another.
    if (fstat(fd, &status) != 0) failRead(file, errno);
    if (!S_ISREG(status.st_mode)) notRegular(status.st_mode);
    const auto tooLarge = [&] { throw UserDataError(file + ": larger than 256 MiB, the most a file may hold"); };
    // An early refusal from the reported size. The loop still counts for itself, because a file
    // may grow while it is read.
    if (status.st_size > static_cast<off_t>(maxFileBytes)) tooLarge();
    std::string text;
    text.reserve(static_cast<std::size_t>(status.st_size));
    std::size_t line = 1, lineStart = 0;  // the line being read, and where it began in `text`
    constexpr std::size_t block = std::size_t{1} << 20;
    for (;;) {
        checkRead();
        const std::size_t at = text.size();
        // One byte past the limit, to tell a file of exactly the limit from a larger one.
        const std::size_t want = std::min(block, maxFileBytes + 1 - at);
        // The text holds at most maxFileBytes here, so the subtraction cannot wrap and at least
        // one byte is asked for; a read of 0 bytes therefore means the end of the file.
        text.resize(at + want);
        const ssize_t got = read(fd, text.data() + at, want);
        if (got < 0) {
            // Drops the room made for this block, so that a retry after an interrupted read starts
            // from the same position.
            text.resize(at);
            if (errno == EINTR) continue;
            failRead(file, errno, true);
        }
        text.resize(at + static_cast<std::size_t>(got));
        if (got == 0) break;
        if (text.size() > maxFileBytes) tooLarge();
        // Looks for line breaks in the new block only, yet measures each line from lineStart,
        // which may lie in an earlier block. A line with 3,000 bytes in one block and 2,000 in the
        // next counts as 5,000 and is refused. The unfinished line at the block's end is measured
        // too, so an endless line stops the read early.
        for (const char* end = text.data() + text.size();;) {
            const char* from = text.data() + std::max(at, lineStart);
            const auto* newline = static_cast<const char*>(std::memchr(from, '\n', static_cast<std::size_t>(end - from)));
            const std::size_t lineEnd = newline ? static_cast<std::size_t>(newline - text.data()) : text.size();
            if (lineEnd - lineStart > maxLineBytes) {
                throw UserDataError(file + " line " + std::to_string(line) + ": longer than 4,096 bytes");
            }
            if (!newline) break;
            lineStart = lineEnd + 1;
            ++line;
        }
    }
    return text;
}

// The file's text as a table, its header one of `headers` (each a list of column names).
Table readTable(const std::string& text, const std::string& file, const std::vector<std::vector<std::string>>& headers) {
    Table table;
    table.file = file;
    std::vector<std::size_t> lines;
    // A leading byte-order mark, as spreadsheets write UTF-8, is no part of the header.
    const std::string_view body = std::string_view(text).starts_with(byteOrderMark)
                                      ? std::string_view(text).substr(byteOrderMark.size())
                                      : std::string_view(text);
    auto rows = parseCsv(body, file, lines);
    // Spells out the accepted headers for the messages, such as "name,sex or name,sex,weight".
    std::string expected;
    for (const auto& header : headers) {
        std::string names;
        for (const auto& name : header) names += (names.empty() ? "" : ",") + name;
        expected += (expected.empty() ? "" : " or ") + names;
    }
    if (rows.empty()) throw UserDataError(file + " line 1: no header row (" + expected + ")");
    // The names must match exactly, in order and in case, since the cells are later taken by
    // column number.
    if (std::find(headers.begin(), headers.end(), rows.front()) == headers.end()) {
        std::string got;
        for (const auto& name : rows.front()) got += (got.empty() ? "" : ",") + name;
        throw UserDataError(file + " line 1: the header is " + quotedText(got) + ", not " + expected);
    }
    table.columns = rows.front();
    table.rows.assign(std::make_move_iterator(rows.begin() + 1), std::make_move_iterator(rows.end()));
    // Drops the header's line as the rows above drop the header, which keeps the two lists in
    // step.
    table.lines.assign(lines.begin() + 1, lines.end());
    if (table.rows.empty()) throw UserDataError(file + ": the table has no rows");
    // parseCsv counts rows only at a line break, so one row too many that ends the text without a
    // break is caught here.
    if (table.rows.size() > maxRows) throw UserDataError(file + ": more than 1,000,000 rows");
    // After this loop each row has as many fields as the header has names, so later code may index
    // any column without a check.
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        if (table.rows[r].size() != table.columns.size()) {
            throw UserDataError(file + " line " + std::to_string(table.lines[r]) + ": " + std::to_string(table.rows[r].size()) +
                                " fields, not " + std::to_string(table.columns.size()));
        }
    }
    return table;
}

// Whether the bytes are well-formed UTF-8: no stray or missing continuation byte, no overlong
// form, no surrogate, nothing past U+10FFFF.
bool wellFormedUtf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        std::size_t more = 0;
        // Only the byte after the lead ever has narrower bounds. After E0 it starts at A0, as E0
        // 80 80 would spell in three bytes what fits in one; after ED it ends at 9F, which shuts
        // out the surrogates from D800. F0 and F4 are bounded likewise, for overlong forms and for
        // the top at 10FFFF.
        unsigned char low = 0x80, high = 0xBF;  // the bounds of the byte after the lead
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            more = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            more = 2;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            more = 3;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        // i is below the size here, so the subtraction cannot wrap; a sequence cut off by the end
        // of the text is refused before its bytes are read.
        if (bytes.size() - i - 1 < more) return false;
        for (std::size_t k = 1; k <= more; ++k) {
            const auto b = static_cast<unsigned char>(bytes[i + k]);
            if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF)) return false;
        }
        i += more + 1;
    }
    return true;
}

// Returns a copy of the cell once it has passed as a name: 1 to 255 bytes, no control characters,
// well-formed UTF-8. The hook is polled every 65,536 rows.
std::string text(const Table& t, std::size_t row, std::size_t column) {
    if ((row & 0xFFFF) == 0) checkRead();
    const std::string& value = t.rows[row][column];
    if (value.empty() || value.size() > 255) t.fail(row, column, "a text must have 1 to 255 bytes");
    for (const char c : value) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) t.fail(row, column, quotedText(value) + " holds a control character");
    }
    // High bytes are escaped here so that the message does not carry the malformed bytes itself.
    if (!wellFormedUtf8(value)) t.fail(row, column, quotedText(value, true) + " is not UTF-8");
    return value;
}

// Reads a whole number from 1 to maxWeight; signs, spaces and decimal points are refused, leading
// zeros pass while the cell has at most seven characters.
std::uint32_t weight(const Table& t, std::size_t row, std::size_t column) {
    const std::string& value = t.rows[row][column];
    std::uint64_t n = 0;
    // Seven digits are as many as maxWeight has. For a longer cell n may wrap around, but digits
    // is already false and n is not used.
    bool digits = !value.empty() && value.size() <= 7;
    for (const char c : value) {
        if (c < '0' || c > '9') digits = false;
        else n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (!digits || n < 1 || n > maxWeight) t.fail(row, column, quotedText(value) + " is not a whole number from 1 to 1000000");
    return static_cast<std::uint32_t>(n);
}

// The table's bytes, as scripts/build-data writes the built-in one.
class BlobWriter {
public:
    // Writes the lowest byte first whatever the machine's own order: 258 becomes 02 01 00 00.
    void u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) section_.push_back(static_cast<unsigned char>(v >> (8 * i)));
    }
    void u16(std::uint16_t v) {
        section_.push_back(static_cast<unsigned char>(v));
        section_.push_back(static_cast<unsigned char>(v >> 8));
    }
    void byte(std::uint8_t v) { section_.push_back(v); }
    // Seven bits to a byte, lowest first, with the top bit set on all but the last: 300 becomes AC
    // 02. The test stands at the end of the loop so that zero still writes one byte.
    void varint(std::uint64_t v) {
        do {
            const auto low = static_cast<unsigned char>(v & 0x7F);
            v >>= 7;
            section_.push_back(v ? (low | 0x80) : low);
        } while (v);
    }
    void bytes(std::string_view text) { section_.insert(section_.end(), text.begin(), text.end()); }
    // Writes the count, then one offset more than there are texts, then the texts joined without
    // separators. "Ann" and "Bo" give 2, the offsets 0, 3, 5, and "AnnBo": text i runs from offset
    // i to offset i + 1, which is why the end is written too.
    void strings(const std::vector<std::string>& texts) {
        u32(static_cast<std::uint32_t>(texts.size()));
        std::uint32_t at = 0;
        for (const auto& t : texts) {
            u32(at);
            at += static_cast<std::uint32_t>(t.size());
        }
        u32(at);
        for (const auto& t : texts) bytes(t);
    }
    // Entries (index, weight) as a weighted list: runs of equal weights, heaviest first.
    void weightedList(std::vector<std::pair<std::uint32_t, std::uint32_t>> entries) {
        // Worked through for the entries (0, 5), (1, 9), (2, 5): sorted, they form a run of weight
        // 9 holding index 1 and a run of weight 5 holding 0 and 2. Written are 3 entries and 2
        // runs, then 9, 1, 1 and 5, 2, 0, 2, each run being its weight, its length and the gaps
        // between its indexes.
        std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        std::vector<std::pair<std::size_t, std::size_t>> runs;  // (first entry, length)
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (i == 0 || entries[i].second != entries[i - 1].second) runs.push_back({i, 0});
            ++runs.back().second;
        }
        varint(entries.size());
        varint(runs.size());
        for (const auto& [first, length] : runs) {
            varint(entries[first].second);
            varint(length);
            std::vector<std::uint32_t> indexes;
            for (std::size_t i = first; i < first + length; ++i) indexes.push_back(entries[i].first);
            // The gaps are unsigned, so the indexes must ascend or a difference would wrap. Each
            // run starts again from 0.
            std::sort(indexes.begin(), indexes.end());
            std::uint32_t previous = 0;
            for (const auto index : indexes) {
                varint(index - previous);
                previous = index;
            }
        }
    }
    // The open section's bytes, for a caller that has to measure them or move whole stretches
    // between writers.
    std::vector<unsigned char>& current() { return section_; }
    // Closes the open section under a name of at most eight bytes, the room finish() has for it.
    // The zero padding counts in the section's size and keeps the next one at a multiple of four.
    void end(const char* name) {
        while (section_.size() % 4 != 0) section_.push_back(0);
        sections_.push_back({name, std::move(section_)});
        section_.clear();
    }
    // Puts out a 16-byte head, a directory of 16 bytes for each section (name, offset, size), then
    // the data in the same order. Offsets count from the start of the output, so with 20 sections
    // the first data lies at 16 + 16 * 20 = 336. A section not yet closed with end() is left out.
    std::vector<unsigned char> finish() const {
        std::vector<unsigned char> out{'M', 'I', 'M', 'E', 'O', 'N', 'D', 'S'};
        const auto put = [&](std::uint32_t v) {
            for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
        };
        put(1);
        put(static_cast<std::uint32_t>(sections_.size()));
        std::uint32_t at = static_cast<std::uint32_t>(16 + 16 * sections_.size());
        for (const auto& [name, data] : sections_) {
            std::array<unsigned char, 8> padded{};
            // A shorter name is filled up with zeros; one of eight letters, such as "surnames",
            // has no zero after it.
            std::copy(name.begin(), name.end(), padded.begin());
            out.insert(out.end(), padded.begin(), padded.end());
            put(at);
            put(static_cast<std::uint32_t>(data.size()));
            at += static_cast<std::uint32_t>(data.size());
        }
        for (const auto& [name, data] : sections_) out.insert(out.end(), data.begin(), data.end());
        return out;
    }

private:
    std::vector<unsigned char> section_;
    std::vector<std::pair<std::string, std::vector<unsigned char>>> sections_;
};

}  // namespace

// Takes effect at the next poll, also for a load already running in another thread. The relaxed
// order passes on the pointer alone, so data the hook relies on must be shared by other means.
void setReadCheck(ReadCheck check) { readCheck.store(check, std::memory_order_relaxed); }

// The overload with an error code makes a missing or unreachable name answer false instead of
// throwing.
bool isFolder(const std::string& name) {
    std::error_code error;
    return std::filesystem::is_directory(name, error);
}

// All four files are read before any is parsed, so a missing file is reported ahead of a mistake
// in another's content.
std::shared_ptr<const UserDataSet> loadUserDataSet(const std::string& folderName, CivilDate referenceDate) {
    const std::filesystem::path folder(folderName);
    UserDataTexts texts;
    texts.firstNames = readFile(folder, "first_names.csv");
    texts.lastNames = readFile(folder, "last_names.csv");
    texts.places = readFile(folder, "places.csv");
    texts.streets = readFile(folder, "streets.csv");
    return buildUserDataSet(texts, referenceDate);
}

// Headers and field counts of all four tables are checked first, the cells only while their
// sections are written; the first problem met ends the build.
std::shared_ptr<const UserDataSet> buildUserDataSet(const UserDataTexts& texts, CivilDate referenceDate) {
    const Table first = readTable(texts.firstNames, "first_names.csv", {{"name", "sex"}, {"name", "sex", "weight"}});
    const Table last = readTable(texts.lastNames, "last_names.csv", {{"name", "weight"}});
    const Table places = readTable(texts.places, "places.csv", {{"city", "state", "zip", "area_code", "weight"}});
    const Table streets = readTable(texts.streets, "streets.csv", {{"name", "weight"}});

    BlobWriter w;
    char date[16];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", referenceDate.year, referenceDate.month, referenceDate.day);
    w.bytes("folder\n" + std::string(date) + "\n");
    w.end("meta");

    // First names: one list per sex, the same for every year of birth.
    std::array<std::vector<std::string>, 2> names;
    std::array<std::vector<std::pair<std::uint32_t, std::uint32_t>>, 2> weights;
    std::array<std::uint64_t, 2> sexTotal{0, 0};
    for (std::size_t r = 0; r < first.rows.size(); ++r) {
        const std::string name = text(first, r, 0);
        const std::string& sex = first.rows[r][1];
        if (sex != "F" && sex != "M") first.fail(r, 1, quotedText(sex) + " is not F or M");
        const std::size_t s = sex == "F" ? 0 : 1;
        // Without a weight column each name weighs 1, so names of one sex are equally likely.
        const std::uint32_t wt = first.columns.size() == 3 ? weight(first, r, 2) : 1;
        // The index counts within the name's own sex and is taken before the name is added, so it
        // is the place the name is about to get. A name listed twice stays as two entries, each
        // with its own weight.
        weights[s].push_back({static_cast<std::uint32_t>(names[s].size()), wt});
        names[s].push_back(name);
        sexTotal[s] += wt;
    }
    w.strings(names[0]);
    w.end("namesF");
    w.strings(names[1]);
    w.end("namesM");
    {
        // A writer of its own, because the offsets that come first depend on the lengths of the
        // two lists.
        BlobWriter groups;
        groups.weightedList(weights[0]);
        const auto femaleBytes = static_cast<std::uint32_t>(groups.current().size());
        groups.weightedList(weights[1]);
        const auto allBytes = static_cast<std::uint32_t>(groups.current().size());
        // A single year is enough: UsData::nameYear takes the nearest year the table has, which is
        // then this one for every birth year.
        w.u32(2000);
        w.u32(1);
        // Two numbers and three offsets make 20 bytes. With 30 bytes of female list and 20 of male
        // the offsets are 20, 50 and 70: the start of each list and the end of the last, counted
        // from the start of the section.
        const std::uint32_t header = 8 + 4 * 3;
        w.u32(header);
        w.u32(header + femaleBytes);
        w.u32(header + allBytes);
        w.current().insert(w.current().end(), groups.current().begin(), groups.current().end());
        w.end("births");
    }

    std::vector<std::pair<std::uint32_t, std::uint32_t>> surnames;
    for (std::size_t r = 0; r < last.rows.size(); ++r) surnames.push_back({static_cast<std::uint32_t>(r), weight(last, r, 1)});
    // Names are written in this order and the runs below give only weights and lengths, so both
    // must come from the same sorted list. Equal weights keep the file's order.
    std::stable_sort(surnames.begin(), surnames.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    {
        std::vector<std::string> texts;
        for (const auto& [row, wt] : surnames) texts.push_back(text(last, row, 0));
        w.strings(texts);
        w.end("surnames");
        // Weights 9, 5, 5 give the runs (9, 1) and (5, 2); the lengths add up to the number of
        // surnames.
        std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;  // (weight, length)
        for (const auto& [row, wt] : surnames) {
            if (runs.empty() || runs.back().first != wt) runs.push_back({wt, 0});
            ++runs.back().second;
        }
        w.u32(static_cast<std::uint32_t>(runs.size()));
        for (const auto& [wt, length] : runs) {
            w.u32(wt);
            w.u32(length);
        }
        w.end("surruns");
    }

    // Ages 18 to 90, uniform; each sex by its names' weights, to a millionth (a sex without
    // names is never drawn: UsData sees it has none).
    const std::uint64_t total = sexTotal[0] + sexTotal[1];
    w.u32(18);
    w.u32(73);
    for (std::size_t s = 0; s < 2; ++s) {
        // The product stays within 64 bits, 10^12 * 10^6 at most. Weights of 3 for F and 1 for M
        // give 750000 and 250000 at each age. The lower bound of 1 keeps a sex with very little
        // weight from being rounded down to nothing.
        const auto share = static_cast<std::uint32_t>(std::max<std::uint64_t>(1, sexTotal[s] * 1000000 / total));
        for (int a = 0; a < 73; ++a) w.u32(share);
    }
    w.end("ages");

    // Places: their states, cities and area codes.
    std::vector<std::string> states, cities;
    // Each state and city is stored once, numbered in order of first appearance; the place rows
    // hold just the numbers.
    std::map<std::string, std::uint16_t> stateIndex, cityIndex;
    std::vector<std::uint16_t> areaCodes;
    std::vector<std::uint64_t> placeWeights;
    BlobWriter rows;
    rows.u32(static_cast<std::uint32_t>(places.rows.size()));
    for (std::size_t r = 0; r < places.rows.size(); ++r) {
        const std::string city = text(places, r, 0);
        const std::string& state = places.rows[r][1];
        if (!isStateCode(state)) {
            places.fail(r, 1, quotedText(state) + " is not the two-letter code of a state or DC");
        }
        const std::string& zip = places.rows[r][2];
        // Exactly five bytes, as the row below has no length for the ZIP code. It is kept as text,
        // so 02134 does not lose its zero.
        if (zip.size() != 5 || !std::all_of(zip.begin(), zip.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            places.fail(r, 2, quotedText(zip) + " is not a five-digit ZIP code");
        }
        const std::string& code = places.rows[r][3];
        const bool digits = code.size() == 3 && std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (!digits || code[0] < '2' || (code[1] == '1' && code[2] == '1')) {
            places.fail(r, 3, quotedText(code) + " is not an area code (three digits, the first 2 to 9, not N11)");
        }
        const std::uint32_t wt = weight(places, r, 4);
        if (!stateIndex.count(state)) {
            stateIndex[state] = static_cast<std::uint16_t>(states.size());
            states.push_back(state);
        }
        if (!cityIndex.count(city)) {
            // The row has 16 bits for the city's number. The test applies only to a city not seen
            // before, so further rows for known cities still pass.
            if (cities.size() == 65535) places.fail(r, 0, "more than 65,535 different cities");
            cityIndex[city] = static_cast<std::uint16_t>(cities.size());
            cities.push_back(city);
        }
        // These writes must match the offsets that Place reads: ZIP at 0, state 5, time zone 6,
        // number of area codes 7, population 8, latitude 12, longitude 16, city 20, county 22,
        // first area code 24. That makes 28 bytes a row, and a change here needs the same change
        // there.
        rows.bytes(zip);
        rows.byte(static_cast<std::uint8_t>(stateIndex[state]));
        rows.byte(0);  // time zone: none
        rows.byte(1);  // one area code
        rows.u32(wt);
        rows.u32(0);  // latitude, longitude: none
        rows.u32(0);
        rows.u16(cityIndex[city]);
        rows.u16(0);  // county: none
        // Where this row's area code will stand in the list, taken before it is added. Codes are
        // not shared between rows, so row r points to entry r.
        rows.u32(static_cast<std::uint32_t>(areaCodes.size()));
        areaCodes.push_back(static_cast<std::uint16_t>(std::stoi(code)));
        placeWeights.push_back(wt);
    }
    w.strings(states);
    w.end("states");
    // The codes serve as names as well, so Place::stateName() gives "WA" for such a set.
    w.strings(states);
    w.end("statenam");
    w.strings(cities);
    w.end("cities");
    // One entry is needed because every row names county 0 and time zone 0, and those numbers must
    // lead somewhere.
    w.strings({""});
    w.end("counties");
    w.strings({""});
    w.end("zones");
    // The previous section has just been closed, so nothing unsaved is overwritten.
    w.current() = rows.current();
    w.end("places");
    // Built from the weights in row order, one cell for each place, so that cell r belongs to row
    // r. A draw then needs one cell and one comparison however many places there are.
    const AliasTable placeTable(placeWeights);
    for (const AliasTable::Cell& cell : placeTable.cells()) {
        w.u32(cell.threshold);
        w.u32(cell.other);
    }
    w.end("placealt");
    // The count tells the codes from the padding: three codes take 4 + 6 = 10 bytes, which end()
    // fills up to 12.
    w.u32(static_cast<std::uint32_t>(areaCodes.size()));
    for (const auto code : areaCodes) w.u16(code);
    w.end("areacode");
    // A count of zero: no area code gets a list of its own exchanges.
    w.u32(0);
    w.end("exchange");

    std::vector<std::string> streetNames;
    for (std::size_t r = 0; r < streets.rows.size(); ++r) streetNames.push_back(text(streets, r, 0));
    w.strings(streetNames);
    w.end("streets");
    // Weights follow in the file's order like the names above, since position alone joins the two.
    for (std::size_t r = 0; r < streets.rows.size(); ++r) w.u32(weight(streets, r, 1));
    w.end("streetwt");
    // A draw always picks a street type, so the list holds a single one, with weight 1 below.
    w.strings({""});
    w.end("suffixes");
    w.u32(1);
    w.end("suffixwt");

    auto set = std::make_shared<UserDataSet>();
    // The bytes must be in place before UsData is built, as it keeps views into them, and must not
    // be changed or moved afterwards. The default verify checks every row and offset of what was
    // just written.
    set->bytes = w.finish();
    set->data = std::make_unique<UsData>(Bytes(set->bytes));
    return set;
}

}  // namespace mimeon::dataset
