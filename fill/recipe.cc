/*
 * Turns a recipe's text into Overrides in one pass, line by line: the comment is cut off, the rest
 * split into words, and the shape of the words decides the kind of line. Counts are tried first,
 * then children per parent, and what is left must be a column line, whose words are read from left
 * to right. A table, child or column set twice is refused, so a later line does not quietly win.
 * The first bad line throws, so the caller gets the whole recipe or none of it.
 */
#include "fill/recipe.h"

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "generator/request.h"

namespace mimeon::fill {

namespace {

// A word counts as a number only if strtold consumes all of it and the result is finite: "5x",
// "inf" and an empty word give nothing. The copy is there because strtold needs a terminated
// string, which a view into the recipe is not.
std::optional<long double> numberOf(std::string_view word) {
    if (word.empty() || word.size() > 40) return std::nullopt;
    const std::string text(word);
    char* end = nullptr;
    const long double value = std::strtold(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Dots pass here, so callers that want a bare table name check for them separately. Bytes from
// 0x80 up pass too, which lets names in UTF-8 through without decoding them.
bool name(std::string_view word) {
    if (word.empty()) return false;
    for (char c : word) {
        if (!(c == '_' || c == '.' || c == '$' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              static_cast<unsigned char>(c) >= 0x80))
            return false;
    }
    return true;
}

}  // namespace

Overrides readRecipe(std::string_view text) {
    Overrides overrides;
    std::size_t lineNumber = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // On a last line without a line end this goes one past the text's size, which ends the
        // loop.
        start = end + 1;
        ++lineNumber;
        // Cut before the split into words, with no way to quote a hash, so a name cannot hold one.
        if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        std::vector<std::string_view> words;
        std::size_t i = 0;
        while (i < line.size()) {
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
            std::size_t j = i;
            while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
            if (j > i) words.push_back(line.substr(i, j - i));
            i = j;
        }
        if (words.empty()) continue;
        // Builds the error and leaves the throwing to the caller, so that each `throw fail(...)`
        // is visibly the end of its path.
        const auto fail = [&](const std::string& message) -> RecipeError {
            return RecipeError(std::to_string(lineNumber) + ": " + message);
        };
        // users = 1e6, users=1e6
        std::string_view first = words[0];
        // The words are joined again, so the spaces around the sign do not matter: "users =1e6"
        // becomes "users=1e6", split at 5 into "users" and "1e6". With more than three words a
        // line is not taken as a count.
        if (words.size() <= 3 && (first.find('=') != std::string_view::npos || (words.size() > 1 && words[1][0] == '='))) {
            std::string joined;
            for (std::string_view w : words) joined += w;
            const std::size_t eq = joined.find('=');
            const std::string table = joined.substr(0, eq);
            const auto count = generator::parseCount(std::string_view(joined).substr(eq + 1));
            if (!name(table) || table.find('.') != std::string::npos) throw fail("a count is TABLE = N");
            if (!count) throw fail("\"" + joined.substr(eq + 1) + "\" is not a count");
            if (overrides.rows.count(table)) throw fail("a second count for " + table);
            overrides.rows[table] = *count;
            continue;
        }
        // orders per users 0..20 [uniform | normal SD | zipf S]
        if (words.size() > 1 && words[1] == "per") {
            if (words.size() < 4 || !name(words[0]) || !name(words[2]) || words[0].find('.') != std::string_view::npos ||
                words[2].find('.') != std::string_view::npos)
                throw fail("children per parent is CHILD per PARENT LOW..HIGH, then perhaps a law");
            // In "0..20" the dots are found at 1, giving "0" and "20". Without dots both ends stay
            // empty and the check below refuses the word.
            const std::size_t range = words[3].find("..");
            const auto low = range == std::string_view::npos ? std::nullopt : generator::parseCount(words[3].substr(0, range));
            const auto high = range == std::string_view::npos ? std::nullopt : generator::parseCount(words[3].substr(range + 2));
            if (!low || !high || *low > *high || *high > 1000000) throw fail("\"" + std::string(words[3]) + "\" is not a range of children LOW..HIGH, at most 1000000");
            ChildrenPerParent per;
            per.parent = words[2];
            per.low = *low;
            per.high = *high;
            if (words.size() > 4) {
                const std::string_view law = words[4];
                if (law != "uniform" && law != "normal" && law != "zipf") throw fail("\"" + std::string(law) + "\" is not uniform, normal or zipf");
                per.distribution = law == "uniform" ? Distribution::uniform : law == "normal" ? Distribution::normal : Distribution::zipf;
                if (words.size() > 5) {
                    const auto spread = numberOf(words[5]);
                    if (!spread || !(*spread > 0) || *spread > 1e12 || law == "uniform") throw fail("the " + std::string(law) + " parameter must be a number above 0");
                    per.spread = static_cast<double>(*spread);
                }
                if (words.size() > 6) throw fail("more after the law than its parameter");
            }
            // Keyed by the child alone: a second line for the same child is refused even when it
            // names another parent.
            if (overrides.perParent.count(std::string(words[0]))) throw fail("a second count for " + std::string(words[0]));
            overrides.perParent[std::string(words[0])] = per;
            continue;
        }
        // The last dot splits table from column, so a table name may itself hold dots:
        // "shop.users.email" is column "email" of "shop.users".
        const std::size_t dot = first.rfind('.');
        if (!name(first) || dot == std::string_view::npos || dot == 0 || dot + 1 == first.size())
            throw fail("a line is TABLE = N or TABLE.COLUMN followed by a range, a distribution or a NULL share");
        if (words.size() == 1) throw fail("nothing said of " + std::string(first));
        const std::pair<std::string, std::string> key{std::string(first.substr(0, dot)), std::string(first.substr(dot + 1))};
        // Must come before the line below, whose operator[] creates the entry.
        if (overrides.columns.count(key)) throw fail("a second line for " + std::string(first));
        ColumnOverride& column = overrides.columns[key];
        for (std::size_t w = 1; w < words.size(); ++w) {
            const std::string_view word = words[w];
            const std::size_t range = word.find("..");
            if (range != std::string_view::npos) {
                const auto low = numberOf(word.substr(0, range)), high = numberOf(word.substr(range + 2));
                if (!low || !high) throw fail("\"" + std::string(word) + "\" is not a range LOW..HIGH");
                if (*low > *high) throw fail("the range " + std::string(word) + " is empty");
                if (column.low) throw fail("a second range");
                column.low = low;
                column.high = high;
            } else if (word == "uniform" || word == "normal" || word == "zipf") {
                if (column.distribution) throw fail("a second distribution");
                column.distribution = word == "uniform" ? Distribution::uniform : word == "normal" ? Distribution::normal : Distribution::zipf;
                // The parameter is optional, so the next word is only tried as a number. In
                // "normal 5..500" it is not one, stays unconsumed, and the loop reads it as the
                // range.
                if (word != "uniform" && w + 1 < words.size()) {
                    if (const auto spread = numberOf(words[w + 1])) {
                        if (!(*spread > 0) || *spread > 1e12) throw fail("the " + std::string(word) + " parameter must be above 0");
                        column.spread = static_cast<double>(*spread);
                        ++w;
                    }
                }
            } else if (word == "null") {
                // The percent sign must touch the number: "null 10%" stores 0.1, while "null 10 %"
                // is refused.
                if (w + 1 >= words.size() || words[w + 1].empty() || words[w + 1].back() != '%') throw fail("null is followed by a share: null 10%");
                const auto share = numberOf(words[w + 1].substr(0, words[w + 1].size() - 1));
                if (!share || *share < 0 || *share > 100) throw fail("a NULL share is 0% to 100%");
                if (column.nullShare) throw fail("a second NULL share");
                column.nullShare = static_cast<double>(*share / 100);
                ++w;
            } else if (word == "after") {
                // At the end of the line this is an empty view, which name() refuses, so a missing
                // word and a malformed one get the same message.
                const std::string_view other = w + 1 < words.size() ? words[w + 1] : std::string_view();
                const std::size_t at = other.rfind('.');
                if (!name(other) || at == std::string_view::npos || at == 0 || at + 1 == other.size()) throw fail("after is followed by PARENT.COLUMN");
                if (column.after) throw fail("a second after");
                column.after = std::make_pair(std::string(other.substr(0, at)), std::string(other.substr(at + 1)));
                ++w;
            } else {
                throw fail("\"" + std::string(word) + "\" is not a range, uniform, normal, zipf or null");
            }
        }
    }
    return overrides;
}

}  // namespace mimeon::fill
