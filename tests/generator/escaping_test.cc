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
    };
    for (const WholeCase& c : cases) EXPECT_EQ(c.escaping.whole(c.text), c.written) << c.text;
}

// A value made of text, a number and text is quoted as one field when any part needs it.
TEST(Escaping, PartsAroundANumberMakeOneField) {
    const CsvEscaping csv;
    using Parts = std::pair<std::string, std::string>;
    EXPECT_EQ(csv.around("", " Oak St."), Parts("", " Oak St."));
    EXPECT_EQ(csv.around("", " Oak, St."), Parts("\"", " Oak, St.\""));
    EXPECT_EQ(csv.around("(206) ", "-"), Parts("(206) ", "-"));
    EXPECT_EQ(csv.around("\"A\" ", ""), Parts("\"\"\"A\"\" ", "\""));
    EXPECT_EQ(JsonEscaping().around("\"", "\\"), Parts("\\\"", "\\\\"));
}

}  // namespace
}  // namespace mimeon::generator
