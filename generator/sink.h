#pragma once

#include <stdexcept>
#include <string>
#include <string_view>


namespace mimeon::generator {

// A write that failed; what() names the output and the cause ("standard output: No space left
// on device").
class WriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The reader of the output went away (a closed pipe): not an error, the run just stops.
class OutputClosed : public std::exception {
public:
    const char* what() const noexcept override { return "output closed"; }
};

// Where the bytes of a run go. write() takes every byte or throws; finish() makes the output
// complete (and may fail, with WriteError); abandon() is called instead of finish() when the run
// stops early, and must leave nothing that claims to be complete.
class Sink {
public:
    virtual ~Sink() = default;
    virtual void write(std::string_view bytes) = 0;
    virtual void finish() = 0;
    virtual void abandon() noexcept {}
};

}  // namespace mimeon::generator
