// What the browser tests check the page against, from the same program on an in-memory console:
//   card_reference SECONDS MILLISECONDS   the identity card the program shows when its clock
//                                         reads that local time of day, as JSON
//   card_reference tables                 the four identity tables, as JSON
// Each run of the program takes the keys 1, Enter (the card), Enter, 5, Enter (Quit).

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/program.h"
#include "console/random_source.h"
#include "console/text_console.h"
#include "dataset/card_tables.h"

namespace {

using mimeon::Key;
using mimeon::KeyName;

class FixedClock final : public mimeon::Clock {
public:
    explicit FixedClock(mimeon::TimeOfDay sample) : sample_(sample) {}
    mimeon::TimeOfDay localTimeOfDay() override { return sample_; }

private:
    mimeon::TimeOfDay sample_;
};

// Types the keys, and keeps the screen as it stood when the card's pause asked for its first key.
class CardKeys final : public mimeon::Keyboard {
public:
    explicit CardKeys(const mimeon::TextConsole& console) : console_(console) {}
    Key readKey() override {
        static constexpr std::string_view keys = "1\r\r5\r";
        if (next_ == 2) card = console_.screen();
        if (next_ >= keys.size()) std::exit(2);  // the program wanted more keys than a card takes
        return Key{static_cast<std::uint8_t>(keys[next_++]), KeyName::character};
    }
    mimeon::Screen card{};

private:
    const mimeon::TextConsole& console_;
    std::size_t next_ = 0;
};

std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

template <typename Rows, typename Text>
std::string list(const Rows& rows, Text text) {
    std::string out = "[";
    for (const auto& row : rows) out += (out.size() > 1 ? "," : "") + quoted(text(row));
    return out + "]";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "tables") {
        const auto same = [](std::string_view text) { return text; };
        std::printf("{\"firstNames\":%s,\"lastNames\":%s,\"streets\":%s,\"cityLines\":%s,\"areaCodes\":%s}\n",
                    list(mimeon::firstNames, same).c_str(), list(mimeon::lastNames, same).c_str(),
                    list(mimeon::streets, same).c_str(),
                    list(mimeon::cities, [](const mimeon::CityRow& row) { return row.cityLine; }).c_str(),
                    list(mimeon::cities, [](const mimeon::CityRow& row) { return row.areaCode; }).c_str());
        return 0;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: card_reference SECONDS MILLISECONDS | card_reference tables\n");
        return 2;
    }
    FixedClock clock({std::atoll(argv[1]), std::atoll(argv[2]) * 1'000'000});
    mimeon::TextConsole console;
    CardKeys keys(console);
    mimeon::RandomSource random;
    mimeon::runProgram(console, keys, clock, random);
    std::string rows = "[";
    for (int row = 1; row <= mimeon::screenRows; ++row) {
        std::string text;
        for (int column = 1; column <= mimeon::screenColumns; ++column) {
            const auto code = keys.card.at(row, column).character;
            text += code == 0 ? ' ' : static_cast<char>(code);  // the card is printable ASCII
        }
        rows += (row > 1 ? "," : "") + quoted(text);
    }
    rows += "]";
    std::string attributes = "[";
    for (const auto& cell : keys.card.cells) attributes += (attributes.size() > 1 ? "," : "") + std::to_string(cell.attribute);
    attributes += "]";
    std::printf("{\"rows\":%s,\"attributes\":%s,\"cursor\":[%d,%d]}\n", rows.c_str(), attributes.c_str(),
                keys.card.cursorRow, keys.card.cursorColumn);
    return 0;
}
