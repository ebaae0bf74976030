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
