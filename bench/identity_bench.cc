// The identity path without a terminal: one identity drawn from a fixed clock reading (reseed,
// ten draws, lookups), and its card printed onto an in-memory console up to the pause, which a
// keyboard that only ever presses Enter ends at once.

#include <benchmark/benchmark.h>

#include "console/host.h"
#include "identity/identity.h"
#include "identity/identity_card.h"
#include "console/random_source.h"
#include "console/text_console.h"

namespace {

class NoonClock : public mimeon::Clock {
public:
    mimeon::TimeOfDay localTimeOfDay() override { return {43200, 0}; }
};

class EnterKeyboard : public mimeon::Keyboard {
public:
    mimeon::Key readKey() override { return {13, mimeon::KeyName::character}; }
};

void drawIdentityFromAFixedClock(benchmark::State& state) {
    NoonClock clock;
    mimeon::RandomSource random;
    for (auto _ : state) {
        mimeon::Identity identity = mimeon::drawIdentity(clock, random);
        benchmark::DoNotOptimize(identity);
    }
}
BENCHMARK(drawIdentityFromAFixedClock);

void showIdentityCardOnAnInMemoryConsole(benchmark::State& state) {
    NoonClock clock;
    mimeon::RandomSource random;
    const mimeon::Identity identity = mimeon::drawIdentity(clock, random);
    mimeon::TextConsole console;
    console.startConsole();
    console.setColor(4);
    EnterKeyboard keyboard;
    for (auto _ : state) {
        mimeon::showIdentityCard(console, keyboard, identity);
        console.setColor(4);
        benchmark::DoNotOptimize(console.screen());
    }
}
BENCHMARK(showIdentityCardOnAnInMemoryConsole);

}  // namespace

BENCHMARK_MAIN();
