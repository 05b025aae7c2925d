/*
 * Wraps content bytes in a new stream with a form dictionary and registers it as an indirect
 * object of the document.
 */
#include "engine/page/cpdf_formxobject.h"

#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_stream.h"

CPDF_Stream* CPDF_AddFormXObject(CPDF_Document* doc,
                                 const CFX_FloatRect& bbox,
                                 const CFX_ByteString& content,
                                 std::unique_ptr<CPDF_Dictionary> resources,
                                 const CFX_Matrix* matrix) {
    if (!doc)
        return nullptr;
    auto dict = std::make_unique<CPDF_Dictionary>();
    dict->SetAtName("Type", "XObject");
    dict->SetAtName("Subtype", "Form");
    dict->SetAtRect("BBox", bbox);
    // Without a matrix the entry is left out, which PDF reads as the identity.
    if (matrix)
        dict->SetAtMatrix("Matrix", *matrix);
    if (resources)
        dict->SetAt("Resources", std::move(resources));
    auto stream = std::make_unique<CPDF_Stream>();
    stream->InitStream(content.raw_str(), content.GetLength(), std::move(dict));
    // Ownership moves to the document here, so the stream is fetched again by its number; a zero
    // number or a failed lookup gives null.
    FX_DWORD objnum = doc->AddIndirectObject(std::move(stream));
    CPDF_Object* obj = objnum ? doc->GetIndirectObject(objnum) : nullptr;
    return obj ? obj->AsStream() : nullptr;
}
