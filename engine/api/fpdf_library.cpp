// The library's set-up, apart from the document functions: it registers the engine's types with
// Qt's type system (for queued signals), which a program that loads documents without Qt does
// without.
#include <mutex>

#include "engine/api/fpdfview.h"
#include "engine/core/fx_system.h"

namespace {

std::mutex g_LibraryMutex;
int g_LibraryRefs = 0;

}  // namespace

void FPDF_InitLibrary(void*) {
    std::lock_guard<std::mutex> lock(g_LibraryMutex);
    if (g_LibraryRefs++ == 0)
        FX_RegisterMetaTypes();
}

void FPDF_DestroyLibrary() {
    std::lock_guard<std::mutex> lock(g_LibraryMutex);
    if (g_LibraryRefs > 0)
        --g_LibraryRefs;
}
