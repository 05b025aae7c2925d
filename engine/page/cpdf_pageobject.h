// Page objects: text, path, image, shading and form objects with their graphic states.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/fx_coordinates.h"
#include "engine/core/fx_path.h"
#include "engine/page/cpdf_graphicstates.h"

class CPDF_Form;
class CPDF_Image;
class CPDF_ShadingPattern;

// Graphic states as the content parser tracks them while it walks a stream.
struct CPDF_AllStates;

class CPDF_PageObject {
public:
    enum Type { TEXT = 1, PATH = 2, IMAGE = 3, SHADING = 4, FORM = 5 };

    virtual ~CPDF_PageObject();
    virtual Type GetType() const = 0;
    bool IsText() const { return GetType() == TEXT; }
    bool IsPath() const { return GetType() == PATH; }
    bool IsImage() const { return GetType() == IMAGE; }
    bool IsShading() const { return GetType() == SHADING; }
    bool IsForm() const { return GetType() == FORM; }

    // Transforms the object (its matrix or geometry) and its clip path.
    virtual void Transform(const CFX_Matrix& matrix) = 0;
    // Recomputes m_Left..m_Top.
    virtual void CalcBoundingBox() = 0;
    void RecalcBBox() { CalcBoundingBox(); }
    virtual std::unique_ptr<CPDF_PageObject> Clone() const = 0;
    // Copies the content of another object of the same type; false when the types differ.
    bool CopyFrom(const CPDF_PageObject* other);

    // Fresh colour, graph, general and text states.
    void DefaultStates();
    void CopyStates(const CPDF_PageObject& other);
    CFX_FloatRect GetBBox() const { return CFX_FloatRect(m_Left, m_Bottom, m_Right, m_Top); }

    float m_Left = 0;
    float m_Right = 0;
    float m_Bottom = 0;
    float m_Top = 0;
    CPDF_ClipPath m_ClipPath;
    CPDF_ColorState m_ColorState;
    CPDF_GraphState m_GraphState;
    CPDF_GeneralState m_GeneralState;
    CPDF_TextState m_TextState;
    CPDF_ContentMark m_ContentMark;

protected:
    CPDF_PageObject() = default;
    virtual void CopyData(const CPDF_PageObject* other) = 0;
    void CopyBase(const CPDF_PageObject& other);
    void TransformClipPath(const CFX_Matrix& matrix);
};

// ---- Text -------------------------------------------------------------------------------------

struct CPDF_TextObjectItem {
    uint32_t m_CharCode = 0;
    float m_OriginX = 0;
    float m_OriginY = 0;
};

class CPDF_TextObject final : public CPDF_PageObject {
public:
    static constexpr uint32_t kKerningCode = 0xFFFFFFFF;

    CPDF_TextObject();
    ~CPDF_TextObject() override;
    Type GetType() const override { return TEXT; }
    void Transform(const CFX_Matrix& matrix) override;
    void CalcBoundingBox() override;
    std::unique_ptr<CPDF_PageObject> Clone() const override;

    // Items: char codes with kerning entries (kKerningCode) between them.
    int CountItems() const { return static_cast<int>(m_CharCodes.size()); }
    // Characters, kerning entries excluded.
    int CountChars() const;
    uint32_t GetItemCode(int i) const { return i >= 0 && i < CountItems() ? m_CharCodes[i] : 0; }
    // Stored position that follows item i (text space, unscaled by the font size).
    float GetItemPos(int i) const { return i >= 0 && i < int(m_CharPos.size()) ? m_CharPos[i] : 0; }
    const std::vector<uint32_t>& GetCharCodes() const { return m_CharCodes; }
    const std::vector<float>& GetCharPositions() const { return m_CharPos; }
    // Kerning amount of a kerning entry (thousandths of text space, as in TJ).
    float GetKerning(int item) const;
    // Character i (kerning excluded): its code, the kerning that follows it, its Unicode (low 16
    // bits of its slot, 0 when none), origin x (the stored position of the item before it, 0 for
    // the first) and y (its vertical offset, 0 for the first).
    void GetCharInfo(int index, uint32_t* code, float* kerning, uint32_t* unicode, float* x, float* y) const;
    // The same for the item (not a kerning entry) at `item`, without counting characters: walking
    // the items with this is linear where GetCharInfo over every index is not.
    void GetItemCharInfo(int item, uint32_t* code, float* kerning, uint32_t* unicode, float* x, float* y) const;
    void GetItemInfo(int index, CPDF_TextObjectItem* info) const;
    // Box of the character at item `item` in user space, as GetCharBox gives it by character
    // index; callers that walk the items avoid GetCharBox's walk from the start.
    CFX_FloatRect GetItemBox(int item) const;

    float GetPosX() const { return m_PosX; }
    float GetPosY() const { return m_PosY; }
    // Text matrix: the text state's a b c d with the position as e f.
    CFX_Matrix GetTextMatrix() const;
    void SetTextMatrix(const CFX_Matrix& matrix);
    void SetPosition(float x, float y);

    // Replaces the items with codes at explicit positions (no kerning).
    void SetText(int n, const uint32_t* codes, const float* positions);
    void SetSegments(const CFX_ByteString* segments, const float* kernings, int nSegments);
    // Items with kerning, as the content parser makes them: positions[i] follows item i. The
    // bounds are left as they were: RecalcPositionData (or CalcBoundingBox) sets them.
    void SetItems(std::vector<uint32_t> codes, std::vector<float> positions, std::vector<float> kernings);
    // Recomputes the item positions from the glyph widths (keeping the stored offsets of an
    // edited object) and the bounds.
    void RecalcPositionData();
    // The positions alone, bounds untouched: for content parsed only for its text, whose road
    // never reads the objects' bounds (and so never needs the glyph boxes of the font program).
    void RecalcPositions();

    // Vertical offset of each item in text space; element 0 unused. Empty when none.
    const std::vector<float>& GetVertOffsets() const { return m_VertOffsets; }
    const std::vector<uint32_t>& GetCharUnicodes() const { return m_CharUnicodes; }
    uint32_t GetCharUnicode(int item) const {
        return item >= 0 && item < int(m_CharUnicodes.size()) ? m_CharUnicodes[item] : 0;
    }
    // Unicode of each item from the font (parsing fills it when the font is loaded).
    void SetCharUnicodes(std::vector<uint32_t> unicodes) { m_CharUnicodes = std::move(unicodes); }
    bool IsEdited() const { return m_bEdited; }
    bool IsPerCharPlacement() const { return m_bPerCharPlacement; }
    void SetPerCharPlacement(bool value) { m_bPerCharPlacement = value; }
    // Stores n edited characters as 2n items (each code followed by a kerning entry, both with
    // the vertical offset ys[i]/|yUnit| and the Unicode); sets the edited and per-character
    // flags. n = 0 leaves an empty edited object.
    void SetEditedChars(int n,
                        const uint32_t* codes,
                        const float* xs,
                        const float* ys,
                        const uint32_t* unicodes);
    // Grows the bounds by the last character's vertical offset for a page rotated by rotation
    // quarter turns.
    void ExtendBoundsForLines(int rotation);

    // Width of an item in text space units of 1/1000 em, from the font (or the font dictionary
    // while no font object is loaded).
    float GetCharWidth(uint32_t code) const;
    // The text is laid out top to bottom (a vertical-writing font): characters advance by the
    // font's vertical metrics, their origins are the vertical offsets, x stays 0.
    bool IsVertWriting() const;
    // Box of character i (kerning excluded) in user space: the glyph box of the font program,
    // or the advance width by the font's ascent and descent for glyphs without outline.
    CFX_FloatRect GetCharBox(int index) const;
    // How far the text moves the pen, in text space: along x for horizontal writing (the
    // position after the last item), along y (negative: down) for vertical writing.
    float GetTextAdvance() const;

    // Clip text (render modes 4-7) keeps the text matrix relative to the page.
    float m_PosX = 0;
    float m_PosY = 0;

private:
    void CopyData(const CPDF_PageObject* other) override;
    void CalcPositionsFromWidths();
    // Box of the item at `item` in text space.
    CFX_FloatRect ItemBox(int item) const;
    // Vertical advance of a code in text space (negative: down), spacing included.
    float VertAdvance(uint32_t code) const;

    std::vector<uint32_t> m_CharCodes;
    std::vector<float> m_CharPos;   // position after item i
    std::vector<float> m_Kernings;  // per item; only kerning entries use it
    std::vector<float> m_VertOffsets;
    std::vector<uint32_t> m_CharUnicodes;
    bool m_bEdited = false;
    bool m_bPerCharPlacement = false;
};

// ---- Path -------------------------------------------------------------------------------------

class CPDF_PathObject final : public CPDF_PageObject {
public:
    CPDF_PathObject();
    ~CPDF_PathObject() override;
    Type GetType() const override { return PATH; }
    void Transform(const CFX_Matrix& matrix) override;
    void CalcBoundingBox() override;
    std::unique_ptr<CPDF_PageObject> Clone() const override;

    CFX_PathData m_Path;
    int m_FillType = 0;  // FXFILL_NONE, FXFILL_ALTERNATE, FXFILL_WINDING
    bool m_bStroke = false;
    CFX_Matrix m_Matrix;

private:
    void CopyData(const CPDF_PageObject* other) override;
};

// ---- Image ------------------------------------------------------------------------------------

class CPDF_ImageObject final : public CPDF_PageObject {
public:
    CPDF_ImageObject();
    ~CPDF_ImageObject() override;
    Type GetType() const override { return IMAGE; }
    void Transform(const CFX_Matrix& matrix) override;
    void CalcBoundingBox() override;
    std::unique_ptr<CPDF_PageObject> Clone() const override;

    CFX_Matrix m_Matrix;
    std::shared_ptr<CPDF_Image> m_pImage;

private:
    void CopyData(const CPDF_PageObject* other) override;
};

// ---- Shading ----------------------------------------------------------------------------------

class CPDF_ShadingObject final : public CPDF_PageObject {
public:
    CPDF_ShadingObject();
    ~CPDF_ShadingObject() override;
    Type GetType() const override { return SHADING; }
    void Transform(const CFX_Matrix& matrix) override;
    void CalcBoundingBox() override;
    std::unique_ptr<CPDF_PageObject> Clone() const override;

    std::shared_ptr<CPDF_ShadingPattern> m_pShading;
    CFX_Matrix m_Matrix;

private:
    void CopyData(const CPDF_PageObject* other) override;
};

// ---- Form -------------------------------------------------------------------------------------

class CPDF_FormObject final : public CPDF_PageObject {
public:
    // Decoration kinds recognised from /PieceInfo /ADBE_CompoundType /Private.
    enum DecorationKindValue {
        kNotDecoration = 0,
        kHeader = 1,
        kWatermark = 2,
        kBackground = 3,
        kHTML = 5,
        kBatesN = 6
    };

    CPDF_FormObject();
    ~CPDF_FormObject() override;
    Type GetType() const override { return FORM; }
    void Transform(const CFX_Matrix& matrix) override;
    void CalcBoundingBox() override;
    std::unique_ptr<CPDF_PageObject> Clone() const override;

    // Form objects share their parsed form when cloned.
    std::shared_ptr<CPDF_Form> m_pForm;
    CFX_Matrix m_FormMatrix;

    bool IsFormChanged() const { return m_bContentChanged; }
    void SetFormChanged(bool changed = true) { m_bContentChanged = changed; }
    int GetDecorationKind() const { return m_DecorationKind; }
    void SetDecorationKind(int kind) { m_DecorationKind = kind; }
    void ClearDecorationKind() { m_DecorationKind = -1; }
    // Kind of a form XObject from its /PieceInfo (0 when it is not a decoration).
    static int DecorationKindOf(const CPDF_Dictionary* formDict);

private:
    void CopyData(const CPDF_PageObject* other) override;
    bool m_bContentChanged = false;
    int m_DecorationKind = 0;
};
