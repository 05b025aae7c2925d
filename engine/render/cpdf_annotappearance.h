// Appearances for annotations that carry none: the drawing annotations (lines, rectangles,
// ellipses, polygons, polylines and ink) are drawn from their geometry, colours, border and
// opacity, text markup (highlight, underline, strike-out, squiggly) from its quadrilaterals,
// and text comments as their note icon, as viewers show them.
#pragma once

#include <memory>
#include <string>

#include "engine/core/fx_coordinates.h"

class CPDF_Dictionary;
class CPDF_Stream;

// Side of the note icon of a text comment, in points.
constexpr float kNoteIconSize = 20;

// The content stream (in default user space) that draws the annotation; empty for subtypes
// without a generated appearance or without anything to draw.
std::string GenerateAnnotAppearanceContent(const CPDF_Dictionary* annot);

// A form stream (BBox = the annotation rectangle, identity matrix, resources for its opacity)
// drawing the annotation; for a text comment its note icon (BBox 0 0 20 20). Null when there
// is nothing to draw.
std::unique_ptr<CPDF_Stream> GenerateAnnotAppearance(const CPDF_Dictionary* annot);

// Where an appearance of the box given is drawn: the annotation rectangle, except for text
// comments. A note icon made by GenerateAnnotAppearance (generated) keeps its size (20 points
// square) in the rectangle's top-left corner; a text comment whose rectangle has no area is
// drawn at the size of its appearance box (20 points square without one) centred on where the
// rectangle lies.
CFX_FloatRect AnnotPlacementRect(const CPDF_Dictionary* annot,
                                 const CFX_FloatRect& appearanceBox,
                                 bool generated);

// The matrix that draws appearance stream ap of annot where the page shows it: the form's own
// matrix, then its transformed box fitted onto AnnotPlacementRect. False when the box or the
// place has no area (nothing is drawn).
bool AnnotAppearanceMatrix(const CPDF_Dictionary* annot, const CPDF_Stream* ap, bool generated, CFX_Matrix* matrix);
