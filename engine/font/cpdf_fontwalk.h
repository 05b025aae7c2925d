// Collects the font dictionaries a document uses: page resources (inherited), form XObjects,
// patterns, Type3 glyph resources, annotation appearances and the form's default resources.
// Every walk keeps a visited set and a depth bound.
#pragma once

#include <vector>

class CPDF_Dictionary;
class CPDF_Document;

// Font dictionaries in the order first met; each once.
std::vector<CPDF_Dictionary*> CPDF_CollectDocumentFonts(CPDF_Document* doc);
