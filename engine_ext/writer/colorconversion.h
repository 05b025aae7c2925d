// Conversion of the colours of content streams, content snippets and rich texts to gray.
// Only the DeviceGray target changes anything; the gray of a colour is
// (11 red + 16 green + 5 blue) / 32 on 0..255 components.
#pragma once

#include "engine/core/fx_string.h"

class CPDF_ColorSpace;
class CPDF_Dictionary;
class CPDF_Document;
class CPDF_Stream;

// Rewrites every colour-setting operator of the stream's content (rg, RG, k, K, sc, SC, scn and
// SCN with numeric operands) as g or G; the stream gets the new content uncompressed. False, and
// nothing changed, when the target is not DeviceGray or the stream is null.
bool ConvertStreamColors(CPDF_Stream* stream, CPDF_ColorSpace* target, CPDF_Document* document);
// The same rewrite on a piece of content text such as a default-appearance string; the text
// unchanged for any other target.
CFX_ByteString ConvertContentColors(const CFX_ByteString& content,
                                    CPDF_ColorSpace* target,
                                    CPDF_Document* document,
                                    CPDF_Dictionary* resources);
// "color:#rrggbb;" of an annotation's "RC" and "DS" turned gray.
void ConvertRichTextColors(CPDF_Dictionary* annotDict);
