/*
 * Builds decorations as form objects, places them on pages and finds or removes them again. Text
 * goes through two passes: the first writes each page's content and gathers glyphs in a font
 * subset, the second builds the forms once that subset is embedded and the font reloaded.
 * Watermarks, backgrounds and file pages then meet in PlaceDecoration, which sets opacity,
 * visibility layer and rotation before the page set takes the form; header boxes go to the page
 * set directly. The model's part at the end decides which page set the decorations work on and
 * drops them when that set changes.
 */
#include "model/documentdecorations.h"

#include <QFile>
#include <QHash>

#include <algorithm>
#include <functional>

#include "app/util/pdfdate.h"
#include "engine/font/cpdf_docpagedata.h"
#include "engine/font/cpdf_font.h"
#include "engine/page/cpdf_allstates.h"
#include "engine/page/cpdf_page.h"
#include "engine/page/cpdf_pageobject.h"
#include "engine/page/cpdf_streamcontentparser.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_stream.h"
#include "engine_ext/fontmatching/fontmatching.h"
#include "engine_ext/fonts/qfontsubset.h"
#include "engine_ext/writer/formxobjects.h"
#include "model/decorationobjects.h"
#include "model/decorationpages.h"
#include "model/enginepageset.h"
#include "model/documentmodel.h"
#include "model/headerfootermacros.h"

namespace {

// Embeds the glyphs the application used as the font's program, then hands out a font loaded
// from that program, so that the decorations show the glyphs they will have in the file.
void FinishDecorationFont(CPDF_Document* document, CPDF_Font* font, std::unique_ptr<QFontSubset> subset) {
    // The glyph set has to be complete here: the subset is destroyed right after, so callers write
    // the text of every page before this call and build their forms after it.
    EmbedTrueTypeFontAsCid(subset.get(), document);
    subset.reset();
    font->ReleaseCaches();
    font->SetSubsetOnSave(false);
    CPDF_DocPageData::FromDocument(document)->ReloadFont(font->GetFontDict());
}

// The font must have a face, which both callers check before they come here.
std::unique_ptr<QFontSubset> NewSubset(CPDF_Font* font) {
    auto subset = std::make_unique<QFontSubset>(font->GetFace(), font->GetFontDictObjNum(), font);
    subset->SetEmbed(true);
    return subset;
}

// Null states parse the content on its own, as for header boxes. PlaceDecoration passes states
// that carry the form's opacity and blend mode, so that the objects inside take them on.
void ParseForm(CPDF_FormObject* form, const CPDF_AllStates* states) {
    CPDF_ParseOptions options;
    form->m_pForm->ParseContent(states, nullptr, nullptr, &options);
    form->CalcBoundingBox();
}

// Returns the parent's dictionary under the key, adding an empty one when GetDictBy finds none.
// The parent owns the result, so it is read back after the move.
CPDF_Dictionary* OwnDict(CPDF_Dictionary* parent, const char* key) {
    if (CPDF_Dictionary* dict = parent->GetDictBy(key))
        return dict;
    parent->SetAt(key, std::make_unique<CPDF_Dictionary>());
    return parent->GetDictBy(key);
}

CPDF_Array* OwnArray(CPDF_Dictionary* parent, const char* key) {
    if (CPDF_Array* array = parent->GetArrayBy(key))
        return array;
    parent->SetAt(key, std::make_unique<CPDF_Array>());
    return parent->GetArrayBy(key);
}

// A null array holds nothing: the loop condition tests it on each turn, so callers need no check
// of their own.
bool HoldsObject(const CPDF_Array* array, FX_DWORD objnum) {
    for (int i = 0; array && i < array->GetCount(); ++i) {
        const CPDF_Object* item = array->GetElementValue(i);
        if (item && item->GetObjNum() == objnum)
            return true;
    }
    return false;
}

// The automatic-state entry of the default configuration for one event (View or Print),
// made when the configuration has none.
CPDF_Array* AutoStateGroups(CPDF_Dictionary* config, const char* event) {
    CPDF_Array* states = OwnArray(config, "AS");
    for (int i = 0; i < states->GetCount(); ++i) {
        CPDF_Dictionary* entry = states->GetDictAt(i);
        // Event and Category must both name the event. An entry with Event Print whose categories
        // lack Print is left as it is, and a separate entry is added after it.
        if (entry && entry->GetStringBy("Event") == event) {
            CPDF_Array* categories = entry->GetArrayBy("Category");
            for (int c = 0; categories && c < categories->GetCount(); ++c)
                if (categories->GetStringAt(c) == event)
                    return OwnArray(entry, "OCGs");
        }
    }
    auto entry = std::make_unique<CPDF_Dictionary>();
    entry->SetAtName("Event", event);
    auto categories = std::make_unique<CPDF_Array>();
    categories->AddName(event);
    entry->SetAt("Category", std::move(categories));
    entry->SetAt("OCGs", std::make_unique<CPDF_Array>());
    states->Add(std::move(entry));
    // The local pointer was emptied by the move, so the new entry is fetched from the end of the
    // array that now owns it.
    return states->GetDictAt(states->GetCount() - 1)->GetArrayBy("OCGs");
}

// The layer (optional-content group) of a watermark or background that shows only on paper or
// only on screen: named for the kind, its usage states say where it shows, and the default
// configuration's automatic states switch it for viewing and printing (readers without them
// follow its ON/OFF state, the state on screen). One group per kind and pair of flags; its
// object number, 0 without a catalog.
FX_DWORD DecorationLayer(CPDF_Document* document, int kind, bool print, bool screen) {
    CPDF_Dictionary* root = document ? document->GetRoot() : nullptr;
    if (!root)
        return 0;
    const CFX_ByteString name = kind == CPDF_FormObject::kBackground ? "Background" : "Watermark";
    // Indexed by the flags: false picks OFF, true picks ON. A watermark for paper alone gets
    // ViewState OFF and PrintState ON.
    const char* const stateName[2] = {"OFF", "ON"};
    CPDF_Dictionary* properties = OwnDict(root, "OCProperties");
    CPDF_Array* groups = OwnArray(properties, "OCGs");
    for (int i = 0; i < groups->GetCount(); ++i) {
        CPDF_Dictionary* group = groups->GetDictAt(i);
        CPDF_Dictionary* usage = group ? group->GetDictBy("Usage") : nullptr;
        CPDF_Dictionary* element = usage ? usage->GetDictBy("PageElement") : nullptr;
        // A group is reused when its name and both states match and it has an object number, since
        // the form's OC entry refers to it by that number. A direct dictionary has none and is
        // passed over.
        if (element && group->GetObjNum() && group->GetStringBy("Name") == name &&
            usage->GetDictBy("View") && usage->GetDictBy("View")->GetStringBy("ViewState") == stateName[screen] &&
            usage->GetDictBy("Print") && usage->GetDictBy("Print")->GetStringBy("PrintState") == stateName[print])
            return group->GetObjNum();
    }
    auto group = std::make_unique<CPDF_Dictionary>();
    group->SetAtName("Type", "OCG");
    group->SetAtString("Name", name);
    auto usage = std::make_unique<CPDF_Dictionary>();
    auto view = std::make_unique<CPDF_Dictionary>();
    view->SetAtName("ViewState", stateName[screen]);
    usage->SetAt("View", std::move(view));
    auto printing = std::make_unique<CPDF_Dictionary>();
    printing->SetAtName("PrintState", stateName[print]);
    usage->SetAt("Print", std::move(printing));
    auto element = std::make_unique<CPDF_Dictionary>();
    element->SetAtName("Subtype", kind == CPDF_FormObject::kBackground ? "BG" : "FG");
    usage->SetAt("PageElement", std::move(element));
    group->SetAt("Usage", std::move(usage));
    // The group becomes an indirect object before it is listed anywhere, because the lists below
    // hold references by number. On failure no list has been given an entry.
    const FX_DWORD number = document->AddIndirectObject(std::move(group));
    if (!number)
        return 0;
    groups->AddReference(document, number);
    CPDF_Dictionary* config = OwnDict(properties, "D");
    // The base state follows the screen flag, so a paper-only group is listed under OFF.
    OwnArray(config, screen ? "ON" : "OFF")->AddReference(document, number);
    // The display order is extended where the configuration has one but is not created for this
    // group.
    if (CPDF_Array* order = config->GetArrayBy("Order"))
        order->AddReference(document, number);
    for (const char* event : {"View", "Print"}) {
        CPDF_Array* listed = AutoStateGroups(config, event);
        if (!HoldsObject(listed, number))
            listed->AddReference(document, number);
    }
    return number;
}

// Writes the appearance flags into a watermark's or background's form: the layer when it
// does not show everywhere, and the keep-print-position mark in its tag.
void MarkAppearance(CPDF_Document* document, CPDF_FormObject* form, const DecorationPlacement& placement) {
    // Works on the dictionary of the form's stream, not on the form object, so pages whose forms
    // share a stream share these entries too. Kinds other than watermark and background are left
    // untouched.
    const int kind = form->GetDecorationKind();
    CPDF_Stream* stream = form->m_pForm ? form->m_pForm->GetFormStream() : nullptr;
    CPDF_Dictionary* dict = stream ? stream->GetDict() : nullptr;
    if (!dict || (kind != CPDF_FormObject::kWatermark && kind != CPDF_FormObject::kBackground))
        return;
    // A decoration visible everywhere needs no layer. The entry is removed and not just left out,
    // because a source stream handed in by a caller may still carry one from an earlier placement.
    if (placement.showWhenPrinting && placement.showOnScreen) {
        dict->RemoveAt("OC");
    } else if (const FX_DWORD layer =
                   DecorationLayer(document, kind, placement.showWhenPrinting, placement.showOnScreen)) {
        dict->SetAtReference("OC", document, layer);
    }
    // The mark goes into an existing tag; none is created for it. When the flag is off the key is
    // removed instead of written as false, which also clears an older mark on a reused stream.
    CPDF_Dictionary* piece = dict->GetDictBy("PieceInfo");
    CPDF_Dictionary* tag = piece ? piece->GetDictBy("ADBE_CompoundType") : nullptr;
    if (tag && placement.keepPrintPosition)
        tag->SetAtBoolean("KeepPrintPosition", true);
    else if (tag)
        tag->RemoveAt("KeepPrintPosition");
}

CPDF_Dictionary* PageResources(CPDF_Page* page) {
    return page ? page->m_pResources : nullptr;
}

}  // namespace


CPDF_Document* DocumentDecorations::Doc() const {
    return model_->Document();
}

// Asks the model for the family by its Latin-1 name, then for the model's default font. The result
// is null when neither is available, and both callers then give up before they remove anything for
// a watermark or place a box.
CPDF_Font* DocumentDecorations::DecorationFont(const QString& family) {
    if (CPDF_Font* font = model_->GetFont(family.toLatin1().constData(), false))
        return font;
    const QByteArray fallback = model_->AddDefaultFont();
    return fallback.isEmpty() ? nullptr : model_->GetFont(fallback.constData(), false);
}

// A watermark or background applied again replaces the one the pages had: the decorations of
// the kind go from every page that gets the new one, once, before anything is placed (a page
// listed twice keeps both new copies). Called only once the new decoration can be made, so a
// failed application leaves the old one.
void DocumentDecorations::RemoveReplaced(const QList<int>& pages, int kind, const std::function<bool(int)>& processed) {
    const int count = pages_->Count();
    QList<int> done;
    for (int page : pages) {
        // The range check matters beyond bounds: DeleteDecorations takes a negative index as the
        // whole document, so a stray -1 in the list would strip every page.
        if (page < 0 || page >= count || !processed(page) || done.contains(page))
            continue;
        done << page;
        DeleteDecorations(page, -1, QString(), kind);
    }
}

bool DocumentDecorations::CreateHeaderFooter(QList<int> pages, headers_and_footers definition, int batesStart,
                                             int singlePage) {
    CFX_DocLock lock(Doc());
    const int count = pages_->Count();
    pages_->CancelSessions();
    const bool single = singlePage >= 0;
    bool anyText = false;
    for (int k = 0; k < 6; ++k) {
        QString& text = definition.GetText(k);
        // On a single page an emptied text becomes a space. The box is then still processed, so
        // the old one at that position is deleted and a blank one takes its place.
        if (single && text.isEmpty())
            text = QStringLiteral(" ");
        TrimLeadingNewlines(text);
        anyText = anyText || !text.isEmpty();
    }
    // Having nothing to write counts as success, even without a document.
    if (!anyText)
        return true;
    if (!Doc())
        return false;
    CPDF_Font* font = DecorationFont(definition.fontFamily);
    if (!font || !font->GetFace())
        return false;
    std::unique_ptr<QFontSubset> subset = NewSubset(font);

    // Sorting makes Bates numbers rise with the pages whatever order the caller gave, and a page
    // listed twice takes one number. Pages 4, 1, 4 from 100 give page 1 number 100 and page 4
    // number 101.
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    int counters[6];
    bool bates[6];
    for (int k = 0; k < 6; ++k) {
        // Each position counts for itself from the same start, so two boxes with Bates numbers on
        // one page show the same number.
        counters[k] = batesStart;
        bates[k] = ContainsBatesNumber(definition.GetText(k));
    }
    // The number the last page shows, not the count of pages: with 10 pages and offset 5 the first
    // shows 5 and the last 14.
    const int pageCount = count + definition.pageOffset - 1;

    // What the first pass keeps of a page until the font is finished: content and place of each
    // box, and the settings they share.
    struct PageBoxes {
        int index = -1;
        QByteArray content[6];
        QRectF rect[6];
        QByteArray settings;
    };
    QList<PageBoxes> done;
    for (int page : pages) {
        if (page < 0 || page >= count)
            continue;
        // Pages that are not redone still use up their numbers, so the redone page keeps its own.
        // With pages 0 to 4 from 100 and page 3 alone redone, three pages are skipped and it gets
        // 103.
        if (single && page != singlePage) {
            for (int k = 0; k < 6; ++k)
                if (bates[k])
                    ++counters[k];
            continue;
        }
        PageBoxes boxes;
        boxes.index = page;
        const double width = pages_->Width(page), height = pages_->Height(page);
        for (int k = 0; k < 6; ++k) {
            const QString& text = definition.GetText(k);
            if (text.isEmpty())
                continue;
            if (single)
                DeleteDecorations(page, k, QString(), CPDF_FormObject::kHeader);
            // Macros are expanded in a copy, because the definition's text must keep them for the
            // next page.
            QString expanded = text;
            ExpandPageMacros(page + definition.pageOffset, pageCount, expanded);
            ExpandDateMacros(expanded);
            if (bates[k])
                ExpandBatesMacros(expanded, counters[k]++);
            // A blank text gets no underline; otherwise the space put in for an emptied box would
            // show as a short line.
            const bool underline = definition.underline && !text.simplified().isEmpty();
            const QPair<float, float> size = WriteDecorationText(boxes.content[k], font, subset.get(),
                                                                 float(definition.fontSize), definition.color,
                                                                 expanded, underline);
            const double w = size.first, h = size.second;
            // The remainder picks the column: 0 left, 1 centre, 2 right. On a page 600 wide, a
            // text 100 wide with margins of 72 starts at 72, 250 or 428.
            const double x = k % 3 == 0   ? definition.leftMargin
                             : k % 3 == 1 ? (width - w) / 2
                                          : width - definition.rightMargin - w;
            // Counted from the top of the page. The first three boxes are centred on the top
            // margin; the others begin at the bottom margin, at 764 on a page 800 high with a
            // margin of 36.
            const double y = k < 3 ? definition.topMargin - h / 2 : height - definition.bottomMargin;
            boxes.rect[k] = QRectF(x, y, w, h);
        }
        if (!single)
            WriteHeaderFooterXml(boxes.settings, definition, page);
        done << boxes;
    }
    // Must come between the two passes: the forms below are built and parsed with the font, which
    // by now has to be the reloaded one.
    FinishDecorationFont(Doc(), font, std::move(subset));

    const QString stamp = DecorationDateScope::Current();
    for (const PageBoxes& boxes : done) {
        // The boxes of a page carry the same settings document: they share its stream.
        FX_DWORD settingsStream = 0;
        for (int k = 0; k < 6; ++k) {
            // The same test as in the first pass, so that boxes for which no content was written
            // are skipped here too.
            if (definition.GetText(k).isEmpty())
                continue;
            std::unique_ptr<CPDF_FormObject> form =
                CreateHeaderFooterXObject(boxes.content[k], boxes.settings, font, boxes.rect[k], Doc(),
                                          PageResources(pages_->EnginePage(boxes.index)),
                                          pages_->Rotation(boxes.index), bates[k], stamp, &settingsStream);
            if (!form)
                continue;
            ParseForm(form.get(), nullptr);
            const QPointF corner = boxes.rect[k].topLeft();
            // The upper boxes hand over their top margin; the lower ones pass -1, as
            // PlaceDecoration does for its forms.
            pages_->AddFormObject(boxes.index, form, &corner, nullptr, nullptr, k < 3 ? definition.topMargin : -1.0);
            // A form object the page did not take goes with `form`.
        }
    }
    return true;
}

bool DocumentDecorations::CreateWatermark(QList<int> pages, WatermarkOptions options, int singlePage,
                                          CPDF_Stream* source) {
    DecorationDateScope application;
    CFX_DocLock lock(Doc());
    const int count = pages_->Count();
    // Sessions are left alone while the model is autosaving, unlike in the header and background
    // operations.
    if (!model_->IsAutosaving())
        pages_->CancelSessions();
    const bool single = singlePage >= 0;
    TrimLeadingNewlines(options.text);
    // As for headers, a space stands in for an emptied text, so the page's old watermark is
    // replaced by a blank one.
    if (single && options.text.isEmpty())
        options.text = QStringLiteral(" ");
    if (options.text.simplified().isEmpty())
        options.fontUnderline = false;
    DecorationPlacement placement = options.ToPlacement();
    placement.keepPrintPosition = options.keepPrintPosition;

    if (options.fromFile) {
        // A missing file does not return here but falls through to the end, where a single page
        // still loses its old watermark.
        if (!options.filePath.isEmpty() && QFile::exists(options.filePath))
            return InsertFileAsObject(pages, placement, CPDF_FormObject::kWatermark, singlePage, source);
    } else if (!options.text.isEmpty() && Doc()) {
        CPDF_Font* font = DecorationFont(options.fontName);
        if (!font || !font->GetFace())
            return false;
        std::unique_ptr<QFontSubset> subset = NewSubset(font);
        const float size = options.fontSize == 0 ? 10.0f : float(options.fontSize);
        // Indexed by position in the list, not by page number, so a page listed twice has a
        // content for each copy.
        QVector<QByteArray> contents(pages.size());
        // Every page gets the same text in the same font and size, so the block measured last
        // serves for all the forms.
        QPair<float, float> block{0.0f, 0.0f};
        auto processed = [&](int page) { return page >= 0 && page < count && (!single || page == singlePage); };
        for (int i = 0; i < pages.size(); ++i)
            if (processed(pages[i]))
                block = WriteDecorationText(contents[i], font, subset.get(), size, options.fontColor, options.text,
                                            options.fontUnderline);
        FinishDecorationFont(Doc(), font, std::move(subset));
        // Everything that can make the operation give up lies above this line, so the old
        // watermarks go only when new ones are ready to follow.
        RemoveReplaced(pages, CPDF_FormObject::kWatermark, processed);
        for (int i = 0; i < pages.size(); ++i) {
            if (!processed(pages[i]))
                continue;
            const int page = pages[i];
            std::unique_ptr<CPDF_FormObject> form =
                CreateDecorationXObject(contents[i], font, QRectF(0, 0, block.first, block.second), Doc(),
                                        PageResources(pages_->EnginePage(page)), CPDF_FormObject::kWatermark,
                                        pages_->Rotation(page));
            // The option is a percentage and the placement wants a fraction: 40 becomes 0.4. The
            // null target marks this as text, which decides the blend mode.
            PlaceDecoration(std::move(form), float(options.opacity) / 100.0f, placement, page, nullptr, 0);
        }
        return true;
    }
    // Reached when there is no usable file, text or document. The result is false because nothing
    // was placed, even if an old watermark was removed.
    if (single)
        DeleteDecorations(singlePage, -1, QString(), CPDF_FormObject::kWatermark);
    return false;
}

bool DocumentDecorations::CreateBackground(QList<int> pages, BackgroundOptions options, int singlePage,
                                           CPDF_Stream* source) {
    DecorationDateScope application;
    CFX_DocLock lock(Doc());
    const int count = pages_->Count();
    pages_->CancelSessions();
    const bool single = singlePage >= 0;
    const DecorationPlacement placement = WatermarkOptions::ToPlacement(options);
    if (options.fromFile) {
        if (!options.filePath.isEmpty() && QFile::exists(options.filePath))
            return InsertFileAsObject(pages, placement, CPDF_FormObject::kBackground, singlePage, source);
        if (single)
            DeleteDecorations(singlePage, -1, QString(), CPDF_FormObject::kBackground);
        return false;
    }
    if (!Doc())
        return false;
    // The filter need not check the page range, as RemoveReplaced does that itself.
    RemoveReplaced(pages, CPDF_FormObject::kBackground, [&](int page) { return !single || page == singlePage; });
    for (int page : pages) {
        if (page < 0 || page >= count || (single && page != singlePage))
            continue;
        // The colour fills the full page size, so each page gets a content of its own.
        const QRectF rect(0, 0, pages_->Width(page), pages_->Height(page));
        std::unique_ptr<CPDF_FormObject> form =
            CreateDecorationXObject(WriteColorFillContent(options.color, rect), nullptr, rect, Doc(),
                                    PageResources(pages_->EnginePage(page)), CPDF_FormObject::kBackground,
                                    pages_->Rotation(page));
        PlaceDecoration(std::move(form), float(options.opacity) / 100.0f, placement, page, nullptr, 0);
    }
    return true;
}

bool DocumentDecorations::InsertFileAsObject(QList<int> pages, DecorationPlacement placement, int kind,
                                             int singlePage, CPDF_Stream* source) {
    DecorationDateScope application;
    CFX_DocLock lock(Doc());
    const int count = pages_->Count();
    if (!Doc())
        return false;
    if (!source) {
        const std::wstring path = placement.filePath.toStdWString();
        // The placement counts file pages from 1, the loader from 0. A source passed in by the
        // caller skips the file altogether.
        source = CreateFormXObjectFromImage(Doc(), CFX_WideString(path.c_str()), placement.filePage - 1);
    }
    if (!source || !source->GetDict())
        return false;
    const CFX_FloatRect box = source->GetDict()->GetRectBy("BBox");
    const int sourceRotation = source->GetDict()->GetIntegerBy("Rotate");
    const QRectF target(0, 0, box.Width(), box.Height());
    const bool single = singlePage >= 0;
    // The form's Matrix holds the page rotation: pages of another rotation get a copy of their own.
    QHash<int, CPDF_Stream*> byRotation;
    bool placed = false;
    // Done once the source is known to be usable, so a file that cannot be loaded leaves the old
    // decorations in place.
    RemoveReplaced(pages, kind, [&](int page) { return !single || page == singlePage; });
    for (int page : pages) {
        if (page < 0 || page >= count || (single && page != singlePage))
            continue;
        const int rotation = pages_->Rotation(page);
        CPDF_Stream* stream = byRotation.value(rotation);
        if (!stream) {
            // The first rotation met uses the source itself and each further one a clone. Pages
            // turned 0, 90 and 0 degrees need one clone: the third page finds the source again.
            if (byRotation.isEmpty()) {
                stream = source;
            } else {
                // The clone is handed to the document, which owns it from then on; the map holds
                // plain pointers.
                const FX_DWORD num = Doc()->AddIndirectObject(source->Clone());
                CPDF_Object* copy = num ? Doc()->GetIndirectObject(num) : nullptr;
                stream = copy ? copy->AsStream() : nullptr;
            }
            if (!stream)
                continue;
            byRotation.insert(rotation, stream);
        }
        std::unique_ptr<CPDF_FormObject> form = CreateFilePageXObject(stream, Doc(), nullptr, kind, rotation, true);
        if (form && PlaceDecoration(std::move(form), placement.opacity, placement, page, &target, sourceRotation))
            placed = true;
    }
    return placed;
}

bool DocumentDecorations::PlaceDecoration(std::unique_ptr<CPDF_FormObject> form, float opacity,
                                          const DecorationPlacement& placement, int page, const QRectF* target,
                                          int sourceRotation) {
    if (!form || !form->m_pForm)
        return false;
    CFX_DocLock lock(Doc());
    if (form->m_GeneralState.IsNull() || form->m_GraphState.IsNull() || form->m_ColorState.IsNull() ||
        form->m_TextState.IsNull())
        form->DefaultStates();
    // Full opacity leaves the form's states as they are. Below it, fills and strokes get the same
    // alpha.
    if (opacity < 1.0f) {
        CPDF_GeneralStateData* state = form->m_GeneralState.GetModify();
        state->m_FillAlpha = opacity;
        state->m_StrokeAlpha = opacity;
        // Without a target the form is a text or a colour fill, and multiplying keeps the page
        // content under it visible. File pages keep their own blend mode.
        if (!target) {
            state->m_BlendMode = "Multiply";
            state->m_BlendType = FXDIB_BLEND_MULTIPLY;
        }
    }
    MarkAppearance(Doc(), form.get(), placement);
    CPDF_AllStates states;
    states.SetDefault();
    // The content is parsed with the form's general state, so the opacity has to be set before
    // this point.
    states.m_GeneralState = form->m_GeneralState;
    ParseForm(form.get(), &states);
    if (target && sourceRotation % 360 != 0) {
        // A source page shown turned is placed as it is shown: the whole form turns in its own
        // space, inside its box (width R, height T) moved back to the origin.
        const float r = float(target->width()), t = float(target->height());
        CFX_Matrix turn;
        // Brings any multiple of 90 into 0 to 3, negatives included: -90 gives 3 and 450 gives 1.
        switch (((sourceRotation / 90) % 4 + 4) % 4) {
            // For a box 200 wide and 100 high this sends (0, 0) to (0, 200) and (200, 0) to (0,
            // 0), so the turned box is 100 by 200 and starts at the origin again.
            case 1: turn = CFX_Matrix(0, -1, 1, 0, 0, r); break;
            case 2: turn = CFX_Matrix(-1, 0, 0, -1, r, t); break;
            case 3: turn = CFX_Matrix(0, 1, -1, 0, t, 0); break;
            default: break;
        }
        // The turn is applied first and the form's own matrix after it, because the shift back to
        // the origin is given in the form's own space.
        turn.Concat(form->m_FormMatrix);
        form->m_FormMatrix = turn;
    }
    // The turn changed the matrix after ParseForm had computed the box, so it is computed again.
    form->CalcBoundingBox();
    if (page < 0 || page >= pages_->Count())
        return false;
    pages_->AddFormObject(page, form, nullptr, &placement, target, -1.0);
    return true;
}

void DocumentDecorations::CollectHeaderFooterEntries(HeaderFooterEntries& entries) {
    CFX_DocLock lock(Doc());
    const int count = pages_->Count();
    for (int i = 0; i < count; ++i)
        pages_->CollectHeaderFooterEntries(i, entries);
}

bool DocumentDecorations::DeleteDecorations(int pageIndex, int position, const QString& key, int kind) {
    CFX_DocLock lock(Doc());
    const int count = pages_->Count();
    bool removed = false;
    for (int i = 0; i < count; ++i) {
        // A negative page index means every page. An index past the end matches none, and the
        // result is then false.
        if (pageIndex >= 0 && i != pageIndex)
            continue;
        if (pages_->RemoveDecorations(i, position, key, kind))
            removed = true;
    }
    return removed;
}

// ---- the model's side -------------------------------------------------------------------------

DocumentDecorations& DocumentModel::Decorations() {
    // Built on first use, on the pages set from outside or else on the engine pages, which this
    // call creates if needed. The object keeps the pointer, so it must be dropped whenever the
    // choice changes.
    if (!decorations_)
        decorations_ = std::make_unique<DocumentDecorations>(
            this, decorationPages_ ? decorationPages_ : static_cast<DecorationPages*>(&EnginePages()));
    return *decorations_;
}

void DocumentModel::SetDecorationPages(DecorationPages* pages) {
    decorationPages_ = pages;
    // The next call to Decorations builds a new object on the new pages; references taken before
    // this are no longer valid. Null goes back to the engine pages.
    decorations_.reset();
}

EnginePageSet& DocumentModel::EnginePages() {
    if (!enginePages_) {
        enginePages_ = std::make_unique<EnginePageSet>(document_);
        // The engine pages fill in for the model's pages and form handle where none is set; those
        // already set stay.
        if (!pages_)
            pages_ = enginePages_.get();
        if (!formHandle_)
            formHandle_ = enginePages_->FormHandle();
    }
    return *enginePages_;
}

void DocumentModel::DropEnginePages() {
    if (!enginePages_)
        return;
    // Pointers to the engine pages are cleared while the object still exists, since its form
    // handle is needed for the comparison. Pages and handles from elsewhere are kept.
    if (pages_ == enginePages_.get())
        pages_ = nullptr;
    if (formHandle_ && formHandle_ == enginePages_->FormHandle())
        formHandle_ = nullptr;
    // Without pages set from outside, the decorations work on the engine pages and would be left
    // with a dangling pointer.
    if (!decorationPages_)
        decorations_.reset();
    enginePages_.reset();
}
