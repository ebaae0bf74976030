// Reads lines "first<TAB>last" and writes "email<TAB>username" for each, made by the fields'
// own text functions with the numbers and domains of a few records, for tests to read back.
#include <iostream>
#include <string>

#include "generator/fields.h"
#include "generator/generator.h"

int main() {
    using namespace mimeon::generator;
    const Generator generator(1);
    std::string line;
    for (std::uint64_t k = 0; std::getline(std::cin, line); ++k) {
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        Record r = generator.record(k);
        r.firstName = std::string_view(line).substr(0, tab);
        r.lastName = std::string_view(line).substr(tab + 1);
        std::string out;
        appendFieldText(out, r, Field::email);
        out += '\t';
        appendFieldText(out, r, Field::username);
        std::cout << out << '\n';
    }
    return 0;
}
