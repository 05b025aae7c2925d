// One copy of each object the combined inputs hold alike.
#pragma once

class CPDF_Document;

// Objects imported from several inputs (or from one input several times) arrive as copies of
// their own: the same font program, image or colour profile once per import. Finds indirect
// streams, arrays and resource dictionaries (fonts, font descriptors, encodings, graphics
// states, patterns, shadings) that are identical once the objects they refer to are shared,
// points every reference at the first of them and deletes the rest. Returns the number of
// objects deleted.
int ShareIdenticalObjects(CPDF_Document* document);
