/*
 * Gathers the font dictionaries a document reaches through its resources: those of the pages, of
 * annotation appearances and of the interactive form. The walk recurses from a resource dictionary
 * into Type3 fonts, form XObjects and patterns, which can carry resources of their own. One
 * FontWalk serves all starting points, so a dictionary shared by many pages is processed once.
 */
#include "engine/font/cpdf_fontwalk.h"

#include <algorithm>
#include <unordered_set>

#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"

namespace {

struct FontWalk {
    std::unordered_set<const CPDF_Dictionary*> visitedResources;
    std::unordered_set<const CPDF_Dictionary*> fonts;
    // Keeps the fonts in the order first met, which the hash sets cannot give.
    std::vector<CPDF_Dictionary*> order;
};

void WalkResources(CPDF_Dictionary* resources, FontWalk& walk, int depth);

void WalkXObject(CPDF_Dictionary* xobjectDict, FontWalk& walk, int depth) {
    if (!xobjectDict || xobjectDict->GetNameBy("Subtype") != "Form")
        return;
    WalkResources(xobjectDict->GetDictBy("Resources"), walk, depth + 1);
}

// The insert ends cycles, such as a form whose resources name the form itself. The depth test runs
// before it, so a dictionary refused at depth 65 is not marked and a shorter path can still enter
// it.
void WalkResources(CPDF_Dictionary* resources, FontWalk& walk, int depth) {
    if (!resources || depth > 64 || !walk.visitedResources.insert(resources).second)
        return;
    if (CPDF_Dictionary* fonts = resources->GetDictBy("Font")) {
        for (const CFX_ByteString& key : fonts->GetKeys()) {
            CPDF_Dictionary* font = fonts->GetDictBy(key);
            // Identity is the pointer: one dictionary under two names is listed once, two equal
            // copies twice.
            if (!font || !walk.fonts.insert(font).second)
                continue;
            walk.order.push_back(font);
            if (font->GetNameBy("Subtype") == "Type3")
                WalkResources(font->GetDictBy("Resources"), walk, depth + 1);
        }
    }
    if (CPDF_Dictionary* xobjects = resources->GetDictBy("XObject")) {
        for (const CFX_ByteString& key : xobjects->GetKeys())
            WalkXObject(xobjects->GetDictBy(key), walk, depth);
    }
    if (CPDF_Dictionary* patterns = resources->GetDictBy("Pattern")) {
        for (const CFX_ByteString& key : patterns->GetKeys()) {
            if (CPDF_Dictionary* pattern = patterns->GetDictBy(key))
                WalkResources(pattern->GetDictBy("Resources"), walk, depth + 1);
        }
    }
}

void WalkAppearances(CPDF_Dictionary* page, FontWalk& walk) {
    CPDF_Array* annots = page->GetArrayBy("Annots");
    if (!annots)
        return;
    // At most 10000 annotations of a page are examined, which bounds the work on huge arrays.
    int count = std::min(annots->GetCount(), 10000);
    for (int i = 0; i < count; ++i) {
        CPDF_Dictionary* annot = annots->GetDictAt(i);
        CPDF_Dictionary* ap = annot ? annot->GetDictBy("AP") : nullptr;
        if (!ap)
            continue;
        for (const char* mode : {"N", "R", "D"}) {
            CPDF_Object* entry = ap->GetElementValue(mode);
            if (!entry)
                continue;
            // An appearance is either one stream or a dictionary of streams by state, such as a
            // check box's on and off.
            if (entry->IsStream()) {
                WalkXObject(entry->GetDict(), walk, 0);
            } else if (entry->IsDictionary()) {
                CPDF_Dictionary* states = entry->AsDictionary();
                for (const CFX_ByteString& key : states->GetKeys())
                    WalkXObject(states->GetDictBy(key), walk, 0);
            }
        }
    }
}

}  // namespace

std::vector<CPDF_Dictionary*> CPDF_CollectDocumentFonts(CPDF_Document* doc) {
    FontWalk walk;
    if (!doc)
        return walk.order;
    CFX_DocLock lock(doc);
    for (int i = 0; i < doc->GetPageCount(); ++i) {
        CPDF_Dictionary* page = doc->GetPage(i);
        if (!page)
            continue;
        CPDF_Object* res = CPDF_Document::GetInheritedAttribute(page, "Resources");
        WalkResources(res ? res->AsDictionary() : nullptr, walk, 0);
        WalkAppearances(page, walk);
    }
    // Walked last, so fonts found only in the form's default resources follow those of the pages.
    if (CPDF_Dictionary* acroForm = doc->GetRoot() ? doc->GetRoot()->GetDictBy("AcroForm") : nullptr)
        WalkResources(acroForm->GetDictBy("DR"), walk, 0);
    return walk.order;
}
