/*
 * Opens a library at construction, then looks up its functions by name, turning failures into
 * text.
 */
#include "process/shared_library.h"

#include <dlfcn.h>

namespace mimeon::process {

SharedLibrary::SharedLibrary(const char* soname) : soname_(soname) {
    // Never closed here, so pointers found through the handle outlive this object.
    handle_ = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* why = dlerror();
        failure_ = why != nullptr ? why : "cannot load " + soname_;
    }
}

void* SharedLibrary::symbol(const char* name) {
    if (handle_ == nullptr) return nullptr;
    void* found = dlsym(handle_, name);
    // Only the first missing name is kept.
    if (found == nullptr && failure_.empty()) failure_ = soname_ + " has no " + name;
    return found;
}

}  // namespace mimeon::process
