// Normal appearances for markup annotations saved without one, the built-in icons of notes
// and attachments, and the appearance writer.
#pragma once

#include "engine/core/fx_coordinates.h"
#include "engine/core/fx_string.h"
#include "engine/core/fx_textbuf.h"

class CPDF_Dictionary;
class CPDF_Document;

// An 8-bit RGB colour.
struct AnnotRgb {
    int r = 0;
    int g = 0;
    int b = 0;
};

// Number of built-in icons (0 Checkmark … 18 Tag).
constexpr int kAnnotIconCount = 19;

// "r g b rg\n" (fill) or "r g b RG\n" (stroke), each component the 8-bit value / 255.
void AppendColorOperator(CFX_ByteTextBuf& buf, const AnnotRgb& colour, bool fill);
// Content that sets the stroke and fill colours and draws icon `type` filling `rect`, ending
// with "B*\n"; empty for an unknown type.
CFX_ByteString GetIconAppearanceStream(int type, const CFX_FloatRect& rect, const AnnotRgb& fill, const AnnotRgb& stroke);
// The annotation colour "C" as 8-bit RGB (grey, RGB or CMYK; black otherwise).
AnnotRgb AnnotationColor(const CPDF_Dictionary* annot);
// The border width from "Border" or "BS" (1 when neither gives one).
int AnnotationBorderWidth(const CPDF_Dictionary* annot);
// Writes content as the normal appearance: a form XObject under /AP /N with the annotation
// rectangle as /BBox and an identity /Matrix. Returns the stream's dictionary.
CPDF_Dictionary* WriteAnnotAppearance(CPDF_Document* document,
                                      CPDF_Dictionary* annot,
                                      const CFX_FloatRect& bbox,
                                      const CFX_ByteTextBuf& content);
// Builds /AP /N from the entries of a Text, Highlight, Underline, StrikeOut, Ink, Line or
// FreeText annotation; true when an appearance was written. Popups and other kinds get none.
bool GenerateMarkupAppearance(CPDF_Document* document, CPDF_Dictionary* annot);
// Whether the drawing routine skips an annotation without /AP: read-only ones (flag 64).
bool IsHiddenWithoutAppearance(const CPDF_Dictionary* annot);
