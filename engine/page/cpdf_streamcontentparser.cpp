/*
 * Runs the operators of a PDF content stream and appends the resulting paths, text, images,
 * shadings and forms to an object holder. Parse gathers operands until a keyword arrives, runs the
 * handler found for it in a table, then drops the operands. Handlers share one current graphics
 * state, which q copies to a stack and Q takes back, and new objects are stamped from it. Path
 * points collect until a painting operator takes them, and a pending W clips only after that
 * painting. Forms go to a nested parser or become separate form objects, with a shared set of
 * streams stopping recursion.
 */
#include "engine/page/cpdf_streamcontentparser.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/font/cpdf_docpagedata.h"
#include "engine/font/cpdf_font.h"
#include "engine/page/cpdf_colorspace.h"
#include "engine/page/cpdf_contentfeed.h"
#include "engine/page/cpdf_fontwidths.h"
#include "engine/page/cpdf_image.h"
#include "engine/page/cpdf_pattern.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_objects.h"
#include "engine/parser/cpdf_syntax_parser.h"

namespace {

// 4,194,304 points. Path handlers test this before they append, and one operator may append
// several points, so a path can end a few points above the figure.
constexpr size_t kMaxPathPoints = size_t(4) << 20;
// 256 MiB. It bounds both the length computed from an inline image's dictionary and the length
// found by searching for EI.
constexpr size_t kMaxInlineImageBytes = size_t(256) << 20;
// Marks "end of data not found yet" in ParseInlineImage. Zero would not do, since it is an
// ordinary offset.
constexpr size_t kNoEnd = static_cast<size_t>(-1);

inline bool IsSpace(uint8_t c) {
    return CPDF_SyntaxParser::IsWhitespace(c);
}
inline bool IsDelimiter(uint8_t c) {
    return CPDF_SyntaxParser::IsDelimiter(c);
}
inline bool IsRegular(uint8_t c) {
    return CPDF_SyntaxParser::IsRegular(c);
}

// Turns NaN and the infinities into 0, so that one bad operand does not spread through matrices,
// path points and bounding boxes.
float Finite(float v) {
    return std::isfinite(v) ? v : 0;
}

// An operand that selects one of the values low..high, with otherwise for a number outside them
// (or not a number): compared as a float, so that no number is cast out of an int's range.
int Choice(float v, int low, int high, int otherwise) {
    // Written as a negated "in range" test because comparisons with NaN are false, which sends NaN
    // to otherwise. The upper bound is high + 1 so that fractions truncate: with 0..7, 7.9 gives
    // 7, while 8 and -0.5 give otherwise.
    if (!(v >= float(low) && v < float(high) + 1))
        return otherwise;
    return static_cast<int>(v);
}

// Full names of the abbreviations of inline-image dictionaries.
CFX_ByteString ExpandInlineKey(const CFX_ByteString& key) {
    static const struct {
        const char* abbr;
        const char* full;
    } kKeys[] = {{"BPC", "BitsPerComponent"},
                 {"CS", "ColorSpace"},
                 {"D", "Decode"},
                 {"DP", "DecodeParms"},
                 {"F", "Filter"},
                 {"H", "Height"},
                 {"IM", "ImageMask"},
                 {"I", "Interpolate"},
                 {"W", "Width"},
                 {"L", "Length"}};
    for (const auto& k : kKeys)
        if (key == k.abbr)
            return k.full;
    // Keys already written in full, and unknown ones, pass through unchanged.
    return key;
}

// One table serves colour space and filter names alike, so the caller need not know which key the
// value belongs to. A name not listed is returned as it is.
CFX_ByteString ExpandInlineValueName(const CFX_ByteString& name) {
    static const struct {
        const char* abbr;
        const char* full;
    } kNames[] = {{"G", "DeviceGray"},       {"RGB", "DeviceRGB"},      {"CMYK", "DeviceCMYK"},
                  {"I", "Indexed"},          {"AHx", "ASCIIHexDecode"}, {"A85", "ASCII85Decode"},
                  {"LZW", "LZWDecode"},      {"Fl", "FlateDecode"},     {"RL", "RunLengthDecode"},
                  {"CCF", "CCITTFaxDecode"}, {"DCT", "DCTDecode"}};
    for (const auto& n : kNames)
        if (name == n.abbr)
            return n.full;
    return name;
}

// Takes ownership and returns either the same object or a new name in its place; null passes
// straight through. Arrays are expanded one level deep, so [/I /RGB 1 <...>] becomes [/Indexed
// /DeviceRGB 1 <...>], while names in an array nested inside stay as written.
std::unique_ptr<CPDF_Object> ExpandInlineValue(std::unique_ptr<CPDF_Object> value) {
    if (!value)
        return value;
    if (value->IsName())
        return std::make_unique<CPDF_Name>(ExpandInlineValueName(value->GetString()));
    if (CPDF_Array* array = value->AsArray()) {
        for (int i = 0; i < array->GetCount(); ++i) {
            CPDF_Object* e = array->GetElement(i);
            if (e && e->IsName())
                array->SetAt(i, std::make_unique<CPDF_Name>(ExpandInlineValueName(e->GetString())));
        }
    }
    return value;
}

}  // namespace

// ---- Construction ---------------------------------------------------------------------------

CPDF_StreamContentParser::CPDF_StreamContentParser(CPDF_Document* doc,
                                                   CPDF_Dictionary* pageResources,
                                                   CPDF_Dictionary* parentResources,
                                                   const CFX_Matrix* parentMatrix,
                                                   CPDF_PageObjectHolder* holder,
                                                   CPDF_Dictionary* resources,
                                                   const CFX_FloatRect* bbox,
                                                   const CPDF_ParseOptions* options,
                                                   const CPDF_AllStates* states,
                                                   int level,
                                                   std::unordered_set<const CPDF_Stream*>* parsing,
                                                   CPDF_Type3GlyphInfo* type3)
    : m_pDocument(doc),
      m_pPageResources(pageResources),
      m_pParentResources(parentResources),
      m_pResources(resources),
      m_pObjectHolder(holder),
      m_Level(level),
      m_pParsing(parsing ? parsing : &m_OwnParsing),
      m_pType3(type3) {
    if (options)
        m_Options = *options;
    // A stream without resources of its own uses those of its parent, or failing that the page's.
    // FindResource searches the same three dictionaries in turn, so this may make it look in one
    // of them twice, which does no harm.
    if (!m_pResources)
        m_pResources = m_pParentResources ? m_pParentResources : m_pPageResources;
    // The inherited states must be in place before the /BBox clip is built below, because that
    // clip is transformed by their CTM.
    if (states) {
        m_CurStates = *states;
    } else {
        m_CurStates.SetDefault();
    }
    // States handed in may have empty parts. Filling them here lets the handlers modify colour,
    // line, general and text state without a check for null each time.
    if (m_CurStates.m_ColorState.IsNull())
        m_CurStates.m_ColorState.New()->SetDefault();
    if (m_CurStates.m_GraphState.IsNull())
        m_CurStates.m_GraphState.New();
    if (m_CurStates.m_GeneralState.IsNull())
        m_CurStates.m_GeneralState.New();
    if (m_CurStates.m_TextState.IsNull())
        m_CurStates.m_TextState.New();
    // Replaces the parent matrix that came with the copied states. FindPattern hands this matrix,
    // not the CTM, to the patterns it loads.
    if (parentMatrix)
        m_CurStates.m_ParentMatrix = *parentMatrix;
    if (bbox) {
        m_BBox = *bbox;
        m_bHasBBox = true;
        // A form's /BBox clips everything inside it.
        CFX_PathData clip;
        CFX_FloatRect box = *bbox;
        // A /BBox may name its corners in either order, so the copy used for the clip is
        // normalized; m_BBox keeps the values as given.
        box.Normalize();
        clip.AppendRect(box.left, box.bottom, box.right, box.top);
        clip.Transform(&m_CurStates.m_CTM);
        m_CurStates.m_ClipPath.AppendPath(clip, FXFILL_WINDING, true);
    }
}

CPDF_StreamContentParser::~CPDF_StreamContentParser() = default;

// ---- Lexer --------------------------------------------------------------------------------

// The object lexer in content-stream mode does the reading; m_Pos follows it.
template <class F>
auto CPDF_StreamContentParser::Lex(F read) {
    // m_Pos is the authority on the read position. The lexer is moved to it before a read and
    // m_Pos is taken from the lexer after, so code that steps m_Pos by hand, as the array and
    // inline image readers do, can be mixed freely with lexer calls.
    m_pLexer->SetPos(m_Pos);
    auto result = read(*m_pLexer);
    m_Pos = m_pLexer->GetPos();
    return result;
}

void CPDF_StreamContentParser::SkipSpaceAndComments() {
    m_pLexer->SetPos(m_Pos);
    m_pLexer->SkipWhitespace();
    m_Pos = m_pLexer->GetPos();
}

CFX_ByteString CPDF_StreamContentParser::ReadName() {
    return Lex([](CPDF_SyntaxParser& lexer) { return lexer.ReadName(); });
}

CFX_ByteString CPDF_StreamContentParser::ReadLiteralString() {
    return Lex([](CPDF_SyntaxParser& lexer) { return lexer.ReadLiteralString(); });
}

CFX_ByteString CPDF_StreamContentParser::ReadHexString() {
    return Lex([](CPDF_SyntaxParser& lexer) { return lexer.ReadHexString(); });
}

CFX_ByteString CPDF_StreamContentParser::ReadRegularWord() {
    return CFX_ByteString(Lex([](CPDF_SyntaxParser& lexer) { return lexer.GetWord(); }));
}

// ok is set by the lexer to tell whether a number was read; ReadToken drops the operand when it
// was not.
float CPDF_StreamContentParser::ReadNumber(bool* ok) {
    return Lex([ok](CPDF_SyntaxParser& lexer) { return lexer.ReadLooseNumber(ok); });
}

std::unique_ptr<CPDF_Object> CPDF_StreamContentParser::ReadObject(int depth) {
    return Lex([depth](CPDF_SyntaxParser& lexer) { return lexer.GetObject(depth); });
}

// Reads an array element by element so that stray keywords or delimiters inside it are skipped and
// the elements around them kept. For example, in [(A) Tj (B)] the word Tj is passed over and both
// strings stay. m_Pos must be at the '[' on entry.
std::unique_ptr<CPDF_Object> CPDF_StreamContentParser::ReadArrayOperand() {
    const size_t start = m_Pos;
    auto array = std::make_unique<CPDF_Array>();
    ++m_Pos;  // '['
    for (;;) {
        SkipSpaceAndComments();
        if (m_Pos >= m_Size)
            break;
        const uint8_t c = m_pData[m_Pos];
        if (c == ']') {
            ++m_Pos;
            return array;
        }
        // Remembered to see whether the failed read moved at all. If it did not, the two branches
        // below step over the offending word or byte; without them the loop would stay at this
        // position for good.
        const size_t before = m_Pos;
        std::unique_ptr<CPDF_Object> element = ReadObject(0);
        if (element)
            array->AddParsed(std::move(element));
        else if (m_Pos == before && IsRegular(c))
            ReadRegularWord();  // an operator inside the array
        else if (m_Pos == before)
            ++m_Pos;  // a stray delimiter
    }
    // The data ended with no ']'. The read starts again from the '[' and the general object reader
    // decides what to make of the unfinished array.
    m_Pos = start;
    return ReadObject(0);
}

// Reads one operand or one keyword. The result is false only at the end of the data. On true, a
// filled m_Keyword means an operator was read; an empty one means that an operand was pushed or
// that junk was dropped.
bool CPDF_StreamContentParser::ReadToken() {
    SkipSpaceAndComments();
    if (m_Pos >= m_Size)
        return false;
    // Cleared first because Parse takes an empty keyword to mean "no operator yet"; an old one
    // left here would run its handler again.
    m_Keyword.Empty();
    uint8_t c = m_pData[m_Pos];
    Operand op;
    if (c == '/') {
        op.kind = Operand::Name;
        op.text = ReadName();
    } else if (c == '(') {
        op.kind = Operand::String;
        op.text = ReadLiteralString();
    } else if (c == '<' && !(m_Pos + 1 < m_Size && m_pData[m_Pos + 1] == '<')) {
        op.kind = Operand::String;
        op.text = ReadHexString();
    } else if (c == '<' || c == '[') {
        op.kind = Operand::Object;
        op.object = c == '[' ? ReadArrayOperand() : ReadObject(0);
        // An unreadable object is no reason to stop: true is returned without an operand, and if
        // the position did not move, Parse steps on by one byte.
        if (!op.object)
            return true;
    } else if (c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9')) {
        bool ok = false;
        op.kind = Operand::Number;
        op.number = ReadNumber(&ok);
        if (!ok)
            return true;  // junk such as "-" alone
    } else if (IsRegular(c)) {
        m_Keyword = ReadRegularWord();
        return true;
    } else {
        ++m_Pos;  // stray ')', '>', ']', '{', '}'
        return true;
    }
    PushOperand(std::move(op));
    return true;
}

// When the list is full the oldest operand goes. Handlers count their operands back from the end,
// so the ones nearest the operator are the ones worth keeping.
void CPDF_StreamContentParser::PushOperand(Operand op) {
    if (m_Operands.size() >= size_t(kMaxOperands))
        m_Operands.erase(m_Operands.begin());
    m_Operands.push_back(std::move(op));
}

// Returns operand i of the last n, so extra operands in front do not matter: with five operands,
// Arg(0, 2) is the fourth and Arg(1, 2) the fifth. Null if there are fewer than n. The pointer
// refers into m_Operands and holds only until that list changes.
const CPDF_StreamContentParser::Operand* CPDF_StreamContentParser::Arg(int i, int n) const {
    if (Count() < n || i < 0 || i >= n)
        return nullptr;
    return &m_Operands[m_Operands.size() - n + i];
}

// Gives 0 for a missing or non-numeric operand, so a caller that must tell 0 from "absent" asks
// HasNumbers first. The value may be non-finite; handlers pass it through Finite where that
// matters.
float CPDF_StreamContentParser::Number(int i, int n) const {
    const Operand* op = Arg(i, n);
    if (!op)
        return 0;
    if (op->kind == Operand::Number)
        return op->number;
    if (op->kind == Operand::Object && op->object && op->object->IsNumber())
        return op->object->GetNumber();
    return 0;
}

// Strings are accepted as well as names. An empty result stands for a missing operand, one of
// another kind, or an empty name.
CFX_ByteString CPDF_StreamContentParser::NameArg(int i, int n) const {
    const Operand* op = Arg(i, n);
    if (!op)
        return CFX_ByteString();
    if (op->kind == Operand::Name || op->kind == Operand::String)
        return op->text;
    return CFX_ByteString();
}

// Checks that the last n operands are plain numbers. Handlers call it before changing anything, so
// an operator with too few or wrong operands leaves the state as it was.
bool CPDF_StreamContentParser::HasNumbers(int n) const {
    if (Count() < n)
        return false;
    for (int i = 0; i < n; ++i)
        if (Arg(i, n)->kind != Operand::Number)
            return false;
    return true;
}

// ---- Main loop ------------------------------------------------------------------------------

const std::unordered_map<std::string, CPDF_StreamContentParser::Handler>&
CPDF_StreamContentParser::HandlerTable() {
    using P = CPDF_StreamContentParser;
    // Built on the first call and shared by all parsers. Keys are case-sensitive, and case often
    // separates stroking from filling: RG sets the stroke colour and rg the fill colour. F and f
    // are two spellings of the same fill.
    static const std::unordered_map<std::string, Handler> table = {
        {"\"", &P::Handle_NextLineShowText_Space},
        {"'", &P::Handle_NextLineShowText},
        {"B", &P::Handle_FillStrokePath},
        {"B*", &P::Handle_EOFillStrokePath},
        {"BDC", &P::Handle_BeginMarkedContent_Dict},
        {"BI", &P::Handle_BeginImage},
        {"BMC", &P::Handle_BeginMarkedContent},
        {"BT", &P::Handle_BeginText},
        {"BX", &P::Handle_BeginSectionUndefined},
        {"CS", &P::Handle_SetColorSpace_Stroke},
        {"DP", &P::Handle_MarkPlace_Dict},
        {"Do", &P::Handle_ExecuteXObject},
        {"EI", &P::Handle_EndImage},
        {"EMC", &P::Handle_EndMarkedContent},
        {"ET", &P::Handle_EndText},
        {"EX", &P::Handle_EndSectionUndefined},
        {"F", &P::Handle_FillPathNonZero},
        {"G", &P::Handle_SetGray_Stroke},
        {"ID", &P::Handle_BeginImageData},
        {"J", &P::Handle_SetLineCap},
        {"K", &P::Handle_SetCMYKColor_Stroke},
        {"M", &P::Handle_SetMiterLimit},
        {"MP", &P::Handle_MarkPlace},
        {"Q", &P::Handle_RestoreGraphState},
        {"RG", &P::Handle_SetRGBColor_Stroke},
        {"S", &P::Handle_StrokePath},
        {"SC", &P::Handle_SetColor_Stroke},
        {"SCN", &P::Handle_SetColorPS_Stroke},
        {"T*", &P::Handle_MoveToNextLine},
        {"TD", &P::Handle_MoveTextPoint_SetLeading},
        {"TJ", &P::Handle_ShowText_Positioning},
        {"TL", &P::Handle_SetTextLeading},
        {"Tc", &P::Handle_SetCharSpace},
        {"Td", &P::Handle_MoveTextPoint},
        {"Tf", &P::Handle_SetFont},
        {"Tj", &P::Handle_ShowText},
        {"Tm", &P::Handle_SetTextMatrix},
        {"Tr", &P::Handle_SetTextRenderMode},
        {"Ts", &P::Handle_SetTextRise},
        {"Tw", &P::Handle_SetWordSpace},
        {"Tz", &P::Handle_SetHorzScale},
        {"W", &P::Handle_Clip},
        {"W*", &P::Handle_EOClip},
        {"b", &P::Handle_CloseFillStrokePath},
        {"b*", &P::Handle_CloseEOFillStrokePath},
        {"c", &P::Handle_CurveTo_123},
        {"cm", &P::Handle_ConcatMatrix},
        {"cs", &P::Handle_SetColorSpace_Fill},
        {"d", &P::Handle_SetDash},
        {"d0", &P::Handle_SetCharWidth},
        {"d1", &P::Handle_SetCachedDevice},
        {"f", &P::Handle_FillPathNonZero},
        {"f*", &P::Handle_FillPathEvenOdd},
        {"g", &P::Handle_SetGray_Fill},
        {"gs", &P::Handle_SetExtendGraphState},
        {"h", &P::Handle_ClosePath},
        {"i", &P::Handle_SetFlat},
        {"j", &P::Handle_SetLineJoin},
        {"k", &P::Handle_SetCMYKColor_Fill},
        {"l", &P::Handle_LineTo},
        {"m", &P::Handle_MoveTo},
        {"n", &P::Handle_EndPath},
        {"q", &P::Handle_SaveGraphState},
        {"re", &P::Handle_Rectangle},
        {"rg", &P::Handle_SetRGBColor_Fill},
        {"ri", &P::Handle_SetRenderIntent},
        {"s", &P::Handle_CloseStrokePath},
        {"sc", &P::Handle_SetColor_Fill},
        {"scn", &P::Handle_SetColorPS_Fill},
        {"sh", &P::Handle_ShadeFill},
        {"v", &P::Handle_CurveTo_23},
        {"w", &P::Handle_SetLineWidth},
        {"y", &P::Handle_CurveTo_13},
    };
    return table;
}

// Runs one buffer from start to end. The caller keeps the data alive for the duration of the call.
// Only the buffer, its size and the position are reset here: graphics state, path, marks and
// leftover operands are members, so a second call on the same parser carries on where the first
// stopped.
void CPDF_StreamContentParser::Parse(const uint8_t* data, size_t size) {
    m_pData = data;
    m_Size = size;
    m_Pos = 0;
    CPDF_SyntaxParser lexer(data, size);
    // Must be set before the first token is read, as the lexer is used in content-stream mode
    // throughout.
    lexer.SetContentMode(true);
    m_pLexer = &lexer;
    const auto& table = HandlerTable();
    while (m_Pos < m_Size) {
        size_t before = m_Pos;
        if (!ReadToken())
            break;
        if (m_Keyword.IsEmpty()) {
            // Guarantees progress: if ReadToken consumed nothing, one byte is skipped, so
            // malformed data cannot hold the loop in place.
            if (m_Pos == before)
                ++m_Pos;
            continue;
        }
        // A handler may itself read on from m_Pos, as BI does to consume its dictionary and image
        // data; the loop then resumes after what was consumed.
        auto it = table.find(m_Keyword.str());
        if (it != table.end())
            (this->*(it->second))();
        else
            ++m_IgnoredOps;  // unknown operator (inside BX/EX or not): skipped with its operands
        // Operands belong to a single operator, known or not. Pointers obtained from Arg are no
        // longer valid after this.
        ClearOperands();
    }
    // Unclosed text with clipping modes still clips nothing further: the stream ended.
    m_pData = nullptr;
    m_Size = 0;
    // The lexer is a local of this call, so the pointer must not outlive it.
    m_pLexer = nullptr;
}

// ---- Resources ------------------------------------------------------------------------------

CPDF_Object* CPDF_StreamContentParser::FindResource(const char* type, const CFX_ByteString& name) const {
    // Nearest first: the stream's own resources, then the parent's, then the page's. A dictionary
    // that lacks the category or the name does not end the search, so a form with incomplete
    // resources still finds what its surroundings define.
    const CPDF_Dictionary* chain[3] = {m_pResources, m_pParentResources, m_pPageResources};
    for (const CPDF_Dictionary* res : chain) {
        if (!res)
            continue;
        const CPDF_Dictionary* sub = res->GetDictBy(type);
        if (!sub)
            continue;
        if (CPDF_Object* obj = sub->GetElementValue(name))
            return obj;
    }
    return nullptr;
}

std::shared_ptr<CPDF_ColorSpace> CPDF_StreamContentParser::FindColorSpace(const CFX_ByteString& name) {
    if (name == "DeviceGray" || name == "DeviceRGB" || name == "DeviceCMYK" || name == "Pattern") {
        // A /DefaultGray (…) resource replaces the device space.
        CFX_ByteString defName = name == "Pattern" ? CFX_ByteString() : "Default" + name.Mid(6);
        if (!defName.IsEmpty()) {
            if (CPDF_Object* def = FindResource("ColorSpace", defName)) {
                auto cs = CPDF_ColorSpace::Load(m_pDocument, def);
                // A replacement is accepted only with the same number of components. Otherwise the
                // operands written for the device space, such as three for DeviceRGB, would not
                // fit it.
                if (cs && cs->CountComponents() == CPDF_ColorSpace::ByName(name)->CountComponents())
                    return cs;
            }
        }
        return CPDF_ColorSpace::ByName(name);
    }
    CPDF_Object* obj = FindResource("ColorSpace", name);
    if (!obj)
        return CPDF_ColorSpace::ByName(name);
    // Keyed by the resource object rather than the name, because the same name can mean different
    // objects in different resource dictionaries. A space that failed to load is stored as null
    // and is not tried again.
    auto it = m_ColorSpaceCache.find(obj);
    if (it != m_ColorSpaceCache.end())
        return it->second;
    auto cs = CPDF_ColorSpace::Load(m_pDocument, obj);
    m_ColorSpaceCache[obj] = cs;
    return cs;
}

// Null means the resource is missing or, for a shading, could not be loaded. A shading is built
// with the current CTM, whereas a pattern is loaded with the parent matrix and so does not follow
// later cm operators.
std::shared_ptr<CPDF_Pattern> CPDF_StreamContentParser::FindPattern(const CFX_ByteString& name,
                                                                    bool shading) {
    CPDF_Object* obj = FindResource(shading ? "Shading" : "Pattern", name);
    if (!obj)
        return nullptr;
    if (shading) {
        auto p = std::make_shared<CPDF_ShadingPattern>(m_pDocument, obj, true, m_CurStates.m_CTM);
        if (!p->Load())
            return nullptr;
        return p;
    }
    return CPDF_Pattern::Load(m_pDocument, obj, m_CurStates.m_ParentMatrix);
}

CPDF_Font* CPDF_StreamContentParser::LoadFont(CPDF_Dictionary* fontDict) {
    if (!fontDict || !m_pDocument)
        return nullptr;
    CPDF_DocPageData* fonts = CPDF_DocPageData::FromDocument(m_pDocument);
    return fonts ? fonts->LoadFont(fontDict) : nullptr;
}

// The cache key is the dictionary pointer, and null is a valid key: text shown without a usable
// font asks for widths under it.
std::shared_ptr<const CPDF_FontWidths> CPDF_StreamContentParser::WidthsFor(CPDF_Dictionary* fontDict) {
    auto it = m_WidthsCache.find(fontDict);
    if (it != m_WidthsCache.end())
        return it->second;
    auto w = CPDF_FontWidths::Load(fontDict);
    m_WidthsCache[fontDict] = w;
    return w;
}

// ---- Objects --------------------------------------------------------------------------------

void CPDF_StreamContentParser::SetObjectStates(CPDF_PageObject* obj) const {
    obj->m_ClipPath = m_CurStates.m_ClipPath;
    obj->m_ColorState = m_CurStates.m_ColorState;
    obj->m_GraphState = m_CurStates.m_GraphState;
    obj->m_GeneralState = m_CurStates.m_GeneralState;
    obj->m_TextState = m_CurStates.m_TextState;
    if (m_Options.m_bMarkedContent)
        obj->m_ContentMark = m_CurContentMark;
}

// Takes ownership. Without a holder the object is simply destroyed, which lets a stream be run for
// its side effects alone, such as a glyph's width.
void CPDF_StreamContentParser::AppendObject(std::unique_ptr<CPDF_PageObject> obj) {
    if (!m_pObjectHolder)
        return;
    m_pObjectHolder->m_PageObjectList.Append(std::move(obj));
}

// ---- Graphics state -------------------------------------------------------------------------

void CPDF_StreamContentParser::Handle_SaveGraphState() {
    if (int(m_StateStack.size()) >= kMaxStateDepth) {
        ++m_SkippedSaves;
        return;
    }
    m_StateStack.push_back(m_CurStates);
}

void CPDF_StreamContentParser::Handle_RestoreGraphState() {
    // Skipped saves are the innermost ones, so they are used up first. With the stack full, "q q Q
    // Q" raises the count to 2 and lowers it to 0 again, and the stored levels are untouched. The
    // states changed in between are not put back.
    if (m_SkippedSaves > 0) {
        --m_SkippedSaves;
        return;
    }
    if (m_StateStack.empty())
        return;  // unbalanced Q: ignored
    m_CurStates = std::move(m_StateStack.back());
    m_StateStack.pop_back();
}

void CPDF_StreamContentParser::Handle_ConcatMatrix() {
    if (!HasNumbers(6)) {
        ++m_IgnoredOps;
        return;
    }
    CFX_Matrix m(Finite(Number(0, 6)), Finite(Number(1, 6)), Finite(Number(2, 6)), Finite(Number(3, 6)),
                 Finite(Number(4, 6)), Finite(Number(5, 6)));
    // The new matrix goes in front of the CTM, so it acts on coordinates first. With a CTM that
    // scales by 2, "1 0 0 1 10 0 cm" moves the origin to x = 20, not 10.
    m.Concat(m_CurStates.m_CTM);
    m_CurStates.m_CTM = m;
}

void CPDF_StreamContentParser::Handle_SetLineWidth() {
    if (!HasNumbers(1))
        return;
    m_CurStates.m_GraphState.GetModify()->m_LineWidth = std::fabs(Finite(Number(0, 1)));
}

void CPDF_StreamContentParser::Handle_SetLineCap() {
    if (!HasNumbers(1))
        return;
    const float value = Number(0, 1);
    // Zero, negative numbers and NaN give 0, and anything of 3 or more gives 2, so the cast below
    // receives a value from 0 to 2. For example, 1.7 gives 1 and 9 gives 2.
    const int cap = !(value > 0) ? 0 : Choice(value, 0, 2, 2);
    m_CurStates.m_GraphState.GetModify()->m_LineCap = static_cast<CFX_GraphStateData::LineCap>(cap);
}

void CPDF_StreamContentParser::Handle_SetLineJoin() {
    if (!HasNumbers(1))
        return;
    const float value = Number(0, 1);
    // Brought into 0..2 in the same way as the line cap.
    const int join = !(value > 0) ? 0 : Choice(value, 0, 2, 2);
    m_CurStates.m_GraphState.GetModify()->m_LineJoin = static_cast<CFX_GraphStateData::LineJoin>(join);
}

void CPDF_StreamContentParser::Handle_SetMiterLimit() {
    if (!HasNumbers(1))
        return;
    m_CurStates.m_GraphState.GetModify()->m_MiterLimit = Finite(Number(0, 1));
}

// Needs an array followed by a phase. An empty array clears the dashes. At most 64 entries are
// kept, negative lengths lose their sign, and a phase that is not a number reads as 0.
void CPDF_StreamContentParser::Handle_SetDash() {
    const Operand* array = Arg(0, 2);
    if (!array || array->kind != Operand::Object || !array->object || !array->object->IsArray())
        return;
    const CPDF_Array* dash = array->object->AsArray();
    CFX_GraphStateData* g = m_CurStates.m_GraphState.GetModify();
    g->m_DashArray.clear();
    for (int i = 0; i < dash->GetCount() && i < 64; ++i)
        g->m_DashArray.push_back(std::fabs(Finite(dash->GetNumberAt(i))));
    g->m_DashPhase = Finite(Number(1, 2));
}

void CPDF_StreamContentParser::Handle_SetRenderIntent() {
    if (Count() >= 1) {
        m_CurStates.m_GeneralState.SetRenderIntent(NameArg(0, 1));
        // The colour state keeps its own copy of the intent. It is read back from the general
        // state so that both hold the same value.
        m_CurStates.m_ColorState.SetRenderIntent(m_CurStates.m_GeneralState.GetRenderIntent());
    }
}

void CPDF_StreamContentParser::Handle_SetFlat() {
    if (HasNumbers(1))
        m_CurStates.m_GeneralState.GetModify()->m_Flatness = Finite(Number(0, 1));
}

void CPDF_StreamContentParser::Handle_SetExtendGraphState() {
    CFX_ByteString name = NameArg(0, 1);
    CPDF_Object* gs = name.IsEmpty() ? nullptr : FindResource("ExtGState", name);
    if (!gs || !gs->GetDict()) {
        ++m_IgnoredOps;
        return;
    }
    CPDF_Dictionary* dict = gs->GetDict();
    // Applies the dictionary's entries to the current states. The font needs the extra step below,
    // because widths and loaded fonts come from this parser's caches and the document's font data.
    m_CurStates.ProcessExtGS(dict, m_pDocument);
    if (const CPDF_Object* font = dict->GetArrayBy("Font")) {
        CPDF_TextStateData* t = m_CurStates.m_TextState.GetModify();
        if (t->m_pFontDict) {
            t->m_pWidths = WidthsFor(t->m_pFontDict);
            t->m_pFont = LoadFont(t->m_pFontDict);
        }
        (void)font;
    }
}

// ---- Paths ----------------------------------------------------------------------------------

void CPDF_StreamContentParser::Handle_MoveTo() {
    if (!HasNumbers(2))
        return;
    // At the limit further points are ignored. The path collected so far is kept and can still be
    // painted.
    if (m_Path.Points().size() >= kMaxPathPoints)
        return;
    float x = Finite(Number(0, 2)), y = Finite(Number(1, 2));
    // A move-to right after another replaces it.
    if (m_Path.GetPointCount() > 0 && (m_Path.GetFlag(m_Path.GetPointCount() - 1) & FXPT_TYPE) == FXPT_MOVETO)
        m_Path.TrimPoints(m_Path.GetPointCount() - 1);
    m_Path.AppendPoint(x, y, FXPT_MOVETO);
    // The start of the subpath is remembered next to the current point because h has to draw back
    // to it.
    m_PathStartX = m_PathCurX = x;
    m_PathStartY = m_PathCurY = y;
}

void CPDF_StreamContentParser::Handle_LineTo() {
    if (!HasNumbers(2))
        return;
    if (m_Path.Points().size() >= kMaxPathPoints)
        return;
    float x = Finite(Number(0, 2)), y = Finite(Number(1, 2));
    if (m_Path.GetPointCount() == 0) {
        // No current point: start the subpath here.
        m_Path.AppendPoint(x, y, FXPT_MOVETO);
        m_PathStartX = x;
        m_PathStartY = y;
    } else {
        m_Path.AppendPoint(x, y, FXPT_LINETO);
    }
    m_PathCurX = x;
    m_PathCurY = y;
}

// All six operands are control points or the end point; the curve starts at the current point, so
// without one the operator is ignored.
void CPDF_StreamContentParser::Handle_CurveTo_123() {
    if (!HasNumbers(6) || m_Path.GetPointCount() == 0 || m_Path.Points().size() >= kMaxPathPoints)
        return;
    for (int i = 0; i < 3; ++i)
        m_Path.AppendPoint(Finite(Number(2 * i, 6)), Finite(Number(2 * i + 1, 6)), FXPT_BEZIERTO);
    m_PathCurX = Finite(Number(4, 6));
    m_PathCurY = Finite(Number(5, 6));
}

void CPDF_StreamContentParser::Handle_CurveTo_23() {
    if (!HasNumbers(4) || m_Path.GetPointCount() == 0 || m_Path.Points().size() >= kMaxPathPoints)
        return;
    // The v form gives no first control point: the current point stands in for it. It must be
    // appended before m_PathCurX and m_PathCurY are moved to the new end.
    m_Path.AppendPoint(m_PathCurX, m_PathCurY, FXPT_BEZIERTO);
    m_Path.AppendPoint(Finite(Number(0, 4)), Finite(Number(1, 4)), FXPT_BEZIERTO);
    m_Path.AppendPoint(Finite(Number(2, 4)), Finite(Number(3, 4)), FXPT_BEZIERTO);
    m_PathCurX = Finite(Number(2, 4));
    m_PathCurY = Finite(Number(3, 4));
}

void CPDF_StreamContentParser::Handle_CurveTo_13() {
    if (!HasNumbers(4) || m_Path.GetPointCount() == 0 || m_Path.Points().size() >= kMaxPathPoints)
        return;
    float x = Finite(Number(2, 4)), y = Finite(Number(3, 4));
    m_Path.AppendPoint(Finite(Number(0, 4)), Finite(Number(1, 4)), FXPT_BEZIERTO);
    // The y form uses the end point as second control point too, so the same point is appended
    // twice.
    m_Path.AppendPoint(x, y, FXPT_BEZIERTO);
    m_Path.AppendPoint(x, y, FXPT_BEZIERTO);
    m_PathCurX = x;
    m_PathCurY = y;
}

// Closes the subpath with a flag on its last point. After "0 0 m 10 0 l 10 10 l" a line back to 0
// 0 is added and flagged; if the last point already is 0 0, it just receives the flag. The current
// point returns to the start, where a following v curve takes its first control point.
void CPDF_StreamContentParser::Handle_ClosePath() {
    int n = m_Path.GetPointCount();
    if (n == 0)
        return;
    FX_PATHPOINT& last = m_Path.GetPoints()[n - 1];
    if ((last.m_Flag & FXPT_TYPE) == FXPT_MOVETO)
        return;  // a lone move-to has nothing to close
    if (last.m_PointX != m_PathStartX || last.m_PointY != m_PathStartY)
        m_Path.AppendPoint(m_PathStartX, m_PathStartY, FXPT_LINETO | FXPT_CLOSEFIGURE);
    else
        last.m_Flag |= FXPT_CLOSEFIGURE;
    m_PathCurX = m_PathStartX;
    m_PathCurY = m_PathStartY;
}

void CPDF_StreamContentParser::Handle_Rectangle() {
    if (!HasNumbers(4) || m_Path.Points().size() >= kMaxPathPoints)
        return;
    float x = Finite(Number(0, 4)), y = Finite(Number(1, 4));
    float w = Finite(Number(2, 4)), h = Finite(Number(3, 4));
    // The rectangle is a complete closed subpath of five points. Negative widths and heights are
    // kept, which merely reverses the direction in which it runs.
    m_Path.AppendPoint(x, y, FXPT_MOVETO);
    m_Path.AppendPoint(x + w, y, FXPT_LINETO);
    m_Path.AppendPoint(x + w, y + h, FXPT_LINETO);
    m_Path.AppendPoint(x, y + h, FXPT_LINETO);
    m_Path.AppendPoint(x, y, FXPT_LINETO | FXPT_CLOSEFIGURE);
    m_PathStartX = m_PathCurX = x;
    m_PathStartY = m_PathCurY = y;
}

// The common end of all path painting operators. It empties m_Path and the pending clip whatever
// happens, emits an object if there is something to fill or stroke, and only then applies the
// clip.
void CPDF_StreamContentParser::PaintPath(int fillType, bool stroke, bool close) {
    if (close)
        Handle_ClosePath();
    // A trailing lone move-to draws nothing.
    int n = m_Path.GetPointCount();
    if (n > 0 && (m_Path.GetFlag(n - 1) & FXPT_TYPE) == FXPT_MOVETO)
        m_Path.TrimPoints(n - 1);
    CFX_PathData path;
    // Swapping with an empty path leaves m_Path ready for the next one, even on the early return
    // below. The pending clip is likewise taken and reset here, so a W with no path does not
    // linger and clip a later one.
    std::swap(path, m_Path);
    int clipType = m_PendingClip;
    m_PendingClip = 0;
    if (path.GetPointCount() == 0)
        return;
    // In text-only mode no path object is made, but the clip below is still applied so that text
    // objects carry the right one.
    if ((fillType != FXFILL_NONE || stroke) && !m_Options.m_bTextOnly) {
        auto obj = std::make_unique<CPDF_PathObject>();
        SetObjectStates(obj.get());
        // The points stay in user space and the object carries the CTM beside them. The clip below
        // differs: its points are transformed.
        obj->m_Path = path;
        obj->m_FillType = fillType;
        obj->m_bStroke = stroke;
        obj->m_Matrix = m_CurStates.m_CTM;
        obj->CalcBoundingBox();
        AppendObject(std::move(obj));
    }
    if (clipType) {
        // The clip applies to what follows, not to this path's own painting.
        path.Transform(&m_CurStates.m_CTM);
        m_CurStates.m_ClipPath.AppendPath(path, clipType, true);
    }
}

void CPDF_StreamContentParser::Handle_StrokePath() {
    PaintPath(FXFILL_NONE, true, false);
}
void CPDF_StreamContentParser::Handle_CloseStrokePath() {
    PaintPath(FXFILL_NONE, true, true);
}
void CPDF_StreamContentParser::Handle_FillPathNonZero() {
    PaintPath(FXFILL_WINDING, false, false);
}
void CPDF_StreamContentParser::Handle_FillPathEvenOdd() {
    PaintPath(FXFILL_ALTERNATE, false, false);
}
void CPDF_StreamContentParser::Handle_FillStrokePath() {
    PaintPath(FXFILL_WINDING, true, false);
}
void CPDF_StreamContentParser::Handle_EOFillStrokePath() {
    PaintPath(FXFILL_ALTERNATE, true, false);
}
void CPDF_StreamContentParser::Handle_CloseFillStrokePath() {
    PaintPath(FXFILL_WINDING, true, true);
}
void CPDF_StreamContentParser::Handle_CloseEOFillStrokePath() {
    PaintPath(FXFILL_ALTERNATE, true, true);
}
// Paints nothing, but still ends the path. This is how "W n" turns a path into a clip without
// drawing it.
void CPDF_StreamContentParser::Handle_EndPath() {
    PaintPath(FXFILL_NONE, false, false);
}
// Only records the fill rule. The path is still open at this point, and PaintPath does the
// clipping once it has been painted.
void CPDF_StreamContentParser::Handle_Clip() {
    m_PendingClip = FXFILL_WINDING;
}
void CPDF_StreamContentParser::Handle_EOClip() {
    m_PendingClip = FXFILL_ALTERNATE;
}

// ---- Colour ---------------------------------------------------------------------------------

void CPDF_StreamContentParser::Handle_SetColorSpace_Fill() {
    CFX_ByteString name = NameArg(0, 1);
    auto cs = name.IsEmpty() ? nullptr : FindColorSpace(name);
    if (!cs) {
        ++m_IgnoredOps;
        return;
    }
    m_CurStates.m_ColorState.SetFillColor(cs, nullptr, 0);
}

void CPDF_StreamContentParser::Handle_SetColorSpace_Stroke() {
    CFX_ByteString name = NameArg(0, 1);
    auto cs = name.IsEmpty() ? nullptr : FindColorSpace(name);
    if (!cs) {
        ++m_IgnoredOps;
        return;
    }
    m_CurStates.m_ColorState.SetStrokeColor(cs, nullptr, 0);
}

void CPDF_StreamContentParser::SetColor(bool fill, bool withPattern) {
    // Numbers at the end of the operands, with a pattern name last for scn/SCN.
    float values[CPDF_ColorSpace::kMaxComponents];
    int n = 0;
    CFX_ByteString patternName;
    int end = Count();
    if (withPattern && end > 0 && m_Operands.back().kind == Operand::Name) {
        patternName = m_Operands.back().text;
        --end;
    }
    // Walks back over the numbers at the end and stops at anything else, or once the values array
    // is full. The values then stand in the order in which they were written.
    int start = end;
    while (start > 0 && m_Operands[start - 1].kind == Operand::Number &&
           end - start < CPDF_ColorSpace::kMaxComponents)
        --start;
    for (int i = start; i < end; ++i)
        values[n++] = Finite(m_Operands[i].number);
    const CPDF_Color* current =
        fill ? m_CurStates.m_ColorState.GetFillColor() : m_CurStates.m_ColorState.GetStrokeColor();
    // With a pattern name, the numbers in front of it go along as components, which uncoloured
    // patterns need for their tint.
    if (!patternName.IsEmpty()) {
        auto pattern = FindPattern(patternName, false);
        if (fill)
            m_CurStates.m_ColorState.SetFillPattern(pattern, values, n);
        else
            m_CurStates.m_ColorState.SetStrokePattern(pattern, values, n);
        return;
    }
    if (current && current->IsPattern())
        return;  // a pattern space needs a pattern name
    // The space in force decides how many numbers are wanted; with none known, one is assumed.
    int need = current && current->GetColorSpace() ? current->GetColorSpace()->CountComponents() : 1;
    if (n < need) {
        ++m_IgnoredOps;
        return;
    }
    // Extra operands in front are ignored.
    const float* use = values + (n - need);
    if (fill)
        m_CurStates.m_ColorState.SetFillColor(nullptr, use, need);
    else
        m_CurStates.m_ColorState.SetStrokeColor(nullptr, use, need);
}

void CPDF_StreamContentParser::Handle_SetColor_Fill() {
    SetColor(true, false);
}
void CPDF_StreamContentParser::Handle_SetColor_Stroke() {
    SetColor(false, false);
}
void CPDF_StreamContentParser::Handle_SetColorPS_Fill() {
    SetColor(true, true);
}
void CPDF_StreamContentParser::Handle_SetColorPS_Stroke() {
    SetColor(false, true);
}

void CPDF_StreamContentParser::Handle_SetGray_Fill() {
    if (!HasNumbers(1))
        return;
    // Unlike sc, this picks the colour space as well as the value, and takes the stock device
    // space directly without looking for a DefaultGray resource. The RGB and CMYK operators below
    // do the same.
    float v = Number(0, 1);
    m_CurStates.m_ColorState.SetFillColor(CPDF_ColorSpace::GetStockCS(PDFCS_DEVICEGRAY), &v, 1);
}
void CPDF_StreamContentParser::Handle_SetGray_Stroke() {
    if (!HasNumbers(1))
        return;
    float v = Number(0, 1);
    m_CurStates.m_ColorState.SetStrokeColor(CPDF_ColorSpace::GetStockCS(PDFCS_DEVICEGRAY), &v, 1);
}
void CPDF_StreamContentParser::Handle_SetRGBColor_Fill() {
    if (!HasNumbers(3))
        return;
    float v[3] = {Number(0, 3), Number(1, 3), Number(2, 3)};
    m_CurStates.m_ColorState.SetFillColor(CPDF_ColorSpace::GetStockCS(PDFCS_DEVICERGB), v, 3);
}
void CPDF_StreamContentParser::Handle_SetRGBColor_Stroke() {
    if (!HasNumbers(3))
        return;
    float v[3] = {Number(0, 3), Number(1, 3), Number(2, 3)};
    m_CurStates.m_ColorState.SetStrokeColor(CPDF_ColorSpace::GetStockCS(PDFCS_DEVICERGB), v, 3);
}
void CPDF_StreamContentParser::Handle_SetCMYKColor_Fill() {
    if (!HasNumbers(4))
        return;
    float v[4] = {Number(0, 4), Number(1, 4), Number(2, 4), Number(3, 4)};
    m_CurStates.m_ColorState.SetFillColor(CPDF_ColorSpace::GetStockCS(PDFCS_DEVICECMYK), v, 4);
}
void CPDF_StreamContentParser::Handle_SetCMYKColor_Stroke() {
    if (!HasNumbers(4))
        return;
    float v[4] = {Number(0, 4), Number(1, 4), Number(2, 4), Number(3, 4)};
    m_CurStates.m_ColorState.SetStrokeColor(CPDF_ColorSpace::GetStockCS(PDFCS_DEVICECMYK), v, 4);
}

// ---- Text -----------------------------------------------------------------------------------

void CPDF_StreamContentParser::Handle_BeginText() {
    m_CurStates.m_TextMatrix.SetIdentity();
    m_CurStates.m_TextLineMatrix.SetIdentity();
    m_bInText = true;
    m_ClipTexts.clear();
}

void CPDF_StreamContentParser::Handle_EndText() {
    m_bInText = false;
    // Modes 4 to 7 add the shown text to the clip. The strings of the whole BT...ET section are
    // collected and applied together here, because their glyphs form one combined clip area;
    // clipping after each string would intersect them.
    if (m_ClipTexts.empty()) {
        // Clipping modes with no text still clip to nothing.
        if (m_CurStates.m_TextState.GetObject() && m_CurStates.m_TextState.GetObject()->m_TextMode >= 4)
            m_CurStates.m_ClipPath.AppendTexts({});
        return;
    }
    m_CurStates.m_ClipPath.AppendTexts(std::move(m_ClipTexts));
    // A moved-from vector has unspecified contents, so it is emptied explicitly.
    m_ClipTexts.clear();
}

void CPDF_StreamContentParser::Handle_SetCharSpace() {
    if (HasNumbers(1))
        m_CurStates.m_TextState.GetModify()->m_CharSpace = Finite(Number(0, 1));
}
void CPDF_StreamContentParser::Handle_SetWordSpace() {
    if (HasNumbers(1))
        m_CurStates.m_TextState.GetModify()->m_WordSpace = Finite(Number(0, 1));
}
void CPDF_StreamContentParser::Handle_SetHorzScale() {
    // The operand is a percentage and the state holds a factor: 80 becomes 0.8.
    if (HasNumbers(1))
        m_CurStates.m_TextHorzScale = Finite(Number(0, 1)) / 100;
}
void CPDF_StreamContentParser::Handle_SetTextLeading() {
    if (HasNumbers(1))
        m_CurStates.m_TextLeading = Finite(Number(0, 1));
}
void CPDF_StreamContentParser::Handle_SetTextRise() {
    if (HasNumbers(1))
        m_CurStates.m_TextRise = Finite(Number(0, 1));
}
void CPDF_StreamContentParser::Handle_SetTextRenderMode() {
    if (!HasNumbers(1))
        return;
    // Numbers outside 0..7 fall back to plain filling, mode 0, rather than to the nearest mode. A
    // mode of 8, for instance, does not turn into a clipping one.
    const int mode = Choice(Number(0, 1), 0, 7, 0);
    m_CurStates.m_TextState.GetModify()->m_TextMode = mode;
}

void CPDF_StreamContentParser::Handle_SetFont() {
    if (Count() < 2)
        return;
    CFX_ByteString name = NameArg(0, 2);
    float size = Finite(Number(1, 2));
    CPDF_TextStateData* t = m_CurStates.m_TextState.GetModify();
    t->m_FontSize = size;
    t->m_FontName = name;
    CPDF_Object* font = FindResource("Font", name);
    // An unknown font name still changes the size and name and leaves a null dictionary, so that
    // later text is not shown in the font before it.
    t->m_pFontDict = font ? font->GetDict() : nullptr;
    t->m_pDocument = m_pDocument;
    t->m_pWidths = WidthsFor(t->m_pFontDict);
    t->m_pFont = LoadFont(t->m_pFontDict);
}

void CPDF_StreamContentParser::Handle_MoveTextPoint() {
    if (!HasNumbers(2))
        return;
    CFX_Matrix m(1, 0, 0, 1, Finite(Number(0, 2)), Finite(Number(1, 2)));
    // Offsets count from the start of the line, not from where the last string ended. With a line
    // starting at x = 100 and 50 units of text shown, "0 -12 Td" goes back to x = 100, 12 lower.
    m.Concat(m_CurStates.m_TextLineMatrix);
    m_CurStates.m_TextLineMatrix = m;
    m_CurStates.m_TextMatrix = m;
}

void CPDF_StreamContentParser::Handle_MoveTextPoint_SetLeading() {
    if (!HasNumbers(2))
        return;
    // The leading is the downward distance, hence the sign: "0 -14 TD" sets it to 14, and each
    // later T* then moves down 14.
    m_CurStates.m_TextLeading = -Finite(Number(1, 2));
    Handle_MoveTextPoint();
}

void CPDF_StreamContentParser::Handle_SetTextMatrix() {
    if (!HasNumbers(6))
        return;
    CFX_Matrix m(Finite(Number(0, 6)), Finite(Number(1, 6)), Finite(Number(2, 6)), Finite(Number(3, 6)),
                 Finite(Number(4, 6)), Finite(Number(5, 6)));
    m_CurStates.m_TextMatrix = m;
    m_CurStates.m_TextLineMatrix = m;
}

void CPDF_StreamContentParser::Handle_MoveToNextLine() {
    // Equals "0 -leading Td". With a leading of 0, which is valid, it returns to the start of the
    // same line.
    CFX_Matrix m(1, 0, 0, 1, 0, -m_CurStates.m_TextLeading);
    m.Concat(m_CurStates.m_TextLineMatrix);
    m_CurStates.m_TextLineMatrix = m;
    m_CurStates.m_TextMatrix = m;
}

void CPDF_StreamContentParser::AddTextObject(const std::vector<CFX_ByteString>& strings,
                                             const std::vector<float>& kernings) {
    CPDF_TextStateData* ts = m_CurStates.m_TextState.GetModify();
    // Text may be shown before any Tf. Widths are then looked up for whatever dictionary is set,
    // possibly null, since the code below needs them.
    if (!ts->m_pWidths)
        ts->m_pWidths = WidthsFor(ts->m_pFontDict);
    const CPDF_FontWidths& widths = *ts->m_pWidths;
    // Items: codes of each string with kerning entries for the numbers between them.
    std::vector<uint32_t> codes;
    std::vector<float> kerns;
    std::vector<uint32_t> part;
    float leadingKern = 0;
    bool anyChar = false;
    for (size_t i = 0; i < strings.size(); ++i) {
        // kernings[i] is the number that follows strings[i], in thousandths of the font size; a
        // shorter list counts as zeros. codes and kerns grow in step, with kKerningCode marking
        // the entries that hold a number instead of a character.
        float k = i < kernings.size() ? kernings[i] : 0;
        if (!strings[i].IsEmpty()) {
            if (ts->m_pFont) {
                // The font's own encoding (CMaps of composite fonts) splits the codes.
                part.clear();
                int offset = 0;
                while (offset < strings[i].GetLength()) {
                    int before = offset;
                    uint32_t code = ts->m_pFont->GetNextChar(strings[i], offset);
                    // Forces at least one byte of progress, in case the font's decoder leaves the
                    // offset where it was.
                    if (offset <= before)
                        offset = before + 1;
                    part.push_back(code);
                }
            } else {
                widths.SplitCodes(strings[i], part);
            }
            for (uint32_t c : part) {
                codes.push_back(c);
                kerns.push_back(0);
                anyChar = true;
            }
        }
        if (k != 0) {
            if (!anyChar) {
                leadingKern += k;  // kerning before the first character moves the start
            } else {
                codes.push_back(CPDF_TextObject::kKerningCode);
                kerns.push_back(k);
            }
        }
    }
    float size = ts->m_FontSize;
    float hscale = m_CurStates.m_TextHorzScale;
    const bool vertical = ts->m_pFont ? ts->m_pFont->IsVertWriting() : widths.IsVertical();
    // Moves the pen along the writing direction: x (scaled horizontally) or y.
    auto advancePen = [&](float amount) {
        CFX_Matrix& tm = m_CurStates.m_TextMatrix;
        if (vertical) {
            // Shifts the pen in text space before Tm is applied, so only e and f change.
            // Horizontally, an amount of 10 with scaling 0.5 and a = 2 adds 10 to e. The
            // horizontal scale does not affect vertical writing.
            tm.e += amount * tm.c;
            tm.f += amount * tm.d;
        } else {
            tm.e += amount * hscale * tm.a;
            tm.f += amount * hscale * tm.b;
        }
    };
    // Must come before the full matrix is built, since it moves the object's origin. A number of
    // 200 at size 10 moves the pen by -2, that is to the left in horizontal writing.
    if (leadingKern != 0)
        advancePen(-leadingKern * size / 1000);
    // A trailing kerning entry only advances the pen.
    float trailingKern = 0;
    while (!codes.empty() && codes.back() == CPDF_TextObject::kKerningCode) {
        trailingKern += kerns.back();
        codes.pop_back();
        kerns.pop_back();
    }
    // Nothing to show, so no object is made. Numbers in an array without characters were already
    // applied through leadingKern.
    if (codes.empty()) {
        advancePen(-trailingKern * size / 1000);
        return;
    }
    // Text space (after size) to user space: [Th 0 0 1 0 rise] x Tm x CTM.
    CFX_Matrix full(hscale, 0, 0, 1, 0, m_CurStates.m_TextRise);
    full.Concat(m_CurStates.m_TextMatrix);
    full.Concat(m_CurStates.m_CTM);
    // The stored order is a, c, b, d, not the a, b, c, d of CFX_Matrix; readers of m_Matrix and
    // m_CTM depend on it. The translation goes into the object's position instead. This has to be
    // done before SetObjectStates copies the text state.
    ts->m_Matrix[0] = full.a;
    ts->m_Matrix[1] = full.c;
    ts->m_Matrix[2] = full.b;
    ts->m_Matrix[3] = full.d;
    ts->m_CTM[0] = m_CurStates.m_CTM.a;
    ts->m_CTM[1] = m_CurStates.m_CTM.c;
    ts->m_CTM[2] = m_CurStates.m_CTM.b;
    ts->m_CTM[3] = m_CurStates.m_CTM.d;

    auto text = std::make_unique<CPDF_TextObject>();
    SetObjectStates(text.get());
    text->m_PosX = full.e;
    text->m_PosY = full.f;
    std::vector<float> positions(codes.size(), 0);
    std::vector<uint32_t> unicodes;
    // One entry per code, 0 for kerning entries and for codes without a mapping. Where a code maps
    // to several characters, only the first is kept. This must run before SetItems, which moves
    // the codes away.
    if (ts->m_pFont) {
        unicodes.reserve(codes.size());
        for (uint32_t code : codes) {
            CFX_WideString u = code == CPDF_TextObject::kKerningCode ? CFX_WideString()
                                                                     : ts->m_pFont->UnicodeFromCharCode(code);
            unicodes.push_back(u.IsEmpty() ? 0 : static_cast<uint32_t>(u[0]));
        }
    }
    text->SetItems(std::move(codes), std::move(positions), std::move(kerns));
    text->SetCharUnicodes(std::move(unicodes));
    if (m_Options.m_bTextOnly)
        text->RecalcPositions();
    else
        text->RecalcPositionData();
    // Vertical writing advances by the font's vertical metrics (negative: down the page).
    advancePen(text->GetTextAdvance() - trailingKern * size / 1000);
    // ET needs its own copy for the clip, because the original passes to the holder on the next
    // step.
    if (ts->m_TextMode >= 4)
        m_ClipTexts.push_back(
            std::shared_ptr<CPDF_TextObject>(static_cast<CPDF_TextObject*>(text->Clone().release())));
    AppendObject(std::move(text));
}

void CPDF_StreamContentParser::Handle_ShowText() {
    const Operand* op = Arg(0, 1);
    if (!op || op->kind != Operand::String) {
        ++m_IgnoredOps;
        return;
    }
    AddTextObject({op->text}, {});
}

// Splits the array into strings, each paired with the sum of the numbers after it. [-200 (A) 50 30
// (B)] gives the strings "", A, B with the kernings -200, 80, 0.
void CPDF_StreamContentParser::Handle_ShowText_Positioning() {
    const Operand* op = Arg(0, 1);
    if (!op || op->kind != Operand::Object || !op->object || !op->object->IsArray()) {
        ++m_IgnoredOps;
        return;
    }
    const CPDF_Array* array = op->object->AsArray();
    std::vector<CFX_ByteString> strings;
    std::vector<float> kernings;
    // An empty first pair gives a number at the front of the array somewhere to go. If the array
    // begins with a string, that string takes this pair over.
    strings.emplace_back();
    kernings.push_back(0);
    for (int i = 0; i < array->GetCount(); ++i) {
        const CPDF_Object* e = array->GetElement(i);
        if (!e)
            continue;
        if (e->IsString()) {
            // Start a new pair only if the last one holds something; otherwise adjacent strings
            // would overwrite each other.
            if (!strings.back().IsEmpty() || kernings.back() != 0) {
                strings.emplace_back();
                kernings.push_back(0);
            }
            strings.back() = e->GetString();
        } else if (e->IsNumber()) {
            kernings.back() += Finite(e->GetNumber());
        }
    }
    AddTextObject(strings, kernings);
}

// The line move happens even when the operand is no string and nothing can be shown.
void CPDF_StreamContentParser::Handle_NextLineShowText() {
    Handle_MoveToNextLine();
    Handle_ShowText();
}

void CPDF_StreamContentParser::Handle_NextLineShowText_Space() {
    if (Count() < 3) {
        ++m_IgnoredOps;
        return;
    }
    CPDF_TextStateData* t = m_CurStates.m_TextState.GetModify();
    // Operand order is word spacing, character spacing, string. Both spacings stay in force for
    // later text, as after Tw and Tc.
    t->m_WordSpace = Finite(Number(0, 3));
    t->m_CharSpace = Finite(Number(1, 3));
    Handle_MoveToNextLine();
    const Operand* op = Arg(2, 3);
    if (op && op->kind == Operand::String)
        AddTextObject({op->text}, {});
}

// ---- Type3 glyphs ---------------------------------------------------------------------------

void CPDF_StreamContentParser::Handle_SetCharWidth() {
    if (!m_pType3 || !HasNumbers(2))
        return;
    m_pType3->m_bColored = true;
    m_pType3->m_Width = Finite(Number(0, 2));
    m_pType3->m_bSeen = true;
}

void CPDF_StreamContentParser::Handle_SetCachedDevice() {
    if (!m_pType3 || !HasNumbers(6))
        return;
    m_pType3->m_bColored = false;
    m_pType3->m_Width = Finite(Number(0, 6));
    m_pType3->m_BBox =
        CFX_FloatRect(Finite(Number(2, 6)), Finite(Number(3, 6)), Finite(Number(4, 6)), Finite(Number(5, 6)));
    m_pType3->m_BBox.Normalize();
    m_pType3->m_bSeen = true;
}

// ---- Marked content -------------------------------------------------------------------------

bool CPDF_StreamContentParser::MarkDepthExceeded() {
    if (m_CurContentMark.CountItems() < kMaxMarkDepth)
        return false;
    ++m_SkippedMarks;
    return true;
}

void CPDF_StreamContentParser::Handle_BeginMarkedContent() {
    if (!m_Options.m_bMarkedContent || MarkDepthExceeded())
        return;
    CFX_ByteString tag = NameArg(0, 1);
    m_CurContentMark.AddMark(tag, nullptr, false);
}

void CPDF_StreamContentParser::Handle_BeginMarkedContent_Dict() {
    if (!m_Options.m_bMarkedContent || MarkDepthExceeded())
        return;
    if (Count() < 2) {
        // Missing properties: still a marked section, so that EMC balances.
        m_CurContentMark.AddMark(NameArg(0, 1), nullptr, false);
        return;
    }
    CFX_ByteString tag = NameArg(0, 2);
    const Operand* props = Arg(1, 2);
    CPDF_ContentMarkItem item;
    // A name refers to the Properties resources. If it is not found there, the mark is added with
    // a null dictionary, which keeps the EMC count right.
    if (props->kind == Operand::Name) {
        CPDF_Object* obj = FindResource("Properties", props->text);
        CPDF_Dictionary* dict = obj ? obj->GetDict() : nullptr;
        m_CurContentMark.AddMark(tag, dict, false);
        return;
    }
    if (props->kind == Operand::Object && props->object && props->object->IsDictionary()) {
        // This dictionary was written in the stream itself and belongs to the operand, not to the
        // document's resources; the last argument tells AddMark which of the two it gets.
        m_CurContentMark.AddMark(tag, props->object->AsDictionary(), true);
        return;
    }
    m_CurContentMark.AddMark(tag, nullptr, false);
}

void CPDF_StreamContentParser::Handle_EndMarkedContent() {
    if (!m_Options.m_bMarkedContent)
        return;
    // As with Q, the skipped sections are the innermost ones and so end first.
    if (m_SkippedMarks > 0) {
        --m_SkippedMarks;
        return;
    }
    m_CurContentMark.DeleteLastMark();  // an unbalanced EMC is ignored
}

void CPDF_StreamContentParser::Handle_MarkPlace() {}
void CPDF_StreamContentParser::Handle_MarkPlace_Dict() {}
void CPDF_StreamContentParser::Handle_BeginSectionUndefined() {
    ++m_CompatCount;
}
void CPDF_StreamContentParser::Handle_EndSectionUndefined() {
    if (m_CompatCount > 0)
        --m_CompatCount;
}

// ---- XObjects, images, shadings -------------------------------------------------------------

void CPDF_StreamContentParser::AddImage(std::shared_ptr<CPDF_Image> image) {
    if (!image || m_Options.m_bTextOnly)
        return;
    auto obj = std::make_unique<CPDF_ImageObject>();
    SetObjectStates(obj.get());
    obj->m_pImage = std::move(image);
    obj->m_Matrix = m_CurStates.m_CTM;
    obj->CalcBoundingBox();
    AppendObject(std::move(obj));
}

void CPDF_StreamContentParser::Handle_ExecuteXObject() {
    CFX_ByteString name = NameArg(0, 1);
    CPDF_Object* obj = name.IsEmpty() ? nullptr : FindResource("XObject", name);
    CPDF_Stream* stream = obj ? obj->AsStream() : nullptr;
    if (!stream) {
        ++m_IgnoredOps;
        return;
    }
    CFX_ByteString subtype = stream->GetDict()->GetStringBy("Subtype");
    if (subtype == "Image") {
        if (m_Options.m_bTextOnly)
            return;
        // Keyed by stream, so an image drawn many times in this content shares one CPDF_Image
        // among its page objects.
        auto it = m_ImageCache.find(stream);
        std::shared_ptr<CPDF_Image> image;
        if (it != m_ImageCache.end()) {
            image = it->second;
        } else {
            image = std::make_shared<CPDF_Image>(m_pDocument, stream);
            m_ImageCache[stream] = image;
        }
        AddImage(image);
        return;
    }
    if (subtype == "Form") {
        AddForm(stream);
        return;
    }
    ++m_IgnoredOps;  // PostScript XObjects and unknown kinds draw nothing
}

// Draws a form in one of two ways: as a single form object with its own object list, or flattened,
// with its objects added straight to this holder. Decorated forms take the first way even when the
// options do not ask for it.
void CPDF_StreamContentParser::AddForm(CPDF_Stream* stream) {
    // m_pParsing is shared with the nested parsers, so a form met again anywhere inside itself is
    // caught, as when A draws B and B draws A.
    if (m_Level + 1 > kMaxFormLevel || m_pParsing->count(stream))
        return;  // too deep, or a form that (indirectly) draws itself
    CPDF_Dictionary* formDict = stream->GetDict();
    int kind = CPDF_FormObject::DecorationKindOf(formDict);
    const CPDF_Dictionary* group = formDict->GetDictBy("Group");
    bool transparencyGroup = group && group->GetStringBy("S") == "Transparency";
    CFX_Matrix formMatrix = formDict->GetMatrixBy("Matrix");
    CFX_FloatRect bbox = formDict->GetRectBy("BBox");
    bool hasBBox = formDict->GetArrayBy("BBox") != nullptr;

    if (m_Options.m_bSeparateForm || kind != 0) {
        CFX_Matrix placement = formMatrix;
        placement.Concat(m_CurStates.m_CTM);
        auto form = std::make_shared<CPDF_Form>(m_pDocument, m_pPageResources, stream, m_pResources);
        // The form's objects live in form space; its placement is the object's matrix.
        CPDF_AllStates inner = m_CurStates;
        // Inside, the CTM starts from identity and the clip from empty, because both are applied
        // from outside: the matrix through m_FormMatrix and the clip through SetObjectStates on
        // the form object. Keeping them here would apply them twice.
        inner.m_CTM.SetIdentity();
        inner.m_ClipPath.SetNull();
        if (transparencyGroup && !inner.m_GeneralState.IsNull()) {
            // A group is composited as a whole with the outer alpha, blend mode and soft mask;
            // the objects inside start from opaque, Normal and no mask.
            CPDF_GeneralStateData* gs = inner.m_GeneralState.GetModify();
            gs->m_FillAlpha = 1;
            gs->m_StrokeAlpha = 1;
            gs->m_BlendMode = "Normal";
            gs->m_BlendType = FXDIB_BLEND_NORMAL;
            gs->m_pSoftMask = nullptr;
            gs->m_SMaskMatrix.SetIdentity();
        } else if (!inner.m_GeneralState.IsNull() && inner.m_GeneralState.GetObject()->m_pSoftMask &&
                   placement.IsInvertible()) {
            // Each object of a form that is no group is painted through the mask itself, in the
            // space the mask was set in; the objects live in form space, so that space is
            // given relative to the placement.
            CPDF_GeneralStateData* gs = inner.m_GeneralState.GetModify();
            // For example, if the placement scales by 2, a mask point at 10 in the outer space is
            // at 5 in form space. The inverse must exist, hence the check in the condition.
            gs->m_SMaskMatrix.Concat(placement.GetInverse());
        }
        CFX_Matrix parent = formMatrix;
        parent.Concat(m_CurStates.m_CTM);
        // Patterns inside the form are placed by this matrix, so it has to lead from form space
        // all the way out, through the CTM and the parent matrix.
        parent.Concat(m_CurStates.m_ParentMatrix);
        form->ParseContent(&inner, &parent, nullptr, &m_Options, m_Level + 1, m_pParsing);
        auto obj = std::make_unique<CPDF_FormObject>();
        obj->m_pForm = form;
        // The form matrix excludes the form's own /Matrix here: objects inside were parsed
        // with identity, so the placement carries both.
        obj->m_FormMatrix = placement;
        obj->SetDecorationKind(kind);
        if (m_pObjectHolder && (transparencyGroup || form->BackgroundAlphaNeeded()))
            m_pObjectHolder->SetBackgroundAlphaNeeded(true);
        SetObjectStates(obj.get());
        obj->CalcBoundingBox();
        // When only text is wanted, a form that produced no objects is not worth keeping.
        if (m_Options.m_bTextOnly && form->CountObjects() == 0)
            return;
        AppendObject(std::move(obj));
        return;
    }

    // Flatten: the form's objects join this holder under the current states.
    CPDF_AllStates inner = m_CurStates;
    CFX_Matrix ctm = formMatrix;
    ctm.Concat(m_CurStates.m_CTM);
    inner.m_CTM = ctm;
    // The form runs on its own copy of the states, so nothing it changes comes back here, as if it
    // stood between q and Q. Its text matrices start from identity even if the form is drawn in
    // the middle of a text object.
    inner.m_TextMatrix.SetIdentity();
    inner.m_TextLineMatrix.SetIdentity();
    CPDF_Dictionary* formResources = formDict->GetDictBy("Resources");
    // Objects from this index on are the ones the form added; the optional-content mark below
    // applies to them alone.
    int before = m_pObjectHolder ? m_pObjectHolder->CountObjects() : 0;
    {
        CPDF_StreamContentParser sub(m_pDocument, m_pPageResources, m_pResources, &m_CurStates.m_ParentMatrix,
                                     m_pObjectHolder, formResources ? formResources : m_pResources,
                                     hasBBox ? &bbox : nullptr, &m_Options, &inner, m_Level + 1, m_pParsing,
                                     nullptr);
        // Objects of the form also lie inside the marked sections open around the Do operator.
        sub.m_CurContentMark = m_CurContentMark;
        // The stream is listed only while it is being parsed. Removing it afterwards allows the
        // same form to be drawn again later on the page.
        m_pParsing->insert(stream);
        CPDF_ParseContentPieces(stream, &sub);
        m_pParsing->erase(stream);
    }
    if (!m_pObjectHolder)
        return;
    if (CPDF_Dictionary* oc = formDict->GetDictBy("OC")) {
        for (int i = before; i < m_pObjectHolder->CountObjects(); ++i) {
            CPDF_PageObject* obj = m_pObjectHolder->GetObjectAt(i);
            obj->m_ContentMark.SetNull();
            obj->m_ContentMark.AddOC(oc);
        }
    }
    if (transparencyGroup)
        m_pObjectHolder->SetBackgroundAlphaNeeded(true);  // only ever raised
}

void CPDF_StreamContentParser::Handle_ShadeFill() {
    if (m_Options.m_bTextOnly)
        return;
    CFX_ByteString name = NameArg(0, 1);
    CPDF_Object* obj = name.IsEmpty() ? nullptr : FindResource("Shading", name);
    if (!obj) {
        ++m_IgnoredOps;
        return;
    }
    // Built here instead of through FindPattern so that a missing resource and a failed load are
    // both counted. sh paints under the current CTM.
    auto shading = std::make_shared<CPDF_ShadingPattern>(m_pDocument, obj, true, m_CurStates.m_CTM);
    if (!shading->Load()) {
        ++m_IgnoredOps;
        return;
    }
    auto sh = std::make_unique<CPDF_ShadingObject>();
    SetObjectStates(sh.get());
    sh->m_pShading = shading;
    sh->m_Matrix = m_CurStates.m_CTM;
    if (sh->m_ClipPath.IsNull()) {
        // An unclipped shading fills the holder: its box (or the shading's own) is the clip.
        CFX_FloatRect box;
        if (shading->HasBBox())
            box = m_CurStates.m_CTM.TransformRect(shading->GetBBox());
        else if (m_bHasBBox)
            box = m_BBox;
        else if (CPDF_Page* page = dynamic_cast<CPDF_Page*>(m_pObjectHolder))
            box = page->GetPageBBox();
        CFX_PathData rect;
        rect.AppendRect(box.left, box.bottom, box.right, box.top);
        sh->m_ClipPath.AppendPath(rect, FXFILL_WINDING, false);
    }
    sh->CalcBoundingBox();
    AppendObject(std::move(sh));
}

// ---- Inline images --------------------------------------------------------------------------

void CPDF_StreamContentParser::Handle_BeginImage() {
    ParseInlineImage();
}

// ID and EI are normally consumed by ParseInlineImage, so these two run only for strays outside an
// inline image and do nothing.
void CPDF_StreamContentParser::Handle_BeginImageData() {}
void CPDF_StreamContentParser::Handle_EndImage() {}

// Reads everything from after BI to after EI and must leave m_Pos behind the image data; otherwise
// Parse would take binary bytes for operators. It therefore runs in text-only mode too, where the
// image itself is dropped at the end.
void CPDF_StreamContentParser::ParseInlineImage() {
    // The dictionary: key/value pairs up to ID.
    auto dict = std::make_unique<CPDF_Dictionary>();
    bool sawID = false;
    while (m_Pos < m_Size) {
        SkipSpaceAndComments();
        if (m_Pos >= m_Size)
            break;
        if (m_pData[m_Pos] == '/') {
            CFX_ByteString key = ExpandInlineKey(ReadName());
            auto value = ReadObject(0);
            // No readable value: the key is dropped and the loop goes on, so the next key or ID is
            // still seen.
            if (!value)
                continue;
            dict->SetAt(key, ExpandInlineValue(std::move(value)));
            continue;
        }
        size_t before = m_Pos;
        CFX_ByteString word = IsRegular(m_pData[m_Pos]) ? ReadRegularWord() : CFX_ByteString();
        if (word == "ID") {
            sawID = true;
            break;
        }
        if (word == "EI")
            return;  // no data at all
        // Steps over a delimiter that begins no word. Other unknown words have already been
        // consumed by the read above.
        if (m_Pos == before)
            ++m_Pos;
    }
    if (!sawID)
        return;
    // One whitespace byte separates ID from the data (CR LF counts as one).
    if (m_Pos < m_Size && IsSpace(m_pData[m_Pos])) {
        if (m_pData[m_Pos] == '\r' && m_Pos + 1 < m_Size && m_pData[m_Pos + 1] == '\n')
            ++m_Pos;
        ++m_Pos;
    }
    size_t start = m_Pos;

    // A resource colour space name is resolved now, so the image stands on its own.
    if (CPDF_Object* csObj = dict->GetElement("ColorSpace")) {
        // Names that ByName knows, such as the device spaces, need no lookup. A name found nowhere
        // stays in the dictionary as it is.
        if (csObj->IsName() && !CPDF_ColorSpace::ByName(csObj->GetString())) {
            CPDF_Object* resolved = FindResource("ColorSpace", csObj->GetString());
            if (resolved)
                dict->SetAt("ColorSpace", resolved->Clone());
        }
    }

    // Unfiltered data has a known length: use it when EI follows.
    size_t end = kNoEnd;
    bool filtered = dict->KeyExist("Filter");
    if (!filtered) {
        int w = dict->GetIntegerBy("Width"), h = dict->GetIntegerBy("Height");
        // An image mask has one bit and one component whatever the dictionary says. Other images
        // default to 8 bits.
        int bpc = dict->GetBooleanBy("ImageMask", false) ? 1 : dict->GetIntegerBy("BitsPerComponent", 8);
        int comps = 1;
        if (!dict->GetBooleanBy("ImageMask", false)) {
            auto cs = CPDF_ColorSpace::Load(m_pDocument, dict->GetElementValue("ColorSpace"));
            comps = cs ? cs->CountComponents() : 1;
        }
        if (w > 0 && h > 0 && bpc > 0 && bpc <= 16) {
            // Rows are padded to whole bytes. A 10 x 2 RGB image at 8 bits takes (240 + 7) / 8 =
            // 30 bytes a row, 60 in all; a 10 pixel mask row takes 2 bytes. The arithmetic is done
            // in 64 bits because int would overflow for large sizes.
            uint64_t len = (uint64_t(w) * comps * bpc + 7) / 8 * uint64_t(h);
            if (len <= kMaxInlineImageBytes && start + len <= m_Size) {
                size_t p = start + size_t(len);
                size_t q = p;
                while (q < m_Size && IsSpace(m_pData[q]))
                    ++q;
                // The computed length is believed only if a standalone EI follows it after
                // optional whitespace. If not, the dictionary and data disagree, and the search
                // below decides.
                if (q + 1 < m_Size && m_pData[q] == 'E' && m_pData[q + 1] == 'I' &&
                    (q + 2 >= m_Size || !IsRegular(m_pData[q + 2]))) {
                    end = p;
                    m_Pos = q + 2;
                }
            }
        }
    }
    if (end == kNoEnd) {
        // Search for "EI" standing alone and followed by something that looks like content.
        size_t p = start;
        while (p + 1 < m_Size) {
            if (m_pData[p] == 'E' && m_pData[p + 1] == 'I' && (p == start || IsSpace(m_pData[p - 1])) &&
                (p + 2 >= m_Size || IsSpace(m_pData[p + 2]) || IsDelimiter(m_pData[p + 2]))) {
                bool plausible = true;
                // As a further test, up to 64 bytes after the marker must be whitespace or
                // printable ASCII, which operators usually are and compressed data seldom is for
                // so long.
                size_t limit = std::min(m_Size, p + 2 + 64);
                for (size_t k = p + 2; k < limit; ++k) {
                    uint8_t c = m_pData[k];
                    if (!(IsSpace(c) || (c >= 0x20 && c < 0x7F))) {
                        plausible = false;
                        break;
                    }
                }
                if (plausible) {
                    end = p;
                    // The one whitespace byte before EI is a separator, not data. For "ab", a
                    // newline and "EI", p is 3, end becomes 2 and m_Pos 5.
                    if (end > start && IsSpace(m_pData[end - 1]))
                        --end;
                    m_Pos = p + 2;
                    break;
                }
            }
            ++p;
        }
        if (end == kNoEnd) {
            end = m_Size;  // no end marker: the image takes the rest of the stream
            m_Pos = m_Size;
        }
    }
    // Checked only now, after m_Pos has been moved past the image, so that parsing resumes
    // correctly even when the image is not wanted.
    if (end - start > kMaxInlineImageBytes || m_Options.m_bTextOnly)
        return;
    auto stream = std::make_unique<CPDF_Stream>(m_pData + start, end - start, std::move(dict));
    auto image = std::make_shared<CPDF_Image>(m_pDocument, std::move(stream));
    AddImage(image);
}
