// Small readers and writers over annotation dictionaries shared by the annotation and
// signature-field shapes: text strings, colours, bounded arrays and parent walks.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QRectF>
#include <QString>

#include "engine/core/fx_coordinates.h"
#include "engine/core/fx_string.h"

class CPDF_Array;
class CPDF_Dictionary;
class CPDF_Document;
class CPDF_Object;

namespace annotdict {

// Most numbers read from one "QuadPoints", "InkList" or "Vertices" array; the rest is ignored.
constexpr int kMaxPoints = 65536;
// Most steps taken along "Parent" or "Next" links before a walk gives up.
constexpr int kMaxChain = 1024;

QString ReadText(const CPDF_Dictionary* dict, const char* key);
// A non-empty text is written as a text string; an empty one removes the entry when
// removeWhenEmpty is set.
void WriteText(CPDF_Dictionary* dict, const char* key, const QString& text, bool removeWhenEmpty = false);
// Raw bytes of a string entry.
QByteArray ReadBytes(const CPDF_Dictionary* dict, const char* key);

// 1 number gray, 3 RGB, 4 CMYK as an opaque colour; invalid for anything else (absent, or an
// array of another length).
QColor ColorFromArray(const CPDF_Array* array);
// [r g b] of the colour.
CPDF_Array* NewRgbArray(const QColor& colour);
// Gray of a colour by the (11 r + 16 g + 5 b) / 32 rule, opaque.
QColor GrayOf(const QColor& colour);

// The dictionary under key, created (direct) when missing or not a dictionary.
CPDF_Dictionary* EnsureDict(CPDF_Dictionary* parent, const char* key);

// "T" entries from the dictionary up its "Parent" chain joined with "."; loops end the walk.
QString FullName(const CPDF_Dictionary* dict);

// Number of numeric elements that a points array may contribute (bounded).
int BoundedCount(const CPDF_Array* array);

// The non-stroking colour of a default-appearance string; invalid when it has none.
QColor DAColor(const CFX_ByteString& da);
// Font name and size of "Tf" in a default-appearance string; false without one.
bool DAFont(const CFX_ByteString& da, QString* name, double* size);

// A page-space rectangle in view space (points from the top-left of the page turned by
// rotation quarter turns), as (left, top, right, bottom).
QRectF MapPageRectToView(const CFX_FloatRect& rect, const CFX_FloatRect& pageBox, int rotation);

}  // namespace annotdict
