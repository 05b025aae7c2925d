// Pieces shared by the annotation writers.
#pragma once

#include <QColor>

#include "engine/core/fx_coordinates.h"
#include "engine_ext/annotwriter/annotwriter.h"

class CPDF_Array;

namespace annotwriter {

// A new comment dictionary with "Type", "Subtype", "Subj", "T", "F", "NM" and "CreationDate";
// registered as an indirect object of doc unless registerIt is false.
CPDF_Dictionary* NewCommentDict(CPDF_Document* doc,
                                const CFX_ByteString& subtype,
                                const CFX_WideString& subject,
                                int flags,
                                bool registerIt = true);
// The author for "T": the "user_name" setting.
CFX_WideString AuthorName();
// [r g b] of a colour's real components.
std::unique_ptr<CPDF_Array> RgbArray(const QColor& colour);
std::unique_ptr<CPDF_Array> NumberArray(std::initializer_list<float> values);
// A new Form XObject stream holding content, registered in doc; with a transparency group
// (ExtGState "TransGs" of the opacity, Multiply) when withGroup is set.
CPDF_Stream* NewAppearanceStream(CPDF_Document* doc,
                                 const CFX_FloatRect& bbox,
                                 const CFX_ByteTextBuf& content,
                                 bool withMatrix,
                                 bool withGroup,
                                 float opacity);
// Sets "AP" "N" of annot to refer to the stream.
void SetNormalAppearance(CPDF_Document* doc, CPDF_Dictionary* annot, CPDF_Stream* stream);
// Moves a rectangle's edges outward by d for rotation r (the comments' table).
void GrowRect(float& x1, float& x2, float& y1, float& y2, float d, int r);

}  // namespace annotwriter
