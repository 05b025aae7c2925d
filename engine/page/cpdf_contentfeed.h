// Page, form and glyph content handed to the content parser piece by piece as it decodes.
#pragma once

class CPDF_Object;
class CPDF_StreamContentParser;

// Runs the parser over the decoded content of a stream or array of streams, piece by piece
// (never the whole content at once). False, after one log line, when the content decodes to
// more than the limit on one stream and ends there.
bool CPDF_ParseContentPieces(const CPDF_Object* contents, CPDF_StreamContentParser* parser);
