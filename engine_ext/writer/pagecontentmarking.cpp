// Page content writer: marking every object a page or the catalog still reaches.
#include "engine/font/cpdf_font.h"
#include "engine/page/cpdf_image.h"
#include "engine/page/cpdf_page.h"
#include "engine/page/cpdf_pageobject.h"
#include "engine/page/cpdf_pattern.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_reference.h"
#include "engine/parser/cpdf_stream.h"
#include "engine_ext/writer/pagecontentwriter.h"

// Registers an object under its number and then walks what it contains. Registration comes before
// the reached test in MarkDict and MarkArray, so it also happens for an object whose contents were
// walked earlier. Null is accepted, which lets callers pass optional entries unchecked.
void PageContentWriter::MarkObject(CPDF_Object* object) {
    if (!object)
        return;
    // A reference is replaced by its target, which may be null, hence the second test.
    if (object->IsReference())
        object = object->GetDirect();
    if (!object)
        return;
    // Number 0 marks a direct object, which is written inside its owner and has nothing to
    // register.
    if (object->GetObjNum() && m_pDocument)
        m_pDocument->InsertIndirectObject(object->GetObjNum(), object);
    if (object->IsDictionary() || object->IsStream())
        MarkDict(object->GetDict());
    else if (object->IsArray())
        MarkArray(object->AsArray());
}

// The step MarkDict takes for each entry. Dictionaries are registered by MarkDict itself, so only
// streams and arrays are registered here.
void PageContentWriter::MarkValue(CPDF_Object* value) {
    CPDF_Object* direct = value ? value->GetDirect() : nullptr;
    if (!direct)
        return;
    if (direct->IsDictionary() || direct->IsStream()) {
        // The object number belongs to the stream rather than to its dictionary, so MarkDict alone
        // would not register it.
        if (direct->IsStream() && direct->GetObjNum() && m_pDocument)
            m_pDocument->InsertIndirectObject(direct->GetObjNum(), direct);
        MarkDict(direct->GetDict());
    } else if (direct->IsArray()) {
        if (direct->GetObjNum() && m_pDocument)
            m_pDocument->InsertIndirectObject(direct->GetObjNum(), direct);
        MarkArray(direct->AsArray());
    }
}

void PageContentWriter::MarkDict(CPDF_Dictionary* dict) {
    if (!dict || dict->IsReached())
        return;
    // Set before descending: objects may refer to each other in circles, and a dictionary met
    // again must end the recursion. The flag stays set, so later calls return at once.
    dict->SetReached();
    if (dict->GetObjNum() && m_pDocument)
        m_pDocument->InsertIndirectObject(dict->GetObjNum(), dict);
    for (const auto& entry : *dict) {
        const CFX_ByteString& key = entry.first;
        // These entries lead back up or sideways. Following an annotation's P to its page and on
        // through Parent would pull in the page tree from a single annotation.
        if (key == "P" || key == "Parent" || key == "Prev")
            continue;
        MarkValue(entry.second.get());
    }
}

void PageContentWriter::MarkArray(CPDF_Array* array) {
    if (!array || array->IsReached())
        return;
    // Set before the loop for the same reason as in MarkDict, since an array can contain itself
    // through a reference.
    array->SetReached();
    for (int i = 0; i < array->GetCount(); ++i) {
        CPDF_Object* element = array->GetElement(i);
        if (!element)
            continue;
        if (element->IsDictionary() || element->IsStream()) {
            MarkDict(element->GetDict());
        } else if (element->IsArray()) {
            MarkArray(element->AsArray());
        } else if (element->IsReference()) {
            // A stream is not followed from an array; dictionaries and arrays are.
            CPDF_Object* target = element->GetDirect();
            if (target && target->IsDictionary())
                MarkDict(target->AsDictionary());
            else if (target && target->IsArray())
                MarkArray(target->AsArray());
        }
    }
}

// An entry of another type is ignored, as are a missing entry and a null dictionary.
void PageContentWriter::MarkEntryAsDict(CPDF_Dictionary* dict, const char* key) {
    CPDF_Object* value = dict ? dict->GetElementValue(key) : nullptr;
    if (value && (value->IsDictionary() || value->IsStream()))
        MarkObject(value);
}

void PageContentWriter::MarkEntryAsArray(CPDF_Dictionary* dict, const char* key) {
    CPDF_Object* value = dict ? dict->GetElementValue(key) : nullptr;
    if (value && value->IsArray())
        MarkObject(value);
}

// The caller has already walked the image's dictionary; going through MarkObject again makes sure
// these entries are registered even though their contents count as reached.
void PageContentWriter::MarkImage(CPDF_ImageObject* image) {
    CPDF_Dictionary* dict = image && image->m_pImage ? image->m_pImage->GetDict() : nullptr;
    if (!dict)
        return;
    static const char* const kKeys[] = {"ColorSpace", "ImageMask", "Mask", "SMask", "Metadata", "DecodeParms"};
    for (const char* key : kKeys)
        MarkObject(dict->GetElementValue(key));
}

// Collects what the page's objects use directly, which may not be in the page's resources, such as
// a font or pattern set on an object, and then walks the resources.
void PageContentWriter::MarkPageObjects() {
    if (!m_pPage)
        return;
    for (CPDF_PageObject* object : m_Objects) {
        // Any of these may be null when the graphics state does not set it; MarkObject then does
        // nothing.
        if (const CPDF_GeneralStateData* gs = object->m_GeneralState.GetObject()) {
            MarkObject(gs->m_pTR);
            MarkObject(gs->m_pSoftMask);
            MarkObject(gs->m_pBG);
            MarkObject(gs->m_pUCR);
            MarkObject(gs->m_pHT);
        }
        if (!object->m_ColorState.IsNull()) {
            // Only pattern colours refer to an object that has to be kept here.
            for (CPDF_Color* colour : {object->m_ColorState.GetFillColor(), object->m_ColorState.GetStrokeColor()}) {
                if (colour && colour->GetPattern())
                    MarkObject(colour->GetPattern()->GetPatternObj());
            }
        }
        if (object->IsForm()) {
            auto* form = static_cast<CPDF_FormObject*>(object);
            CPDF_Stream* stream = form->m_pForm ? form->m_pForm->GetFormStream() : nullptr;
            if (CPDF_Dictionary* dict = stream ? stream->GetDict() : nullptr) {
                // Just these three entries of the form's dictionary are followed; the form stream
                // itself is not registered at this point.
                MarkEntryAsDict(dict, "Resources");
                MarkEntryAsDict(dict, "Group");
                MarkEntryAsDict(dict, "PieceInfo");
            }
        } else if (object->IsImage()) {
            auto* image = static_cast<CPDF_ImageObject*>(object);
            if (image->m_pImage) {
                // An inline image has a separate dictionary, walked in addition to the one from
                // GetDict.
                if (image->m_pImage->IsInline())
                    MarkDict(image->m_pImage->GetInlineDict());
                MarkDict(image->m_pImage->GetDict());
                MarkImage(image);
            }
        } else if (object->IsText()) {
            const CPDF_TextStateData* ts = object->m_TextState.GetObject();
            // The loaded font's dictionary comes first, then the one stored in the text state;
            // without either, the null is harmless to MarkObject.
            CPDF_Dictionary* fontDict = ts ? (ts->m_pFont ? ts->m_pFont->GetFontDict() : ts->m_pFontDict) : nullptr;
            MarkObject(fontDict);
        }
    }
    MarkDict(m_pPage->m_pResources);
}

// Registers the Annots array itself and reaches each annotation dictionary through MarkArray.
void PageContentWriter::MarkAnnotations(CPDF_Dictionary* pageDict) {
    if (pageDict)
        MarkObject(pageDict->GetArrayBy("Annots"));
}

void PageContentWriter::MarkAdditionalActions(CPDF_Dictionary* pageDict) {
    if (pageDict)
        MarkObject(pageDict->GetDictBy("AA"));
}

// Follows a fixed list of catalog entries, each only if it has the expected type. Pages is not on
// the list, so the page tree is not entered from the catalog itself.
void PageContentWriter::MarkCatalog() {
    CPDF_Dictionary* root = m_pDocument ? m_pDocument->GetRoot() : nullptr;
    if (!root)
        return;
    // Names is accepted as a dictionary or an array, unlike the entries below, which are tied to
    // one kind.
    if (root->KeyExist("Names")) {
        CPDF_Object* names = root->GetElementValue("Names");
        if (names && names->IsDictionary())
            MarkObject(names);
        else if (names && names->IsArray())
            MarkObject(names);
    }
    for (const char* key : {"Metadata", "AA", "AcroForm", "OCProperties", "StructTreeRoot", "PageLabels",
                            "ViewerPreferences"})
        MarkEntryAsDict(root, key);
    MarkEntryAsArray(root, "Threads");
    for (const char* key : {"URI", "MarkInfo", "SpiderInfo"})
        MarkEntryAsDict(root, key);
    MarkEntryAsArray(root, "OutputIntents");
    MarkEntryAsDict(root, "PieceInfo");
    // Marking changes the catalog here: Perms is removed instead of followed, so the catalog no
    // longer refers to it.
    root->RemoveAt("Perms");
    for (const char* key : {"Legal", "Collection"})
        MarkEntryAsDict(root, key);
    MarkEntryAsArray(root, "Requirements");
    MarkEntryAsDict(root, "FICL:Enfocus");
}
