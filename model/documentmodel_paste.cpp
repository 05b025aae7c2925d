// Pasting copied page objects and annotations: what they refer to in another open document is
// recreated in this one first (their fonts, images, shadings, forms and graphics states), so that
// each paste puts objects of this document on its pages.
#include "engine/font/cpdf_docpagedata.h"
#include "engine/font/cpdf_font.h"
#include "engine/page/cpdf_colorspace.h"
#include "engine/page/cpdf_image.h"
#include "engine/page/cpdf_page.h"
#include "engine/page/cpdf_pageobject.h"
#include "engine/page/cpdf_pattern.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_stream.h"
#include "engine/parser/cpdf_string.h"
#include "engine/writer/cpdf_objectimporter.h"
#include "model/documentmodel.h"
#include "model/pagecopyrecord.h"

namespace {

// A copy of a source object in the target with every reference it holds imported.
std::unique_ptr<CPDF_Object> ImportedCopy(const CPDF_Object* object, CPDF_Document* target, CPDF_Document* source,
                                          CPDF_ObjectNumberMap& map) {
    // Null is passed through, so callers can hand over optional entries without testing them
    // first.
    if (!object)
        return nullptr;
    std::unique_ptr<CPDF_Object> copy = object->Clone();
    // Within one document the references in the clone already point to the right objects, so a
    // plain copy is enough.
    if (copy && source && source != target) {
        // The importer records in the map which number each source object received, so something
        // referred to twice in one record is not copied twice.
        CPDF_ObjectImporter importer(target, source, &map);
        importer.UpdateReference(copy.get());
    }
    return copy;
}

// The same, registered as an indirect object of the target.
CPDF_Object* ImportedIndirect(const CPDF_Object* object, CPDF_Document* target, CPDF_Document* source,
                              CPDF_ObjectNumberMap& map) {
    std::unique_ptr<CPDF_Object> copy = ImportedCopy(object, target, source, map);
    if (!copy)
        return nullptr;
    // The target owns the copy from here on, and the pointer returned is borrowed from it. A
    // number of 0 is taken as failure and gives null.
    const FX_DWORD num = target->AddIndirectObject(std::move(copy));
    return num ? target->GetIndirectObject(num) : nullptr;
}

// Works on the clone made for pasting and gives it a new CPDF_Image built from a copied stream.
// The copied object's own image is only read.
void ImportImage(CPDF_ImageObject* image, CPDF_Document* target, CPDF_Document* source, CPDF_ObjectNumberMap& map) {
    const CPDF_Image* old = image->m_pImage.get();
    const CPDF_Stream* stream = old ? old->GetStream() : nullptr;
    if (!stream)
        return;
    std::unique_ptr<CPDF_Object> copy = ImportedCopy(stream, target, source, map);
    if (!copy || !copy->IsStream())
        return;
    std::unique_ptr<CPDF_Stream> owned(static_cast<CPDF_Stream*>(copy.release()));
    std::shared_ptr<CPDF_Image> fresh;
    // An inline image has no object number in the file, so the new CPDF_Image owns its stream
    // itself. Any other image has its stream registered in the target, and the CPDF_Image is built
    // on the target's object.
    if (old->IsInline()) {
        fresh = std::make_shared<CPDF_Image>(target, std::move(owned));
    } else {
        const FX_DWORD num = target->AddIndirectObject(std::move(owned));
        CPDF_Object* added = num ? target->GetIndirectObject(num) : nullptr;
        if (!added || !added->AsStream())
            return;
        fresh = std::make_shared<CPDF_Image>(target, added->AsStream());
    }
    fresh->SetInline(old->IsInline());
    image->m_pImage = fresh;
}

// Replaces the shading pattern of the clone with one built on an object of the target.
void ImportShading(CPDF_ShadingObject* shading, CPDF_Document* target, CPDF_Document* source,
                   CPDF_ObjectNumberMap& map) {
    if (!shading->m_pShading) {
        return;
    }
    CPDF_Object* object = ImportedIndirect(shading->m_pShading->GetShadingObject(), target, source, map);
    // If the copy fails the pattern is dropped, so the clone does not go on using one that belongs
    // to the source document.
    if (!object) {
        shading->m_pShading.reset();
        return;
    }
    auto pattern = std::make_shared<CPDF_ShadingPattern>(target, object, true, CFX_Matrix());
    // The new pattern is put in place only after it has loaded; a failed load leaves the object
    // without a shading.
    if (pattern->Load())
        shading->m_pShading = pattern;
    else
        shading->m_pShading.reset();
}

// Builds a new form from a copy of the source's stream. Without a stream or its dictionary there
// is nothing to copy, and the object is left as it is.
void ImportForm(CPDF_FormObject* form, CPDF_Document* target, CPDF_Document* source, CPDF_ObjectNumberMap& map) {
    const CPDF_Stream* stream = form->m_pForm ? form->m_pForm->GetFormStream() : nullptr;
    if (!stream || !stream->GetDict())
        return;
    std::unique_ptr<CPDF_Object> copy = stream->Clone();
    if (!copy || !copy->IsStream())
        return;
    CPDF_Stream* raw = static_cast<CPDF_Stream*>(copy.get());
    CPDF_Dictionary* dict = raw->GetDict();
    // Resources and Group become objects of their own in the target.
    for (const char* key : {"Resources", "Group"}) {
        // The value is read from the source's dictionary, because the clone's own entry is removed
        // before the import.
        const CPDF_Object* value = stream->GetDict()->GetElementValue(key);
        if (!value)
            continue;
        dict->RemoveAt(key);
        if (CPDF_Object* imported = ImportedIndirect(value, target, source, map))
            dict->SetAtReference(key, target, imported->GetObjNum());
    }
    if (source && source != target) {
        CPDF_ObjectImporter importer(target, source, &map);
        importer.UpdateReference(raw);
    }
    // Ownership passes to the target here, while raw goes on pointing to the same stream for the
    // parsing below.
    target->AddIndirectObject(std::move(copy));
    auto parsed = std::make_shared<CPDF_Form>(target, nullptr, raw, dict->GetDictBy("Resources"));
    CPDF_ParseOptions options;
    // Parsing makes the form's page objects anew from the copied stream instead of carrying over
    // those made for the source.
    parsed->ParseContent(nullptr, nullptr, nullptr, &options);
    form->m_pForm = parsed;
}

void ImportGeneralState(CPDF_PageObject* object, CPDF_Document* target, CPDF_Document* source,
                        CPDF_ObjectNumberMap& map) {
    // When source and target are the same document, the entries of the state remain valid and
    // nothing has to be copied.
    if (object->m_GeneralState.IsNull() || !source || source == target)
        return;
    // The clone may still share its state with the copied object. GetModify gives it data of its
    // own, so the replacements below do not reach the original.
    CPDF_GeneralStateData* state = object->m_GeneralState.GetModify();
    // The list holds the addresses of the members, so each pointer can be replaced in place. An
    // entry that cannot be imported becomes null rather than keeping a pointer into the source.
    for (CPDF_Object** entry : {&state->m_pSoftMask, &state->m_pTR, &state->m_pBG, &state->m_pUCR, &state->m_pHT})
        if (*entry)
            *entry = ImportedIndirect(*entry, target, source, map);
}

// A colour can depend on a colour space that belongs to the source document. Stock DeviceRGB
// belongs to no document, so fill and stroke are converted to it, which gives up the original
// colour space.
void ColoursToRgb(CPDF_PageObject* object) {
    if (object->m_ColorState.IsNull())
        return;
    const auto rgb = CPDF_ColorSpace::GetStockCS(PDFCS_DEVICERGB);
    auto convert = [](const CPDF_Color* colour, float out[3]) {
        // A missing or null colour keeps these zeros and turns out black.
        int r = 0, g = 0, b = 0;
        if (colour && !colour->IsNull())
            colour->GetRGB(r, g, b);
        // GetRGB works with 0 to 255 and the colour state with 0 to 1, so 255, 128, 0 becomes 1.0,
        // about 0.502, 0.0.
        out[0] = r / 255.0f, out[1] = g / 255.0f, out[2] = b / 255.0f;
    };
    float fill[3], stroke[3];
    // Both colours are read before the state is touched, since GetModify can replace the data that
    // the two colour pointers refer to.
    convert(object->m_ColorState.GetFillColor(), fill);
    convert(object->m_ColorState.GetStrokeColor(), stroke);
    object->m_ColorState.GetModify();
    object->m_ColorState.SetFillColor(rgb, fill, 3);
    object->m_ColorState.SetStrokeColor(rgb, stroke, 3);
}

}  // namespace

// Fills pastedObject or pastedAnnotation of each record and leaves the copied originals alone, so
// the same records can be pasted repeatedly with new copies each time. A record that holds an
// object is treated as an object even if it has an annotation too.
void DocumentModel::ImportCopiedObjects(QVector<PageCopyRecord>& records) {
    CPDF_Document* target = document_;
    if (!target)
        return;
    CPDF_DocPageData* fonts = CPDF_DocPageData::FromDocument(target);
    for (PageCopyRecord& record : records) {
        CPDF_Document* source = record.sourceDocument;
        // Object numbers mean something only within one document, and records may come from
        // different ones, so each record starts with an empty map.
        CPDF_ObjectNumberMap map;
        // The results of an earlier paste are cleared first; a record given up further down then
        // shows null instead of old objects.
        record.pastedObject.reset();
        record.pastedAnnotation = nullptr;
        if (record.object) {
            std::shared_ptr<CPDF_PageObject> clone(record.object->Clone().release());
            if (!clone)
                continue;
            bool fontDone = false;
            switch (clone->GetType()) {
                case CPDF_PageObject::TEXT:
                    // Fonts marked for subsetting on save are not copied but matched by name:
                    // GetFont returns this document's font of that name or embeds it from the
                    // installed file.
                    if (CPDF_Font* font = clone->m_TextState.GetFont(); font && font->IsSubsetOnSave()) {
                        CFX_ByteString name = font->GetBaseFont();
                        if (name.IsEmpty())
                            name = font->GetLookupName();
                        if (CPDF_Font* own = GetFont(name.c_str(), true)) {
                            clone->m_TextState.SetFont(own);
                            // Keeps the general font import below from handling a font that has
                            // just been replaced.
                            fontDone = true;
                        }
                    }
                    break;
                case CPDF_PageObject::IMAGE:
                    ImportImage(static_cast<CPDF_ImageObject*>(clone.get()), target, source, map);
                    break;
                case CPDF_PageObject::SHADING:
                    ImportShading(static_cast<CPDF_ShadingObject*>(clone.get()), target, source, map);
                    break;
                case CPDF_PageObject::FORM:
                    ImportForm(static_cast<CPDF_FormObject*>(clone.get()), target, source, map);
                    break;
                default:
                    break;
            }
            // Fonts of the source document: a font this document already shares stays.
            CPDF_Font* font = clone->m_TextState.GetFont();
            CPDF_Dictionary* fontDict = font ? font->GetFontDict() : nullptr;
            // The comparison is by pointer: when the target holds this very dictionary under the
            // same number, the font is already its own. Comparing numbers alone would not do, as
            // both documents can use the same number for different objects.
            if (!fontDone && font && !font->IsSubsetOnSave() && fontDict && font->GetDocument() != target &&
                target->GetIndirectObject(fontDict->GetObjNum()) != fontDict) {
                // The dictionary is imported from the font's own document, and the target's page
                // data then builds a font from the copy.
                CPDF_Object* copy = ImportedIndirect(fontDict, target, font->GetDocument(), map);
                if (CPDF_Font* own = copy ? fonts->LoadFont(copy->AsDictionary()) : nullptr)
                    clone->m_TextState.SetFont(own);
            }
            ImportGeneralState(clone.get(), target, source, map);
            ColoursToRgb(clone.get());
            // The box is calculated last, because a replaced font can have other glyph widths than
            // the one before.
            clone->CalcBoundingBox();
            record.pastedObject = clone;
        } else if (record.annotation) {
            std::unique_ptr<CPDF_Object> copy = record.annotation->Clone();
            CPDF_Dictionary* dict = copy ? copy->AsDictionary() : nullptr;
            if (!dict)
                continue;
            if (dict->KeyExist("OC")) {
                const CPDF_Object* oc = record.annotation->GetElementValue("OC");
                dict->SetAt("OC", oc ? oc->Clone() : nullptr);
            }
            if (dict->GetStringBy("T").IsEmpty())
                dict->SetAtString("T", CFX_ByteString("name"));
            // Page links point into the source's page tree, which is not copied.
            dict->RemoveAt("P");
            // Both entries have to go before the importer runs, since it follows references and
            // would otherwise bring in the page or the parent with everything they refer to.
            dict->RemoveAt("Parent");
            if (source && source != target) {
                CPDF_ObjectImporter importer(target, source, &map);
                importer.UpdateReference(dict);
            }
            // The annotation is only registered as an object here; it is not yet entered in the
            // annotation list of a page.
            const FX_DWORD num = target->AddIndirectObject(std::move(copy));
            CPDF_Object* added = num ? target->GetIndirectObject(num) : nullptr;
            record.pastedAnnotation = added ? added->AsDictionary() : nullptr;
        }
    }
}
