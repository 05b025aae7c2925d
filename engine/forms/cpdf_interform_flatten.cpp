// Flattening: widget appearances become part of the page content.
#include <cmath>
#include <set>

#include "engine/core/fx_textbuf.h"
#include "engine/doc/cpdf_annot.h"
#include "engine/forms/cpdf_appearancegenerator.h"
#include "engine/forms/cpdf_interform.h"
#include "engine/parser/cpdf_contentpieces.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_object.h"
#include "engine/writer/cpdf_fieldtreeedit.h"

namespace {

bool ShouldDraw(const CPDF_Dictionary* widget, bool forPrint) {
    int flags = widget->GetIntegerBy("F", 0);
    if (flags & ANNOTFLAG_HIDDEN)
        return false;
    if (forPrint)
        return (flags & ANNOTFLAG_PRINT) != 0;
    return (flags & ANNOTFLAG_NOVIEW) == 0;
}

// The page's own resource dictionary (an inherited one is copied onto the page first).
CPDF_Dictionary* OwnResources(CPDF_Document* doc, CPDF_Dictionary* page) {
    if (CPDF_Dictionary* own = page->GetDictBy("Resources"))
        return own;
    CPDF_Object* inherited = CPDF_Document::GetInheritedAttribute(page, "Resources");
    std::unique_ptr<CPDF_Dictionary> copy;
    if (inherited && inherited->AsDictionary())
        copy = inherited->AsDictionary()->CloneDictionary();
    else
        copy = std::make_unique<CPDF_Dictionary>();
    (void)doc;
    page->SetAt("Resources", std::move(copy));
    return page->GetDictBy("Resources");
}

CFX_ByteString UniqueName(CPDF_Dictionary* xobjects, int& counter) {
    while (true) {
        CFX_ByteString name = CFX_ByteString::Format("FlatWidget%d", ++counter);
        if (!xobjects->KeyExist(name))
            return name;
    }
}

// Removes a dictionary from an array (every occurrence).
bool RemoveFromArray(CPDF_Array* array, const CPDF_Dictionary* dict) {
    bool removed = false;
    for (int i = array ? array->GetCount() - 1 : -1; i >= 0; --i) {
        if (array->GetDictAt(i) == dict) {
            array->RemoveAt(i);
            removed = true;
        }
    }
    return removed;
}

// The rectangle an annotation covers, or an empty one.
CFX_FloatRect AnnotRect(const CPDF_Dictionary* annot) {
    CFX_FloatRect rect = annot->GetRectBy("Rect");
    rect.Normalize();
    return rect;
}

bool Overlap(const CFX_FloatRect& a, const CFX_FloatRect& b) {
    return a.left < b.right && b.left < a.right && a.bottom < b.top && b.bottom < a.top;
}

}  // namespace

int CPDF_InterForm::FlattenPage(CPDF_Dictionary* pageDict, bool forPrint) {
    if (!pageDict || !m_pDocument)
        return -1;
    CPDF_Array* annots = pageDict->GetArrayBy("Annots");
    if (!annots)
        return 0;
    FixPageFields(pageDict);

    // The page's annotations in drawing order (the first is drawn lowest).
    std::vector<CPDF_Dictionary*> ordered;
    std::set<const CPDF_Dictionary*> seen;
    for (int i = 0; i < annots->GetCount(); ++i) {
        CPDF_Dictionary* annot = annots->GetDictAt(i);
        if (annot && seen.insert(annot).second)
            ordered.push_back(annot);
    }
    std::vector<CPDF_Dictionary*> widgets;
    for (CPDF_Dictionary* annot : ordered) {
        if (annot->GetNameBy("Subtype") == "Widget")
            widgets.push_back(annot);
    }
    if (widgets.empty())
        return 0;
    // Widgets are drawn as the viewer draws them: where the document asks for appearances made
    // from the values (or a widget has none), they are made now, unless the form-fill layer made
    // them already in this session.
    for (CPDF_Dictionary* widget : widgets) {
        CPDF_FormControl* control = GetControlByDict(widget);
        if (!control || !ShouldDraw(widget, forPrint))
            continue;
        if (!CPDF_Annot::GetAnnotAP(widget, CPDF_Annot::Normal) ||
            (AsksForNewAppearance(widget, control) && !m_FreshAppearances.count(widget)))
            CPDF_AppearanceGenerator::Generate(control);
    }

    // Page content lies below every annotation, so a comment drawn below a field (earlier in
    // /Annots) and overlapping it would cover the flattened field. Such comments go into the
    // content too, in their place in the order, so the page looks as it did.
    std::vector<CPDF_Dictionary*> drawn;
    std::set<const CPDF_Dictionary*> flattenedComments;
    for (size_t i = 0; i < ordered.size(); ++i) {
        CPDF_Dictionary* annot = ordered[i];
        if (annot->GetNameBy("Subtype") == "Widget") {
            drawn.push_back(annot);
            continue;
        }
        if (annot->GetNameBy("Subtype") == "Popup" || !ShouldDraw(annot, forPrint) ||
            !CPDF_Annot::GetAnnotAP(annot, CPDF_Annot::Normal))
            continue;
        const CFX_FloatRect rect = AnnotRect(annot);
        for (size_t j = i + 1; j < ordered.size(); ++j) {
            CPDF_Dictionary* above = ordered[j];
            if (above->GetNameBy("Subtype") == "Widget" && ShouldDraw(above, forPrint) &&
                CPDF_Annot::GetAnnotAP(above, CPDF_Annot::Normal) && Overlap(rect, AnnotRect(above))) {
                drawn.push_back(annot);
                flattenedComments.insert(annot);
                break;
            }
        }
    }

    CFX_ByteTextBuf drawing;
    CPDF_Dictionary* xobjects = nullptr;
    int counter = 0;
    for (CPDF_Dictionary* widget : drawn) {
        if (!ShouldDraw(widget, forPrint))
            continue;
        CPDF_Stream* ap = CPDF_Annot::GetAnnotAP(widget, CPDF_Annot::Normal);
        if (!ap || !ap->GetObjNum())
            continue;
        CFX_FloatRect rect = widget->GetRectBy("Rect");
        rect.Normalize();
        CPDF_Dictionary* apDict = ap->GetDict();
        CFX_FloatRect bbox = apDict->GetRectBy("BBox");
        bbox.Normalize();
        if (rect.Width() <= 0 || rect.Height() <= 0 || bbox.Width() <= 0 || bbox.Height() <= 0)
            continue;
        // The appearance box after its own matrix, mapped onto the widget's rectangle.
        CFX_Matrix formMatrix = apDict->GetMatrixBy("Matrix");
        CFX_FloatRect transformed = formMatrix.TransformRect(bbox);
        if (transformed.Width() <= 0 || transformed.Height() <= 0)
            continue;
        CFX_Matrix placement;
        placement.MatchRect(rect, transformed);
        if (!apDict->KeyExist("Type"))
            apDict->SetAtName("Type", "XObject");
        if (!apDict->KeyExist("Subtype"))
            apDict->SetAtName("Subtype", "Form");
        if (!xobjects) {
            CPDF_Dictionary* resources = OwnResources(m_pDocument, pageDict);
            xobjects = resources->GetDictBy("XObject");
            if (!xobjects) {
                resources->SetAt("XObject", std::make_unique<CPDF_Dictionary>());
                xobjects = resources->GetDictBy("XObject");
            }
        }
        CFX_ByteString name = UniqueName(xobjects, counter);
        xobjects->SetAtReference(name, m_pDocument, ap->GetObjNum());
        drawing << "q " << placement.a << " " << placement.b << " " << placement.c << " " << placement.d << " "
                << placement.e << " " << placement.f << " cm /" << name << " Do Q\n";
    }

    if (drawing.GetLength() > 0) {
        // The existing content runs inside q/Q so that the widgets land where they were even
        // when it leaves the matrix changed.
        auto head = std::make_unique<CPDF_Stream>();
        head->SetData(reinterpret_cast<const uint8_t*>("q\n"), 2);
        // What the page's content leaves open (damage can leave a string open, a text object,
        // q without Q) is closed first, so that the widgets are read as content of their own.
        const CPDF_Object* oldContents = pageDict->GetElementValue("Contents");
        const std::string closer = oldContents ? CPDF_ContentCloser(oldContents) : std::string();
        CFX_ByteString tailText = CFX_ByteString("\n") + CFX_ByteString(closer.c_str()) + "Q\n" +
                                  drawing.GetByteString();
        auto tail = std::make_unique<CPDF_Stream>();
        tail->SetData(tailText.raw_str(), tailText.GetLength());
        FX_DWORD headNum = m_pDocument->AddIndirectObject(std::move(head));
        FX_DWORD tailNum = m_pDocument->AddIndirectObject(std::move(tail));
        auto contents = std::make_unique<CPDF_Array>();
        contents->AddReference(m_pDocument, headNum);
        CPDF_Object* old = pageDict->GetElement("Contents");
        CPDF_Object* oldDirect = old ? old->GetDirect() : nullptr;
        if (oldDirect && oldDirect->IsArray()) {
            CPDF_Array* parts = oldDirect->AsArray();
            for (int i = 0; i < parts->GetCount(); ++i) {
                CPDF_Object* part = parts->GetElement(i);
                if (part && part->IsReference())
                    contents->Add(part->Clone());
            }
        } else if (oldDirect && oldDirect->IsStream() && oldDirect->GetObjNum()) {
            contents->AddReference(m_pDocument, oldDirect->GetObjNum());
        }
        contents->AddReference(m_pDocument, tailNum);
        pageDict->SetAt("Contents", std::move(contents));
    }

    // The widgets leave the page and the field tree.
    CPDF_Dictionary* formDict = GetFormDict();
    CPDF_Array* topFields = formDict ? formDict->GetArrayBy("Fields") : nullptr;
    for (CPDF_Dictionary* widget : widgets) {
        RemoveFromArray(annots, widget);
        // Walk up: drop the node from its parent's /Kids (or /Fields) while it is left empty.
        // Only field nodes are walked; a /Parent that is no field ends the walk.
        CPDF_Dictionary* node = widget;
        std::set<const CPDF_Dictionary*> visited;
        for (int depth = 0; node && depth < kMaxFieldDepth && visited.insert(node).second; ++depth) {
            CPDF_Array* kids = node->GetArrayBy("Kids");
            if (node != widget && kids && kids->GetCount() > 0)
                break;
            CPDF_Dictionary* parent = node->GetDictBy("Parent");
            if (parent && !PDF_IsFieldNode(parent))
                parent = nullptr;
            if (parent)
                RemoveFromArray(parent->GetArrayBy("Kids"), node);
            else
                RemoveFromArray(topFields, node);
            if (formDict && formDict->GetArrayBy("CO"))
                RemoveFromArray(formDict->GetArrayBy("CO"), node);
            node = parent;
        }
    }
    // Comments drawn into the content leave the page with their pop-up notes.
    for (const CPDF_Dictionary* comment : flattenedComments) {
        for (int i = annots->GetCount() - 1; i >= 0; --i) {
            CPDF_Dictionary* annot = annots->GetDictAt(i);
            if (annot == comment ||
                (annot && annot->GetNameBy("Subtype") == "Popup" && annot->GetDictBy("Parent") == comment))
                annots->RemoveAt(i);
        }
    }
    if (annots->GetCount() == 0)
        pageDict->RemoveAt("Annots");
    int flattened = static_cast<int>(widgets.size());
    Reload();
    return flattened;
}
