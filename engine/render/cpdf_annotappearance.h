// Appearances for annotations that carry none: the drawing annotations (lines, rectangles,
// ellipses, polygons, polylines and ink) are drawn from their geometry, colours, border and
// opacity, as viewers show them.
#pragma once

#include <memory>
#include <string>

class CPDF_Dictionary;
class CPDF_Stream;

// The content stream (in default user space) that draws the annotation; empty for subtypes
// without a generated appearance or without anything to draw.
std::string GenerateAnnotAppearanceContent(const CPDF_Dictionary* annot);

// A form stream (BBox = the annotation rectangle, identity matrix, resources for its opacity)
// drawing the annotation; null when there is nothing to draw.
std::unique_ptr<CPDF_Stream> GenerateAnnotAppearance(const CPDF_Dictionary* annot);
