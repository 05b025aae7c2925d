// Shared libraries the engine needs only for some documents (the JPEG and JPEG 2000 decoders,
// colour management, system font lookup) are opened the first time a document needs them: a
// process that renders a page of plain text never maps them, which is a measurable part of the
// start of a short command.
//
// Each library has a table of the functions the engine calls, declared with the library's own
// header so the types cannot drift:
//
//   #define FX_LCMS_FUNCTIONS(X) X(cmsOpenProfileFromMem) X(cmsCloseProfile) ...
//   struct FX_LcmsApi { FX_LCMS_FUNCTIONS(FX_DECLARE_LIBRARY_FUNCTION) };
//
// and is loaded once with FX_LibraryApiOnce; callers get null when the library or one of the
// functions is missing and report it like a decoder failure.
#pragma once

#include <initializer_list>
#include <type_traits>

#define FX_DECLARE_LIBRARY_FUNCTION(name) decltype(&::name) name = nullptr;
#define FX_RESOLVE_LIBRARY_FUNCTION(name) resolve(api->name, #name) &&

// Opens the first of `names` (sonames) that loads; null when none does. The handle is never
// closed: the functions stay valid for the life of the process.
void* FX_OpenLibrary(std::initializer_list<const char*> names);
void* FX_LibrarySymbol(void* library, const char* name);

// Fills `api` from the library; false (and `api` unusable) when something is missing. `fill`
// receives a resolver and the table; write it with FX_RESOLVE_LIBRARY_FUNCTION over the list.
template <class Api, class Fill>
bool FX_LoadLibraryApi(Api* api, std::initializer_list<const char*> names, Fill fill) {
    void* library = FX_OpenLibrary(names);
    if (!library)
        return false;
    auto resolve = [library](auto& function, const char* name) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(FX_LibrarySymbol(library, name));
        return function != nullptr;
    };
    return fill(resolve, api);
}

// The table of a library loaded on the first call and kept for the process; null when the
// library or one of its functions is missing. One table per call site (each `fill` lambda has a
// type of its own); thread-safe.
template <class Api, class Fill>
const Api* FX_LibraryApiOnce(std::initializer_list<const char*> names, Fill fill) {
    static Api table;
    static const bool loaded = FX_LoadLibraryApi(&table, names, fill);
    return loaded ? &table : nullptr;
}
