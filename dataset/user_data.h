#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "dataset/us_data.h"

namespace mimeon::dataset {

// A folder's data set could not be read: what() is one line naming the file, the line and the
// column ("places.csv line 4, column zip: '9021' is not a five-digit ZIP code").
class UserDataError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A data set of the user's own: a folder of four CSV files, each with a header row naming its
// columns in this order (UTF-8, comma-separated, quoted as RFC 4180 allows, LF or CR LF):
//
//   first_names.csv  name,sex[,weight]               sex F or M
//   last_names.csv   name,weight
//   places.csv       city,state,zip,area_code,weight  state a two-letter code of a state or DC,
//                                                     zip five digits, area_code NXX (N 2 to 9, not N11)
//   streets.csv      name,weight                      the whole street name: "Main St"
//
// A weight is a whole number from 1 to 1,000,000 (a first name without one weighs 1); a file
// holds 1 to 1,000,000 rows, at most 256 MiB in lines of at most 4,096 bytes, and may begin with
// a UTF-8 byte-order mark; a text 1 to 255 bytes, no control characters. Each file must be a
// regular file (a symbolic link to one is followed): a FIFO, a device, a folder or a socket is
// refused without being read, and the limits are checked as the bytes come in. People are drawn as
// from the national data set (dataset/us_data.h): the sex by the first names' weights of each,
// the first name within it, the surname, the place and the street by their weights, the age
// uniformly from 18 to 90, the phone in the place's area code. The data set records no county,
// coordinates or time zone.
struct UserDataSet {
    std::vector<unsigned char> bytes;  // the table, in the layout of the built-in one
    std::unique_ptr<UsData> data;      // read from `bytes`
};

// A host's check, called on the reading thread between the blocks of a folder's files as they are
// read and parsed, that may throw to end the read (Python's, which raises KeyboardInterrupt on
// Ctrl-C); the exception passes through unchanged. None until a host sets one, for the process.
using ReadCheck = void (*)();
void setReadCheck(ReadCheck check);

// Whether `name` names a folder (following symbolic links).
bool isFolder(const std::string& name);

// Reads and checks the folder; a UserDataError on the first thing wrong, with its cause ("streets.csv:
// permission denied", "streets.csv: not a regular file (a FIFO)").
std::shared_ptr<const UserDataSet> loadUserDataSet(const std::string& folder, CivilDate referenceDate);

// The same from the four files' texts, in the order above (first names, last names, places,
// streets).
struct UserDataTexts {
    std::string firstNames, lastNames, places, streets;
};
std::shared_ptr<const UserDataSet> buildUserDataSet(const UserDataTexts& texts, CivilDate referenceDate);

}  // namespace mimeon::dataset
