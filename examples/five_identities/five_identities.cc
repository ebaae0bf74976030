// Five made-up identities from the Mimeon generator library, as CSV on standard output: the same
// bytes as `mimeon --seed 2026 --count 5`.
#include <cstdio>
#include <exception>

#include <string>

#include "generator/generator.h"
#include "generator/request.h"
#include "generator/run.h"

namespace gen = mimeon::generator;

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

        // Records 0 to 4 as CSV, asked for as the command line asks: the request is checked
        // and bound by the library, then its bytes are pulled block by block.
        gen::RunRequest request;
        request.seed = 2026;
        request.count = 5;
        const gen::Bound bound = gen::bind(request);
        if (bound.problem) {
            std::fprintf(stderr, "five_identities: %s\n", bound.problem.message.c_str());
            return 2;
        }
        gen::Run run(bound.run);
        while (const auto bytes = run.next()) {
            if (std::fwrite(bytes->data(), 1, bytes->size(), stdout) != bytes->size()) return 1;
        }
        if (std::fflush(stdout) != 0) return 1;
        return 0;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "five_identities: %s\n", failure.what());
        return 1;
    }
}
