/*
 * Drives the masking in memory, from rules text and input bytes to output bytes or an error
 * message. Most tests call masked(), which parses the rules, builds a context with the key and
 * streams the input through it; errorOf() makes the same run and turns a MaskError into text. The
 * fakes follow from the key and the real value, so the tests compare runs with each other or match
 * a pattern instead of spelling out a fake. A few tests call the rule parser, the format detection
 * or the column-name lookup directly.
 */
#include <gtest/gtest.h>

#include "tests/e2e/quiet_regex.h"
#include <set>
#include <string>
#include <vector>

#include "mask/error.h"
#include "mask/key.h"
#include "mask/rules.h"
#include "mask/stream.h"
#include "mask/table_masker.h"

namespace mimeon::mask {
namespace {

// Built on the first call and kept until the program ends, so the reference stays valid. As the
// default key of masked() it also lets fakes from separate runs be compared.
const Key& testKey() {
    static const Key key = Key::fromBytes("0123456789abcdef0123456789abcdef-test");
    return key;
}

// Each call parses the rules and builds its context afresh, so equal fakes from two calls cannot
// come from state left over by the first. A MaskError passes through to the caller.
std::string masked(std::string_view rulesText, std::string_view input, Format format = Format::csv, const Key& key = testKey(),
                   std::string table = "people") {
    const Rules rules = parseRules(rulesText, "rules");
    MaskContext context(key, rules);
    MemoryInput in(input);
    MemoryOutput out;
    StreamOptions options;
    // CSV, TSV and NDJSON inputs do not name their table, so the rules are matched against this
    // name. A dump names its tables in its COPY lines.
    options.table = std::move(table);
    maskStream(format, in, out, context, options);
    return out.bytes();
}

// A run that succeeds gives "(no error)", which matches no expected message, so the failed
// comparison shows what happened. An exception of another type is not caught here and fails the
// test by itself.
std::string errorOf(std::string_view rulesText, std::string_view input, Format format = Format::csv) {
    try {
        masked(rulesText, input, format);
    } catch (const MaskError& e) {
        return e.what();
    }
    return "(no error)";
}

// Empty pieces are kept, so text that ends with the separator gives an empty last piece: "a\nb\n"
// by newline is "a", "b", "". Loops over rows therefore stop one short of the size. Quotes mean
// nothing here, so a quoted cell holding the separator is cut apart.
std::vector<std::string> split(std::string_view text, char by) {
    std::vector<std::string> out;
    std::size_t at = 0;
    for (;;) {
        const std::size_t next = text.find(by, at);
        // At the last piece next is npos, and next - at is then a count past the end, which substr
        // cuts down to the rest of the text. An empty text gives one empty piece.
        out.emplace_back(text.substr(at, next - at));
        if (next == std::string_view::npos) return out;
        at = next + 1;
    }
}

TEST(Rules, MistakesAreOneLineWithTheirLineNumber) {
    const struct {
        std::string_view text, message;
    } cases[] = {
        {"people.email", "rules:1: a rule is TABLE.COLUMN then"},
        {"\n\npeople email", "rules:3: 'people' is not TABLE.COLUMN"},
        {"people.email mail", "rules:1: 'mail' is not a field, null or keep (fields: first_name"},
        {"people.email email colour=red", "rules:1: 'colour=red' is not an option"},
        {"people.phone phone unique", "rules:1: unique is for email, username and uuid"},
        {"people.email email\npeople.email keep", "rules:2: people.email already has a rule (line 1)"},
        {"people.a keep person\npeople.b keep person", "rules:2: table people already has its person column (line 1)"},
        {"people.email email key=", "rules:1: a key name is 1 to 64"},
        {"people.state state filter=state", "rules:1: filter= is for a column kept as it is"},
        {"people.ssn null person", "rules:1: a column made null cannot key the person"},
        {"\"people.email email", "rules:1: a quote is not closed"},
    };
    for (const auto& c : cases) {
        try {
            parseRules(c.text, "rules");
            // Records the failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << c.text << ": no error";
        } catch (const MaskError& e) {
            EXPECT_TRUE(std::string_view(e.what()).starts_with(c.message)) << e.what();
            EXPECT_EQ(std::string_view(e.what()).find('\n'), std::string_view::npos);
        }
    }
}

TEST(Rules, ReadsFieldsOptionsCommentsAndQuotedNames) {
    const Rules rules = parseRules(
        "# customers\n"
        "public.customers.email  email key=email person unique   # the person\n"
        "\"Odd Table\".\"First Name\" first_name\n"
        "customers.ssn null\n"
        "customers.state keep filter=state\n",
        "r");
    // Five lines of text give four rules, as the comment line makes none. The comment after the
    // first rule's options must not be read as a further option.
    ASSERT_EQ(rules.rules.size(), 4U);
    EXPECT_EQ(rules.rules[0].table, "public.customers");
    EXPECT_EQ(rules.rules[0].key, "email");
    EXPECT_TRUE(rules.rules[0].person && rules.rules[0].unique);
    EXPECT_EQ(rules.rules[1].table, "Odd Table");
    EXPECT_EQ(rules.rules[1].column, "First Name");
    EXPECT_EQ(rules.rules[2].action, Rule::Action::null);
    EXPECT_EQ(rules.rules[3].filter, Rule::Filter::state);
    // The rule written for public.customers and the two written for plain customers: 1 + 2 = 3. A
    // name without a schema matches that table in whichever schema it is, while the "Odd Table"
    // rule matches neither table asked for here.
    EXPECT_EQ(rules.forTable("public.customers").size(), 3U);
    EXPECT_EQ(rules.forTable("other.customers").size(), 2U);  // the unqualified rules
}

TEST(Shapes, PhonesKeepTheirForm) {
    const struct {
        std::string_view real, shape;
    } cases[] = {
        {"(206) 555-1234", R"(\(\d{3}\) \d{3}-\d{4})"}, {"206-555-1234", R"(\d{3}-\d{3}-\d{4})"},
        {"+12065551234", R"(\+1\d{10})"},               {"2065551234", R"(\d{10})"},
        {"206.555.1234", R"(\d{3}\.\d{3}\.\d{4})"},     {"1-206-555-1234", R"(1-\d{3}-\d{3}-\d{4})"},
    };
    for (const auto& c : cases) {
        const std::string out = masked("people.phone phone", "phone\n" + std::string(c.real) + "\n");
        // Piece 0 is the header and piece 1 the single data row, which is the whole cell as the
        // input has one column.
        const std::string fake = split(out, '\n')[1];
        // regex_match needs the pattern to cover the whole text, so a lost separator or an extra
        // digit fails as surely as a wrong one.
        EXPECT_TRUE(std::regex_match(fake, std::regex(std::string(c.shape)))) << c.real << " -> " << fake;
        // The key is fixed, so this comparison has the same outcome on each run and cannot fail by
        // chance.
        EXPECT_NE(fake, c.real);
    }
}

TEST(Shapes, DatesKeepTheirForm) {
    const struct {
        std::string_view real, shape;
    } cases[] = {
        {"1970-04-26", R"(\d{4}-\d\d-\d\d)"},   {"04/26/1970", R"(\d\d/\d\d/\d{4})"}, {"19700426", R"(\d{8})"},
        {"26.04.1970", R"(\d\d\.\d\d\.\d{4})"}, {"1970/04/26", R"(\d{4}/\d\d/\d\d)"},
    };
    for (const auto& c : cases) {
        const std::string fake = split(masked("people.dob birth_date", "dob\n" + std::string(c.real) + "\n"), '\n')[1];
        EXPECT_TRUE(std::regex_match(fake, std::regex(std::string(c.shape)))) << c.real << " -> " << fake;
    }
    // A one-digit month or day where the real one has one (checked on many values: some fakes have two).
    std::string many = "dob\n";
    // Gives 4/1/1970 to 4/9/1970, each with one digit for the month and one for the day.
    for (int i = 1; i <= 9; ++i) many += "4/" + std::to_string(i) + "/1970\n";
    // split() copies its pieces into strings of their own, so the loop does not depend on the text
    // returned by masked(), a temporary that may be gone once the loop begins.
    for (const std::string& fake : split(masked("people.dob birth_date", many), '\n')) {
        // The header and the empty piece after the last newline are not dates.
        if (fake == "dob" || fake.empty()) continue;
        EXPECT_TRUE(std::regex_match(fake, std::regex(R"(\d{1,2}/\d{1,2}/\d{4})"))) << fake;
    }
}

// The values fail in different ways: "1970-02-30" has the form of a date but is no day of the
// calendar, and "555-1234" has digits but no area code. The first case spells out the reason as
// well; the others check the message up to the place.
TEST(Shapes, UnreadableValuesAreRefusedWithTheirPlace) {
    const struct {
        std::string_view rule, header, value, message;
    } cases[] = {
        {"people.phone phone", "phone", "call me", "table people, row 2, column phone: not a value the masking can read as phone"},
        {"people.phone phone", "phone", "555-1234", "table people, row 2, column phone:"},
        {"people.dob birth_date", "dob", "1970-02-30", "table people, row 2, column dob:"},
        {"people.dob birth_date", "dob", "yesterday", "table people, row 2, column dob:"},
        {"people.email email", "email", "nobody", "table people, row 2, column email:"},
        {"people.zip zip", "zip", "SW1A 1AA", "table people, row 2, column zip:"},
        {"people.id uuid", "id", "123", "table people, row 2, column id:"},
        {"people.sex sex", "sex", "neither", "table people, row 2, column sex:"},
    };
    for (const auto& c : cases) {
        // Rows are counted without the header, so the bad value on the third line is row 2. The
        // phone cases put a readable number in row 1, which shows that a good row before the bad
        // one does not change the place reported.
        const std::string input = std::string(c.header) + "\n" + std::string(c.header == "phone" ? "2065551234" : "") + "\n" +
                                  std::string(c.value) + "\n";
        // Row 1 may be empty (kept empty); row 2 is the bad one.
        const std::string message = errorOf(c.rule, input);
        EXPECT_TRUE(message.starts_with(c.message)) << message;
        EXPECT_EQ(message.find(c.value), std::string::npos) << "the real value is not repeated: " << message;
    }
}

// In the dump's text format \N is NULL and nothing between two tabs is an empty string. Row 1 has
// a NULL email and an empty phone, and each must come back as it was, not turned into the other.
TEST(Masking, NullAndEmptyStaySo) {
    const std::string dump =
        "COPY public.people (id, email, phone) FROM stdin;\n"
        "1\t\\N\t\n"
        "2\tann@x.org\t\\N\n"
        "\\.\n";
    const std::vector<std::string> lines = split(masked("people.email email\npeople.phone phone", dump, Format::pgDump), '\n');
    EXPECT_EQ(lines[1], "1\t\\N\t");
    // The email is masked although the phone beside it is NULL: cells are treated one by one, not
    // skipped by row.
    EXPECT_TRUE(std::regex_match(lines[2], std::regex(R"(2\t[a-z]+\.[a-z]+\.[0-9a-z]{16}@example\.(com|net|org)\t\\N)"))) << lines[2];
    EXPECT_EQ(split(masked("people.email null", "email,n\na@b.c,1\n"), '\n')[1], ",1");
}

// The input mixes what a rewriting CSV writer would tend to even out: CRLF line ends, a quoted
// header, doubled quotes, a line break inside a cell, and quotes around a cell that does not need
// them.
TEST(Masking, EveryByteOutsideMaskedCellsIsKept) {
    const std::string csv =
        "id,\"first name\",note,email\r\n"
        "1,Ann,\"a, \"\"quoted\"\"\r\nnote\",ann@x.org\r\n"
        "2,Bob,,\"bob@x.org\"\r\n";
    const std::string out = masked("people.\"first name\" first_name\npeople.email email", csv);
    // The raw string needs its own delimiter because the pattern contains a parenthesis followed
    // by a quote, which would otherwise end it. The \r\n in it are read by the regex, not by the
    // compiler.
    const std::string expectedShape =
        R"re(id,"first name",note,email\r\n1,[^,]+,"a, ""quoted""\r\nnote",[a-z.0-9]+@example\.(com|net|org)\r\n2,[^,]+,,"[a-z.0-9]+@example\.(com|net|org)"\r\n)re";
    EXPECT_TRUE(std::regex_match(out, std::regex(expectedShape))) << out;
    EXPECT_EQ(out.find("Ann"), std::string::npos);
    EXPECT_EQ(out.find("ann@x.org"), std::string::npos);
}

TEST(Masking, TsvIsReadAsCsvWithTabs) {
    const std::string tsv = "id\tname\tnote\n1\tAnn Lee\t\"a\ttab, \"\"quoted\"\"\"\n2\t\"Bob\"\tplain\n";
    const auto lines = split(masked("people.name name", tsv, Format::tsv), '\n');
    ASSERT_EQ(lines.size(), 4U);
    const auto first = split(lines[1], '\t');
    EXPECT_EQ(first[0], "1");
    EXPECT_NE(first[1], "Ann Lee");
    // The tab inside the quoted note is data to the masking but a separator to split(), so the
    // note is checked as the end of the line and not as a piece.
    EXPECT_TRUE(lines[1].ends_with("\t\"a\ttab, \"\"quoted\"\"\"")) << lines[1];
    EXPECT_TRUE(lines[2].starts_with("2\t\"") && lines[2].ends_with("\"\tplain")) << lines[2];  // quoted stays quoted
}

TEST(Masking, TheDumpsEscapesAreDecodedAndWrittenBack) {
    // "O\tB" in the text format; the fake of the decoded value; the row's other escapes untouched.
    const std::string dump =
        "SET x = 1;\n"
        "COPY t (name, note) FROM stdin;\n"
        "O\\tB\tline\\nbreak \\\\ \\x41\n"
        "\\.\n"
        "-- end\n";
    const std::string out = masked("t.name name", dump, Format::pgDump);
    const std::vector<std::string> lines = split(out, '\n');
    EXPECT_EQ(lines[0], "SET x = 1;");
    EXPECT_EQ(lines[1], "COPY t (name, note) FROM stdin;");
    // \x41 stands for the letter A. Had the untouched cell been decoded and encoded again, it
    // could have come back as a plain A, so this shows that the raw bytes are copied.
    EXPECT_TRUE(lines[2].ends_with("\tline\\nbreak \\\\ \\x41")) << lines[2];
    EXPECT_EQ(lines[3], "\\.");
    EXPECT_EQ(lines[4], "-- end");
}

TEST(Masking, QuotedNamesInADump) {
    const std::string dump =
        "CREATE TABLE public.\"Odd Table\" (\n    \"First \"\"Name\"\"\" text,\n    id integer\n);\n"
        "COPY public.\"Odd Table\" (\"First \"\"Name\"\"\", id) FROM stdin;\nAnn\t1\n\\.\n";
    const auto lines = split(masked("\"Odd Table\".\"First \"\"Name\"\"\" first_name", dump, Format::pgDump), '\n');
    // Four lines of CREATE TABLE, the COPY line, the row, the end marker and the empty last piece,
    // which puts the row at index 5.
    ASSERT_EQ(lines.size(), 8U);
    EXPECT_TRUE(lines[5].ends_with("\t1") && !lines[5].starts_with("Ann\t")) << lines[5];
    // A doubled quote inside a quoted name stands for one quote, so the column is called First
    // "Name". The same words without the inner quotes are another name and must not match.
    EXPECT_EQ(errorOf("\"Odd Table\".\"First Name\" first_name", dump, Format::pgDump),
              "rules line 1: table Odd Table has no column First Name");
}

TEST(Masking, SameKeySameFakesOtherKeyOthers) {
    const std::string csv = "email,first_name\nann@x.org,Ann\nbob@x.org,Bob\n";
    const std::string rules = "people.email email key=email person\npeople.first_name first_name";
    // Two separate runs with their own contexts: the fakes rest on the key, the rules and the
    // input, not on chance or on earlier calls.
    EXPECT_EQ(masked(rules, csv), masked(rules, csv));
    const Key other = Key::fromBytes("another key of at least thirty-two bytes");
    const auto a = split(masked(rules, csv), '\n'), b = split(masked(rules, csv, Format::csv, other), '\n');
    EXPECT_NE(a[1], b[1]);
    EXPECT_NE(a[2], b[2]);
}

TEST(Masking, AJoinKeyGivesTheSameFakeInEveryTableAndFormat) {
    const std::string customers = masked("customers.email email key=email person\ncustomers.name name",
                                         "email,name\nann@x.org,Ann Lee\n", Format::csv, testKey(), "customers");
    // The table argument stays at "people" and has no effect, because the COPY line names
    // public.orders. What the two runs share is the key name, email, and the real value; table,
    // column and format all differ.
    const std::string orders = masked("public.orders.buyer email key=email",
                                      "COPY public.orders (id, buyer) FROM stdin;\n7\tann@x.org\n\\.\n", Format::pgDump);
    const std::string fake = split(split(customers, '\n')[1], ',')[0];
    EXPECT_EQ(split(split(orders, '\n')[1], '\t')[1], fake);
    // The row's person is the email's: the name is in the email.
    const auto name = split(split(split(customers, '\n')[1], ',')[1], ' ');
    std::string lowered = name[0];
    // tolower is undefined for a negative value other than EOF, and a plain char can be negative,
    // hence the cast.
    for (char& ch : lowered) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_TRUE(fake.starts_with(lowered)) << fake << " / " << name[0];
}

TEST(Masking, OneRowOnePerson) {
    // ZIP, city, state and the phone's area code of one place; the same person in every column.
    std::string csv = "key,city,state,zip\n";
    for (int i = 0; i < 50; ++i) csv += "k" + std::to_string(i) + ",x,WA,98101\n";
    // "keep person" leaves the key column as it is and still takes the row's person from it. City,
    // state and ZIP are the same in all fifty rows, so only the key tells the rows apart.
    const std::string out = masked("people.key keep person\npeople.city city\npeople.state state\npeople.zip zip", csv);
    const std::string again = masked("people.key keep person\npeople.zip zip", csv);
    const auto rows = split(out, '\n'), zips = split(again, '\n');
    // The second run masks the ZIP alone and must give the same ZIPs, so a column's fake does not
    // depend on which other columns have rules. The bounds skip the header and the empty last
    // piece.
    for (std::size_t i = 1; i + 1 < rows.size(); ++i) EXPECT_EQ(split(rows[i], ',')[3], split(zips[i], ',')[3]);
}

TEST(Masking, AFilterKeepsTheRowsState) {
    std::string csv = "email,state,city\n";
    // Gives the state as a code in half the rows and as a full name in the other half, so the
    // filter has to understand both.
    for (int i = 0; i < 40; ++i) csv += "p" + std::to_string(i) + "@x.org," + (i % 2 ? "TX" : "Vermont") + ",x\n";
    const auto rows = split(masked("people.email email person\npeople.state keep filter=state\npeople.city city", csv), '\n');
    std::set<std::string> cities[2];
    for (std::size_t i = 1; i + 1 < rows.size(); ++i) cities[i % 2].insert(split(rows[i], ',')[2]);
    // Vermont's places and Texas's do not meet.
    for (const std::string& c : cities[0]) EXPECT_EQ(cities[1].count(c), 0U) << c;
}

TEST(Masking, RulesNamingWhatTheInputLacksAreRefusedBeforeAnyOutput) {
    EXPECT_EQ(errorOf("people.mail email", "email\na@b.c\n"), "rules line 1: table people has no column mail");
    EXPECT_EQ(errorOf("others.email email", "email\na@b.c\n"), "rules line 1: the input has no table others (it is table people)");
    // The COPY block has no rows, so a wrong column or table is reported from the table's
    // definition alone, without waiting for data.
    const std::string dump = "CREATE TABLE public.t (\n    id integer,\n    email text\n);\nCOPY public.t (id, email) FROM stdin;\n\\.\n";
    EXPECT_EQ(errorOf("t.mail email", dump, Format::pgDump), "rules line 1: table t has no column mail");
    EXPECT_EQ(errorOf("u.email email", dump, Format::pgDump), "rules line 1: the dump has no table u");
    // Values in an INSERT statement would not be masked as COPY rows are, so such a dump is
    // refused even though the rule fits its table.
    EXPECT_TRUE(errorOf("t.email email", "INSERT INTO public.t VALUES (1, 'a@b.c');\n", Format::pgDump).starts_with("the dump holds INSERT"));
}

TEST(Ndjson, TopLevelKeysAndDottedPathsAreMaskedAndEveryOtherByteKept) {
    const std::string input =
        "{\"id\": 1, \"user\": {\"email\": \"ann@x.org\", \"zip\": 98101}, \"tags\": [{\"email\": \"ann@x.org\"}]}\n"
        "{\"id\":2,\"user\":{\"email\":\"ann\\u0040x.org\",\"zip\":null}}\r\n"
        "\n"
        "{\"id\":3}\n";
    const std::string out = masked("people.user.email email key=email\npeople.user.zip zip", input, Format::ndjson);
    const auto lines = split(out, '\n');
    ASSERT_EQ(lines.size(), 5U);
    // A ZIP that was a number stays one unless the fake begins with 0: JSON allows no leading
    // zero, so such a ZIP is written as a string in quotes.
    const std::regex first(R"re(\{"id": 1, "user": \{"email": "([a-z.0-9]+@example\.(com|net|org))", "zip": ([1-9][0-9]{4}|"0[0-9]{4}")\}, "tags": \[\{"email": "ann@x.org"\}\]\})re");
    // The match holds iterators into lines[0], not copies, so lines must stay alive and unchanged
    // while m is in use.
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[0], m, first)) << lines[0];
    // The escaped email is the same real value: the same fake. NULL, blank lines and missing keys stay.
    EXPECT_EQ(lines[1], "{\"id\":2,\"user\":{\"email\":\"" + m[1].str() + "\",\"zip\":null}}\r");
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[3], "{\"id\":3}");
    // The same person as a CSV's under the same declared key.
    const std::string csv = masked("people.mail email key=email", "mail\nann@x.org\n");
    // The table's column, the format and the run differ, and the declared key name and the real
    // value agree, which is enough for the same fake.
    EXPECT_EQ(split(csv, '\n')[1], m[1].str());
}

TEST(Ndjson, BrokenLinesAndMissingPathsAreRefused) {
    // The rule's path is looked up in the first object, so a mistyped path is an error and not a
    // column silently left unmasked.
    EXPECT_EQ(errorOf("people.user.email email", "{\"id\":1}\n", Format::ndjson),
              "rules line 1: table people has no user.email (in its first object)");
    // The second object lacks its closing brace. The message gives the row and no part of the
    // line, which may hold real values.
    EXPECT_EQ(errorOf("people.email email", "{\"email\":\"a@b.c\"}\n{\"email\": \"a@b.c\"\n", Format::ndjson),
              "table people, row 2: not valid JSON");
    EXPECT_EQ(errorOf("people.email email", "{\"email\":\"a@b.c\"}\n{\"email\":[1]}\n", Format::ndjson),
              "table people, row 2, column email: an object, array or true/false where a value to mask was due");
    EXPECT_EQ(errorOf("others.email email", "{\"email\":\"a@b.c\"}\n", Format::ndjson),
              "rules line 1: the input has no table others (it is table people)");
}

TEST(Formats, CustomAndTarArchivesAreRefused) {
    // PGDMP is the signature at the start of a pg_dump custom-format archive, which is not the
    // plain SQL text that the dump reader takes.
    EXPECT_THROW(detectFormat("PGDMP\x01\x0e", "x.dump"), MaskError);
    EXPECT_EQ(detectFormat("--\n-- PostgreSQL database dump\n--\n", "-"), Format::pgDump);
    // The name "-" has no extension to go by, so the first bytes must decide: here a tab against
    // the comma of the next case.
    EXPECT_EQ(detectFormat("a\tb\n", "-"), Format::tsv);
    EXPECT_EQ(detectFormat("a,b\n", "-"), Format::csv);
    EXPECT_EQ(detectFormat("{\"a\": 1}\n", "-"), Format::ndjson);
}

// Case, separators and joined words make no difference, and a word in front, as in customer_email,
// does not hide the kind. "id" gives no kind although the rules have a uuid field, since the name
// alone says nothing personal.
TEST(Formats, PersonalLookingNames) {
    const struct {
        std::string_view name;
        std::optional<Kind> kind;
    } cases[] = {{"FirstName", Kind::firstName}, {"first-name", Kind::firstName}, {"Last Name", Kind::lastName},
                 {"e_mail", Kind::email},        {"customer_email", Kind::email}, {"DOB", Kind::birthDate},
                 {"zipCode", Kind::zip},         {"postal_code", Kind::zip},      {"phone_number", Kind::phone},
                 {"total", std::nullopt},        {"id", std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(personalKind(c.name), c.kind) << c.name;
}

}  // namespace
}  // namespace mimeon::mask
