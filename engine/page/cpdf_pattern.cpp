/*
 * Turns PDF pattern dictionaries into objects that hold a cell or a shading ready for painting.
 * CPDF_Pattern::Load picks the subclass by /PatternType; a tiling pattern reads its dictionary in
 * the constructor and parses its cell later, while a shading pattern must pass its own Load before
 * it is handed out. A shading built directly with bShadingOnly needs that Load call from its
 * creator. Shading types 4 to 7 continue into LoadMesh, which decodes a packed bit stream into
 * triangles or patches using the colour space and functions that Load has already set. GetColorAt
 * then turns a parameter or raw components into RGB through those same two members.
 */
#include "engine/page/cpdf_pattern.h"

#include <cmath>

#include "engine/page/cpdf_page.h"
#include "engine/parser/cpdf_objects.h"
#include "engine/parser/cpdf_streamacc.h"

namespace {

// Reads big-endian bit fields from mesh data.
class BitReader {
public:
    // The reader only borrows the bytes, so their owner must outlive it. The size is widened to 64
    // bits before the multiplication so that the bit count can't wrap where size_t is 32 bits.
    BitReader(const uint8_t* data, size_t size) : m_Data(data), m_Bits(uint64_t(size) * 8) {}
    bool HasBits(int n) const { return m_Pos + uint64_t(n) <= m_Bits; }
    uint32_t Read(int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) {
            if (m_Pos >= m_Bits)
                return v << (n - i);
            // Takes the highest bit of a byte first: two 4-bit reads of 0xA5 give 10, then 5.
            v = (v << 1) | ((m_Data[m_Pos / 8] >> (7 - m_Pos % 8)) & 1);
            ++m_Pos;
        }
        return v;
    }
    // Rounds the bit position up to a byte boundary: 13 becomes 16, and 16 stays 16.
    void ByteAlign() { m_Pos = (m_Pos + 7) / 8 * 8; }

private:
    const uint8_t* m_Data;
    uint64_t m_Bits;
    uint64_t m_Pos = 0;
};

// The two lists differ only in 24 and 32, which are accepted for coordinates but not for colour
// components.
bool ValidBits(int bits, bool coord) {
    static const int kCoord[] = {1, 2, 4, 8, 12, 16, 24, 32};
    static const int kComp[] = {1, 2, 4, 8, 12, 16};
    if (coord) {
        for (int b : kCoord)
            if (b == bits)
                return true;
        return false;
    }
    for (int b : kComp)
        if (b == bits)
            return true;
    return false;
}

}  // namespace

// The document and object are held as plain pointers and are not deleted here. m_Pattern2Form is
// left for the subclass constructor, since where /Matrix applies depends on the kind of pattern.
CPDF_Pattern::CPDF_Pattern(PatternType type,
                           CPDF_Document* doc,
                           CPDF_Object* obj,
                           const CFX_Matrix& parentMatrix)
    : m_PatternType(type), m_pDocument(doc), m_pPatternObj(obj), m_ParentMatrix(parentMatrix) {}

CPDF_Pattern::~CPDF_Pattern() = default;

std::shared_ptr<CPDF_Pattern> CPDF_Pattern::Load(CPDF_Document* doc,
                                                 CPDF_Object* obj,
                                                 const CFX_Matrix& parentMatrix) {
    if (!obj)
        return nullptr;
    // Resolving a reference can yield null, hence the second check on obj before its dictionary is
    // read.
    obj = obj->GetDirect();
    const CPDF_Dictionary* dict = obj ? obj->GetDict() : nullptr;
    if (!dict)
        return nullptr;
    int type = dict->GetIntegerBy("PatternType");
    if (type == TILING) {
        // The cell is not parsed here, so a non-null result doesn't prove that the pattern has
        // usable content; CPDF_TilingPattern::Load reports that.
        auto p = std::make_shared<CPDF_TilingPattern>(doc, obj, parentMatrix);
        return p;
    }
    if (type == SHADING) {
        auto p = std::make_shared<CPDF_ShadingPattern>(doc, obj, false, parentMatrix);
        if (!p->Load())
            return nullptr;
        return p;
    }
    return nullptr;
}

// ---- Tiling ---------------------------------------------------------------------------------

CPDF_TilingPattern::CPDF_TilingPattern(CPDF_Document* doc, CPDF_Object* obj, const CFX_Matrix& parentMatrix)
    : CPDF_Pattern(TILING, doc, obj, parentMatrix) {
    const CPDF_Dictionary* dict = obj->GetDict();
    m_Pattern2Form = dict->GetMatrixBy("Matrix");
    // /Matrix applies first and the parent second: with a /Matrix that scales by 2 and a parent
    // that shifts x by 10, x = 3 maps to 16.
    m_Pattern2Form.Concat(parentMatrix);
    // A missing /PaintType counts as coloured; a value other than 1 makes the pattern uncoloured.
    m_bColored = dict->GetIntegerBy("PaintType", 1) == 1;
    m_TilingType = dict->GetIntegerBy("TilingType", 1);
    m_BBox = dict->GetRectBy("BBox");
    m_BBox.Normalize();
    // The sign of a step is dropped, so -20 is stored as 20. A zero step stays zero, and users of
    // GetXStep and GetYStep must allow for it.
    m_XStep = std::fabs(dict->GetNumberBy("XStep"));
    m_YStep = std::fabs(dict->GetNumberBy("YStep"));
}

CPDF_TilingPattern::~CPDF_TilingPattern() = default;

bool CPDF_TilingPattern::Load() {
    // An existing form means that the content was already parsed, so repeated calls cost nothing
    // and keep the same CPDF_Form.
    if (m_pForm)
        return true;
    CPDF_Stream* stream = m_pPatternObj ? m_pPatternObj->AsStream() : nullptr;
    if (!stream)
        return false;
    m_pForm = std::make_unique<CPDF_Form>(m_pDocument, nullptr, stream, nullptr);
    m_pForm->ParseContent(nullptr, nullptr, nullptr, nullptr, 0);
    return true;
}

// ---- Shading --------------------------------------------------------------------------------

CPDF_ShadingPattern::CPDF_ShadingPattern(CPDF_Document* doc,
                                         CPDF_Object* obj,
                                         bool bShadingOnly,
                                         const CFX_Matrix& parentMatrix)
    : CPDF_Pattern(SHADING, doc, obj, parentMatrix), m_bShadingObj(bShadingOnly) {
    // A null obj leaves m_pShadingObj null, which Load then reports as failure.
    if (!obj)
        return;
    // A bare shading has no pattern dictionary around it, so the parent matrix alone maps it. A
    // /Matrix inside the shading itself is read in Load, for type 1 only, and kept apart in
    // m_ShadingMatrix.
    if (bShadingOnly) {
        m_pShadingObj = obj->GetDirect();
        m_Pattern2Form = parentMatrix;
    } else {
        const CPDF_Dictionary* dict = obj->GetDict();
        m_pShadingObj = dict ? dict->GetElementValue("Shading") : nullptr;
        m_Pattern2Form = dict ? dict->GetMatrixBy("Matrix") : CFX_Matrix();
        m_Pattern2Form.Concat(parentMatrix);
    }
}

CPDF_ShadingPattern::~CPDF_ShadingPattern() = default;

// Call this once per object: the background, coordinate, domain and mesh vectors are appended to,
// not cleared. On false the members may be partly filled, so the object should be dropped, as
// CPDF_Pattern::Load does.
bool CPDF_ShadingPattern::Load() {
    const CPDF_Dictionary* dict = m_pShadingObj ? m_pShadingObj->GetDict() : nullptr;
    if (!dict)
        return false;
    int type = dict->GetIntegerBy("ShadingType");
    if (type < 1 || type > 7)
        return false;
    m_ShadingType = static_cast<ShadingType>(type);
    m_pCS = CPDF_ColorSpace::Load(m_pDocument, dict->GetElementValue("ColorSpace"));
    // A pattern colour space is refused because a shading needs one that turns numeric components
    // into a colour.
    if (!m_pCS || m_pCS->GetFamily() == PDFCS_PATTERN)
        return false;
    if (dict->KeyExist("Function")) {
        if (!m_Functions.Load(dict->GetElementValue("Function")))
            return false;
        // The functions must supply every component: a four-component space with three outputs
        // fails, while surplus outputs are accepted.
        if (m_Functions.CountOutputs() < m_pCS->CountComponents())
            return false;
    }
    if (const CPDF_Array* bbox = dict->GetArrayBy("BBox")) {
        if (bbox->GetCount() >= 4) {
            m_BBox = bbox->GetRect();
            m_BBox.Normalize();
            m_bHasBBox = true;
        }
    }
    if (const CPDF_Array* bg = dict->GetArrayBy("Background"))
        for (int i = 0; i < bg->GetCount() && i < CPDF_ColorSpace::kMaxComponents; ++i)
            m_Background.push_back(bg->GetNumberAt(i));
    if (const CPDF_Array* coords = dict->GetArrayBy("Coords"))
        for (int i = 0; i < coords->GetCount() && i < 8; ++i)
            m_Coords.push_back(coords->GetNumberAt(i));
    if (const CPDF_Array* domain = dict->GetArrayBy("Domain"))
        for (int i = 0; i < domain->GetCount() && i < 4; ++i)
            m_Domain.push_back(domain->GetNumberAt(i));
    if (const CPDF_Array* extend = dict->GetArrayBy("Extend")) {
        // Only real booleans switch extension on; a number 1 in the array leaves the flag false.
        m_Extend[0] = extend->GetCount() > 0 && extend->GetElementValue(0) &&
                      extend->GetElementValue(0)->IsBoolean() && extend->GetIntegerAt(0) != 0;
        const CPDF_Object* e1 = extend->GetElementValue(1);
        m_Extend[1] = e1 && e1->IsBoolean() && e1->GetInteger() != 0;
    }
    switch (m_ShadingType) {
        case kFunctionBasedShading:
            if (m_Functions.IsEmpty())
                return false;
            // An incomplete domain is replaced as a whole, not padded: {0, 5} becomes {0, 1, 0,
            // 1}.
            if (m_Domain.size() < 4)
                m_Domain = {0, 1, 0, 1};
            m_ShadingMatrix = dict->GetMatrixBy("Matrix");
            return true;
        case kAxialShading:
        case kRadialShading:
            // Axial shadings need two points (4 numbers), radial ones two circles with centre and
            // radius (6 numbers).
            if (m_Functions.IsEmpty() || m_Coords.size() < (m_ShadingType == kAxialShading ? 4u : 6u))
                return false;
            if (m_Domain.size() < 2)
                m_Domain = {0, 1};
            return true;
        default:
            // The range check on the type leaves only the mesh types 4 to 7 for this branch.
            return LoadMesh();
    }
}

bool CPDF_ShadingPattern::LoadMesh() {
    const CPDF_Stream* stream = m_pShadingObj->AsStream();
    if (!stream)
        return false;
    const CPDF_Dictionary* dict = stream->GetDict();
    int coordBits = dict->GetIntegerBy("BitsPerCoordinate");
    int compBits = dict->GetIntegerBy("BitsPerComponent");
    int flagBits = dict->GetIntegerBy("BitsPerFlag");
    if (!ValidBits(coordBits, true) || !ValidBits(compBits, false))
        return false;
    // Lattice meshes carry no edge flags, so /BitsPerFlag is not checked for them.
    if (m_ShadingType != kLatticeFormGouraudTriangleMeshShading && flagBits != 2 && flagBits != 4 &&
        flagBits != 8)
        return false;
    // With a function, each vertex stores the single parameter t in color[0] instead of colour
    // components.
    int nComps = HasFunction() ? 1 : m_pCS->CountComponents();
    if (nComps > CPDF_ColorSpace::kMaxComponents)
        return false;
    const CPDF_Array* decode = dict->GetArrayBy("Decode");
    // /Decode holds a minimum and maximum for x, for y and for each component: three components
    // need 4 + 6 = 10 numbers.
    if (!decode || decode->GetCount() < 4 + 2 * nComps)
        return false;
    float xmin = decode->GetNumberAt(0), xmax = decode->GetNumberAt(1);
    float ymin = decode->GetNumberAt(2), ymax = decode->GetNumberAt(3);
    float cmin[CPDF_ColorSpace::kMaxComponents], cmax[CPDF_ColorSpace::kMaxComponents];
    for (int i = 0; i < nComps; ++i) {
        cmin[i] = decode->GetNumberAt(4 + 2 * i);
        cmax[i] = decode->GetNumberAt(5 + 2 * i);
    }
    CPDF_StreamAcc acc;
    acc.LoadAllData(stream, false, size_t(256) << 20);
    BitReader bits(acc.GetData(), acc.GetSize());
    // Computed in double because the 32-bit maximum, 4294967295, can't be held exactly in a float.
    double coordMax = std::pow(2.0, coordBits) - 1;
    double compMax = std::pow(2.0, compBits) - 1;
    // Maps raw values linearly onto the /Decode ranges. With 8-bit coordinates and a range of -100
    // to 100, raw 0 gives -100, 51 gives -60 and 255 gives 100. The reads must stay in the order
    // x, y, components, since each one advances the shared bit position.
    auto readVertex = [&](CPDF_MeshVertex& v) {
        v.x = float(xmin + bits.Read(coordBits) * (xmax - xmin) / coordMax);
        v.y = float(ymin + bits.Read(coordBits) * (ymax - ymin) / coordMax);
        for (int i = 0; i < nComps; ++i)
            v.color[i] = float(cmin[i] + bits.Read(compBits) * (cmax[i] - cmin[i]) / compMax);
    };
    // For 16-bit coordinates and three 8-bit components this is 32 + 24 = 56 bits, the flag not
    // included.
    int vertexBits = 2 * coordBits + nComps * compBits;
    if (m_ShadingType == kFreeFormGouraudTriangleMeshShading) {
        std::vector<CPDF_MeshVertex> pending;
        CPDF_MeshVertex tri[3];
        bool haveTriangle = false;
        while (bits.HasBits(flagBits + vertexBits) && m_Triangles.size() < kMaxMeshVertices) {
            int flag = static_cast<int>(bits.Read(flagBits));
            CPDF_MeshVertex v;
            readVertex(v);
            bits.ByteAlign();
            // A new triangle takes three vertices, and the flags of the second and third are
            // ignored while pending is filling. A nonzero flag before any triangle exists also
            // starts one, as there is no edge to share.
            if (flag == 0 || !haveTriangle || !pending.empty()) {
                pending.push_back(v);
                if (pending.size() == 3) {
                    for (int i = 0; i < 3; ++i) {
                        tri[i] = pending[i];
                        m_Triangles.push_back(tri[i]);
                    }
                    haveTriangle = true;
                    pending.clear();
                }
                continue;
            }
            // Flag 1 shares the edge (b, c), flag 2 the edge (a, c) of the previous triangle.
            CPDF_MeshVertex first = flag == 1 ? tri[1] : tri[0];
            // From (a, b, c) and new vertex d, flag 1 gives (b, c, d); other nonzero flags give
            // (a, c, d). tri[1] must take c before tri[2] is overwritten.
            tri[0] = first;
            tri[1] = tri[2];
            tri[2] = v;
            for (int i = 0; i < 3; ++i)
                m_Triangles.push_back(tri[i]);
        }
        return true;
    }
    if (m_ShadingType == kLatticeFormGouraudTriangleMeshShading) {
        int perRow = dict->GetIntegerBy("VerticesPerRow");
        if (perRow < 2 || perRow > 1 << 16)
            return false;
        std::vector<CPDF_MeshVertex> prev, row;
        while (m_Triangles.size() < kMaxMeshVertices) {
            row.clear();
            for (int i = 0; i < perRow && bits.HasBits(vertexBits); ++i) {
                CPDF_MeshVertex v;
                readVertex(v);
                row.push_back(v);
            }
            // An incomplete row is dropped and ends the mesh, so the indexing below can rely on
            // perRow vertices in both rows.
            if (int(row.size()) < perRow)
                break;
            if (!prev.empty()) {
                // Each cell between two rows is split into two triangles along the diagonal prev[i
                // + 1] to row[i]. With 3 vertices per row, a pair of rows gives 2 cells, 4
                // triangles and 12 stored vertices.
                for (int i = 0; i + 1 < perRow; ++i) {
                    m_Triangles.push_back(prev[i]);
                    m_Triangles.push_back(prev[i + 1]);
                    m_Triangles.push_back(row[i]);
                    m_Triangles.push_back(prev[i + 1]);
                    m_Triangles.push_back(row[i]);
                    m_Triangles.push_back(row[i + 1]);
                }
            }
            // The current row becomes the previous one without copying; the old contents are
            // cleared at the top of the loop.
            prev.swap(row);
        }
        return true;
    }
    // Coons (12 points) and tensor-product (16 points) patches.
    const int nPoints = m_ShadingType == kCoonsPatchMeshShading ? 12 : 16;
    // At up to 16 points each, the vertex limit of 1048576 allows 65536 patches.
    const size_t maxPatches = kMaxMeshVertices / 16;
    while (m_Patches.size() < maxPatches && bits.HasBits(flagBits)) {
        CPDF_MeshPatch patch;
        patch.flag = static_cast<int>(bits.Read(flagBits));
        // A nonzero flag inherits four points and two colours, so only 8 (Coons) or 12 (tensor)
        // points and two colours follow in the data.
        int newPoints = patch.flag == 0 ? nPoints : nPoints - 4;
        int newColors = patch.flag == 0 ? 4 : 2;
        // Checks the whole patch up front so that none is stored half read. A Coons patch with
        // flag 0, 16-bit coordinates and three 8-bit components needs 384 + 96 = 480 bits.
        if (!bits.HasBits(newPoints * 2 * coordBits + newColors * nComps * compBits))
            break;
        // A patch that continues an edge needs a predecessor; without one, decoding stops.
        if (patch.flag != 0 && m_Patches.empty())
            break;
        int start = 0;
        int startColor = 0;
        if (patch.flag != 0) {
            const CPDF_MeshPatch& last = m_Patches.back();
            // The shared edge of the previous patch, by the edge number in the flag.
            static const int kEdge[4][4] = {{0, 0, 0, 0}, {3, 4, 5, 6}, {6, 7, 8, 9}, {9, 10, 11, 0}};
            // Corner colour k belongs to point 3k, so the rows match kEdge: flag 2 takes points 6
            // to 9 with colours 2 and 3. Flag 3 wraps round to point 0 and colour 0, closing the
            // outline.
            static const int kEdgeColor[4][2] = {{0, 0}, {1, 2}, {2, 3}, {3, 0}};
            // Flags of 4 or 8 bits can exceed 3, so the index is clamped to the last row of the
            // tables.
            int f = std::min(patch.flag, 3);
            for (int i = 0; i < 4; ++i)
                patch.points[i] = last.points[kEdge[f][i]];
            for (int c = 0; c < nComps; ++c) {
                patch.colors[0][c] = last.colors[kEdgeColor[f][0]][c];
                patch.colors[1][c] = last.colors[kEdgeColor[f][1]][c];
            }
            start = 4;
            startColor = 2;
        }
        // All new points precede the new colours in the data, so these two loops can't be merged
        // or swapped.
        for (int i = start; i < nPoints; ++i) {
            patch.points[i].x = float(xmin + bits.Read(coordBits) * (xmax - xmin) / coordMax);
            patch.points[i].y = float(ymin + bits.Read(coordBits) * (ymax - ymin) / coordMax);
        }
        for (int k = startColor; k < 4; ++k)
            for (int c = 0; c < nComps; ++c)
                patch.colors[k][c] = float(cmin[c] + bits.Read(compBits) * (cmax[c] - cmin[c]) / compMax);
        bits.ByteAlign();
        m_Patches.push_back(patch);
    }
    // Running out of data is not an error: the patches decoded so far are kept, even if there are
    // none.
    return true;
}

// Needs a successful Load first. With functions, inputs are their arguments; otherwise they are
// taken as colour components, and those not supplied stay 0.
bool CPDF_ShadingPattern::GetColorAt(const float* inputs, int nInputs, float& r, float& g, float& b) const {
    if (!m_pCS)
        return false;
    float comps[CPDF_ColorSpace::kMaxComponents] = {0};
    if (HasFunction()) {
        int got = m_Functions.Call(inputs, nInputs, comps, CPDF_ColorSpace::kMaxComponents);
        // A call that yields too few values fails here, so unset components are not shown as a
        // colour.
        if (got < m_pCS->CountComponents())
            return false;
    } else {
        for (int i = 0; i < nInputs && i < CPDF_ColorSpace::kMaxComponents; ++i)
            comps[i] = inputs[i];
    }
    return m_pCS->GetRGB(comps, r, g, b);
}
