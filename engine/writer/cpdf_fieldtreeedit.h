// Taking the widgets of pages that leave a document out of its form: the field tree (/AcroForm
// /Fields, the fields' /Kids) and the calculation order (/CO) lose them, and a field left without
// kids goes too. The edit remembers what every array it changed held before and after, so that
// the pages' return brings the fields back where they were.
#pragma once

#include <memory>
#include <set>
#include <vector>

#include "engine/core/fx_string.h"

class CPDF_Array;
class CPDF_Dictionary;
class CPDF_Document;

// A node of the field tree. A widget's /Parent may name something else in a damaged file (its
// page, say): a walk up from a widget must never go into the page tree.
bool PDF_IsFieldNode(const CPDF_Dictionary* dict);

class CPDF_FieldTreeEdit {
public:
    CPDF_FieldTreeEdit();
    ~CPDF_FieldTreeEdit();
    CPDF_FieldTreeEdit(const CPDF_FieldTreeEdit&) = delete;
    CPDF_FieldTreeEdit& operator=(const CPDF_FieldTreeEdit&) = delete;

    // Takes out the widgets listed in the /Annots of `removed` (pages leaving the document) that
    // no other page of the document lists. Only indirect field nodes are taken out. True when the
    // form changed; an edit may take out the widgets of several calls, and restores them all.
    bool RemoveWidgetsOf(CPDF_Document* doc, const std::set<const CPDF_Dictionary*>& removed);
    bool IsEmpty() const { return m_Changes.empty(); }
    // Gives every changed array what it held before the removal (after = false) or after it.
    void Restore(CPDF_Document* doc, bool after) const;

private:
    // One array: /Fields or /CO of the form dictionary (holder 0), or /Kids of field `holder`.
    struct Change {
        unsigned int holder = 0;
        CFX_ByteString key;
        std::unique_ptr<CPDF_Array> before, after;
    };
    CPDF_Array* ArrayOf(CPDF_Document* doc, const Change& change) const;
    void TakeOut(CPDF_Document* doc, CPDF_Dictionary* form, const std::set<const CPDF_Dictionary*>& removed,
                 const std::vector<CPDF_Dictionary*>& leaving);
    // Records the array's contents before its first change.
    void Remember(CPDF_Array* array, unsigned int holder, const CFX_ByteString& key);
    std::vector<Change> m_Changes;
};
