// The text of a page: characters in reading order with Unicode, boxes, font size and origin;
// generated blanks and line feeds between words and lines; selection rectangles.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "engine/core/fx_coordinates.h"
#include "engine/core/fx_string.h"

class CPDF_Page;
class CPDF_PageObject;
class CPDF_TextObject;
class CPDF_PageObjectList;

// Kinds of characters.
constexpr int FPDFTEXT_CHAR_NORMAL = 0;
constexpr int FPDFTEXT_CHAR_GENERATED = 1;  // a blank or line feed the page text inserts
constexpr int FPDFTEXT_CHAR_HYPHEN = 3;     // a hyphen at the end of a line
constexpr int FPDFTEXT_CHAR_PIECE = 4;      // part of one glyph that stands for several letters

struct PAGECHAR_INFO {
    wchar_t m_Unicode = 0;
    uint32_t m_CharCode = 0;
    int m_Flag = FPDFTEXT_CHAR_NORMAL;
    float m_FontSize = 0;
    float m_OriginX = 0;
    float m_OriginY = 0;
    CFX_FloatRect m_CharBox;
    CPDF_TextObject* m_pTextObj = nullptr;
};

class IPDF_TextPage {
public:
    virtual ~IPDF_TextPage() = default;
    // A text page over a loaded page; its content is parsed when needed.
    static std::unique_ptr<IPDF_TextPage> CreateTextPage(CPDF_Page* page, int flags = 0);

    virtual bool ParseTextPage() = 0;
    virtual bool IsParsed() const = 0;
    virtual int CountChars() const = 0;
    virtual bool GetCharInfo(int index, PAGECHAR_INFO* info) const = 0;
    virtual int GetIndexAtPos(float x, float y, float xTolerance, float yTolerance) const = 0;
    virtual int GetWordBreak(int index, int direction) const = 0;
    virtual int GetLineBoundary(int index, int direction) const = 0;
    virtual int GetDragEnd(int startIndex,
                           const CFX_PointF& startPoint,
                           const CFX_PointF& currentPoint,
                           float xTolerance,
                           float yTolerance) const = 0;
    virtual int GetContextStart(int index) const = 0;
    virtual std::vector<CFX_FloatRect> GetRectArray(int start, int count) const = 0;
    virtual int CountRects(int start, int count) = 0;
    virtual bool GetRect(int index, float* left, float* top, float* right, float* bottom) const = 0;
    virtual CFX_WideString GetPageText(int start = 0, int count = -1) const = 0;
    virtual CFX_WideString GetTextByRect(const CFX_FloatRect& rect) const = 0;
    virtual std::vector<CFX_FloatRect> GetRectsArrayByRect(const CFX_FloatRect& rect) const = 0;
};

class CPDF_TextPage : public IPDF_TextPage {
public:
    explicit CPDF_TextPage(CPDF_Page* page, int flags = 0);
    ~CPDF_TextPage() override;

    bool ParseTextPage() override;
    bool IsParsed() const override { return m_bParsed; }
    int CountChars() const override { return static_cast<int>(m_Chars.size()); }
    bool GetCharInfo(int index, PAGECHAR_INFO* info) const override;
    int GetIndexAtPos(float x, float y, float xTolerance, float yTolerance) const override;
    int GetWordBreak(int index, int direction) const override;
    int GetLineBoundary(int index, int direction) const override;
    int GetDragEnd(int startIndex,
                   const CFX_PointF& startPoint,
                   const CFX_PointF& currentPoint,
                   float xTolerance,
                   float yTolerance) const override;
    int GetContextStart(int index) const override;
    std::vector<CFX_FloatRect> GetRectArray(int start, int count) const override;
    int CountRects(int start, int count) override;
    bool GetRect(int index, float* left, float* top, float* right, float* bottom) const override;
    CFX_WideString GetPageText(int start = 0, int count = -1) const override;
    CFX_WideString GetTextByRect(const CFX_FloatRect& rect) const override;
    std::vector<CFX_FloatRect> GetRectsArrayByRect(const CFX_FloatRect& rect) const override;

    const std::vector<PAGECHAR_INFO>& GetChars() const { return m_Chars; }
    // The page's text as it is read: GetPageText() with every word that a hyphen breaks at a
    // line end given whole (the hyphen left out, the line ending after the word). The character
    // indices of the other functions stay those of GetPageText().
    CFX_WideString GetReadingText() const;

    // Objects drawn over the page besides its content (annotation appearances), placed by
    // `matrix` into page space and read with it: after the page's text on the baseline where
    // the overlay's text begins just after it, else after all of the page's text. Call before
    // ParseTextPage; the list must outlive the text page.
    void AddOverlay(const CPDF_PageObjectList* list, const CFX_Matrix& matrix);

    // Characters read from one page at most; a hostile content stream cannot grow it further.
    static constexpr size_t kMaxChars = 4000000;

private:
    struct RawChar;
    void CollectObjects(const CPDF_PageObjectList* list,
                        const CFX_Matrix& matrix,
                        int depth,
                        std::vector<RawChar>& out);
    void CollectText(CPDF_TextObject* text, const CFX_Matrix& matrix, std::vector<RawChar>& out);
    static void ReplaceWithActualText(std::vector<RawChar>& out, size_t start, const CFX_WideString& text);
    void BuildText(std::vector<RawChar>& raw);
    void ReorderRightToLeft(size_t lineStart);
    // Whether the character at index is a hyphen that breaks a word at a line end.
    bool JoinsNextLine(int index) const;

    CPDF_Page* m_pPage;
    int m_Flags;
    bool m_bParsed = false;
    std::vector<PAGECHAR_INFO> m_Chars;
    std::vector<CFX_FloatRect> m_SelRects;
    std::vector<std::pair<const CPDF_PageObjectList*, CFX_Matrix>> m_Overlays;
};
