/*
 * Turns the content of pages and forms into lists of page objects, and works out a page's size,
 * rotation and mapping to the device. Load or the form's constructor only records dictionaries and
 * resources; the content is read when ParseContent is called. Both kinds of holder feed their
 * content piece by piece to a stream parser, under one size limit shared by the whole process. The
 * m_bParsed flag makes a second ParseContent do nothing until the parsed content is released or a
 * page is loaded again. A page also records how its content ends, which a form does not.
 */
#include "engine/page/cpdf_page.h"

#include <QtGlobal>
#include <algorithm>
#include <atomic>

#include "engine/page/cpdf_allstates.h"
#include "engine/page/cpdf_contentfeed.h"
#include "engine/page/cpdf_streamcontentparser.h"
#include "engine/parser/cpdf_contentpieces.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_objects.h"
#include "engine/parser/cpdf_streamacc.h"
#include "engine/parser/cpdf_streampieces.h"

namespace {

// Largest content a page may have after decoding (all its streams together); the limit on one
// decoded stream (CPDF_GetDecodedSizeLimit) applies too.
constexpr size_t kDefaultContentBytes = size_t(512) << 20;
// The floor for the limit, 1 MiB.
constexpr size_t kLeastContentBytes = size_t(1) << 20;
// Atomic, so that one thread may change the limit while another is starting to parse.
std::atomic<size_t> g_ContentBytes{kDefaultContentBytes};

}  // namespace

// Values below the floor are raised to it, so 0 means 1 MiB and not "no limit". Content already
// being read keeps the limit it started with.
void CPDF_SetContentSizeLimit(size_t bytes) {
    g_ContentBytes = std::max(bytes, kLeastContentBytes);
}

size_t CPDF_GetContentSizeLimit() {
    return g_ContentBytes;
}

// ---- Object list ----------------------------------------------------------------------------

int CPDF_PageObjectList::Append(std::unique_ptr<CPDF_PageObject> obj) {
    // A null object is not stored; -1 tells the caller that there is no index.
    if (!obj)
        return -1;
    m_Objects.push_back(std::move(obj));
    return GetCount() - 1;
}

void CPDF_PageObjectList::InsertAtHead(std::unique_ptr<CPDF_PageObject> obj) {
    if (obj)
        m_Objects.insert(m_Objects.begin(), std::move(obj));
}

void CPDF_PageObjectList::InsertAt(int index, std::unique_ptr<CPDF_PageObject> obj) {
    if (!obj)
        return;
    // Out-of-range positions are clamped: in a list of 4, -3 inserts at the front and 10 appends.
    index = std::min(std::max(index, 0), GetCount());
    m_Objects.insert(m_Objects.begin() + index, std::move(obj));
}

// Compares addresses, not contents, in a linear search.
int CPDF_PageObjectList::IndexOf(const CPDF_PageObject* obj) const {
    for (int i = 0; i < GetCount(); ++i)
        if (m_Objects[i].get() == obj)
            return i;
    return -1;
}

std::unique_ptr<CPDF_PageObject> CPDF_PageObjectList::RemoveAt(int index) {
    if (index < 0 || index >= GetCount())
        return nullptr;
    // Moved out first, so that erase only destroys an empty slot and the caller receives the
    // living object.
    auto obj = std::move(m_Objects[index]);
    m_Objects.erase(m_Objects.begin() + index);
    return obj;
}

std::unique_ptr<CPDF_PageObject> CPDF_PageObjectList::Remove(const CPDF_PageObject* obj) {
    // For an object that is not in the list IndexOf gives -1, which RemoveAt answers with null.
    return RemoveAt(IndexOf(obj));
}

bool CPDF_PageObjectList::Move(int from, int to) {
    if (from < 0 || from >= GetCount() || to < 0 || to >= GetCount())
        return false;
    auto obj = std::move(m_Objects[from]);
    m_Objects.erase(m_Objects.begin() + from);
    // The target index counts in the list without the moved object, so it ends up at exactly that
    // index: moving 0 to 2 in A B C D gives B C A D. The last index is valid too, as it is then
    // the end of the shortened list.
    m_Objects.insert(m_Objects.begin() + to, std::move(obj));
    return true;
}

// ---- Holder ---------------------------------------------------------------------------------

CPDF_PageObjectHolder::~CPDF_PageObjectHolder() = default;

CFX_FloatRect CPDF_PageObjectHolder::CalcBoundingBox() const {
    CFX_FloatRect box;
    bool started = false;
    for (const auto& obj : m_PageObjectList) {
        if (!obj)
            continue;
        CFX_FloatRect r = obj->GetBBox();
        if (!started) {
            // The first box is copied rather than united with the default rectangle, which could
            // otherwise stretch the result. An empty list returns the default.
            box = r;
            started = true;
        } else {
            box.Union(r);
        }
    }
    return box;
}

// Drops the objects and allows ParseContent to run again. Pointers to the removed objects must not
// be used afterwards. An m_OpenSaves of -1 means that the end state of the content is not known.
void CPDF_PageObjectHolder::ReleaseParsedContent() {
    m_PageObjectList.Clear();
    m_bParsed = false;
    m_OpenSaves = -1;
    m_ContentCloser.clear();
}

void CPDF_Page::ClearRenderCache() {
    ClearRenderContext();
}

void CPDF_PageObjectHolder::LoadTransparencyInfo() {
    const CPDF_Dictionary* group = m_pFormDict ? m_pFormDict->GetDictBy("Group") : nullptr;
    m_bTransparencyGroup = group && group->GetStringBy("S") == "Transparency";
    if (m_bTransparencyGroup) {
        m_bIsolated = group->GetBooleanBy("I", false);
        m_bKnockout = group->GetBooleanBy("K", false);
    }
}

// Gives the scanner, if there is one, and the parser the same bytes in the same order, without
// joining the whole content in memory. Returns false when the size limit cut the content short;
// what was parsed up to there stays.
bool CPDF_ParseContentPieces(const CPDF_Object* contents, CPDF_StreamContentParser* parser,
                             CPDF_ContentEndScanner* end) {
    CPDF_ContentPieces pieces(contents, CPDF_GetContentSizeLimit());
    std::vector<uint8_t> piece;
    while (pieces.Next(&piece)) {
        if (end)
            end->Feed(piece.data(), piece.size());
        parser->Parse(piece.data(), piece.size());
    }
    if (!pieces.LimitReached())
        return true;
    // The shift turns bytes into MiB: 536870912 becomes 512.
    CPDF_NoteDecodedLimitReached(pieces.BytesRead() >> 20);
    return false;
}

// Joins the pieces into one buffer, under the same size limit as parsing.
std::vector<uint8_t> CPDF_PageObjectHolder::ReadContent(const CPDF_Object* contents) {
    std::vector<uint8_t> data;
    CPDF_ContentPieces pieces(contents, CPDF_GetContentSizeLimit());
    std::vector<uint8_t> piece;
    while (pieces.Next(&piece))
        data.insert(data.end(), piece.begin(), piece.end());
    return data;
}

// ---- Page -----------------------------------------------------------------------------------

CPDF_Page::CPDF_Page() = default;

CPDF_Page::CPDF_Page(CPDF_Document* doc, CPDF_Dictionary* pageDict, bool bPageCache) {
    Load(doc, pageDict, bPageCache);
}

CPDF_Page::~CPDF_Page() = default;

// Looks the name up through the page tree, since entries such as Resources, MediaBox, CropBox and
// Rotate may stand on a parent node.
CPDF_Object* CPDF_Page::GetPageAttr(const CFX_ByteString& name) const {
    if (!m_pFormDict)
        return nullptr;
    return CPDF_Document::GetInheritedAttribute(m_pFormDict, name);
}

// The dictionary must be stored first, because the attribute lookup, the transparency info and the
// geometry all read it. With a null dictionary the page has no resources and gets the default
// size. The cache argument is ignored.
void CPDF_Page::Load(CPDF_Document* doc, CPDF_Dictionary* pageDict, bool) {
    m_pDocument = doc;
    m_pFormDict = pageDict;
    m_PageObjectList.Clear();
    m_bParsed = false;
    CPDF_Object* resources = GetPageAttr("Resources");
    m_pPageResources = resources ? resources->GetDict() : nullptr;
    m_pResources = m_pPageResources;
    LoadTransparencyInfo();
    RecalcGeometry();
}

void CPDF_Page::RecalcGeometry() {
    // US Letter in points, used when the MediaBox is absent, too short or empty.
    CFX_FloatRect media(0, 0, 612, 792);
    if (CPDF_Object* box = GetPageAttr("MediaBox")) {
        if (const CPDF_Array* array = box->AsArray()) {
            if (array->GetCount() >= 4) {
                media = array->GetRect();
                // The corners of a PDF rectangle may be given in any order.
                media.Normalize();
            }
        }
    }
    if (media.IsEmpty())
        media = CFX_FloatRect(0, 0, 612, 792);
    m_BBox = media;
    if (CPDF_Object* box = GetPageAttr("CropBox")) {
        if (const CPDF_Array* array = box->AsArray()) {
            if (array->GetCount() >= 4) {
                CFX_FloatRect crop = array->GetRect();
                crop.Normalize();
                // The visible box never reaches outside the MediaBox. A CropBox that misses it
                // entirely becomes empty here and is ignored.
                crop.Intersect(media);
                if (!crop.IsEmpty())
                    m_BBox = crop;
            }
        }
    }
    // Counted in clockwise quarter turns. 450 gives 5 % 4 = 1; -90 gives -1, as % keeps the sign,
    // and adding 4 makes it 3. An angle such as 45 is cut to 0.
    int rotate = 0;
    if (CPDF_Object* r = GetPageAttr("Rotate"))
        rotate = r->GetInteger() / 90 % 4;
    if (rotate < 0)
        rotate += 4;
    m_Rotation = rotate;
    float w = m_BBox.Width(), h = m_BBox.Height();
    // Each matrix turns the box and moves its lower-left corner after turning to the origin. In
    // case 1 x becomes y - bottom and y becomes right - x, so the lower-left corner of a 612 by
    // 792 page lands at (0, 612), the upper left.
    switch (rotate) {
        case 0:
            m_PageMatrix = CFX_Matrix(1, 0, 0, 1, -m_BBox.left, -m_BBox.bottom);
            break;
        case 1:
            m_PageMatrix = CFX_Matrix(0, -1, 1, 0, -m_BBox.bottom, m_BBox.right);
            break;
        case 2:
            m_PageMatrix = CFX_Matrix(-1, 0, 0, -1, m_BBox.right, m_BBox.top);
            break;
        case 3:
            m_PageMatrix = CFX_Matrix(0, 1, -1, 0, m_BBox.top, -m_BBox.left);
            break;
    }
    // An odd number of quarter turns swaps the sides: 612 by 792 is shown as 792 by 612.
    if (rotate % 2) {
        m_PageWidth = h;
        m_PageHeight = w;
    } else {
        m_PageWidth = w;
        m_PageHeight = h;
    }
}

// Maps page space to a device rectangle whose y axis points down. rotate is in quarter turns and
// comes on top of the page's own rotation.
void CPDF_Page::GetDisplayMatrix(CFX_Matrix& matrix, int xPos, int yPos, int xSize, int ySize, int rotate)
    const {
    // Guards the divisions by the page size below.
    if (m_PageWidth == 0 || m_PageHeight == 0) {
        matrix.SetIdentity();
        return;
    }
    // Corners of the device rectangle that the rotated page's lower-left, upper-left and
    // lower-right corners land on.
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // Brings any turn count, negative ones included, into 0 to 3: -1 becomes 3 and 5 becomes 1.
    switch (((rotate % 4) + 4) % 4) {
        case 0:
            x0 = xPos;
            y0 = yPos + ySize;
            x1 = xPos;
            y1 = yPos;
            x2 = xPos + xSize;
            y2 = yPos + ySize;
            break;
        case 1:
            x0 = xPos;
            y0 = yPos;
            x1 = xPos + xSize;
            y1 = yPos;
            x2 = xPos;
            y2 = yPos + ySize;
            break;
        case 2:
            x0 = xPos + xSize;
            y0 = yPos;
            x1 = xPos + xSize;
            y1 = yPos + ySize;
            x2 = xPos;
            y2 = yPos;
            break;
        case 3:
            x0 = xPos + xSize;
            y0 = yPos + ySize;
            x1 = xPos;
            y1 = yPos + ySize;
            x2 = xPos + xSize;
            y2 = yPos;
            break;
    }
    // The origin goes to corner 0, the page's width runs towards corner 2 and its height towards
    // corner 1. For a 612 by 792 page in a 306 by 396 rectangle at 0, 0 this gives scales of 0.5
    // and -0.5 with an offset of 396, so the page's top lands on y 0.
    CFX_Matrix toDevice((x2 - x0) / m_PageWidth, (y2 - y0) / m_PageWidth, (x1 - x0) / m_PageHeight,
                        (y1 - y0) / m_PageHeight, x0, y0);
    // The page matrix has to come first: toDevice expects coordinates that are already rotated and
    // start at the origin.
    matrix = m_PageMatrix;
    matrix.Concat(toDevice);
}

void CPDF_Page::ParseContent(const CPDF_ParseOptions* options) {
    if (m_bParsed || !m_pFormDict)
        return;
    // Set before any work, so content that is missing or cut short is not tried again on the next
    // call.
    m_bParsed = true;
    CFX_DocLock lock(m_pDocument);
    const CPDF_Object* contents = m_pFormDict->GetElementValue("Contents");
    if (!contents) {
        // No content means that nothing is left open, which is a known state, unlike -1.
        m_OpenSaves = 0;
        return;
    }
    CPDF_StreamContentParser parser(m_pDocument, m_pPageResources, nullptr, nullptr, this, m_pResources,
                                    nullptr, options, nullptr, 0);
    CPDF_ContentEndScanner end;
    // Scanning is on unless the options turn it off; with null options it runs.
    const bool scan = !options || options->m_bScanContentEnd;
    const bool whole = CPDF_ParseContentPieces(contents, &parser, scan ? &end : nullptr);
    if (scan) {
        // Damaged content can read as q that our parser passes over: a Q too many is harmless,
        // one too few leaves what follows in the content's state.
        m_OpenSaves = whole ? std::max(parser.GetOpenSaveCount(), end.OpenSaves()) : -1;
        // The closing text is kept only when the whole content was seen, since the end of a cut
        // one is unknown. If the parser stopped inside a text object, ET is added as well.
        m_ContentCloser = whole ? end.SyntaxCloser() : std::string();
        if (whole && parser.IsInTextObject())
            m_ContentCloser += "ET\n";
    }
    if (m_bTransparencyGroup)
        m_bBackgroundAlphaNeeded = true;
}

// ---- Form -----------------------------------------------------------------------------------

CPDF_Form::CPDF_Form(CPDF_Document* doc,
                     CPDF_Dictionary* pageResources,
                     CPDF_Stream* stream,
                     CPDF_Dictionary* parentResources)
    : m_pFormStream(stream) {
    m_pDocument = doc;
    m_pFormDict = stream ? stream->GetDict() : nullptr;
    m_pResources = m_pFormDict ? m_pFormDict->GetDictBy("Resources") : nullptr;
    m_pPageResources = pageResources;
    // Resources come from the form itself, then from its parent, then from the page; the first one
    // found is used.
    if (!m_pResources)
        m_pResources = parentResources;
    if (!m_pResources)
        m_pResources = pageResources;
    LoadTransparencyInfo();
}

CPDF_Form::~CPDF_Form() = default;

void CPDF_Form::ParseContent(const CPDF_AllStates* graphicStates,
                             const CFX_Matrix* parentMatrix,
                             CPDF_Type3GlyphInfo* type3Char,
                             const CPDF_ParseOptions* options,
                             int level) {
    ParseContent(graphicStates, parentMatrix, type3Char, options, level, nullptr);
}

// Parses the form once. Nesting is bounded in two ways: by level, and by the set of streams now
// being parsed, which nested forms share through the pointer given to the parser.
void CPDF_Form::ParseContent(const CPDF_AllStates* graphicStates,
                             const CFX_Matrix* parentMatrix,
                             CPDF_Type3GlyphInfo* type3Char,
                             const CPDF_ParseOptions* options,
                             int level,
                             std::unordered_set<const CPDF_Stream*>* parsing) {
    if (m_bParsed || !m_pFormStream)
        return;
    m_bParsed = true;
    // A form nested too deeply counts as parsed and keeps an empty object list.
    if (level > CPDF_StreamContentParser::kMaxFormLevel)
        return;
    // The outermost call brings no set, so it uses this local one, which lives as long as the
    // parse.
    std::unordered_set<const CPDF_Stream*> own;
    if (!parsing)
        parsing = &own;
    // Stops cycles: when form A draws B and B draws A again, the inner A yields no objects.
    if (parsing->count(m_pFormStream))
        return;
    CFX_FloatRect bbox = m_pFormDict->GetRectBy("BBox");
    // The box is passed to the parser only when the form has one and is not a Type 3 glyph.
    bool hasBBox = m_pFormDict->GetArrayBy("BBox") != nullptr && !type3Char;
    CPDF_StreamContentParser parser(m_pDocument, m_pPageResources, m_pResources, parentMatrix, this,
                                    m_pResources, hasBBox ? &bbox : nullptr, options, graphicStates, level,
                                    parsing, type3Char);
    parsing->insert(m_pFormStream);
    CPDF_ParseContentPieces(m_pFormStream, &parser);
    // Taken out again so that the same form can be drawn several times in a row; only drawing it
    // inside itself is blocked.
    parsing->erase(m_pFormStream);
    if (m_bTransparencyGroup)
        m_bBackgroundAlphaNeeded = true;
}
