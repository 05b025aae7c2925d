#include "model/sharedobjects.h"

#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_reference.h"
#include "engine/parser/cpdf_stream.h"

namespace {

// Rounds of sharing: each round can share the objects that refer to those the round before
// shared (an image whose colour space was shared, the font whose descriptor was).
constexpr int kMaxRounds = 8;
// Object trees nested deeper than this are left as they are.
constexpr int kMaxDepth = 64;

// The dictionaries that are resources, read and never changed on their own: sharing them
// cannot join two things a reader tells apart.
bool IsSharedResource(const CPDF_Dictionary* dict) {
    static const char* const kTypes[] = {"Font", "FontDescriptor", "Encoding", "ExtGState", "Pattern", "Shading"};
    const CFX_ByteString type = dict->GetNameBy("Type");
    for (const char* known : kTypes)
        if (type == known)
            return true;
    return false;
}

bool IsCandidate(const CPDF_Object* object) {
    if (object->IsStream() || object->IsArray())
        return true;
    return object->IsDictionary() && IsSharedResource(object->AsDictionary());
}

class Sharing {
public:
    explicit Sharing(CPDF_Document* document) : document_(document) {}

    FX_DWORD Canonical(FX_DWORD objnum) const {
        auto it = replaced_.find(objnum);
        return it == replaced_.end() ? objnum : it->second;
    }

    // The object written out with each reference as the number of the object it is shared as;
    // false when the tree is too deep to compare.
    bool Describe(const CPDF_Object* object, std::string& out, int depth) const {
        if (depth > kMaxDepth)
            return false;
        switch (object->GetType()) {
            case CPDF_Object::REFERENCE:
                out += 'R';
                out += std::to_string(Canonical(object->AsReference()->GetRefObjNum()));
                out += ' ';
                return true;
            case CPDF_Object::ARRAY: {
                const CPDF_Array* array = object->AsArray();
                out += '[';
                for (int i = 0; i < array->GetCount(); ++i)
                    if (const CPDF_Object* element = array->GetElement(i); !element || !Describe(element, out, depth + 1))
                        return false;
                out += ']';
                return true;
            }
            case CPDF_Object::DICTIONARY: {
                out += '<';
                for (const auto& [key, value] : *object->AsDictionary()) {
                    out += '/';
                    out.append(key.c_str(), key.GetLength());
                    out += ' ';
                    if (!value || !Describe(value.get(), out, depth + 1))
                        return false;
                }
                out += '>';
                return true;
            }
            case CPDF_Object::STREAM: {
                const CPDF_Stream* stream = object->AsStream();
                if (!stream->GetDict() || !Describe(stream->GetDict(), out, depth + 1))
                    return false;
                // The data by size and checksum (taken once per stream); equal keys are compared
                // byte for byte.
                auto [hashed, fresh] = dataHashes_.emplace(stream, 0);
                if (fresh)
                    hashed->second = std::hash<std::string_view>()(std::string_view(
                        reinterpret_cast<const char*>(stream->GetRawData()), stream->GetRawSize()));
                out += "S" + std::to_string(stream->GetRawSize()) + ":" + std::to_string(hashed->second);
                out += ':' + std::to_string(reinterpret_cast<uintptr_t>(stream->GetCryptoHandler()));
                return true;
            }
            default: {
                out += char('a' + object->GetType());
                const CFX_ByteString text = object->GetString();
                out += std::to_string(text.GetLength());
                out += ':';
                out.append(text.c_str(), text.GetLength());
                out += ' ';
                return true;
            }
        }
    }

    static bool SameData(const CPDF_Object* a, const CPDF_Object* b) {
        if (!a->IsStream())
            return true;
        const CPDF_Stream* x = a->AsStream();
        const CPDF_Stream* y = b->AsStream();
        return x->GetRawSize() == y->GetRawSize() &&
               (x->GetRawSize() == 0 || memcmp(x->GetRawData(), y->GetRawData(), x->GetRawSize()) == 0);
    }

    // One round: the candidates alike under the sharing so far join the first of them. Returns
    // how many joined.
    int Round(const std::vector<FX_DWORD>& candidates) {
        std::unordered_map<std::string, FX_DWORD> first;
        int joined = 0;
        for (FX_DWORD objnum : candidates) {
            if (replaced_.count(objnum))
                continue;
            const CPDF_Object* object = document_->GetIndirectObject(objnum);
            if (!object)
                continue;
            std::string key;
            if (!Describe(object, key, 0))
                continue;
            auto [it, inserted] = first.emplace(std::move(key), objnum);
            if (inserted || it->second == objnum)
                continue;
            const CPDF_Object* kept = document_->GetIndirectObject(it->second);
            if (!kept || !SameData(kept, object))
                continue;
            replaced_[objnum] = it->second;
            ++joined;
        }
        return joined;
    }

    // Every reference of the object's tree to a joined object points at the one kept.
    void Redirect(CPDF_Object* object, int depth) {
        if (!object || depth > kMaxDepth)
            return;
        switch (object->GetType()) {
            case CPDF_Object::REFERENCE: {
                CPDF_Reference* reference = object->AsReference();
                const FX_DWORD objnum = reference->GetRefObjNum();
                const FX_DWORD kept = Canonical(objnum);
                if (kept != objnum)
                    reference->SetRef(document_, kept);
                return;
            }
            case CPDF_Object::ARRAY: {
                CPDF_Array* array = object->AsArray();
                for (int i = 0; i < array->GetCount(); ++i)
                    Redirect(array->GetElement(i), depth + 1);
                return;
            }
            case CPDF_Object::DICTIONARY:
                for (const auto& entry : *object->AsDictionary())
                    Redirect(entry.second.get(), depth + 1);
                return;
            case CPDF_Object::STREAM:
                Redirect(object->AsStream()->GetDict(), depth + 1);
                return;
            default:
                return;
        }
    }

    // Follows chains (a joined b, b joined c) to the object finally kept.
    void Flatten() {
        for (auto& [objnum, kept] : replaced_) {
            FX_DWORD target = kept;
            for (int steps = 0; replaced_.count(target) && steps < kMaxRounds + 1; ++steps)
                target = replaced_.at(target);
            kept = target;
        }
    }

    const std::unordered_map<FX_DWORD, FX_DWORD>& Replaced() const { return replaced_; }

private:
    CPDF_Document* document_;
    std::unordered_map<FX_DWORD, FX_DWORD> replaced_;
    mutable std::unordered_map<const CPDF_Stream*, size_t> dataHashes_;  // joined object -> the one kept
};

}  // namespace

int ShareIdenticalObjects(CPDF_Document* document) {
    if (!document)
        return 0;
    const std::vector<FX_DWORD> live = document->GetLiveObjNums();
    std::vector<FX_DWORD> candidates;
    for (FX_DWORD objnum : live) {
        const CPDF_Object* object = document->GetIndirectObject(objnum);
        if (object && IsCandidate(object) && objnum != document->GetRootObjNum() &&
            objnum != document->GetInfoObjNum())
            candidates.push_back(objnum);
    }
    Sharing sharing(document);
    for (int round = 0; round < kMaxRounds && sharing.Round(candidates) > 0; ++round) {
    }
    if (sharing.Replaced().empty())
        return 0;
    sharing.Flatten();
    for (FX_DWORD objnum : live)
        if (!sharing.Replaced().count(objnum))
            sharing.Redirect(document->GetIndirectObject(objnum), 0);
    sharing.Redirect(document->GetTrailer(), 0);
    for (const auto& joined : sharing.Replaced())
        document->DeleteIndirectObject(joined.first);
    return int(sharing.Replaced().size());
}
