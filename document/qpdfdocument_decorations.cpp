// Headers and footers, Bates numbers, watermarks and backgrounds applied to pages and removed
// again. Each operation holds the document's lock for its whole run, so a preview render on a
// pool thread never sees a half-built decoration.
#include <QFile>
#include <QHash>

#include <algorithm>
#include <functional>

#include "app/util/pdfdate.h"
#include "document/decorationobjects.h"
#include "document/headerfootermacros.h"
#include "document/qpdfdocument.h"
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
#include "document/pagecommands.h"

namespace {

const QList<PageWidget*>& WidgetList(const QList<PageWidget*>* given, const QList<PageWidget*>& own) {
    return given ? *given : own;
}

// Embeds the glyphs the application used as the font's program, then hands out a font loaded
// from that program, so that the decorations show the glyphs they will have in the file.
void FinishDecorationFont(CPDF_Document* document, CPDF_Font* font, std::unique_ptr<QFontSubset> subset) {
    EmbedTrueTypeFontAsCid(subset.get(), document);
    subset.reset();
    font->ReleaseCaches();
    font->SetSubsetOnSave(false);
    CPDF_DocPageData::FromDocument(document)->ReloadFont(font->GetFontDict());
}

std::unique_ptr<QFontSubset> NewSubset(CPDF_Font* font) {
    auto subset = std::make_unique<QFontSubset>(font->GetFace(), font->GetFontDictObjNum(), font);
    subset->SetEmbed(true);
    return subset;
}

void ParseForm(CPDF_FormObject* form, const CPDF_AllStates* states) {
    CPDF_ParseOptions options;
    form->m_pForm->ParseContent(states, nullptr, nullptr, &options);
    form->CalcBoundingBox();
}

// A watermark or background applied again replaces the one the pages had: the decorations of
// the kind go from every page that gets the new one, once, before anything is placed (a page
// listed twice keeps both new copies). Called only once the new decoration can be made, so a
// failed application leaves the old one.
void RemoveReplaced(QPDFDocument* document, const QList<int>& pages, int kind, int count,
                    const std::function<bool(int)>& processed, const QList<PageWidget*>* pageWidgets) {
    QList<int> done;
    for (int page : pages) {
        if (page < 0 || page >= count || !processed(page) || done.contains(page))
            continue;
        done << page;
        document->DeleteDecorations(page, -1, QString(), pageWidgets, kind);
    }
}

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
    const char* const stateName[2] = {"OFF", "ON"};
    CPDF_Dictionary* properties = OwnDict(root, "OCProperties");
    CPDF_Array* groups = OwnArray(properties, "OCGs");
    for (int i = 0; i < groups->GetCount(); ++i) {
        CPDF_Dictionary* group = groups->GetDictAt(i);
        CPDF_Dictionary* usage = group ? group->GetDictBy("Usage") : nullptr;
        CPDF_Dictionary* element = usage ? usage->GetDictBy("PageElement") : nullptr;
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
    const FX_DWORD number = document->AddIndirectObject(std::move(group));
    if (!number)
        return 0;
    groups->AddReference(document, number);
    CPDF_Dictionary* config = OwnDict(properties, "D");
    OwnArray(config, screen ? "ON" : "OFF")->AddReference(document, number);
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
    const int kind = form->GetDecorationKind();
    CPDF_Stream* stream = form->m_pForm ? form->m_pForm->GetFormStream() : nullptr;
    CPDF_Dictionary* dict = stream ? stream->GetDict() : nullptr;
    if (!dict || (kind != CPDF_FormObject::kWatermark && kind != CPDF_FormObject::kBackground))
        return;
    if (placement.showWhenPrinting && placement.showOnScreen) {
        dict->RemoveAt("OC");
    } else if (const FX_DWORD layer =
                   DecorationLayer(document, kind, placement.showWhenPrinting, placement.showOnScreen)) {
        dict->SetAtReference("OC", document, layer);
    }
    CPDF_Dictionary* piece = dict->GetDictBy("PieceInfo");
    CPDF_Dictionary* tag = piece ? piece->GetDictBy("ADBE_CompoundType") : nullptr;
    if (tag && placement.keepPrintPosition)
        tag->SetAtBoolean("KeepPrintPosition", true);
    else if (tag)
        tag->RemoveAt("KeepPrintPosition");
}

CPDF_Dictionary* PageResources(PageWidget* widget) {
    CPDF_Page* page = widget ? widget->GetEnginePage() : nullptr;
    return page ? page->m_pResources : nullptr;
}

}  // namespace

CPDF_Font* QPDFDocument::DecorationFont(const QString& family) {
    if (CPDF_Font* font = GetFont(family.toLatin1().constData(), false))
        return font;
    const QByteArray fallback = AddDefaultFont();
    return fallback.isEmpty() ? nullptr : GetFont(fallback.constData(), false);
}

bool QPDFDocument::CreateHeaderFooter(QList<int> pages, headers_and_footers definition, int batesStart,
                                      int singlePage, const QList<PageWidget*>* pageWidgets) {
    CFX_DocLock lock(Doc());
    const QList<PageWidget*>& widgets = WidgetList(pageWidgets, AllPages());
    CanselAllSesions();
    const bool single = singlePage >= 0;
    bool anyText = false;
    for (int k = 0; k < 6; ++k) {
        QString& text = definition.GetText(k);
        if (single && text.isEmpty())
            text = QStringLiteral(" ");
        TrimLeadingNewlines(text);
        anyText = anyText || !text.isEmpty();
    }
    if (!anyText)
        return true;
    if (!Doc())
        return false;
    CPDF_Font* font = DecorationFont(definition.fontFamily);
    if (!font || !font->GetFace())
        return false;
    std::unique_ptr<QFontSubset> subset = NewSubset(font);

    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    int counters[6];
    bool bates[6];
    for (int k = 0; k < 6; ++k) {
        counters[k] = batesStart;
        bates[k] = ContainsBatesNumber(definition.GetText(k));
    }
    const int pageCount = widgets.size() + definition.pageOffset - 1;

    struct PageBoxes {
        int index = -1;
        QByteArray content[6];
        QRectF rect[6];
        QByteArray settings;
    };
    QList<PageBoxes> done;
    for (int page : pages) {
        if (page < 0 || page >= widgets.size())
            continue;
        if (single && page != singlePage) {
            for (int k = 0; k < 6; ++k)
                if (bates[k])
                    ++counters[k];
            continue;
        }
        PageWidget* widget = widgets[page];
        PageBoxes boxes;
        boxes.index = page;
        const double width = widget->GetPageWidth(), height = widget->GetPageHeight();
        for (int k = 0; k < 6; ++k) {
            const QString& text = definition.GetText(k);
            if (text.isEmpty())
                continue;
            if (single)
                DeleteDecorations(page, k, QString(), pageWidgets, CPDF_FormObject::kHeader);
            QString expanded = text;
            ExpandPageMacros(page + definition.pageOffset, pageCount, expanded);
            ExpandDateMacros(expanded);
            if (bates[k])
                ExpandBatesMacros(expanded, counters[k]++);
            const bool underline = definition.underline && !text.simplified().isEmpty();
            const QPair<float, float> size = WriteDecorationText(boxes.content[k], font, subset.get(),
                                                                 float(definition.fontSize), definition.color,
                                                                 expanded, underline);
            const double w = size.first, h = size.second;
            const double x = k % 3 == 0   ? definition.leftMargin
                             : k % 3 == 1 ? (width - w) / 2
                                          : width - definition.rightMargin - w;
            const double y = k < 3 ? definition.topMargin - h / 2 : height - definition.bottomMargin;
            boxes.rect[k] = QRectF(x, y, w, h);
        }
        if (!single)
            WriteHeaderFooterXml(boxes.settings, definition, page);
        done << boxes;
    }
    FinishDecorationFont(Doc(), font, std::move(subset));

    const QString stamp = DecorationDateScope::Current();
    for (const PageBoxes& boxes : done) {
        PageWidget* widget = widgets[boxes.index];
        // The boxes of a page carry the same settings document: they share its stream.
        FX_DWORD settingsStream = 0;
        for (int k = 0; k < 6; ++k) {
            if (definition.GetText(k).isEmpty())
                continue;
            std::unique_ptr<CPDF_FormObject> form =
                CreateHeaderFooterXObject(boxes.content[k], boxes.settings, font, boxes.rect[k], Doc(),
                                          PageResources(widget), widget->GetRotation(), bates[k], stamp,
                                          &settingsStream);
            if (!form)
                continue;
            ParseForm(form.get(), nullptr);
            const QPointF corner = boxes.rect[k].topLeft();
            RunPageCommand(widget, PageCmd::AddFormObject, form, &corner, nullptr, nullptr, k < 3 ? definition.topMargin : -1.0);
            // A form object the page did not take goes with `form`.
        }
    }
    return true;
}

bool QPDFDocument::CreateWatermark(QList<int> pages, WatermarkOptions options, int singlePage,
                                   const QList<PageWidget*>* pageWidgets, CPDF_Stream* source) {
    DecorationDateScope application;
    CFX_DocLock lock(Doc());
    const QList<PageWidget*>& widgets = WidgetList(pageWidgets, AllPages());
    if (!model_->IsAutosaving())
        CanselAllSesions();
    const bool single = singlePage >= 0;
    TrimLeadingNewlines(options.text);
    if (single && options.text.isEmpty())
        options.text = QStringLiteral(" ");
    if (options.text.simplified().isEmpty())
        options.fontUnderline = false;
    DecorationPlacement placement = options.ToPlacement();
    placement.keepPrintPosition = options.keepPrintPosition;

    if (options.fromFile) {
        if (!options.filePath.isEmpty() && QFile::exists(options.filePath))
            return InsertFileAsObject(pages, placement, CPDF_FormObject::kWatermark, singlePage, pageWidgets, source);
    } else if (!options.text.isEmpty() && Doc()) {
        CPDF_Font* font = DecorationFont(options.fontName);
        if (!font || !font->GetFace())
            return false;
        std::unique_ptr<QFontSubset> subset = NewSubset(font);
        const float size = options.fontSize == 0 ? 10.0f : float(options.fontSize);
        QVector<QByteArray> contents(pages.size());
        QPair<float, float> block{0.0f, 0.0f};
        auto processed = [&](int page) {
            return page >= 0 && page < widgets.size() && (!single || page == singlePage);
        };
        for (int i = 0; i < pages.size(); ++i)
            if (processed(pages[i]))
                block = WriteDecorationText(contents[i], font, subset.get(), size, options.fontColor, options.text,
                                            options.fontUnderline);
        FinishDecorationFont(Doc(), font, std::move(subset));
        RemoveReplaced(this, pages, CPDF_FormObject::kWatermark, widgets.size(), processed, pageWidgets);
        for (int i = 0; i < pages.size(); ++i) {
            if (!processed(pages[i]))
                continue;
            PageWidget* widget = widgets[pages[i]];
            std::unique_ptr<CPDF_FormObject> form =
                CreateDecorationXObject(contents[i], font, QRectF(0, 0, block.first, block.second), Doc(),
                                        PageResources(widget), CPDF_FormObject::kWatermark, widget->GetRotation());
            PlaceDecoration(std::move(form), float(options.opacity) / 100.0f, placement, widget, nullptr, 0);
        }
        return true;
    }
    if (single)
        DeleteDecorations(singlePage, -1, QString(), pageWidgets, CPDF_FormObject::kWatermark);
    return false;
}

bool QPDFDocument::CreateBackground(QList<int> pages, BackgroundOptions options, int singlePage,
                                    const QList<PageWidget*>* pageWidgets, CPDF_Stream* source) {
    DecorationDateScope application;
    CFX_DocLock lock(Doc());
    const QList<PageWidget*>& widgets = WidgetList(pageWidgets, AllPages());
    CanselAllSesions();
    const bool single = singlePage >= 0;
    const DecorationPlacement placement = WatermarkOptions::ToPlacement(options);
    if (options.fromFile) {
        if (!options.filePath.isEmpty() && QFile::exists(options.filePath))
            return InsertFileAsObject(pages, placement, CPDF_FormObject::kBackground, singlePage, pageWidgets,
                                      source);
        if (single)
            DeleteDecorations(singlePage, -1, QString(), pageWidgets, CPDF_FormObject::kBackground);
        return false;
    }
    if (!Doc())
        return false;
    RemoveReplaced(this, pages, CPDF_FormObject::kBackground, widgets.size(),
                   [&](int page) { return !single || page == singlePage; }, pageWidgets);
    for (int page : pages) {
        if (page < 0 || page >= widgets.size() || (single && page != singlePage))
            continue;
        PageWidget* widget = widgets[page];
        const QRectF rect(0, 0, widget->GetPageWidth(), widget->GetPageHeight());
        std::unique_ptr<CPDF_FormObject> form =
            CreateDecorationXObject(WriteColorFillContent(options.color, rect), nullptr, rect, Doc(),
                                    PageResources(widget), CPDF_FormObject::kBackground, widget->GetRotation());
        PlaceDecoration(std::move(form), float(options.opacity) / 100.0f, placement, widget, nullptr, 0);
    }
    return true;
}

bool QPDFDocument::InsertFileAsObject(QList<int> pages, DecorationPlacement placement, int kind, int singlePage,
                                      const QList<PageWidget*>* pageWidgets, CPDF_Stream* source) {
    DecorationDateScope application;
    CFX_DocLock lock(Doc());
    const QList<PageWidget*>& widgets = WidgetList(pageWidgets, AllPages());
    if (!Doc())
        return false;
    if (!source) {
        const std::wstring path = placement.filePath.toStdWString();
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
    RemoveReplaced(this, pages, kind, widgets.size(), [&](int page) { return !single || page == singlePage; },
                   pageWidgets);
    for (int page : pages) {
        if (page < 0 || page >= widgets.size() || (single && page != singlePage))
            continue;
        PageWidget* widget = widgets[page];
        const int rotation = widget->GetRotation();
        CPDF_Stream* stream = byRotation.value(rotation);
        if (!stream) {
            if (byRotation.isEmpty()) {
                stream = source;
            } else {
                const FX_DWORD num = Doc()->AddIndirectObject(source->Clone());
                CPDF_Object* copy = num ? Doc()->GetIndirectObject(num) : nullptr;
                stream = copy ? copy->AsStream() : nullptr;
            }
            if (!stream)
                continue;
            byRotation.insert(rotation, stream);
        }
        std::unique_ptr<CPDF_FormObject> form =
            CreateFilePageXObject(stream, Doc(), nullptr, kind, rotation, true);
        if (form && PlaceDecoration(std::move(form), placement.opacity, placement, widget, &target, sourceRotation))
            placed = true;
    }
    return placed;
}

bool QPDFDocument::PlaceDecoration(std::unique_ptr<CPDF_FormObject> form, float opacity,
                                   const DecorationPlacement& placement, PageWidget* page, const QRectF* target,
                                   int sourceRotation) {
    if (!form || !form->m_pForm)
        return false;
    CFX_DocLock lock(Doc());
    if (form->m_GeneralState.IsNull() || form->m_GraphState.IsNull() || form->m_ColorState.IsNull() ||
        form->m_TextState.IsNull())
        form->DefaultStates();
    if (opacity < 1.0f) {
        CPDF_GeneralStateData* state = form->m_GeneralState.GetModify();
        state->m_FillAlpha = opacity;
        state->m_StrokeAlpha = opacity;
        if (!target) {
            state->m_BlendMode = "Multiply";
            state->m_BlendType = FXDIB_BLEND_MULTIPLY;
        }
    }
    MarkAppearance(Doc(), form.get(), placement);
    CPDF_AllStates states;
    states.SetDefault();
    states.m_GeneralState = form->m_GeneralState;
    ParseForm(form.get(), &states);
    if (target && sourceRotation % 360 != 0) {
        // A source page shown turned is placed as it is shown: the whole form turns in its own
        // space, inside its box (width R, height T) moved back to the origin.
        const float r = float(target->width()), t = float(target->height());
        CFX_Matrix turn;
        switch (((sourceRotation / 90) % 4 + 4) % 4) {
            case 1: turn = CFX_Matrix(0, -1, 1, 0, 0, r); break;
            case 2: turn = CFX_Matrix(-1, 0, 0, -1, r, t); break;
            case 3: turn = CFX_Matrix(0, 1, -1, 0, t, 0); break;
            default: break;
        }
        turn.Concat(form->m_FormMatrix);
        form->m_FormMatrix = turn;
    }
    form->CalcBoundingBox();
    if (!page)
        return false;
    RunPageCommand(page, PageCmd::AddFormObject, form, nullptr, &placement, target, -1.0);
    return true;
}

void QPDFDocument::CollectHeaderFooterEntries(std::shared_ptr<QMap<QString, ManageHeaderData>> entries) {
    if (!entries)
        return;
    CFX_DocLock lock(Doc());
    const QList<PageWidget*>& widgets = AllPages();
    for (int i = 0; i < widgets.size(); ++i)
        if (widgets[i])
            RunPageCommand(widgets[i], PageCmd::CollectHeaderFooterEntries, *entries, i);
}

bool QPDFDocument::DeleteDecorations(int pageIndex, int position, const QString& key,
                                     const QList<PageWidget*>* pageWidgets, int kind) {
    CFX_DocLock lock(Doc());
    const QList<PageWidget*>& widgets = WidgetList(pageWidgets, AllPages());
    bool removed = false;
    for (int i = 0; i < widgets.size(); ++i) {
        if (pageIndex >= 0 && i != pageIndex)
            continue;
        if (widgets[i] && RunPageCommand(widgets[i], PageCmd::RemoveDecorations, position, key, kind))
            removed = true;
    }
    return removed;
}
