/*
 * Reads FDF bytes into an indirect-object table, writes that table back out, and flattens the
 * field tree into text for submission. Loading from a file or from memory ends in the same forward
 * scan, which takes the body object by object, ignores cross-reference offsets, and then resolves
 * the trailer's /Root. The accessors start from the catalog pointer set by that scan or by the
 * creation of a new document, and give null or empty text while it is null. Both submission
 * encoders share one recursive walk that builds the dotted field names, and differ in how they
 * escape and wrap the result.
 */
#include "engine/forms/cfdf_document.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <vector>

#include "engine/parser/cpdf_object.h"
#include "engine/parser/cpdf_syntax_parser.h"
#include "engine/writer/cpdf_objectwriter.h"
#include "engine/writer/fx_filewrite.h"

namespace {

constexpr int kMaxObjects = 1000000;
// Depth starts at 0 and the walk stops when it exceeds 32, so 33 nested arrays are read, /Fields
// included. Deeper fields are left out without an error.
constexpr int kMaxFdfFieldDepth = 32;
// Used twice: it caps the fields collected in total and the values taken from one array-valued
// field.
constexpr int kMaxFieldEntries = 100000;

}  // namespace

CFDF_Document::CFDF_Document() = default;
CFDF_Document::~CFDF_Document() = default;

std::unique_ptr<CFDF_Document> CFDF_Document::CreateNewDoc() {
    auto doc = std::make_unique<CFDF_Document>();
    auto root = std::make_unique<CPDF_Dictionary>();
    root->SetAt("FDF", std::make_unique<CPDF_Dictionary>());
    // The object table takes ownership here, which empties the local pointer, so the catalog is
    // fetched back by its number. m_pRootDict only borrows it.
    doc->m_RootObjNum = doc->AddIndirectObject(std::move(root));
    doc->m_pRootDict = doc->GetIndirectObject(doc->m_RootObjNum)->AsDictionary();
    return doc;
}

std::unique_ptr<CFDF_Document> CFDF_Document::ParseFile(const CFX_WideString& path) {
    std::ifstream in(path.UTF8Encode().str(), std::ios::binary);
    if (!in)
        return nullptr;
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    // A failed tellg gives -1, so this one test covers empty and unseekable files and keeps the
    // casts to unsigned valid. The limit is checked before the buffer is allocated.
    if (size <= 0 || static_cast<uint64_t>(size) > kMaxFileSize)
        return nullptr;
    in.seekg(0);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size))
        return nullptr;
    return ParseMemory(bytes.data(), bytes.size());
}

std::unique_ptr<CFDF_Document> CFDF_Document::ParseMemory(const uint8_t* data, size_t size) {
    if (!data || size == 0 || size > kMaxFileSize)
        return nullptr;
    auto doc = std::make_unique<CFDF_Document>();
    // A failed parse may already have filled part of the object table; the whole document is
    // dropped with it.
    if (!doc->ParseBytes(data, size))
        return nullptr;
    return doc;
}

// One pass from front to back that fails on the first malformed item. m_pRootDict and m_RootObjNum
// are set at the very end, after all objects are in the table, because /Root may point at any of
// them.
bool CFDF_Document::ParseBytes(const uint8_t* data, size_t size) {
    // The header may follow a little junk; it must be there.
    std::string head(reinterpret_cast<const char*>(data), std::min<size_t>(size, 1024));
    if (head.find("%FDF-") == std::string::npos)
        return false;
    CPDF_SyntaxParser parser(data, size, this);
    std::unique_ptr<CPDF_Object> trailer;
    int objects = 0;
    while (true) {
        parser.SkipWhitespace();
        if (parser.AtEnd())
            break;
        // Remembered because a word that is no keyword is really an object number; the parser then
        // goes back here to read it as one.
        size_t start = parser.GetPos();
        std::string word = parser.GetWord();
        if (word.empty())
            return false;
        // A later trailer replaces an earlier one, so the last in the file decides the root.
        if (word == "trailer") {
            trailer = parser.GetObject();
            if (!trailer || !trailer->IsDictionary())
                return false;
            continue;
        }
        // The table's offsets are not needed, since objects are found by scanning. Jumping to the
        // next trailer keyword lets the following round read it.
        if (word == "xref") {
            size_t at = parser.Find("trailer", parser.GetPos());
            if (at == CPDF_SyntaxParser::npos)
                return false;
            parser.SetPos(at);
            continue;
        }
        if (word == "startxref") {
            parser.GetWord();
            continue;
        }
        // "n g obj … endobj"
        parser.SetPos(start);
        uint64_t objnum = 0, gennum = 0;
        if (!parser.ReadUnsigned(objnum) || !parser.ReadUnsigned(gennum) || !parser.ExpectKeyword("obj"))
            return false;
        // Object number 0 belongs to the free list in PDF and cannot name an object. The count
        // covers every object met, including repeated numbers.
        if (objnum == 0 || objnum > kPDF_MaxObjNum || ++objects > kMaxObjects)
            return false;
        std::unique_ptr<CPDF_Object> obj = parser.GetObject();
        if (!obj)
            return false;
        if (parser.ExpectKeyword("stream")) {
            CPDF_Dictionary* dict = obj->AsDictionary();
            if (!dict)
                return false;
            // The data starts after the line break that follows the keyword: CR LF, LF alone or CR
            // alone are each skipped once.
            size_t pos = parser.GetPos();
            if (pos < size && data[pos] == '\r')
                ++pos;
            if (pos < size && data[pos] == '\n')
                ++pos;
            CPDF_Object* lengthObj = dict->GetElement("Length");
            size_t length = 0;
            // A numeric /Length that stays within the input is used as it stands, and must then be
            // followed by endstream. Otherwise the data runs up to the next endstream keyword.
            if (lengthObj && lengthObj->IsNumber() && lengthObj->GetInteger() >= 0 &&
                pos + static_cast<size_t>(lengthObj->GetInteger()) <= size) {
                length = static_cast<size_t>(lengthObj->GetInteger());
            } else {
                size_t end = parser.Find("endstream", pos);
                if (end == CPDF_SyntaxParser::npos)
                    return false;
                length = end - pos;
            }
            // Ownership passes from obj to the stream's dictionary without a copy. The cast is
            // valid because AsDictionary succeeded above.
            auto dictOwned = std::unique_ptr<CPDF_Dictionary>(static_cast<CPDF_Dictionary*>(obj.release()));
            obj = std::make_unique<CPDF_Stream>(data + pos, length, std::move(dictOwned));
            parser.SetPos(pos + length);
            if (!parser.ExpectKeyword("endstream"))
                return false;
        }
        if (!parser.ExpectKeyword("endobj"))
            return false;
        obj->SetGenNum(static_cast<FX_DWORD>(gennum));
        InsertIndirectObject(static_cast<FX_DWORD>(objnum), std::move(obj));
    }
    if (!trailer)
        return false;
    CPDF_Object* root = trailer->AsDictionary()->GetElement("Root");
    // The catalog must be an indirect object: the table then owns it, so m_pRootDict outlives the
    // local trailer, and it has a number for WriteBuf to put in the new trailer.
    if (!root || !root->IsReference())
        return false;
    CPDF_Object* rootObj = root->GetDirect();
    m_pRootDict = rootObj ? rootObj->AsDictionary() : nullptr;
    if (!m_pRootDict || !m_pRootDict->GetDictBy("FDF"))
        return false;
    m_RootObjNum = m_pRootDict->GetObjNum();
    return true;
}

CPDF_Dictionary* CFDF_Document::GetFDFDict() const {
    return m_pRootDict ? m_pRootDict->GetDictBy("FDF") : nullptr;
}

CPDF_Array* CFDF_Document::GetFields() const {
    CPDF_Dictionary* fdf = GetFDFDict();
    return fdf ? fdf->GetArrayBy("Fields") : nullptr;
}

CPDF_Array* CFDF_Document::GetAnnots() const {
    CPDF_Dictionary* fdf = GetFDFDict();
    return fdf ? fdf->GetArrayBy("Annots") : nullptr;
}

// Inside a file specification, /UF counts only when it is a string; any other type falls through
// to /F.
CFX_WideString CFDF_Document::GetFilePath() const {
    CPDF_Dictionary* fdf = GetFDFDict();
    CPDF_Object* f = fdf ? fdf->GetElementValue("F") : nullptr;
    if (!f)
        return CFX_WideString();
    if (CPDF_Dictionary* spec = f->AsDictionary()) {
        CPDF_Object* uf = spec->GetElementValue("UF");
        if (uf && uf->IsString())
            return uf->GetUnicodeText();
        CPDF_Object* plain = spec->GetElementValue("F");
        return plain ? plain->GetUnicodeText() : CFX_WideString();
    }
    return f->IsString() ? f->GetUnicodeText() : CFX_WideString();
}

// Writes the objects in the table's own order and no cross-reference table, which ParseBytes does
// not need either.
CFX_ByteString CFDF_Document::WriteBuf() const {
    // The comment line of four bytes above 127 is the PDF convention that makes transfer tools
    // treat the file as binary.
    std::string out = "%FDF-1.2\n%\xE2\xE3\xCF\xD3\n";
    for (const auto& entry : GetLoadedObjects()) {
        const CPDF_Object* obj = entry.second.get();
        if (!obj)
            continue;
        out += std::to_string(entry.first) + " 0 obj\n";
        if (const CPDF_Stream* stream = obj->AsStream()) {
            std::vector<uint8_t> raw = stream->GetRawBytes();
            // The size passed is that of the bytes appended below, so the stated length and the
            // data agree when the file is read back.
            PDF_SerializeStreamDict(out, stream->GetDict(), raw.size(), CPDF_StringCrypt());
            // CR LF matters here: after a lone CR, stream data beginning with LF would lose its
            // first byte to the line-break skipping in ParseBytes.
            out += "\nstream\r\n";
            out.append(reinterpret_cast<const char*>(raw.data()), raw.size());
            out += "\r\nendstream";
        } else {
            PDF_SerializeObject(out, obj);
        }
        out += "\nendobj\n";
    }
    out += "trailer\n<</Root " + std::to_string(m_RootObjNum) + " 0 R>>\n%%EOF\n";
    return CFX_ByteString(std::move(out));
}

// Needs a root, since the trailer would otherwise refer to object 0. The whole file is built in
// memory before the first block is written.
bool CFDF_Document::WriteFile(const CFX_WideString& path) const {
    if (path.IsEmpty() || !m_pRootDict)
        return false;
    CFX_SafeFileWrite file(path.UTF8Encode().str());
    if (!file.IsOpen())
        return false;
    CFX_ByteString bytes = WriteBuf();
    if (!file.WriteBlock(bytes.c_str(), bytes.GetLength()))
        return false;
    return file.Commit();
}

// Encodings for submission.

namespace {

// One field that has a /V. The value list can be empty, as when /V is a dictionary; XFDF then
// still gets the field element, while the URL form gets nothing.
struct FieldValue {
    CFX_WideString name;
    std::vector<CFX_WideString> values;
};

// Depth-first walk that appends a parent before its kids. The path holds just the ancestors of the
// current field, so a field that contains itself is skipped but one reached through two separate
// branches is visited in both.
void CollectFields(const CPDF_Array* fields,
                   const CFX_WideString& prefix,
                   int depth,
                   std::vector<FieldValue>& out,
                   std::vector<const CPDF_Object*>& path) {
    if (!fields || depth > kMaxFdfFieldDepth)
        return;
    for (int i = 0; i < fields->GetCount() && static_cast<int>(out.size()) < kMaxFieldEntries; ++i) {
        CPDF_Dictionary* field = fields->GetDictAt(i);
        if (!field || std::find(path.begin(), path.end(), field) != path.end())
            continue;
        CFX_WideString partial = field->GetUnicodeTextBy("T");
        // Kid "city" under "address" becomes "address.city". A kid without /T keeps its parent's
        // name, so no stray dot appears.
        CFX_WideString name = prefix.IsEmpty() ? partial : partial.IsEmpty() ? prefix : prefix + L"." + partial;
        if (CPDF_Object* v = field->GetElementValue("V")) {
            FieldValue entry;
            entry.name = name;
            if (CPDF_Array* array = v->AsArray()) {
                for (int j = 0; j < array->GetCount() && j < kMaxFieldEntries; ++j) {
                    CPDF_Object* item = array->GetElementValue(j);
                    if (item)
                        entry.values.push_back(item->GetUnicodeText());
                }
            } else if (v->IsString() || v->IsName() || v->IsNumber()) {
                entry.values.push_back(v->GetUnicodeText());
            }
            out.push_back(entry);
        }
        path.push_back(field);
        // Without /Kids the array is null and the call returns at once.
        CollectFields(field->GetArrayBy("Kids"), name, depth + 1, out, path);
        path.pop_back();
    }
}

// A null document gives an empty list, which lets both encoders accept null.
std::vector<FieldValue> FieldValues(const CFDF_Document* fdf) {
    std::vector<FieldValue> out;
    std::vector<const CPDF_Object*> path;
    if (fdf)
        CollectFields(fdf->GetFields(), CFX_WideString(), 0, out, path);
    return out;
}

// Works on UTF-8 bytes, so one character may yield several escapes: U+00E9 is C3 A9 and becomes
// "%C3%A9". A space becomes "%20", not '+'. The unsigned byte type keeps the isalnum argument and
// the shift below in range.
void AppendPercentEncoded(std::string& out, const CFX_WideString& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string utf8 = text.UTF8Encode().str();
    for (unsigned char ch : utf8) {
        if (std::isalnum(ch) || ch == '-' || ch == '_' || ch == '.' || ch == '~') {
            out += static_cast<char>(ch);
        } else {
            out += '%';
            out += kHex[ch >> 4];
            out += kHex[ch & 15];
        }
    }
}

void AppendXMLEscaped(std::string& out, const CFX_WideString& text) {
    for (int i = 0; i < text.GetLength(); ++i) {
        wchar_t ch = text[i];
        switch (ch) {
            case L'&':
                out += "&amp;";
                break;
            case L'<':
                out += "&lt;";
                break;
            case L'>':
                out += "&gt;";
                break;
            case L'"':
                out += "&quot;";
                break;
            case L'\'':
                out += "&apos;";
                break;
            default:
                // Each continue in this switch moves on to the next character of the loop.
                if (ch < 0x20 && ch != L'\t' && ch != L'\n' && ch != L'\r') {
                    continue;  // not allowed in XML 1.0
                }
                // Written as references, "&#xA;" for a newline, because an XML reader turns
                // literal line breaks and tabs in attributes into spaces and a literal CR in text
                // into LF.
                if (ch == L'\r' || ch == L'\n' || ch == L'\t') {
                    char buf[16];
                    std::snprintf(buf, sizeof(buf), "&#x%X;", static_cast<unsigned>(ch));
                    out += buf;
                    continue;
                }
                // Surrogates and these two noncharacters have no place in XML 1.0, so they are
                // dropped rather than written as text a reader would refuse.
                if ((ch >= 0xD800 && ch <= 0xDFFF) || ch == 0xFFFE || ch == 0xFFFF || ch > 0x10FFFF)
                    continue;
                FX_AppendUTF8(out, static_cast<uint32_t>(ch));
        }
    }
}

}  // namespace

// A field with several values repeats its name, as in "a=1&a=2".
CFX_ByteString FDF_ToURLEncodedData(const CFDF_Document* fdf) {
    std::string out;
    for (const FieldValue& field : FieldValues(fdf)) {
        for (const CFX_WideString& value : field.values) {
            if (!out.empty())
                out += '&';
            AppendPercentEncoded(out, field.name);
            out += '=';
            AppendPercentEncoded(out, value);
        }
    }
    return CFX_ByteString(std::move(out));
}

// Null still yields a complete document with an empty fields element. An array-valued field
// becomes one field element with a value element per entry.
CFX_ByteString FDF_ToXFDF(const CFDF_Document* fdf) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<xfdf xmlns=\"http://ns.adobe.com/xfdf/\" xml:space=\"preserve\">\n";
    if (fdf) {
        CFX_WideString href = fdf->GetFilePath();
        if (!href.IsEmpty()) {
            out += "<f href=\"";
            AppendXMLEscaped(out, href);
            out += "\"/>\n";
        }
    }
    out += "<fields>\n";
    for (const FieldValue& field : FieldValues(fdf)) {
        out += "<field name=\"";
        AppendXMLEscaped(out, field.name);
        out += "\">";
        for (const CFX_WideString& value : field.values) {
            out += "<value>";
            AppendXMLEscaped(out, value);
            out += "</value>";
        }
        out += "</field>\n";
    }
    out += "</fields>\n</xfdf>\n";
    return CFX_ByteString(std::move(out));
}
