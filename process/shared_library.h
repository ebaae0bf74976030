#pragma once

#include <string>

namespace mimeon::process {

// A shared library loaded when first needed rather than linked, so that a program that never
// needs it never maps it: dlopen by its soname, then each function by its name.
class SharedLibrary {
public:
    explicit SharedLibrary(const char* soname);

    // Sets `function` to the library's `name`; false (and failure() says why) if it has none or
    // the library could not be loaded.
    template <typename Function>
    bool resolve(Function*& function, const char* name) {
        function = reinterpret_cast<Function*>(symbol(name));
        return function != nullptr;
    }

    const std::string& failure() const { return failure_; }

private:
    void* symbol(const char* name);

    void* handle_ = nullptr;
    std::string soname_;
    std::string failure_;
};

}  // namespace mimeon::process

// The functions of a library loaded when first needed, as pointers each of the type its header
// gives it: MIMEON_LIBRARY_FUNCTIONS(soname, FUNCTIONS), with FUNCTIONS(X) an X-macro list of
// the functions' names, defines (where it stands) `struct Library`, one member per function,
// all resolved together when it is made, `failure` saying why when they cannot be, and
// `library()`, which loads it once, by the first caller, whichever thread that is.
#define MIMEON_LIBRARY_POINTER(name) decltype(&::name) name = nullptr;
#define MIMEON_LIBRARY_RESOLVE(name) library.resolve(name, #name) &&
#define MIMEON_LIBRARY_FUNCTIONS(soname, FUNCTIONS)                                        \
    struct Library {                                                                      \
        FUNCTIONS(MIMEON_LIBRARY_POINTER)                                                 \
        std::string failure; /* why it could not be loaded; empty once it is */          \
        Library() {                                                                       \
            ::mimeon::process::SharedLibrary library(soname);                             \
            if (!(FUNCTIONS(MIMEON_LIBRARY_RESOLVE) true)) failure = library.failure();   \
        }                                                                                 \
        bool loaded() const { return failure.empty(); }                                   \
    };                                                                                    \
    const Library& library() {                                                            \
        static const Library loaded;                                                      \
        return loaded;                                                                    \
    }
