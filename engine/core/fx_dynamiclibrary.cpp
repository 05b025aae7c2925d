/*
 * Wraps dlopen and dlsym; names are tried in order, and RTLD_NOW makes a library with unresolved
 * symbols fail on opening.
 */
#include "engine/core/fx_dynamiclibrary.h"

#include <dlfcn.h>

void* FX_OpenLibrary(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        if (void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL))
            return library;
    }
    return nullptr;
}

void* FX_LibrarySymbol(void* library, const char* name) {
    return dlsym(library, name);
}
