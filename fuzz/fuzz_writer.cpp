// Loads the input, saves it in full (with and without object streams) and as an incremental
// update, and loads each result again.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/parser/cpdf_document.h"
#include "engine/writer/cpdf_creator.h"
#include "engine/writer/fx_filewrite.h"
#include "fuzz/fuzz_support.h"

namespace {

// Parses the bytes and builds a document from them, or returns null when either step fails. The
// document takes ownership of the parser, so the raw pointer is taken before the move.
std::unique_ptr<CPDF_Document> Load(const void* data, size_t size) {
    auto parser = std::make_unique<CPDF_Parser>();
    CPDF_Parser* raw = parser.get();
    auto doc = std::make_unique<CPDF_Document>(std::move(parser));
    if (raw->StartParseMemory(data, size) != CPDF_Parser::SUCCESS || !doc->LoadDoc())
        return nullptr;
    return doc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInitEngine();
    std::unique_ptr<CPDF_Document> doc = Load(data, size);
    if (!doc)
        return 0;
    // The three saves share one document, so each later save starts from the state the earlier
    // ones left. A save that fails is skipped and the next still runs.
    for (FX_DWORD flags : {0u, FPDFCREATE_OBJECTSTREAM, FPDFCREATE_INCREMENTAL}) {
        CFX_MemoryFileWrite sink;
        CPDF_Creator creator(doc.get());
        if (!creator.Create(&sink, flags))
            continue;
        const std::string& out = sink.GetData();
        // The reloaded document is gone when this statement ends, before the sink whose bytes it
        // was loaded from.
        if (std::unique_ptr<CPDF_Document> back = Load(out.data(), out.size()))
            back->GetPageCount();
    }
    return 0;
}
