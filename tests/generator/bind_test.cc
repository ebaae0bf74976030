/*
 * Checks that binding a request gives the same run whether its data set is named or given by path,
 * and that names not on offer are refused. One request object is changed step by step within each
 * test, so later binds inherit earlier settings and the order of the assignments matters.
 */
#include "generator/bind.h"

#include <gtest/gtest.h>

#include <string>

#include "generator/message_text.h"
#include "generator/run.h"

namespace mimeon::generator {
namespace {

const std::string examplePeople = MIMEON_GOLDEN_DIR "/../../../examples/people";

// Joins the blocks into one string, so comparing two runs does not depend on where their blocks
// end.
std::string pulled(const std::shared_ptr<const BoundRun>& bound) {
    Run run(bound);
    std::string bytes;
    pullAll(run, [&](std::string_view block) { bytes.append(block); });
    return bytes;
}

// A host's own data sets, read before any request: a request names them and nothing else, and
// every other name, a folder's path among them, is refused alike.
TEST(Bind, NamedDataSourcesOfferTheirNamesOnly) {
    NamedDataSources sources;
    sources.add("people", readFolderDataSet(examplePeople));
    RunRequest request;
    request.seed = 5;
    request.count = 15;
    request.unique = true;
    request.fields = {Field::firstName, Field::city, Field::sex};
    request.data = "people";
    const Bound named = bind(request, sources);
    // Stops the test on a null run, which the next line dereferences, and prints the reason for
    // the refusal.
    ASSERT_NE(named.run, nullptr) << named.problem.message;
    EXPECT_EQ(named.run->dataSet().kind, DataSet::Kind::folder);
    // Seed, count, unique and fields stay the same, so only the way the folder is reached can make
    // the bytes differ.
    request.data = examplePeople;
    const Bound byPath = bind(request);
    ASSERT_NE(byPath.run, nullptr) << byPath.problem.message;
    EXPECT_EQ(pulled(named.run), pulled(byPath.run));

    // The first name is the path that has just bound without sources; "peoples" shows that a near
    // match is not enough.
    for (const std::string& name : {examplePeople, std::string("/nonexistent"), std::string("/"), std::string("peoples")}) {
        request.data = name;
        const Bound refused = bind(request, sources);
        EXPECT_EQ(refused.run, nullptr);
        EXPECT_EQ(refused.problem.option, "data");
        EXPECT_EQ(refused.problem.message,
                  "--data: " + generator::quoted(name) + " is not a data set offered here (card, people, us)");
    }
    // "card" was never added to the sources, yet it binds.
    request.data = "card";
    request.fields = {Field::firstName, Field::city};
    EXPECT_NE(bind(request, sources).run, nullptr);
}

// Whatever binds is bound once: --stats counts from the bound run, as --unique walks it.
TEST(Bind, StatsAndUniqueCountAlike) {
    RunRequest request;
    request.fields = {Field::state, Field::birthDate};
    request.stats = true;
    const Bound stats = bind(request);
    ASSERT_NE(stats.run, nullptr);
    EXPECT_EQ(stats.run->generator(), nullptr);
    request.stats = false;
    request.unique = true;
    // The seed is set for the second bind alone, and the distinct counts must still agree.
    request.seed = 1;
    const Bound unique = bind(request);
    ASSERT_NE(unique.run, nullptr);
    EXPECT_EQ(stats.run->distinctRecords().text, unique.run->distinctRecords().text);
    EXPECT_EQ(stats.run->statsText(), "fields: state,birth_date\ndistinct_records: " + unique.run->distinctRecords().text + "\n");
}

}  // namespace
}  // namespace mimeon::generator
