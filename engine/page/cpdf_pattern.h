// Patterns: tiling patterns (a cell of page content repeated) and shading patterns, with the
// shading dictionary of types 1-7 loaded and mesh data decoded.
#pragma once

#include <memory>
#include <vector>

#include "engine/core/fx_coordinates.h"
#include "engine/page/cpdf_colorspace.h"
#include "engine/page/cpdf_function.h"

class CPDF_Document;
class CPDF_Form;
class CPDF_Object;
class CPDF_Dictionary;

class CPDF_Pattern {
public:
    enum PatternType { TILING = 1, SHADING = 2 };
    virtual ~CPDF_Pattern();

    PatternType GetPatternType() const { return m_PatternType; }
    CPDF_Object* GetPatternObj() const { return m_pPatternObj; }
    CPDF_Document* GetDocument() const { return m_pDocument; }
    // Pattern space to default (page) space: /Matrix followed by the parent matrix.
    const CFX_Matrix& GetPatternToForm() const { return m_Pattern2Form; }
    const CFX_Matrix& GetParentMatrix() const { return m_ParentMatrix; }

    // A pattern resource (dictionary or stream) under the given matrix; null when unusable.
    static std::shared_ptr<CPDF_Pattern> Load(CPDF_Document* doc,
                                              CPDF_Object* obj,
                                              const CFX_Matrix& parentMatrix);

protected:
    CPDF_Pattern(PatternType type, CPDF_Document* doc, CPDF_Object* obj, const CFX_Matrix& parentMatrix);
    PatternType m_PatternType;
    CPDF_Document* m_pDocument;
    CPDF_Object* m_pPatternObj;
    CFX_Matrix m_ParentMatrix;
    CFX_Matrix m_Pattern2Form;
};

class CPDF_TilingPattern final : public CPDF_Pattern {
public:
    CPDF_TilingPattern(CPDF_Document* doc, CPDF_Object* obj, const CFX_Matrix& parentMatrix);
    ~CPDF_TilingPattern() override;
    // Parses the cell's content (once). False when the pattern is not a usable stream.
    bool Load();
    bool IsColored() const { return m_bColored; }
    int GetTilingType() const { return m_TilingType; }
    const CFX_FloatRect& GetBBox() const { return m_BBox; }
    float GetXStep() const { return m_XStep; }
    float GetYStep() const { return m_YStep; }
    CPDF_Form* GetForm() const { return m_pForm.get(); }

private:
    bool m_bColored = true;
    int m_TilingType = 1;
    CFX_FloatRect m_BBox;
    float m_XStep = 0;
    float m_YStep = 0;
    std::unique_ptr<CPDF_Form> m_pForm;
};

// One vertex of a mesh shading (types 4-7): position in shading space and colour components
// (or the function parameter t when the shading has a function).
struct CPDF_MeshVertex {
    float x = 0;
    float y = 0;
    float color[CPDF_ColorSpace::kMaxComponents] = {0};
};

// A patch of a type 6 or 7 shading: 12 (or 16) control points and four corner colours.
struct CPDF_MeshPatch {
    int flag = 0;
    CFX_PointF points[16];
    float colors[4][CPDF_ColorSpace::kMaxComponents] = {{0}};
};

class CPDF_ShadingPattern final : public CPDF_Pattern {
public:
    enum ShadingType {
        kInvalidShading = 0,
        kFunctionBasedShading = 1,
        kAxialShading = 2,
        kRadialShading = 3,
        kFreeFormGouraudTriangleMeshShading = 4,
        kLatticeFormGouraudTriangleMeshShading = 5,
        kCoonsPatchMeshShading = 6,
        kTensorProductPatchMeshShading = 7,
    };
    // Most vertices decoded from one mesh stream.
    static constexpr size_t kMaxMeshVertices = size_t(1) << 20;

    // obj: a pattern dictionary with /Shading, or (bShadingOnly) the shading itself.
    CPDF_ShadingPattern(CPDF_Document* doc,
                        CPDF_Object* obj,
                        bool bShadingOnly,
                        const CFX_Matrix& parentMatrix);
    ~CPDF_ShadingPattern() override;

    bool Load();
    bool IsShadingObject() const { return m_bShadingObj; }
    CPDF_Object* GetShadingObject() const { return m_pShadingObj; }
    ShadingType GetShadingType() const { return m_ShadingType; }
    const CPDF_ColorSpace* GetCS() const { return m_pCS.get(); }
    std::shared_ptr<CPDF_ColorSpace> GetCSRef() const { return m_pCS; }
    const CPDF_FunctionList& GetFunctions() const { return m_Functions; }
    bool HasFunction() const { return !m_Functions.IsEmpty(); }
    // /BBox in shading space, empty when absent.
    const CFX_FloatRect& GetBBox() const { return m_BBox; }
    bool HasBBox() const { return m_bHasBBox; }
    const std::vector<float>& GetCoords() const { return m_Coords; }
    const std::vector<float>& GetDomain() const { return m_Domain; }
    bool GetExtendStart() const { return m_Extend[0]; }
    bool GetExtendEnd() const { return m_Extend[1]; }
    const CFX_Matrix& GetShadingMatrix() const { return m_ShadingMatrix; }  // type 1 /Matrix
    const std::vector<float>& GetBackground() const { return m_Background; }
    // Triangles (types 4, 5: three vertices each) and patches (types 6, 7).
    const std::vector<CPDF_MeshVertex>& GetTriangles() const { return m_Triangles; }
    const std::vector<CPDF_MeshPatch>& GetPatches() const { return m_Patches; }
    // Colour of the shading for parameter t (types 2, 3 and meshes with a function), or of
    // components; RGB in 0..1.
    bool GetColorAt(const float* inputs, int nInputs, float& r, float& g, float& b) const;

private:
    bool LoadMesh();

    bool m_bShadingObj;
    CPDF_Object* m_pShadingObj = nullptr;
    ShadingType m_ShadingType = kInvalidShading;
    std::shared_ptr<CPDF_ColorSpace> m_pCS;
    CPDF_FunctionList m_Functions;
    CFX_FloatRect m_BBox;
    bool m_bHasBBox = false;
    std::vector<float> m_Coords;
    std::vector<float> m_Domain;
    bool m_Extend[2] = {false, false};
    CFX_Matrix m_ShadingMatrix;
    std::vector<float> m_Background;
    std::vector<CPDF_MeshVertex> m_Triangles;
    std::vector<CPDF_MeshPatch> m_Patches;
};
