#include "generator/escaping.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace mimeon::generator {
namespace {

struct WholeCase {
    const Escaping& escaping;
    std::string text;
    std::string written;
};

TEST(Escaping, WholeValues) {
    const CsvEscaping csv;
    const TsvEscaping tsv;
    const JsonEscaping json;
    const SqlEscaping sql;
    const NoEscaping none;
    const std::vector<WholeCase> cases{
        {csv, "Oak St.", "Oak St."},
        {csv, "St. Cloud", "St. Cloud"},
        {csv, "a,b", "\"a,b\""},
        {csv, "say \"hi\"", "\"say \"\"hi\"\"\""},
        {csv, "two\nlines", "\"two\nlines\""},
        {csv, "cr\r", "\"cr\r\""},
        {csv, "", ""},
        {tsv, "a\tb", "a\\tb"},
        {tsv, "a\nb\r", "a\\nb\\r"},
        {tsv, "back\\slash", "back\\\\slash"},
        {tsv, "a,\"b\"", "a,\"b\""},
        {json, "q\"uote", "q\\\"uote"},
        {json, "back\\slash", "back\\\\slash"},
        {json, std::string("\x01\x1f\n", 3), "\\u0001\\u001f\\u000a"},
        {json, "caf\xc3\xa9", "caf\xc3\xa9"},
        {sql, "O'Neil", "O''Neil"},
        {sql, "''", "''''"},
        {sql, "back\\slash \"q\" a,b", "back\\slash \"q\" a,b"},
        {none, std::string("a,\"\t\\\n'\0", 8), std::string("a,\"\t\\\n'\0", 8)},
    };
    for (const WholeCase& c : cases) EXPECT_EQ(c.escaping.whole(c.text), c.written) << c.text;
}

// A value made of text, a number and text is quoted as one field when any part needs it.
// A value written in parts around a number (the quoting decided on its whole text, each part
// escaped alone) is the same bytes as the whole value escaped at once.
TEST(Escaping, PartsAroundANumberMakeOneField) {
    const CsvEscaping csv;
    const TsvEscaping tsv;
    const JsonEscaping json;
    const SqlEscaping sql;
    const std::vector<std::pair<std::string, std::string>> parts{
        {"", " Oak St."}, {"", " Oak, St."}, {"(206) ", "-"}, {"\"A\" ", ""}, {"\"", "\\"}, {"a\tb", "\r\n"}, {"O'", "'s"},
    };
    for (const Escaping* e : std::initializer_list<const Escaping*>{&csv, &tsv, &json, &sql}) {
        for (const auto& [before, after] : parts) {
            const bool wrapped = e->wraps(before + after);
            std::string written(wrapped ? e->open() : "");
            written += e->inner(before, wrapped) + "123" + e->inner(after, wrapped);
            if (wrapped) written += e->close();
            EXPECT_EQ(written, e->whole(before + "123" + after)) << before << "|" << after;
        }
    }
    EXPECT_TRUE(csv.wraps(" Oak, St."));
    EXPECT_FALSE(csv.wraps("(206) -"));
}

}  // namespace
}  // namespace mimeon::generator
