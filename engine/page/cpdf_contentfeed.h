// Page, form and glyph content handed to the content parser piece by piece as it decodes.
#pragma once

#include <cstddef>

class CPDF_Object;
class CPDF_StreamContentParser;
class CPDF_ContentEndScanner;

// Runs the parser over the decoded content of a stream or array of streams, piece by piece
// (never the whole content at once). False, after one log line, when the content decodes to
// more than the limit on one stream and ends there. The pieces go to *end too, when given.
bool CPDF_ParseContentPieces(const CPDF_Object* contents, CPDF_StreamContentParser* parser,
                             CPDF_ContentEndScanner* end = nullptr);

// The most decoded bytes the content of one page, form or glyph is read to (512 MB unless set;
// at least 1 MB). A process that needs only a glimpse of a page, such as the thumbnailer, sets
// less; the limit on one decoded stream applies as well.
void CPDF_SetContentSizeLimit(size_t bytes);
size_t CPDF_GetContentSizeLimit();
