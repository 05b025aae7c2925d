// Pages and form XObjects: holders of an ordered page-object list parsed from content streams.
#pragma once

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/core/fx_coordinates.h"
#include "engine/core/fx_privatedata.h"
#include "engine/page/cpdf_pageobject.h"

class CPDF_Dictionary;
class CPDF_Document;
class CPDF_Stream;
struct CPDF_AllStates;

struct CPDF_ParseOptions {
    // Only what a text extraction reads: text objects (no paths or images), without bounds.
    bool m_bTextOnly = false;
    bool m_bMarkedContent = true;
    // Form XObjects become form objects (true) or are flattened into the holder (false).
    bool m_bSeparateForm = true;
    bool m_bDecodeInlineImage = false;
    // Follows the content's saves and open syntax for a later edit to close (false: a page only
    // read, its open-save count then unknown).
    bool m_bScanContentEnd = true;
};

// What a Type3 glyph procedure declared with d0 or d1.
struct CPDF_Type3GlyphInfo {
    bool m_bColored = true;  // d0: the glyph sets its own colours
    float m_Width = 0;
    CFX_FloatRect m_BBox;
    bool m_bSeen = false;
};

// Ordered page-object list.
class CPDF_PageObjectList {
public:
    int GetCount() const { return static_cast<int>(m_Objects.size()); }
    bool IsEmpty() const { return m_Objects.empty(); }
    CPDF_PageObject* GetObjectAt(int index) const {
        return index >= 0 && index < GetCount() ? m_Objects[index].get() : nullptr;
    }
    // Appends and returns the position.
    int Append(std::unique_ptr<CPDF_PageObject> obj);
    void InsertAtHead(std::unique_ptr<CPDF_PageObject> obj);
    // Inserts so that the object lands at index (clamped).
    void InsertAt(int index, std::unique_ptr<CPDF_PageObject> obj);
    int IndexOf(const CPDF_PageObject* obj) const;
    std::unique_ptr<CPDF_PageObject> RemoveAt(int index);
    std::unique_ptr<CPDF_PageObject> Remove(const CPDF_PageObject* obj);
    bool Move(int from, int to);
    void Clear() { m_Objects.clear(); }
    std::vector<std::unique_ptr<CPDF_PageObject>>::const_iterator begin() const { return m_Objects.begin(); }
    std::vector<std::unique_ptr<CPDF_PageObject>>::const_iterator end() const { return m_Objects.end(); }

private:
    std::vector<std::unique_ptr<CPDF_PageObject>> m_Objects;
};

class CPDF_PageObjectHolder {
public:
    virtual ~CPDF_PageObjectHolder();

    CPDF_Document* GetDocument() const { return m_pDocument; }
    CPDF_Dictionary* GetFormDict() const { return m_pFormDict; }
    CPDF_Dictionary* GetPageDict() const { return m_pFormDict; }
    CPDF_PageObjectList* GetPageObjectList() { return &m_PageObjectList; }
    const CPDF_PageObjectList* GetPageObjectList() const { return &m_PageObjectList; }
    int CountObjects() const { return m_PageObjectList.GetCount(); }
    CPDF_PageObject* GetObjectAt(int i) const { return m_PageObjectList.GetObjectAt(i); }
    bool IsParsed() const { return m_bParsed; }

    bool BackgroundAlphaNeeded() const { return m_bBackgroundAlphaNeeded; }
    void SetBackgroundAlphaNeeded(bool needed) { m_bBackgroundAlphaNeeded = needed; }
    // /Group /S /Transparency on this page or form (and whether it is isolated / knockout).
    bool HasTransparencyGroup() const { return m_bTransparencyGroup; }
    bool IsIsolatedGroup() const { return m_bIsolated; }
    bool IsKnockoutGroup() const { return m_bKnockout; }
    // Union of the objects' bounds.
    CFX_FloatRect CalcBoundingBox() const;
    // Drops the parsed objects; they are parsed again on the next ParseContent.
    void ReleaseParsedContent();
    // How the parsed content ends: the q it leaves open (-1 when it was not parsed whole), so
    // that content added after it can first restore the state it began with; and the bytes that
    // close what else it leaves open (a string, array, dictionary or inline image that damage
    // left unclosed, a text object), to stand before the Q that restore it, so that the added
    // content is read as its own. Set to 0 and cleared by whoever closes them.
    int GetOpenSaveCount() const { return m_OpenSaves; }
    void SetOpenSaveCount(int count) { m_OpenSaves = count; }
    const std::string& GetContentCloser() const { return m_ContentCloser; }
    void ClearContentCloser() { m_ContentCloser.clear(); }

    CPDF_Dictionary* m_pPageResources = nullptr;
    CPDF_Dictionary* m_pResources = nullptr;

protected:
    CPDF_PageObjectHolder() = default;
    void LoadTransparencyInfo();
    // Concatenated content data of a stream or array of streams.
    static std::vector<uint8_t> ReadContent(const CPDF_Object* contents);

    CPDF_Document* m_pDocument = nullptr;
    CPDF_Dictionary* m_pFormDict = nullptr;
    CPDF_PageObjectList m_PageObjectList;
    bool m_bParsed = false;
    bool m_bBackgroundAlphaNeeded = false;
    bool m_bTransparencyGroup = false;
    bool m_bIsolated = false;
    bool m_bKnockout = false;
    int m_OpenSaves = -1;
    std::string m_ContentCloser;
    friend class CPDF_StreamContentParser;
};

class CPDF_Page : public CPDF_PageObjectHolder {
public:
    CPDF_Page();
    CPDF_Page(CPDF_Document* doc, CPDF_Dictionary* pageDict, bool bPageCache = false);
    ~CPDF_Page() override;

    void Load(CPDF_Document* doc, CPDF_Dictionary* pageDict, bool bPageCache = false);
    void ParseContent(const CPDF_ParseOptions* options = nullptr);

    float GetPageWidth() const { return m_PageWidth; }
    float GetPageHeight() const { return m_PageHeight; }
    CFX_FloatRect GetPageBBox() const { return m_BBox; }
    const CFX_Matrix& GetPageMatrix() const { return m_PageMatrix; }
    int GetPageRotation() const { return m_Rotation; }
    // Page space to the device rectangle (x, y, w, h) with the page's rotation plus `rotate`
    // quarter turns.
    void GetDisplayMatrix(CFX_Matrix& matrix, int xPos, int yPos, int xSize, int ySize, int rotate) const;
    // A page attribute, inherited through the page tree.
    CPDF_Object* GetPageAttr(const CFX_ByteString& name) const;

    // Geometry the caller sets for a while and restores.
    void SetPageWidth(float width) { m_PageWidth = width; }
    void SetPageHeight(float height) { m_PageHeight = height; }
    void SetPageMatrix(const CFX_Matrix& matrix) { m_PageMatrix = matrix; }
    void SetPageBBox(const CFX_FloatRect& box) { m_BBox = box; }
    // Recomputes width, height, rotation, page matrix and box from MediaBox, CropBox, Rotate.
    void RecalcGeometry();

    void SetPrivateData(void* key, void* data, PD_CALLBACK_FREEDATA freeFn) {
        m_PrivateData.SetPrivateData(key, data, freeFn);
    }
    void SetPrivateData(uintptr_t key, void* data, PD_CALLBACK_FREEDATA freeFn) {
        m_PrivateData.SetPrivateData(key, data, freeFn);
    }
    void* GetPrivateData(void* key) const { return m_PrivateData.GetPrivateData(key); }
    void* GetPrivateData(uintptr_t key) const { return m_PrivateData.GetPrivateData(key); }
    bool RemovePrivateData(void* key) { return m_PrivateData.RemovePrivateData(key); }
    bool RemovePrivateData(uintptr_t key) { return m_PrivateData.RemovePrivateData(key); }
    // The render context lives in private data key 1.
    void ClearRenderContext() { m_PrivateData.RemovePrivateData(uintptr_t(1)); }
    // Drops what rendering left on the page: the render context and the cached type-3 glyph
    // and form parses hanging off it. The parsed objects stay (ReleaseParsedContent drops them).
    void ClearRenderCache();

private:
    float m_PageWidth = 0;
    float m_PageHeight = 0;
    CFX_FloatRect m_BBox;
    CFX_Matrix m_PageMatrix;
    int m_Rotation = 0;
    CFX_PrivateData m_PrivateData;
};

class CPDF_Form : public CPDF_PageObjectHolder {
public:
    // stream: the form XObject (or pattern cell, or Type3 glyph procedure). Resources are taken
    // from its dictionary, else the parent resources, else the page resources.
    CPDF_Form(CPDF_Document* doc,
              CPDF_Dictionary* pageResources,
              CPDF_Stream* stream,
              CPDF_Dictionary* parentResources = nullptr);
    ~CPDF_Form() override;

    // graphicStates: the states to start from (null: defaults); parentMatrix: the form's
    // placement; type3Char: filled from d0/d1 when parsing a glyph procedure; level: nesting
    // depth so far.
    void ParseContent(const CPDF_AllStates* graphicStates,
                      const CFX_Matrix* parentMatrix,
                      CPDF_Type3GlyphInfo* type3Char,
                      const CPDF_ParseOptions* options,
                      int level = 0);
    // Same, with the set of forms already being parsed on this path (cycle guard).
    void ParseContent(const CPDF_AllStates* graphicStates,
                      const CFX_Matrix* parentMatrix,
                      CPDF_Type3GlyphInfo* type3Char,
                      const CPDF_ParseOptions* options,
                      int level,
                      std::unordered_set<const CPDF_Stream*>* parsing);
    CPDF_Stream* GetFormStream() const { return m_pFormStream; }

private:
    CPDF_Stream* m_pFormStream;
};
