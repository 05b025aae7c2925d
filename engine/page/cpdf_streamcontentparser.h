// The content-stream parser: runs the operators of a page, form, pattern cell or Type3 glyph
// and appends the page objects they draw to a holder. Broken streams (unknown operators,
// missing operands, unbalanced q/Q, BT/ET or marked content, garbage) give what can be drawn.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/core/fx_coordinates.h"
#include "engine/core/fx_path.h"
#include "engine/core/fx_string.h"
#include "engine/page/cpdf_allstates.h"
#include "engine/page/cpdf_page.h"

class CPDF_Array;
class CPDF_Dictionary;
class CPDF_Document;
class CPDF_Image;
class CPDF_Object;
class CPDF_Pattern;
class CPDF_Stream;
class CPDF_FontWidths;
class CPDF_Font;
class CPDF_ColorSpace;
class CPDF_SyntaxParser;

class CPDF_StreamContentParser {
public:
    // Deepest nesting of form XObjects (and of q without Q) that is followed.
    static constexpr int kMaxFormLevel = 32;
    static constexpr int kMaxStateDepth = 1024;
    static constexpr int kMaxOperands = 1024;
    // Deepest nesting of marked-content sections kept; deeper ones are counted and ignored.
    static constexpr int kMaxMarkDepth = 64;

    // holder receives the objects. resources: of the stream being parsed; parentResources and
    // pageResources: the chain that name lookups fall back on. bbox: clip of a form (in its
    // own space), may be null. states: the states to start from (null: defaults). parsing: the
    // forms already open on this path (cycle guard; may be null).
    CPDF_StreamContentParser(CPDF_Document* doc,
                             CPDF_Dictionary* pageResources,
                             CPDF_Dictionary* parentResources,
                             const CFX_Matrix* parentMatrix,
                             CPDF_PageObjectHolder* holder,
                             CPDF_Dictionary* resources,
                             const CFX_FloatRect* bbox,
                             const CPDF_ParseOptions* options,
                             const CPDF_AllStates* states,
                             int level,
                             std::unordered_set<const CPDF_Stream*>* parsing = nullptr,
                             CPDF_Type3GlyphInfo* type3 = nullptr);
    ~CPDF_StreamContentParser();

    void Parse(const uint8_t* data, size_t size);
    const CPDF_AllStates& GetCurStates() const { return m_CurStates; }
    // Operators seen and ignored because they are unknown or lack operands (diagnostics).
    int GetIgnoredOperatorCount() const { return m_IgnoredOps; }
    // After the last piece: the q not closed by a Q, and whether a text object (BT) is still open.
    int GetOpenSaveCount() const { return int(m_StateStack.size()) + m_SkippedSaves; }
    bool IsInTextObject() const { return m_bInText; }

private:
    struct Operand {
        enum Kind { Number, Name, String, Object } kind = Number;
        float number = 0;
        CFX_ByteString text;
        std::unique_ptr<CPDF_Object> object;
    };
    using Handler = void (CPDF_StreamContentParser::*)();

    // Lexing, through the object lexer in content-stream mode.
    template <class F>
    auto Lex(F read);
    void SkipSpaceAndComments();
    bool ReadToken();  // pushes an operand, or returns true with m_Keyword set for an operator
    std::unique_ptr<CPDF_Object> ReadObject(int depth);
    // An array operand at '['. Operators inside a closed array are dropped and the objects
    // around them kept; an array that never closes ends at its first operator.
    std::unique_ptr<CPDF_Object> ReadArrayOperand();
    CFX_ByteString ReadName();
    CFX_ByteString ReadLiteralString();
    CFX_ByteString ReadHexString();
    float ReadNumber(bool* ok);
    CFX_ByteString ReadRegularWord();

    // Operands.
    void PushOperand(Operand op);
    void ClearOperands() { m_Operands.clear(); }
    int Count() const { return static_cast<int>(m_Operands.size()); }
    // Operand i of the last n (0-based).
    const Operand* Arg(int i, int n) const;
    float Number(int i, int n) const;
    CFX_ByteString NameArg(int i, int n) const;
    bool HasNumbers(int n) const;

    // Resources.
    CPDF_Object* FindResource(const char* type, const CFX_ByteString& name) const;
    std::shared_ptr<CPDF_ColorSpace> FindColorSpace(const CFX_ByteString& name);
    std::shared_ptr<CPDF_Pattern> FindPattern(const CFX_ByteString& name, bool shading);
    std::shared_ptr<const CPDF_FontWidths> WidthsFor(CPDF_Dictionary* fontDict);
    CPDF_Font* LoadFont(CPDF_Dictionary* fontDict);

    // Object creation.
    void SetObjectStates(CPDF_PageObject* obj) const;
    void AppendObject(std::unique_ptr<CPDF_PageObject> obj);
    void PaintPath(int fillType, bool stroke, bool close);
    void AddTextObject(const std::vector<CFX_ByteString>& strings, const std::vector<float>& kernings);
    void AddImage(std::shared_ptr<CPDF_Image> image);
    void AddForm(CPDF_Stream* stream);
    void ParseInlineImage();
    void SetColor(bool fill, bool withPattern);
    bool MarkDepthExceeded();

    // Operators.
    void Handle_CloseFillStrokePath();       // b
    void Handle_FillStrokePath();            // B
    void Handle_CloseEOFillStrokePath();     // b*
    void Handle_EOFillStrokePath();          // B*
    void Handle_BeginMarkedContent_Dict();   // BDC
    void Handle_BeginImage();                // BI
    void Handle_BeginMarkedContent();        // BMC
    void Handle_BeginText();                 // BT
    void Handle_BeginSectionUndefined();     // BX
    void Handle_CurveTo_123();               // c
    void Handle_ConcatMatrix();              // cm
    void Handle_SetColorSpace_Fill();        // cs
    void Handle_SetColorSpace_Stroke();      // CS
    void Handle_SetDash();                   // d
    void Handle_SetCharWidth();              // d0
    void Handle_SetCachedDevice();           // d1
    void Handle_ExecuteXObject();            // Do
    void Handle_MarkPlace_Dict();            // DP
    void Handle_EndImage();                  // EI
    void Handle_EndMarkedContent();          // EMC
    void Handle_EndText();                   // ET
    void Handle_EndSectionUndefined();       // EX
    void Handle_FillPathNonZero();           // f, F
    void Handle_FillPathEvenOdd();           // f*
    void Handle_SetGray_Fill();              // g
    void Handle_SetGray_Stroke();            // G
    void Handle_SetExtendGraphState();       // gs
    void Handle_ClosePath();                 // h
    void Handle_SetFlat();                   // i
    void Handle_BeginImageData();            // ID
    void Handle_SetLineJoin();               // j
    void Handle_SetLineCap();                // J
    void Handle_SetCMYKColor_Fill();         // k
    void Handle_SetCMYKColor_Stroke();       // K
    void Handle_LineTo();                    // l
    void Handle_MoveTo();                    // m
    void Handle_SetMiterLimit();             // M
    void Handle_MarkPlace();                 // MP
    void Handle_EndPath();                   // n
    void Handle_SaveGraphState();            // q
    void Handle_RestoreGraphState();         // Q
    void Handle_Rectangle();                 // re
    void Handle_SetRGBColor_Fill();          // rg
    void Handle_SetRGBColor_Stroke();        // RG
    void Handle_SetRenderIntent();           // ri
    void Handle_CloseStrokePath();           // s
    void Handle_StrokePath();                // S
    void Handle_SetColor_Fill();             // sc
    void Handle_SetColor_Stroke();           // SC
    void Handle_SetColorPS_Fill();           // scn
    void Handle_SetColorPS_Stroke();         // SCN
    void Handle_ShadeFill();                 // sh
    void Handle_SetCharSpace();              // Tc
    void Handle_MoveTextPoint();             // Td
    void Handle_MoveTextPoint_SetLeading();  // TD
    void Handle_SetFont();                   // Tf
    void Handle_ShowText();                  // Tj
    void Handle_ShowText_Positioning();      // TJ
    void Handle_SetTextLeading();            // TL
    void Handle_SetTextMatrix();             // Tm
    void Handle_SetTextRenderMode();         // Tr
    void Handle_SetTextRise();               // Ts
    void Handle_SetWordSpace();              // Tw
    void Handle_SetHorzScale();              // Tz
    void Handle_MoveToNextLine();            // T*
    void Handle_CurveTo_23();                // v
    void Handle_SetLineWidth();              // w
    void Handle_Clip();                      // W
    void Handle_EOClip();                    // W*
    void Handle_CurveTo_13();                // y
    void Handle_NextLineShowText();          // '
    void Handle_NextLineShowText_Space();    // "

    static const std::unordered_map<std::string, Handler>& HandlerTable();

    CPDF_Document* m_pDocument;
    CPDF_Dictionary* m_pPageResources;
    CPDF_Dictionary* m_pParentResources;
    CPDF_Dictionary* m_pResources;
    CPDF_PageObjectHolder* m_pObjectHolder;
    CPDF_ParseOptions m_Options;
    int m_Level;
    std::unordered_set<const CPDF_Stream*> m_OwnParsing;
    std::unordered_set<const CPDF_Stream*>* m_pParsing;
    CPDF_Type3GlyphInfo* m_pType3;
    CFX_FloatRect m_BBox;
    bool m_bHasBBox = false;

    const uint8_t* m_pData = nullptr;
    size_t m_Size = 0;
    size_t m_Pos = 0;
    CPDF_SyntaxParser* m_pLexer = nullptr;  // over m_pData while Parse runs
    CFX_ByteString m_Keyword;
    std::vector<Operand> m_Operands;

    CPDF_AllStates m_CurStates;
    std::vector<CPDF_AllStates> m_StateStack;
    int m_SkippedSaves = 0;  // q beyond the depth limit, matched by Q later
    CPDF_ContentMark m_CurContentMark;
    int m_SkippedMarks = 0;
    int m_CompatCount = 0;
    int m_IgnoredOps = 0;

    CFX_PathData m_Path;
    float m_PathStartX = 0, m_PathStartY = 0;
    float m_PathCurX = 0, m_PathCurY = 0;
    int m_PendingClip = 0;  // fill type of a pending W/W*, 0 for none
    bool m_bInText = false;
    std::vector<std::shared_ptr<CPDF_TextObject>> m_ClipTexts;

    std::unordered_map<const CPDF_Dictionary*, std::shared_ptr<const CPDF_FontWidths>> m_WidthsCache;
    std::unordered_map<const CPDF_Object*, std::shared_ptr<CPDF_ColorSpace>> m_ColorSpaceCache;
    std::unordered_map<const CPDF_Stream*, std::shared_ptr<CPDF_Image>> m_ImageCache;
};
