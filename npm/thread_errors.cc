// The C++ library's errors of its mutexes, condition variables, threads and clocks, in the
// module: linked in place of the library's own __throw_system_error (npm/CMakeLists.txt wraps it
// with the linker). The module runs on one thread, where those calls cannot fail, but the
// library's std::system_error would bring in its error codes' categories, and through their
// messages the C library's printf and its table of error texts: a tenth of the module. A failure
// still throws, as a std::runtime_error with the library's text, which the calls from JavaScript
// report as any other.

#include <stdexcept>

extern "C" [[noreturn]] void __wrap__ZNSt3__220__throw_system_errorEiPKc(int, const char* what) { throw std::runtime_error(what); }
