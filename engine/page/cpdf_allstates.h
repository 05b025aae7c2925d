// The complete graphics state the content parser tracks (the part that q/Q save and restore).
#pragma once

#include "engine/core/fx_coordinates.h"
#include "engine/page/cpdf_graphicstates.h"

class CPDF_Dictionary;
class CPDF_Document;

struct CPDF_AllStates {
    CPDF_ClipPath m_ClipPath;
    CPDF_ColorState m_ColorState;
    CPDF_GraphState m_GraphState;
    CPDF_GeneralState m_GeneralState;
    CPDF_TextState m_TextState;

    CFX_Matrix m_CTM;
    CFX_Matrix m_ParentMatrix;  // placement of the form being parsed (patterns, soft masks)
    CFX_Matrix m_TextMatrix;
    CFX_Matrix m_TextLineMatrix;
    float m_TextLeading = 0;
    float m_TextRise = 0;
    float m_TextHorzScale = 1;

    // Initial states: black, line width 1, no clip, default text state.
    void SetDefault();
    // Applies an ExtGState dictionary.
    void ProcessExtGS(const CPDF_Dictionary* gs, CPDF_Document* doc);
};
