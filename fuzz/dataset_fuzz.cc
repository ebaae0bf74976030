// The national data set's readers on any bytes: a table that does not hold together, a packed
// one (the npm package's), and a folder's CSV files that are wrong, are refused with an
// exception, never read past their end; what loads draws people whose texts lie in the table.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "dataset/packed_table.h"
#include "dataset/us_data.h"
#include "dataset/user_data.h"

using namespace mimeon::dataset;

namespace {

void drawSome(const UsData& data) {
    for (const bool safe : {false, true}) {
        const UsGenerator generator(7, DrawOptions{data.referenceDate(), safe}, data);
        std::vector<Person> people(70);
        generator.people(0, people);
        for (const Person& p : people) {
            volatile std::size_t bytes = p.firstName.size() + p.lastName.size() + p.place.city().size() + p.place.zip().size() +
                                         p.place.timeZone().size() + p.streetName.size() + p.streetType.size();
            (void)bytes;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
    try {
        if ((data[0] & 3) == 3) {
            // A packed table's bytes, unpacked, then checked whole.
            const std::vector<unsigned char> bytes(input.begin(), input.end());
            const std::vector<unsigned char> unpacked = unpackTable(Bytes(bytes));
            const UsData table{Bytes(unpacked)};
            drawSome(table);
        } else if (data[0] & 1) {
            // A table's bytes, checked whole.
            const std::vector<unsigned char> bytes(input.begin(), input.end());
            const UsData table{Bytes(bytes)};
            drawSome(table);
        } else {
            // Four CSV files, separated by NUL bytes.
            UserDataTexts texts;
            std::string* parts[] = {&texts.firstNames, &texts.lastNames, &texts.places, &texts.streets};
            std::size_t part = 0;
            for (const char c : input) {
                if (c == '\0' && part < 3) ++part;
                else *parts[part] += c;
            }
            const auto set = buildUserDataSet(texts, CivilDate{2025, 1, 1});
            drawSome(*set->data);
        }
    } catch (const BlobError&) {
    } catch (const UserDataError&) {
    } catch (const std::invalid_argument&) {
    }
    return 0;
}
