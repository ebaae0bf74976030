#pragma once

#include <stdexcept>
#include <string>

namespace mimeon::mask {

// Input or usage the masking refuses (a rules file, a key file, a value it cannot parse): one line
// for the user, exit status 2 in the command line. Nothing of the output is complete when one is
// thrown.
class MaskError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The input could not be read (an I/O failure, not bad content): exit status 1.
class ReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace mimeon::mask
