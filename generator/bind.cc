/*
 * Turns a run request into a BoundRun that is ready to draw and write records, or into the first
 * problem found in it. bind() takes Binder through its steps in a fixed order, and a later step
 * relies on what an earlier one stored in the run: request() finds the format and the data set,
 * filters() moves the set into the run and fills the draw options, limits() measures the distinct
 * records from both. generator() comes last because it moves the filters or the measured space out
 * of the run. The BoundRun methods at the end then make formats and the --stats text from what was
 * bound.
 */
#include "generator/bind.h"

#include <algorithm>
#include <limits>

#include "generator/message_text.h"
#include "generator/national.h"
#include "generator/run.h"

namespace mimeon::generator {

namespace {

constexpr std::uint64_t maxRecord = std::numeric_limits<std::uint64_t>::max();

// The formats that take an option, for its message: "sql and sqlite".
template <typename Takes>
std::string formatsTaking(Takes takes) {
    std::vector<std::string_view> names;
    for (const FormatDescriptor& f : formats()) {
        if (takes(f)) names.push_back(f.name);
    }
    // Two names join as "a and b", three as "a, b and c": the last separator is the word, the
    // others are commas.
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i) {
        list.append(i == 0 ? "" : i + 1 == names.size() ? " and " : ", ").append(names[i]);
    }
    return list;
}

// What --stats prints of a space and --unique walks.
DistinctRecords distinctOf(const DistinctSpace auto& space) { return {space.size(), std::string(space.sizeText())}; }

class StandardDataSources final : public DataSources {
public:
    FoundDataSet find(std::string_view name) const override { return findStandardDataSet(name); }
};

}  // namespace

// Built on the first call and kept until the program ends, so the reference may be held.
const DataSources& standardDataSources() {
    static const StandardDataSources sources;
    return sources;
}

// "us" is listed only where the build gives a national set, so find()'s message offers no set that
// cannot be had.
NamedDataSources::NamedDataSources() {
    sets_.emplace("card", DataSet{});
    if (auto us = builtInNationalDataSet()) sets_.emplace("us", std::move(*us));
}

// A set added under a name already there replaces it, "card" and "us" included.
void NamedDataSources::add(std::string name, DataSet set) { sets_.insert_or_assign(std::move(name), std::move(set)); }

FoundDataSet NamedDataSources::find(std::string_view name) const {
    FoundDataSet found;
    if (const auto at = sets_.find(name); at != sets_.end()) {
        // A copy: the binder moves the set out of its result, and the one kept here must serve the
        // next request.
        found.set = at->second;
        return found;
    }
    std::string names;
    for (const auto& [known, set] : sets_) names.append(names.empty() ? "" : ", ").append(known);
    found.problem = {"data", cat({"--data: ", quoted(name), " is not a data set offered here (", names, ")"})};
    return found;
}

// Builds a BoundRun step by step, each step giving the first thing wrong in it.
struct Binder {
    const RunRequest& r;
    std::shared_ptr<BoundRun> bound;
    FoundDataSet found;
    // Declared after r because its initializer reads r; bind() leaves it out of the braces so that
    // this default applies.
    std::string_view data = r.dataSetName(nationalBuild);  // the data set's name, given or the default

    // The format and the options that go with it, the data set named and the fields it records,
    // the records asked for: all that needs no data set read.
    Problem request(const DataSources& sources) {
        // Looked up first, since the checks below read the descriptor.
        const FormatDescriptor* format = findFormat(r.format);
        if (!format) return {"format", cat({"--format: unknown format ", quoted(r.format), " (one of ", formatNameList(), ")"})};
        bound->format_ = format;
        const auto notFor = [&](std::string_view option) {
            return Problem{option, cat({"--", option, " does not apply to --format ", r.format})};
        };
        if (!r.fields.empty() && !format->takesFields) return notFor("fields");
        if (r.table && !format->takesTable) {
            return {"table", cat({"--table applies to --format ",
                                  formatsTaking([](const FormatDescriptor& f) { return f.takesTable; }), " only"})};
        }
        if (r.replace && !format->needsFile) {
            return {"replace",
                    cat({"--replace applies to --format ", formatsTaking([](const FormatDescriptor& f) { return f.needsFile; }),
                         " only (--output always replaces the file whole)"})};
        }
        found = sources.find(data);
        // Only a name the sources do not know stops here. A set that is named but could not be
        // read goes on, so that mistakes in the options are told first; filters() then returns its
        // problem.
        if (!found.set && !found.named) return found.problem;
        if (found.set && found.set->kind == DataSet::Kind::card) {
            for (Field f : r.chosenFields()) {
                if (describe(f).nationalOnly) {
                    return {"fields", cat({"--fields: the card's tables do not record ", fieldName(f), " (--data us does)"})};
                }
            }
            if (r.safePhones) return {"safe-phones", "--safe-phones applies to the people of --data us or a folder, not to the card's tables"};
        }
        // A named set may have no contents here, so named is tested before found.set is looked
        // into. Where it is false, the check above has made sure that the set is there.
        const bool folder = found.named || found.set->kind == DataSet::Kind::folder;
        if (folder) {
            for (Field f : r.chosenFields()) {
                // Sex is the one national-only field let through for a folder.
                if (describe(f).nationalOnly && f != Field::sex) {
                    return {"fields", cat({"--fields: the data set in ", quoted(data), " does not record ", fieldName(f)})};
                }
            }
        }
        const bool card = found.set && found.set->kind == DataSet::Kind::card;
        if (!card && r.format == "card") {
            return {"format", cat({"--format card shows the card's tables only, not --data ", data})};
        }
        if (r.noHeader && !format->hasHeader) return notFor("no-header");
        if (r.crlf && !format->takesCrlf) return notFor("crlf");
        if (r.color != ColorWhen::unset && !format->takesColor) return notFor("color");
        if (r.stats && r.output) return {"stats", "--stats prints to standard output and takes no --output"};
        // --stats lifts the need for a file, as it prints to standard output and was refused with
        // --output just above.
        if (format->needsFile && !r.output && !r.stats) return {"format", cat({"--format ", r.format, " needs --output FILE"})};
        // Shards count from 1: 0/3 and 4/3 are refused, and with N = 0 so is any I.
        if (r.shardIndex == 0 || r.shardIndex > r.shardCount) return {"shard", "--shard: I/N needs 1 <= I <= N"};
        if (r.threads > 1024) return {"threads", "--threads: at most 1024"};
        // Subtracts instead of adding, so nothing wraps: from record 18446744073709551615 a count
        // of 1 passes and 2 is refused. A count of 0 is left out because count - 1 would wrap.
        if (r.count > 0 && r.start > maxRecord - (r.count - 1)) {
            return {"start", cat({"--start ", std::to_string(r.start), " with --count ", std::to_string(r.count),
                                  " goes past record 18446744073709551615"})};
        }
        return {};
    }

    // The data set read, and the filters it can meet.
    Problem filters() {
        if (!found.set) return found.problem;  // named, but it could not be read
        // The run owns the set from here on; found.set is moved from and must not be read again.
        bound->set_ = std::move(*found.set);
        const DataSet& set = bound->set_;
        // One set of draw options for every data set, each of which says what it cannot meet.
        dataset::DrawOptions& options = bound->drawOptions_;
        // Falls back to the set's own date, not today's, so an unchanged request does not depend
        // on the day it runs.
        options.asOf = r.asOf.value_or(set.referenceDate);
        options.safePhones = r.safePhones;
        if (r.sex) options.sex = *r.sex == 'F' ? dataset::Sex::female : dataset::Sex::male;
        if (r.minAge) options.minAge = static_cast<int>(*r.minAge);
        if (r.maxAge) options.maxAge = static_cast<int>(*r.maxAge);
        options.states = r.states;
        if (set.kind == DataSet::Kind::card) {
            if (r.sex) return {"sex", "--sex needs a data set that records sex (the card's tables do not; --data us does)"};
            return makeFilters(options, bound->filters_);
        }
        if constexpr (!nationalBuild) return {};  // no data set but the card's in this build
        // A data set's own filters: a window or a sex it cannot meet is refused.
        if (r.asOf && r.asOf->year < 1000) {
            return {"as-of", cat({"--as-of: with --data ", data, ", a date of the years 1000 to 9999"})};
        }
        // Compares the options, not the request, so a single bound given is held against the
        // other's default. Equal bounds pass, as 30 to 30.
        if (options.minAge > options.maxAge) {
            return {"min-age",
                    cat({"--min-age ", std::to_string(options.minAge), " is above --max-age ", std::to_string(options.maxAge)})};
        }
        return peopleFilterProblem(set, data, options);
    }

    // The records' numbers as the format writes them, and the unique limit.
    Problem limits() {
        const auto& chosen = r.chosenFields();
        // A BIGINT holds record numbers up to 2^63 - 1.
        constexpr std::uint64_t maxBigint = std::numeric_limits<std::int64_t>::max();
        // A data set's people's ids count from 1: record k's is k + 1.
        const std::uint64_t firstId = bound->drawsPeople() ? 1 : 0;
        // The sum cannot wrap, as request() has refused such ranges. The last record allowed is
        // 9223372036854775807 for the card, and one less for people, whose ids are one higher.
        if (bound->format_->takesTable && r.count > 0 && std::find(chosen.begin(), chosen.end(), Field::id) != chosen.end() &&
            r.start + (r.count - 1) > maxBigint - firstId) {
            const std::uint64_t last = r.start + (r.count - 1);
            // Added wide, because the last record may be 2^64 - 1, whose id no longer fits 64
            // bits.
            const std::string id = firstId ? cat({"'s id ", decimalText(wideSum(last, 1))}) : std::string();
            return {"fields", cat({"--fields id: record ", std::to_string(last), id, " is past ", std::to_string(maxBigint),
                                   ", the largest id a BIGINT column holds"})};
        }
        if (!r.unique && !r.stats) return {};
        // "Mary Ann" + "Lee" and "Mary" + "Ann Lee" both read "Mary Ann Lee", so distinct pairs of
        // names would not give distinct full names. --stats alone is not refused for it.
        if (nationalBuild && r.unique && bound->drawsPeople() &&
            std::find(chosen.begin(), chosen.end(), Field::fullName) != chosen.end() && namesJoinAmbiguously(bound->set_)) {
            return {"unique", cat({"--unique: two people of the data set in ", quoted(data),
                                   " may share a full_name (their names hold spaces); ask for first_name,last_name"})};
        }
        // Only one of the two spaces is filled, and the line after picks that one.
        if (nationalBuild && bound->drawsPeople()) bound->peopleSpace_ = peopleSpace(chosen, bound->set_, bound->drawOptions_);
        else bound->cardSpace_.emplace(chosen, bound->filters_);
        bound->distinct_ = bound->peopleSpace_ ? distinctOf(*bound->peopleSpace_) : distinctOf(*bound->cardSpace_);
        if (r.unique && r.count > 0) {
            const Wide size = bound->distinct_->size;
            // With 100 distinct records, --start 90 takes a count of 10 (records 90 to 99) and
            // refuses 11. The sum is wide because start + count can reach 2^64.
            if (wideSum(r.start, r.count) > size) {
                const Wide last = wideSum(r.start, r.count - 1);
                return {"unique",
                        cat({"--unique: records ", std::to_string(r.start), " to ", decimalText(last), " ask for more than the ",
                             decimalText(size), " distinct records of the fields ", fieldList(chosen)})};
            }
        }
        return {};
    }

    // The generator of the seed, when the request has one and runs.
    void generator() {
        if (!r.seed || r.stats) return;
        BoundRun& b = *bound;
        if (nationalBuild && b.drawsPeople()) {
            // The space is filled here only under --unique, since --stats has already returned.
            b.generator_.emplace(peopleGenerator(*r.seed, b.set_, b.drawOptions_, std::move(b.peopleSpace_)));
        } else if (r.unique) {
            b.generator_.emplace(*r.seed, std::move(*b.cardSpace_));
            // Moving from an optional leaves it engaged with a spent value; the reset makes it
            // empty.
            b.cardSpace_.reset();
        } else {
            b.generator_.emplace(*r.seed, std::move(b.filters_));
        }
    }
};

// Gives either a run and an empty problem, or a null run and the problem; a half-built run is
// never handed out.
Bound bind(const RunRequest& request, const DataSources& sources) {
    Binder binder{request, std::shared_ptr<BoundRun>(new BoundRun(request)), {}};
    binder.bound->plan_ = planOf(request);
    Problem problem = binder.request(sources);
    if (!problem) problem = binder.filters();
    if (!problem) problem = binder.limits();
    if (problem) return {nullptr, std::move(problem)};
    binder.generator();
    return {std::move(binder.bound), {}};
}

FormatOptions BoundRun::formatOptions(Destination destination) const {
    FormatOptions options;
    options.fields = request_.chosenFields();
    options.header = !request_.noHeader;
    options.crlf = request_.crlf;
    // Unset acts as automatic: colour only on a terminal and without --output. "always" colours a
    // file too.
    options.color =
        request_.color == ColorWhen::always || ((request_.color == ColorWhen::automatic || request_.color == ColorWhen::unset) &&
                                                destination == Destination::terminal && !request_.output);
    options.table = std::string(request_.tableName());
    options.distinctKeys = drawsPeople();
    return options;
}

std::shared_ptr<const Format> BoundRun::makeFormat(Destination destination) const {
    return format_->make(formatOptions(destination));
}

DistinctRecords BoundRun::distinctRecords() const {
    // Kept by limits() under --unique or --stats, and still good after the generator has taken the
    // space. Otherwise the space is measured anew on each call, so a caller should keep the
    // result.
    if (distinct_) return *distinct_;
    if (nationalBuild && drawsPeople()) return distinctOf(*peopleSpace(request_.chosenFields(), set_, drawOptions_));
    return distinctOf(UniqueSpace(request_.chosenFields(), filters()));
}

std::string BoundRun::statsText() const {
    return cat({"fields: ", fieldList(request_.chosenFields()), "\ndistinct_records: ", distinctRecords().text, "\n"});
}

}  // namespace mimeon::generator
