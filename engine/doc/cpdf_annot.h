// Annotations of a page: one annotation (dictionary, subtype, rectangle, flags, appearance
// streams) and the page's list of them.
#pragma once

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/fx_coordinates.h"
#include "engine/core/fx_string.h"

class CPDF_Dictionary;
class CPDF_Document;
class CPDF_Form;
class CPDF_Page;
class CPDF_Stream;

// Annotation flags (/F).
constexpr int ANNOTFLAG_INVISIBLE = 1;
constexpr int ANNOTFLAG_HIDDEN = 2;
constexpr int ANNOTFLAG_PRINT = 4;
constexpr int ANNOTFLAG_NOZOOM = 8;
constexpr int ANNOTFLAG_NOROTATE = 16;
constexpr int ANNOTFLAG_NOVIEW = 32;
constexpr int ANNOTFLAG_READONLY = 64;
constexpr int ANNOTFLAG_LOCKED = 128;
constexpr int ANNOTFLAG_TOGGLENOVIEW = 256;
constexpr int ANNOTFLAG_LOCKEDCONTENTS = 512;

class CPDF_Annot {
public:
    enum AppearanceMode { Normal = 0, Rollover, Down };

    CPDF_Annot(CPDF_Dictionary* dict, CPDF_Document* doc);
    ~CPDF_Annot();
    CPDF_Annot(const CPDF_Annot&) = delete;
    CPDF_Annot& operator=(const CPDF_Annot&) = delete;

    CPDF_Dictionary* GetAnnotDict() const { return m_pAnnotDict; }
    CPDF_Document* GetDocument() const { return m_pDocument; }
    CFX_ByteString GetSubtype() const;
    // /Rect, normalised.
    CFX_FloatRect GetRect() const;
    FX_DWORD GetFlags() const;
    bool IsHidden() const { return (GetFlags() & ANNOTFLAG_HIDDEN) != 0; }
    bool IsReadOnly() const { return (GetFlags() & ANNOTFLAG_READONLY) != 0; }
    // Whether the annotation shows on screen (view) or on paper (print).
    bool IsVisibleForView() const;
    bool IsPrintable() const;
    // Whether /F flags let an annotation show on paper (printing) or on screen.
    static bool IsShownWithFlags(FX_DWORD flags, bool printing);
    CFX_WideString GetContents() const;
    CFX_WideString GetAuthor() const;
    CFX_WideString GetName() const;

    // The appearance stream of a mode: /AP /N (/R, /D fall back to /N); a state dictionary is
    // entered with /AS. Without /AS, a check box or radio button takes its state from /V (its
    // own or a parent's), and a dictionary of one state shows that state, unless asOnly is set
    // (the page renderer then draws nothing, as for any state it cannot name). Null when there
    // is none.
    CPDF_Stream* GetAPStream(AppearanceMode mode) const;
    static CPDF_Stream* GetAnnotAP(const CPDF_Dictionary* annotDict, AppearanceMode mode, bool asOnly = false);

    // The appearance stream of a mode parsed into a form with its page objects, in the form's
    // own space (its /Matrix is not applied). Resources missing from the form come from the
    // page. Parsed once and kept until ClearCachedAP; null when the mode has no appearance.
    CPDF_Form* GetAPForm(const CPDF_Page* page, AppearanceMode mode);
    // Drops the parsed appearance forms, so that rewritten appearance streams are read again.
    void ClearCachedAP();

private:
    CPDF_Dictionary* m_pAnnotDict;
    CPDF_Document* m_pDocument;
    // Parsed appearances by stream: modes (and /AS states) that share a stream share its form.
    std::map<const CPDF_Stream*, std::unique_ptr<CPDF_Form>> m_APMap;
};

class CPDF_AnnotList {
public:
    CPDF_AnnotList() = default;
    // The annotations of a page dictionary's /Annots (each dictionary once).
    CPDF_AnnotList(CPDF_Document* doc, CPDF_Dictionary* pageDict);
    // Any page type that exposes GetDocument() and GetPageDict().
    template <class Page, class = decltype(std::declval<Page>().GetPageDict())>
    explicit CPDF_AnnotList(Page* page) : CPDF_AnnotList(page->GetDocument(), page->GetPageDict()) {}

    int Count() const { return static_cast<int>(m_Annots.size()); }
    CPDF_Annot* GetAt(int index) const;
    // Adds an annotation of the document; returns it.
    CPDF_Annot* Add(CPDF_Dictionary* annotDict);
    void RemoveAll() { m_Annots.clear(); }
    // The topmost annotation whose rectangle contains the point, optionally of one subtype.
    CPDF_Annot* GetAnnotAtPoint(float x, float y, const CFX_ByteString& subtype = CFX_ByteString()) const;

    // Bound on the annotations read from one page.
    static constexpr int kMaxAnnots = 100000;

private:
    CPDF_Document* m_pDocument = nullptr;
    std::vector<std::unique_ptr<CPDF_Annot>> m_Annots;
};
