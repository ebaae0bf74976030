/*
 * Appends one field of a record to a string as display text, copying the stored views and
 * composing the street address, phone and birth date from their parts.
 */
#include "generator/record.h"

#include <string>

namespace mimeon::generator {

namespace {

// Expects 0 to 99; 7 gives "07".
void appendTwoDigits(std::string& out, int value) {
    out += static_cast<char>('0' + value / 10);
    out += static_cast<char>('0' + value % 10);
}

}  // namespace

void appendFieldText(std::string& out, const Record& r, Field field) {
    switch (field) {
        case Field::firstName: out += r.firstName; break;
        case Field::lastName: out += r.lastName; break;
        case Field::streetAddress:
            out += std::to_string(r.houseNumber);
            out += ' ';
            out += r.street;
            break;
        case Field::city: out += r.city; break;
        case Field::state: out += r.state; break;
        case Field::zip: out += r.zip; break;
        case Field::phone:
            out += r.areaCode;
            out += ' ';
            // No padding is added, so a prefix of 99 and a line of 999 print as "99-999".
            out += std::to_string(r.phonePrefix);
            out += '-';
            out += std::to_string(r.phoneLine);
            break;
        case Field::birthDate:
            // The year is taken as its last two digits: 84, 3 and 7 give "1984-03-07".
            out += "19";
            appendTwoDigits(out, r.birthYear);
            out += '-';
            appendTwoDigits(out, r.birthMonth);
            out += '-';
            appendTwoDigits(out, r.birthDay);
            break;
    }
}

}  // namespace mimeon::generator
