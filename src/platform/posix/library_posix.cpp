/*
 * Loads shared libraries at run time and finds their symbols by name.
 */
#include "platform/library.h"

#include <dlfcn.h>

#include <string>

namespace platform {

struct Library {
    void* handle;
};

Library* OpenLibrary(std::string_view path) {
    std::string p(path);
    // RTLD_NOW makes unresolved functions fail here rather than at their first call; RTLD_LOCAL
    // keeps the library's symbols from libraries loaded later.
    void* handle = dlopen(p.c_str(), RTLD_NOW | RTLD_LOCAL);
    return handle ? new Library{handle} : nullptr;
}

void CloseLibrary(Library* library) {
    if (!library) return;
    dlclose(library->handle);
    delete library;
}

void* LibrarySymbol(Library* library, const char* name) {
    return dlsym(library->handle, name);
}

} // namespace platform
