// Gray conversion of PDF content given as text: content streams of appearances and form
// XObjects, default appearance strings and the colours of rich-text strings.
#pragma once

#include <QString>

class CPDF_Dictionary;
class CPDF_Document;
class CPDF_Stream;

// Mode 1 replaces every colour operator whose colour can be converted ("rg", "k", "sc", "scn"
// and their stroking forms) by one "g" or "G" with the gray value; other modes return the text
// unchanged. Colour-space names are looked up in `resources`; without a document "cs" and "CS"
// select nothing. Text inside strings, comments and inline images stays as it is.
QString ConvertContentToGray(const QString& content, int mode, CPDF_Document* doc, CPDF_Dictionary* resources);

// Converts the stream's decoded content and writes it back unfiltered; false unless mode is 1.
bool ConvertStreamToGray(CPDF_Stream* stream, int mode, CPDF_Document* doc);

// The first colour of the annotation's "RC" and "DS" strings becomes its gray.
void ConvertRichTextToGray(CPDF_Dictionary* annotation);
