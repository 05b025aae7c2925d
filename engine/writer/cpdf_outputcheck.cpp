// The write guard: the written file reopened and compared with what was meant.
#include "engine/writer/cpdf_outputcheck.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <functional>
#include <unordered_set>

#include "engine/core/fx_chartype.h"
#include "engine/parser/cpdf_contentpieces.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_object.h"
#include "engine/parser/cpdf_parser.h"
#include "engine/parser/cpdf_reference.h"
#include "engine/parser/cpdf_stream.h"
#include "engine/parser/cpdf_streamacc.h"
#include "engine/writer/fx_filewrite.h"

namespace {

// Deepest chain of forms drawing forms that the scan follows.
constexpr int kMaxFormDepth = 16;
// Deepest field tree the form count follows.
constexpr int kMaxCheckFieldDepth = 32;

// Resource categories, in the order of the unresolved counts of a page record, with the words
// that name a lost one.
enum Category { kFont, kXObject, kPattern, kShading, kColorSpace, kExtGState, kProperties, kCategories };
const char* const kCategoryKeys[kCategories] = {"Font",       "XObject",   "Pattern",   "Shading",
                                                "ColorSpace", "ExtGState", "Properties"};
const char* const kCategoryWords[kCategories] = {"a font",          "an image or form", "a pattern",
                                                 "a shading",       "a colour space",   "a graphics state",
                                                 "a property list"};

// Whether a resource of the category is of a type that can serve it.
bool Serves(Category category, const CPDF_Object* value) {
    switch (category) {
        case kFont:
        case kExtGState:
        case kProperties:
            return value->IsDictionary();
        case kXObject:
            return value->IsStream();
        case kPattern:
        case kShading:
            return value->IsDictionary() || value->IsStream();
        case kColorSpace:
            return value->IsName() || value->IsArray();
        default:
            return true;
    }
}

// Operators that put marks on the page.
bool Paints(std::string_view op) {
    static const std::set<std::string_view> kPainting = {"Tj", "TJ", "'", "\"", "Do", "sh", "f",  "F",
                                                         "f*", "B",  "B*", "b", "b*", "S",  "s", "EI"};
    return kPainting.count(op) != 0;
}

bool IsWhite(uint8_t c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == 0;
}

bool IsDelimiter(uint8_t c) {
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
           c == '/' || c == '%';
}

// Walks content-stream tokens and reports, for each operator, the names among its operands.
class ResourceScanner {
public:
    explicit ResourceScanner(CPDF_OutputCheck::PageRecord* record) : m_pRecord(record) {
        m_pRecord->unresolved.assign(kCategories, 0);
    }

    // The content of a page (a stream or an array of them) or of a form, piece by piece.
    // fallback: the resources of what draws a form, where readers look up names the form's own
    // resources lack.
    void ScanContent(const CPDF_Object* contents,
                     const CPDF_Dictionary* resources,
                     const CPDF_Dictionary* fallback,
                     int depth) {
        CPDF_ContentPieces pieces(contents, CPDF_OutputCheck::kMaxScanBytes);
        std::vector<uint8_t> piece;
        m_Fallback.push_back(fallback);
        while (pieces.Next(&piece))
            Scan(std::string_view(reinterpret_cast<const char*>(piece.data()), piece.size()), resources,
                 depth);
        m_Fallback.pop_back();
    }

private:
    void Scan(std::string_view text, const CPDF_Dictionary* resources, int depth) {
        std::vector<CFX_ByteString> names;  // name operands since the last operator
        size_t i = 0;
        const size_t n = text.size();
        int nesting = 0;  // inside [ ] or << >>
        while (i < n) {
            const uint8_t c = static_cast<uint8_t>(text[i]);
            if (IsWhite(c)) {
                ++i;
            } else if (c == '%') {
                while (i < n && text[i] != '\n' && text[i] != '\r')
                    ++i;
            } else if (c == '/') {
                size_t start = ++i;
                while (i < n && !IsWhite(static_cast<uint8_t>(text[i])) &&
                       !IsDelimiter(static_cast<uint8_t>(text[i])))
                    ++i;
                if (nesting == 0)
                    names.push_back(DecodeName(text.substr(start, i - start)));
            } else if (c == '(') {
                int level = 0;
                for (; i < n; ++i) {
                    if (text[i] == '\\') {
                        ++i;
                    } else if (text[i] == '(') {
                        ++level;
                    } else if (text[i] == ')' && --level == 0) {
                        ++i;
                        break;
                    }
                }
            } else if (c == '<' && i + 1 < n && text[i + 1] == '<') {
                ++nesting;
                i += 2;
            } else if (c == '>' && i + 1 < n && text[i + 1] == '>') {
                nesting = nesting > 0 ? nesting - 1 : 0;
                i += 2;
            } else if (c == '<') {
                while (i < n && text[i] != '>')
                    ++i;
                ++i;
            } else if (c == '[') {
                ++nesting;
                ++i;
            } else if (c == ']') {
                nesting = nesting > 0 ? nesting - 1 : 0;
                ++i;
            } else if (IsDelimiter(c)) {
                ++i;
            } else {
                size_t start = i;
                while (i < n && !IsWhite(static_cast<uint8_t>(text[i])) &&
                       !IsDelimiter(static_cast<uint8_t>(text[i])))
                    ++i;
                const std::string_view word = text.substr(start, i - start);
                if (word.empty() || std::isdigit(static_cast<unsigned char>(word[0])) || word[0] == '-' ||
                    word[0] == '+' || word[0] == '.' || word == "true" || word == "false" || word == "null")
                    continue;
                if (nesting > 0)
                    continue;
                if (word == "ID") {
                    SkipInlineImage(text, &i);
                    ++m_pRecord->paints;
                } else {
                    if (Paints(word))
                        ++m_pRecord->paints;
                    Operator(word, names, resources, depth);
                }
                names.clear();
            }
        }
    }

    static CFX_ByteString DecodeName(std::string_view raw) {
        std::string out;
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '#' && i + 2 < raw.size() &&
                std::isxdigit(static_cast<unsigned char>(raw[i + 1])) &&
                std::isxdigit(static_cast<unsigned char>(raw[i + 2]))) {
                out.push_back(static_cast<char>(std::stoi(std::string(raw.substr(i + 1, 2)), nullptr, 16)));
                i += 2;
            } else {
                out.push_back(raw[i]);
            }
        }
        return CFX_ByteString(out.c_str(), static_cast<FX_STRSIZE>(out.size()));
    }

    // After "ID": the image data runs to "EI" standing alone.
    static void SkipInlineImage(std::string_view text, size_t* pos) {
        size_t i = *pos + 1;
        while (i + 1 < text.size()) {
            if (text[i] == 'E' && text[i + 1] == 'I' && IsWhite(static_cast<uint8_t>(text[i - 1])) &&
                (i + 2 == text.size() || IsWhite(static_cast<uint8_t>(text[i + 2])) ||
                 IsDelimiter(static_cast<uint8_t>(text[i + 2])))) {
                *pos = i + 2;
                return;
            }
            ++i;
        }
        *pos = text.size();
    }

    void Operator(std::string_view op,
                  const std::vector<CFX_ByteString>& names,
                  const CPDF_Dictionary* resources,
                  int depth) {
        if (names.empty())
            return;
        if (op == "Tf") {
            Lookup(resources, kFont, names.front());
        } else if (op == "gs") {
            Lookup(resources, kExtGState, names.back());
        } else if (op == "sh") {
            Lookup(resources, kShading, names.back());
        } else if (op == "cs" || op == "CS") {
            const CFX_ByteString& name = names.back();
            if (name != "DeviceGray" && name != "DeviceRGB" && name != "DeviceCMYK" && name != "Pattern")
                Lookup(resources, kColorSpace, name);
        } else if (op == "scn" || op == "SCN") {
            Lookup(resources, kPattern, names.back());
        } else if ((op == "BDC" || op == "DP") && names.size() >= 2) {
            Lookup(resources, kProperties, names[1]);
        } else if (op == "Do") {
            CPDF_Object* object = Lookup(resources, kXObject, names.back());
            CPDF_Stream* form = object ? object->AsStream() : nullptr;
            if (!form || form->GetDict()->GetNameBy("Subtype") != "Form" || depth >= kMaxFormDepth ||
                !m_Open.insert(form).second)
                return;
            // A form without resources of its own uses those of what draws it.
            const CPDF_Dictionary* own = form->GetDict()->GetDictBy("Resources");
            ScanContent(form, own ? own : resources, own && own != resources ? resources : nullptr, depth + 1);
            m_Open.erase(form);
        }
    }

    CPDF_Object* Lookup(const CPDF_Dictionary* resources, Category category, const CFX_ByteString& name) {
        const CPDF_Dictionary* dict = resources ? resources->GetDictBy(kCategoryKeys[category]) : nullptr;
        if ((!dict || !dict->KeyExist(name)) && !m_Fallback.empty() && m_Fallback.back())
            dict = m_Fallback.back()->GetDictBy(kCategoryKeys[category]);
        CPDF_Object* value = dict ? dict->GetElementValue(name) : nullptr;
        // A reference whose generation is not the object's names a missing object for every
        // other reader, although this engine finds the object by its number.
        const CPDF_Object* element = dict ? dict->GetElement(name) : nullptr;
        const CPDF_Reference* ref = element ? element->AsReference() : nullptr;
        const bool otherGeneration = ref && value && value->GetGenNum() != ref->GetRefGenNum();
        if (!value || value->IsNull() || !Serves(category, value) || otherGeneration) {
            ++m_pRecord->unresolved[category];
            return nullptr;
        }
        return value;
    }

    CPDF_OutputCheck::PageRecord* m_pRecord;
    std::set<const CPDF_Stream*> m_Open;
    std::vector<const CPDF_Dictionary*> m_Fallback;
};

// Counts the named fields of a field tree and those that hold a value.
void CountFields(const CPDF_Dictionary* field,
                 int depth,
                 std::unordered_set<const CPDF_Dictionary*>* seen,
                 CPDF_OutputCheck::FormRecord* form) {
    if (!field || depth > kMaxCheckFieldDepth || !seen->insert(field).second)
        return;
    if (field->KeyExist("T")) {
        ++form->fields;
        if (field->KeyExist("V"))
            ++form->values;
    }
    if (const CPDF_Array* kids = field->GetArrayBy("Kids"))
        for (int i = 0; i < kids->GetCount(); ++i)
            CountFields(kids->GetDictAt(i), depth + 1, seen, form);
}

// The bytes' hash folded into *hash.
void Fold(uint64_t* hash, const uint8_t* data, size_t size) {
    const size_t h = std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char*>(data), size));
    *hash = (*hash ^ h) * 1099511628211ull;
}

constexpr uint64_t kDigestSeed = 14695981039346656037ull;

// The content streams of a page: a stream or an array of them.
std::vector<const CPDF_Stream*> ContentStreams(const CPDF_Object* contents) {
    std::vector<const CPDF_Stream*> streams;
    if (!contents)
        return streams;
    if (const CPDF_Array* list = contents->AsArray()) {
        for (int i = 0; i < list->GetCount() && i < CPDF_ContentPieces::kMaxStreams; ++i)
            if (const CPDF_Object* e = list->GetElementValue(i))
                if (e->IsStream())
                    streams.push_back(e->AsStream());
    } else if (contents->IsStream()) {
        streams.push_back(contents->AsStream());
    }
    return streams;
}

// The filters of a stream dictionary when every one decodes to exactly what was encoded.
bool LosslessSteps(const CPDF_Dictionary* dict, std::vector<FX_FilterStep>* steps) {
    if (!dict || !CPDF_StreamAcc::GetFilterSteps(dict, steps))
        return false;
    for (const FX_FilterStep& step : *steps) {
        switch (step.type) {
            case FX_FilterType::ASCIIHex:
            case FX_FilterType::ASCII85:
            case FX_FilterType::LZW:
            case FX_FilterType::Flate:
            case FX_FilterType::RunLength:
                break;
            default:
                return false;
        }
    }
    return true;
}

uint64_t Digest(FX_ByteSpan bytes) {
    uint64_t hash = kDigestSeed;
    Fold(&hash, bytes.data, bytes.size);
    return hash;
}

// The digest and size of what the stored bytes decode to through the steps; the decoding's
// status (Ok only when they decode whole within limit bytes).
FX_DecodeStatus DecodedDigest(FX_ByteSpan stored,
                              const std::vector<FX_FilterStep>& steps,
                              size_t limit,
                              uint64_t* digest,
                              size_t* size) {
    if (steps.empty()) {
        *digest = Digest(stored);
        *size = stored.size;
        return FX_DecodeStatus::Ok;
    }
    FX_ChainOptions options;
    options.outputLimit = limit;
    const FX_ChainResult result = FX_DecodeChain(stored, steps, options);
    if (result.status == FX_DecodeStatus::Ok) {
        *digest = Digest(FX_ByteSpan(result.data));
        *size = result.data.size();
    }
    return result.status;
}

}  // namespace

struct CPDF_OutputCheck::StoredContent {
    std::shared_ptr<const CPDF_SharedBytes> file;  // the bytes lie in the source's file
    std::vector<uint8_t> own;                      // or are held here
    const uint8_t* data = nullptr;
    size_t size = 0;
    std::vector<FX_FilterStep> steps;

    FX_ByteSpan Bytes() const { return file ? FX_ByteSpan(data, size) : FX_ByteSpan(own); }
};

namespace {

// One content stream noted: its stored bytes (decrypted, not decoded) hashed; with hold, what
// its decoded bytes are told from later. A stream in the source's file holds a share of the file,
// not a copy.
CPDF_OutputCheck::PageRecord::StreamNote NoteStream(const CPDF_Stream* stream, bool hold) {
    CPDF_OutputCheck::PageRecord::StreamNote note;
    std::vector<FX_FilterStep> steps;
    note.lossless = LosslessSteps(stream->GetDict(), &steps);
    std::vector<uint8_t> decrypted;
    const bool encrypted = stream->GetCryptoHandler() != nullptr;
    if (encrypted)
        decrypted = CPDF_StreamAcc::GetDecryptedBytes(stream);
    const FX_ByteSpan stored = encrypted ? FX_ByteSpan(decrypted) : FX_ByteSpan(stream->GetRawData(), stream->GetRawSize());
    note.digest = Digest(stored);
    note.size = stored.size;
    // Without filters the stored bytes are the decoded ones: the digest tells them.
    if (hold && note.lossless && !steps.empty()) {
        auto held = std::make_shared<CPDF_OutputCheck::StoredContent>();
        held->steps = std::move(steps);
        if (encrypted) {
            held->own = std::move(decrypted);
        } else if (stream->IsFileBased()) {
            held->file = stream->GetSharedFile();
            held->data = stream->GetRawData();
            held->size = stream->GetRawSize();
        } else {
            held->own = stream->GetRawBytes();
        }
        note.held = std::move(held);
    }
    return note;
}

// The content's digest, folded from its streams' stored digests, with a note per stream.
uint64_t ContentDigest(const CPDF_Object* contents,
                       std::vector<CPDF_OutputCheck::PageRecord::StreamNote>* notes = nullptr,
                       bool hold = false) {
    uint64_t hash = kDigestSeed;
    for (const CPDF_Stream* stream : ContentStreams(contents)) {
        CPDF_OutputCheck::PageRecord::StreamNote note = NoteStream(stream, hold);
        Fold(&hash, reinterpret_cast<const uint8_t*>(&note.digest), sizeof note.digest);
        if (notes)
            notes->push_back(std::move(note));
    }
    return hash;
}

// How written content streams whose stored bytes differ compare with the meant ones.
enum class Decoded { kSame, kOther, kUntold };

// Stream by stream: equal stored bytes, or equal decoded bytes where both sides decode
// losslessly. kOther when a written stream decodes to other bytes than its meant one (or not
// whole); kUntold when some stream cannot be told that way (an image filter, meant bytes that do
// not decode whole, another number of streams).
Decoded CompareDecoded(const CPDF_OutputCheck::PageRecord& want,
                       const CPDF_OutputCheck::PageRecord& got,
                       const CPDF_Object* writtenContents) {
    const std::vector<const CPDF_Stream*> written = ContentStreams(writtenContents);
    bool untold = written.size() != got.streams.size() || got.streams.size() != want.streams.size();
    const size_t count = std::min({written.size(), got.streams.size(), want.streams.size()});
    for (size_t k = 0; k < count; ++k) {
        const auto& w = want.streams[k];
        const auto& g = got.streams[k];
        if (w.digest == g.digest)
            continue;
        // A meant stream without filters is told by its stored digest and size.
        uint64_t meant = w.digest;
        size_t meantSize = w.size;
        if (!w.lossless || !g.lossless ||
            (w.held && DecodedDigest(w.held->Bytes(), w.held->steps, CPDF_OutputCheck::kMaxScanBytes, &meant,
                                     &meantSize) != FX_DecodeStatus::Ok) ||
            meantSize >= CPDF_StreamAcc::kDefaultLimit) {
            untold = true;
            continue;
        }
        // The written stream decodes no further than one byte past the meant size: more is other
        // content.
        std::vector<FX_FilterStep> steps;
        LosslessSteps(written[k]->GetDict(), &steps);
        const std::vector<uint8_t> stored = CPDF_StreamAcc::GetDecryptedBytes(written[k]);
        uint64_t digest = 0;
        size_t size = 0;
        if (DecodedDigest(FX_ByteSpan(stored), steps, meantSize + 1, &digest, &size) != FX_DecodeStatus::Ok ||
            size != meantSize || digest != meant)
            return Decoded::kOther;
    }
    return untold ? Decoded::kUntold : Decoded::kSame;
}

// Whether the object a resource refers to serves the category, told from the file's bytes when
// it is not loaded (loading every font only to learn that it is a dictionary, or every image
// only to learn that it is a stream, costs more than the rest of the check). False when the
// bytes do not tell, and for a form (its own resources are read): the object is then loaded.
// Pages share fonts across resources dictionaries: each object is told once per noting.
bool PeekServes(Category category, const CPDF_Reference* ref, CPDF_OutputCheck::ResolvableCache* cache) {
    auto* doc = dynamic_cast<CPDF_Document*>(ref->GetRefHolder());
    CPDF_Parser* parser = doc ? doc->GetParser() : nullptr;
    const FX_DWORD objnum = ref->GetRefObjNum();
    if (!parser || doc->GetLoadedObject(objnum) || !doc->IsRegistered(objnum))
        return false;
    const std::pair<FX_DWORD, int> key(objnum, static_cast<int>(category) | static_cast<int>(ref->GetRefGenNum() << 4));
    const auto known = cache->served.find(key);
    if (known != cache->served.end())
        return known->second;
    FX_DWORD gen = 0;
    CFX_ByteString subtype;
    const CPDF_Parser::PeekedKind kind = parser->PeekObjectKind(objnum, &gen, &subtype);
    bool serves = false;
    if (gen == ref->GetRefGenNum()) {
        switch (category) {
            case kFont:
            case kExtGState:
            case kProperties:
                serves = kind == CPDF_Parser::PEEK_DICTIONARY;
                break;
            case kPattern:
            case kShading:
                serves = kind == CPDF_Parser::PEEK_DICTIONARY || kind == CPDF_Parser::PEEK_STREAM;
                break;
            case kXObject:
                serves = kind == CPDF_Parser::PEEK_STREAM && subtype != "Form";
                break;
            case kColorSpace:
                serves = kind == CPDF_Parser::PEEK_NAME || kind == CPDF_Parser::PEEK_ARRAY;
                break;
            default:
                break;
        }
    }
    cache->served.emplace(key, serves);
    return serves;
}

// Every name the resources resolve, as the key of "Category/Name", and through the forms they
// hold, of "Form>Category/Name". path holds the forms' prefix; it is the same again on return.
void CollectResolvable(const CPDF_Dictionary* resources,
                       std::string* path,
                       int depth,
                       std::set<const CPDF_Dictionary*>* seen,
                       CPDF_OutputCheck::ResolvableCache* cache,
                       CPDF_OutputCheck::Resolvable* out) {
    if (!resources || depth > 4 || !seen->insert(resources).second)
        return;
    const size_t prefix = path->size();
    auto add = [&](int category, const CFX_ByteString& name) {
        path->append(kCategoryKeys[category]);
        path->push_back('/');
        path->append(name.c_str(), static_cast<size_t>(name.GetLength()));
        const uint64_t hash = std::hash<std::string_view>()(*path);
        out->keys.push_back((hash & ~uint64_t(7)) | static_cast<uint64_t>(category));
        if (prefix == 0)
            out->ownCategories |= 1u << category;
        path->resize(prefix);
    };
    for (int c = 0; c < kCategories; ++c) {
        const CPDF_Dictionary* dict = resources->GetDictBy(kCategoryKeys[c]);
        if (!dict)
            continue;
        for (const auto& entry : *dict) {
            const CPDF_Object* raw = entry.second.get();
            const CPDF_Reference* ref = raw ? raw->AsReference() : nullptr;
            if (ref && PeekServes(static_cast<Category>(c), ref, cache)) {
                add(c, entry.first);
                continue;
            }
            const CPDF_Object* value = raw ? raw->GetDirect() : nullptr;
            if (!value || value->IsNull() || !Serves(static_cast<Category>(c), value) ||
                (ref && value->GetGenNum() != ref->GetRefGenNum()))
                continue;
            add(c, entry.first);
            const CPDF_Stream* form = c == kXObject ? value->AsStream() : nullptr;
            if (form && form->GetDict()->GetNameBy("Subtype") == "Form") {
                path->append(entry.first.c_str(), static_cast<size_t>(entry.first.GetLength()));
                path->push_back('>');
                CollectResolvable(form->GetDict()->GetDictBy("Resources"), path, depth + 1, seen, cache, out);
                path->resize(prefix);
            }
        }
    }
}

// The words for a lost resource, by its key.
const char* CategoryWords(uint64_t key) {
    const size_t category = static_cast<size_t>(key & 7);
    return category < kCategories ? kCategoryWords[category] : "a resource";
}

// The first key of want that got lacks (both sorted); 0 with *missing false when none.
uint64_t FirstMissing(const CPDF_OutputCheck::Resolvable& want,
                      const CPDF_OutputCheck::Resolvable* got,
                      bool* missing) {
    *missing = false;
    size_t g = 0;
    for (uint64_t key : want.keys) {
        while (got && g < got->keys.size() && got->keys[g] < key)
            ++g;
        if (!got || g == got->keys.size() || got->keys[g] != key) {
            *missing = true;
            return key;
        }
    }
    return 0;
}

// A written file whose objects readers find only by scanning it.
const char kDamaged[] = "need repair: its table of objects is wrong";

std::string Refusal(const std::string& what) {
    return "The saved file would " + what + "; nothing was written.";
}

}  // namespace

CPDF_OutputCheck::PageRecord CPDF_OutputCheck::RecordPage(CPDF_Document* doc,
                                                          CPDF_Dictionary* page,
                                                          Noting noting,
                                                          ResolvableCache* cache,
                                                          bool hold) {
    PageRecord record;
    ResourceScanner scanner(&record);
    if (!doc || !page)
        return record;
    const CPDF_Object* contents = page->GetElementValue("Contents");
    CPDF_Object* inherited = CPDF_Document::GetInheritedAttribute(page, "Resources");
    const CPDF_Dictionary* resources = inherited ? inherited->GetDirect()->AsDictionary() : nullptr;
    if (noting == kSameContent) {
        record.digest = ContentDigest(contents, &record.streams, hold);
        // Pages often share their resources: each dictionary is walked once per noting.
        ResolvableCache local;
        ResolvableCache* use = cache ? cache : &local;
        auto it = use->byResources.find(resources);
        if (it == use->byResources.end()) {
            std::set<const CPDF_Dictionary*> seen;
            auto names = std::make_shared<Resolvable>();
            std::string path;
            CollectResolvable(resources, &path, 0, &seen, use, names.get());
            std::sort(names->keys.begin(), names->keys.end());
            names->keys.erase(std::unique(names->keys.begin(), names->keys.end()), names->keys.end());
            it = use->byResources.emplace(resources, std::move(names)).first;
        }
        record.resolvable = it->second;
    } else {
        record.scanned = true;
        scanner.ScanContent(contents, resources, nullptr, 0);
    }
    const CPDF_Array* list = contents ? contents->AsArray() : nullptr;
    const CPDF_Object* first = list ? list->GetElementValue(0) : contents;
    record.contents = first ? first->GetObjNum() : 0;
    return record;
}

int CPDF_OutputCheck::CountUnresolvedResources(CPDF_Document* doc, CPDF_Dictionary* page) {
    int total = 0;
    for (int n : RecordPage(doc, page).unresolved)
        total += n;
    return total;
}

CPDF_OutputCheck::FormRecord CPDF_OutputCheck::RecordForm(CPDF_Document* doc) {
    FormRecord form;
    const CPDF_Dictionary* root = doc ? doc->GetRoot() : nullptr;
    const CPDF_Dictionary* acroForm = root ? root->GetDictBy("AcroForm") : nullptr;
    const CPDF_Array* fields = acroForm ? acroForm->GetArrayBy("Fields") : nullptr;
    if (!acroForm)
        return form;
    form.present = true;
    form.xfa = acroForm->KeyExist("XFA");
    if (!fields)
        return form;
    std::unordered_set<const CPDF_Dictionary*> seen;
    for (int i = 0; i < fields->GetCount(); ++i)
        CountFields(fields->GetDictAt(i), 0, &seen, &form);
    return form;
}

CPDF_OutputCheck::CPDF_OutputCheck(CPDF_Document* source, Noting noting) {
    // Before the noting reads objects through the table (a wrong entry makes the reader rebuild it).
    CPDF_Parser* parser = source ? source->GetParser() : nullptr;
    m_SourceMisplaced = parser && parser->FirstMisplacedObject() != 0;
    if (parser)
        m_SourceEncryption = parser->GetOpenedEncryption();
    const int count = source ? source->GetPageCount() : 0;
    std::vector<int> all(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        all[static_cast<size_t>(i)] = i;
    AddPages(source, all, noting);
    AddForm(source);
}

void CPDF_OutputCheck::AddPages(CPDF_Document* source, const std::vector<int>& indices, Noting noting) {
    ResolvableCache cache;
    for (int index : indices)
        m_Pages.push_back(RecordPage(source, source ? source->GetPage(index) : nullptr, noting, &cache, true));
}

void CPDF_OutputCheck::AddForm(CPDF_Document* source) {
    const FormRecord form = RecordForm(source);
    m_Form.present = m_Form.present || form.present;
    m_Form.fields += form.fields;
    m_Form.values += form.values;
}

void CPDF_OutputCheck::AddNewPages(int count) {
    for (int i = 0; i < count; ++i)
        m_Pages.push_back(PageRecord());
}

void CPDF_OutputCheck::ExpectPageCount(int pages) {
    if (pages >= 0)
        m_Pages.resize(static_cast<size_t>(pages));
}

std::string CPDF_OutputCheck::Compare(CPDF_Document* doc) const {
    // Test runs set PARDEEL_WRITE_GUARD_REFUSE to prove that a road is guarded: every file then
    // falls one page short of what is meant, and the road must refuse it and keep its target.
    static const bool refuseAll = std::getenv("PARDEEL_WRITE_GUARD_REFUSE") != nullptr;
    const int meant = PageCount() + (refuseAll ? 1 : 0);
    const int written = doc->GetPageCount();
    // Each written page is noted as its meant page was; one without a meant page is scanned.
    std::vector<PageRecord> pages;
    ResolvableCache cache;
    for (int i = 0; i < written; ++i) {
        const PageRecord* want = i < PageCount() ? &m_Pages[static_cast<size_t>(i)] : nullptr;
        const bool same = want && !want->scanned;
        pages.push_back(RecordPage(doc, doc->GetPage(i), same ? kSameContent : kScanContent, &cache));
    }
    // No reader opens a file without pages.
    if (written == 0)
        return Refusal("have no pages");
    if (written < meant) {
        // The lost page is the first one that the written pages no longer match: by their content
        // streams' numbers where the file kept them, else by what the pages draw.
        const int common = std::min(written, PageCount());
        bool numbersKept = false;
        for (int i = 0; i < common; ++i)
            numbersKept = numbersKept || (pages[static_cast<size_t>(i)].contents != 0 &&
                                          pages[static_cast<size_t>(i)].contents == m_Pages[static_cast<size_t>(i)].contents);
        int lost = written;
        for (int i = 0; i < common; ++i) {
            const PageRecord& got = pages[static_cast<size_t>(i)];
            const PageRecord& want = m_Pages[static_cast<size_t>(i)];
            const bool drawsOther = want.scanned ? got.paints != want.paints : got.digest != want.digest;
            if (drawsOther || (numbersKept && got.contents != want.contents)) {
                lost = i;
                break;
            }
        }
        if (meant - written == 1)
            return Refusal("lose page " + std::to_string(lost + 1));
        return Refusal("lose " + std::to_string(meant - written) + " pages, from page " + std::to_string(lost + 1));
    }
    if (written > meant && !m_AllowMorePages) {
        return Refusal("have " + std::to_string(written) + " pages where " + std::to_string(meant) +
                       (meant == 1 ? " was" : " were") + " meant");
    }
    std::set<std::pair<const void*, const void*>> compared;
    for (int i = 0; i < meant; ++i) {
        const PageRecord& want = m_Pages[static_cast<size_t>(i)];
        const PageRecord& got = pages[static_cast<size_t>(i)];
        const std::string page = "page " + std::to_string(i + 1);
        if (!want.scanned) {
            // Same content (the stored bytes, or where they differ and both sides decode
            // losslessly, the decoded ones): every name that resolved must still resolve. Other
            // content that cannot be told decoded: it must draw, and resolve what it names among
            // the names that resolved.
            const Decoded decoded = got.digest == want.digest
                                        ? Decoded::kSame
                                        : CompareDecoded(want, got, doc->GetPage(i)->GetElementValue("Contents"));
            if (decoded == Decoded::kOther)
                return Refusal("change the content of " + page);
            if (decoded == Decoded::kUntold) {
                const PageRecord scan = RecordPage(doc, doc->GetPage(i), kScanContent);
                if (scan.paints == 0 && want.digest != ContentDigest(nullptr))
                    return Refusal("lose content of " + page);
                for (size_t c = 0; c < scan.unresolved.size() && want.resolvable; ++c) {
                    if (scan.unresolved[c] != 0 && (want.resolvable->ownCategories & (1u << c)))
                        return Refusal("lose " + std::string(kCategoryWords[c]) + " that " + page + " draws with");
                }
                continue;
            }
            // Pages of the same resources in both files are compared once.
            if (!want.resolvable || !compared.insert({want.resolvable.get(), got.resolvable.get()}).second)
                continue;
            bool missing = false;
            const uint64_t lost = FirstMissing(*want.resolvable, got.resolvable.get(), &missing);
            if (missing)
                return Refusal("lose " + std::string(CategoryWords(lost)) + " that " + page + " draws with");
            continue;
        }
        const bool contentLost = m_ContentRule == kContentKept ? got.paints < want.paints
                                                               : want.paints > 0 && got.paints == 0;
        if (contentLost)
            return Refusal("lose content of " + page);
        for (size_t c = 0; c < want.unresolved.size() && c < got.unresolved.size(); ++c) {
            if (got.unresolved[c] > want.unresolved[c])
                return Refusal("lose " + std::string(kCategoryWords[c]) + " that " + page + " draws with");
        }
    }
    if (m_FormKept && m_Form.present) {
        const FormRecord form = RecordForm(doc);
        // A form without fields or XFA data holds nothing a reader shows: a copy may go without it.
        if (!form.present && (m_Form.fields > 0 || m_Form.xfa))
            return Refusal("lose the form");
        if (form.fields < m_Form.fields) {
            const int lost = m_Form.fields - form.fields;
            return Refusal("lose " + std::to_string(lost) + (lost == 1 ? " form field" : " form fields"));
        }
        if (form.values < m_Form.values) {
            const int lost = m_Form.values - form.values;
            return Refusal("lose the " + std::string(lost == 1 ? "value of " : "values of ") + std::to_string(lost) +
                           (lost == 1 ? " form field" : " form fields"));
        }
    }
    return std::string();
}

namespace {

// Opens written bytes or a written file as a reader would, with the password given.
std::unique_ptr<CPDF_Document> OpenWritten(const std::string* bytes,
                                           const std::string* path,
                                           const CFX_ByteString& password,
                                           const std::shared_ptr<const CPDF_OpenedEncryption>& source,
                                           CPDF_Parser::Error* error,
                                           std::shared_ptr<const CPDF_SharedBytes>* read = nullptr) {
    auto parser = std::make_unique<CPDF_Parser>();
    parser->SetPassword(password);
    // Written with the source's encryption as read, the same /ID and opened with the same
    // password, the file gets the key the source's opening derived: the same inputs give the same
    // key, so the file still opens here only if a reader's own derivation would open it.
    parser->ReuseOpenedEncryption(source);
    CPDF_Parser* raw = parser.get();
    auto doc = std::make_unique<CPDF_Document>(std::move(parser));
    *error = bytes ? raw->StartParseMemory(bytes->data(), bytes->size()) : raw->StartParseMapped(path->c_str());
    if (read)
        *read = raw->GetFileBytes();
    if (*error != CPDF_Parser::SUCCESS || !doc->LoadDoc())
        return nullptr;
    return doc;
}

}  // namespace

std::string CPDF_OutputCheck::CheckOpened(CPDF_Document* doc, bool passwordRefused) const {
    if (!doc)
        return Refusal(passwordRefused ? "not open with its password" : "not open");
    // Readers find the objects through the file's table: one that had to be rebuilt by scanning,
    // or an entry that leads elsewhere (also of an object the checks below never read), is a
    // damaged file that other readers repair with a warning, if at all.
    // The entries are checked before the comparison reads objects through them (a wrong one sends
    // the parser to scan the file); a table rebuilt by the time the comparison is done is told
    // after what the comparison finds (a file without pages is rescanned on opening).
    CPDF_Parser* parser = doc->GetParser();
    if (!m_SourceMisplaced && parser->FirstMisplacedObject() != 0)
        return Refusal(kDamaged);
    if (m_ExpectEncrypted && !parser->GetEncryptDict())
        return Refusal("not be encrypted");
    std::string why = Compare(doc);
    if (why.empty() && !m_SourceMisplaced && parser->IsXRefRebuilt())
        why = Refusal(kDamaged);
    return why;
}

std::string CPDF_OutputCheck::Check(const std::string& written, const CFX_ByteString& password) const {
    CPDF_Parser::Error error = CPDF_Parser::SUCCESS;
    std::unique_ptr<CPDF_Document> doc = OpenWritten(&written, nullptr, password, m_SourceEncryption, &error);
    return CheckOpened(doc.get(), error == CPDF_Parser::PASSWORD_ERROR);
}

std::string CPDF_OutputCheck::CheckFile(const std::string& path, const CFX_ByteString& password) const {
    CPDF_Parser::Error error = CPDF_Parser::SUCCESS;
    std::shared_ptr<const CPDF_SharedBytes> read;
    std::unique_ptr<CPDF_Document> doc = OpenWritten(nullptr, &path, password, m_SourceEncryption, &error, &read);
    std::string why = CheckOpened(doc.get(), error == CPDF_Parser::PASSWORD_ERROR);
    // A file cut short while it was read (it is mapped) read as zeros: nothing of the check holds.
    if (read && read->WasCutShort())
        why = Refusal("not read back whole: it was cut short while it was checked");
    return why;
}

bool CPDF_OutputCheck::CommitChecked(CFX_SafeFileWrite* out,
                                     const CFX_ByteString& password,
                                     std::string* reason) const {
    std::string problem = out && out->IsOpen() && !out->HasFailed() ? CheckFile(out->TemporaryPath(), password)
                                                                    : std::string("the file could not be written");
    if (problem.empty() && out->Commit())
        return true;
    if (problem.empty())
        problem = "the file could not be put in place";
    out->Abort();
    if (reason)
        *reason = problem;
    return false;
}
