// The signature fields of a document and the bytes their signatures frame, read without Qt and
// without the cryptography code (the light command-line tool reads them before a save).
#include "engine_ext/security/signaturebytes.h"

#include <unordered_set>

#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"

namespace {

// Walks the field tree depth first, handing each kid the name and the signature type gathered so
// far, because both can come from an ancestor. A field "b" under "a" is reported as "a.b".
void Collect(CPDF_Dictionary* field,
             const CFX_WideString& parentName,
             bool parentIsSig,
             std::unordered_set<const CPDF_Dictionary*>* seen,
             std::vector<SignatureFieldNode>* out) {
    // The shared set ends cycles in a damaged tree and lists a field reached twice only once; the
    // size limit bounds the work on huge forms.
    if (!field || seen->count(field) || seen->size() > 100000)
        return;
    seen->insert(field);
    CFX_WideString name = parentName;
    if (field->KeyExist("T")) {
        if (!name.IsEmpty())
            name += L'.';
        name += field->GetUnicodeTextBy("T");
    }
    // A field's own /FT overrides the inherited type, even when that turns a signature branch into
    // another kind.
    const bool isSig = field->KeyExist("FT") ? field->GetNameBy("FT") == "Sig" : parentIsSig;
    CPDF_Array* kids = field->GetArrayBy("Kids");
    bool hasFieldKids = false;
    for (int i = 0; kids && i < kids->GetCount(); ++i) {
        CPDF_Dictionary* kid = kids->GetDictAt(i);
        // A kid without /T is taken as a part of this field, not a field of its own, so it doesn't
        // stop the field from being terminal.
        if (kid && kid->KeyExist("T")) {
            hasFieldKids = true;
            Collect(kid, name, isSig, seen, out);
        }
    }
    if (isSig && !hasFieldKids)
        out->push_back({field, name});
}

}  // namespace

// A missing document, root, form or field array gives an empty list. The entries point into the
// document's own dictionaries, so they can't be used after it is gone.
std::vector<SignatureFieldNode> ListSignatureFields(CPDF_Document* document) {
    std::vector<SignatureFieldNode> out;
    CPDF_Dictionary* root = document ? document->GetRoot() : nullptr;
    CPDF_Dictionary* form = root ? root->GetDictBy("AcroForm") : nullptr;
    CPDF_Array* fields = form ? form->GetArrayBy("Fields") : nullptr;
    std::unordered_set<const CPDF_Dictionary*> seen;
    for (int i = 0; fields && i < fields->GetCount(); ++i)
        Collect(fields->GetDictAt(i), CFX_WideString(), false, &seen, &out);
    return out;
}

std::vector<SignatureByteCheck> CollectSignatureByteChecks(CPDF_Document* document) {
    std::vector<SignatureByteCheck> out;
    for (const SignatureFieldNode& node : ListSignatureFields(document)) {
        CPDF_Dictionary* value = node.field->GetDictBy("V");
        const CPDF_Array* range = value ? value->GetArrayBy("ByteRange") : nullptr;
        // Unsigned fields and ranges of another shape are skipped, so the result can be shorter
        // than the field list and its indexes don't match it.
        if (!range || range->GetCount() != 4 || range->GetIntegerAt(0) != 0)
            continue;
        SignatureByteCheck check;
        check.contents = value->GetStringBy("Contents").str();
        if (check.contents.empty())
            continue;
        check.value = value;
        // The numbers are copied unchecked; SignatureBytesStillMatch holds them against the file
        // size before it reads by them.
        check.range1 = range->GetIntegerAt(1);
        check.range2 = range->GetIntegerAt(2);
        check.range3 = range->GetIntegerAt(3);
        check.documentTimeStamp = value->GetNameBy("SubFilter") == "ETSI.RFC3161";
        out.push_back(std::move(check));
    }
    return out;
}
