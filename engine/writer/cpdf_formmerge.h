// Carrying form fields along with pages copied between documents.
#pragma once

#include <utility>
#include <vector>

class CPDF_Array;
class CPDF_Dictionary;
class CPDF_Document;
class CPDF_ObjectImporter;

// After `importer` has copied source pages into `dest` (each pair: the source page and its copy),
// makes the widgets on the copies fields of the target's form again: each widget gets copies of
// its source ancestors (only the kids that came along), the copied top-level fields join the
// target's /AcroForm /Fields (created when missing), and a top-level name the target already
// uses is made unique ("NAME_2", "NAME_3", ...), so that fields of different files stay apart.
// /NeedAppearances, /SigFlags, the default resources (/DR: names the target lacks) and the
// default appearance (/DA, /Q: onto the copied top-level fields where the target's differ)
// follow, as do the copied fields' places in the calculation order (/CO).
// Returns the number of top-level fields added.
int PDF_MergeImportedFields(CPDF_Document* dest, CPDF_Document* src, CPDF_ObjectImporter* importer,
                            const std::vector<std::pair<CPDF_Dictionary*, CPDF_Dictionary*>>& pages);
