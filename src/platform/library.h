#pragma once
// Shared libraries loaded at run time (optional outside clients).

#include <string_view>

namespace platform {

struct Library;

// Null when the file is missing or cannot be loaded. The path is used as given
// (a native path, not looked up without case).
Library* OpenLibrary(std::string_view path);
void CloseLibrary(Library* library);
// Address of an exported function, or null.
void* LibrarySymbol(Library* library, const char* name);

} // namespace platform
