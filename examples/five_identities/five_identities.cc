// Five made-up identities from the Mimeon generator library, as CSV on standard output: the same
// bytes as `mimeon --seed 2026 --count 5`.
#include <cstdio>
#include <exception>
#include <memory>
#include <string_view>

#include "generator/format.h"
#include "generator/generator.h"
#include "generator/run.h"
#include "generator/sink.h"

namespace gen = mimeon::generator;

// Where the bytes go is the host's to say: here standard output, through stdio.
class StandardOutput final : public gen::Sink {
public:
    void write(std::string_view bytes) override {
        if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) fail();
    }
    void finish() override {
        if (std::fflush(stdout) != 0) fail();
    }

private:
    [[noreturn]] static void fail() { throw gen::WriteError("standard output: cannot write"); }
};

int main() {
    try {
        const gen::Generator generator(2026);

        // Any one record at once, by its index; its fields are plain values.
        const gen::Record first = generator.record(0);
        std::fprintf(stderr, "record 0 is %.*s %.*s of %.*s, %.*s\n",
                     static_cast<int>(first.firstName.size()), first.firstName.data(),
                     static_cast<int>(first.lastName.size()), first.lastName.data(),
                     static_cast<int>(first.city.size()), first.city.data(),
                     static_cast<int>(first.state.size()), first.state.data());

        // Records 0 to 4 through the CSV writer, to standard output.
        const std::unique_ptr<gen::Format> csv = gen::findFormat("csv")->make(gen::FormatOptions{});
        StandardOutput out;
        gen::RunPlan plan;
        plan.count = 5;
        plan.to = 5;
        gen::runPlan(generator, *csv, out, plan);
        return 0;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "five_identities: %s\n", failure.what());
        return 1;
    }
}
