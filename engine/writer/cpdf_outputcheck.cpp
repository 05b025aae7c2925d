// The check of a written file: page count and the resources page content names.
#include "engine/writer/cpdf_outputcheck.h"

#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "engine/core/fx_chartype.h"
#include "engine/parser/cpdf_contentpieces.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_object.h"
#include "engine/parser/cpdf_parser.h"

namespace {

// Deepest chain of forms drawing forms that the scan follows.
constexpr int kMaxFormDepth = 16;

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
    ResourceScanner(CPDF_Document* doc, int* unresolved) : m_pDoc(doc), m_pUnresolved(unresolved) {}

    // The content of a page (a stream or an array of them) or of a form, piece by piece.
    void ScanContent(const CPDF_Object* contents, const CPDF_Dictionary* resources, int depth) {
        CPDF_ContentPieces pieces(contents, CPDF_OutputCheck::kMaxScanBytes);
        std::vector<uint8_t> piece;
        while (pieces.Next(&piece))
            Scan(std::string_view(reinterpret_cast<const char*>(piece.data()), piece.size()), resources,
                 depth);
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
                } else {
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
            Lookup(resources, "Font", names.front());
        } else if (op == "gs") {
            Lookup(resources, "ExtGState", names.back());
        } else if (op == "sh") {
            Lookup(resources, "Shading", names.back());
        } else if (op == "cs" || op == "CS") {
            const CFX_ByteString& name = names.back();
            if (name != "DeviceGray" && name != "DeviceRGB" && name != "DeviceCMYK" && name != "Pattern")
                Lookup(resources, "ColorSpace", name);
        } else if (op == "scn" || op == "SCN") {
            Lookup(resources, "Pattern", names.back());
        } else if ((op == "BDC" || op == "DP") && names.size() >= 2) {
            Lookup(resources, "Properties", names[1]);
        } else if (op == "Do") {
            CPDF_Object* object = Lookup(resources, "XObject", names.back());
            CPDF_Stream* form = object ? object->AsStream() : nullptr;
            if (!form || form->GetDict()->GetNameBy("Subtype") != "Form" || depth >= kMaxFormDepth ||
                !m_Open.insert(form).second)
                return;
            // A form without resources of its own uses those of what draws it.
            const CPDF_Dictionary* own = form->GetDict()->GetDictBy("Resources");
            ScanContent(form, own ? own : resources, depth + 1);
            m_Open.erase(form);
        }
    }

    CPDF_Object* Lookup(const CPDF_Dictionary* resources, const char* category, const CFX_ByteString& name) {
        const CPDF_Dictionary* dict = resources ? resources->GetDictBy(category) : nullptr;
        CPDF_Object* value = dict ? dict->GetElementValue(name) : nullptr;
        if (!value || value->IsNull())
            ++*m_pUnresolved;
        return value;
    }

    CPDF_Document* m_pDoc;
    int* m_pUnresolved;
    std::set<const CPDF_Stream*> m_Open;
};

}  // namespace

int CPDF_OutputCheck::CountUnresolvedResources(CPDF_Document* doc, CPDF_Dictionary* page) {
    if (!doc || !page)
        return 0;
    const CPDF_Object* contents = page->GetElementValue("Contents");
    CPDF_Object* inherited = CPDF_Document::GetInheritedAttribute(page, "Resources");
    const CPDF_Dictionary* resources = inherited ? inherited->GetDirect()->AsDictionary() : nullptr;
    int unresolved = 0;
    ResourceScanner(doc, &unresolved).ScanContent(contents, resources, 0);
    return unresolved;
}

CPDF_OutputCheck::CPDF_OutputCheck(CPDF_Document* source) {
    m_PageCount = source ? source->GetPageCount() : 0;
    for (int i = 0; i < m_PageCount; ++i)
        m_Unresolved.push_back(CountUnresolvedResources(source, source->GetPage(i)));
}

std::string CPDF_OutputCheck::Check(const std::string& written, const CFX_ByteString& password) const {
    auto parser = std::make_unique<CPDF_Parser>();
    parser->SetPassword(password);
    CPDF_Parser* raw = parser.get();
    auto doc = std::make_unique<CPDF_Document>(std::move(parser));
    if (raw->StartParseMemory(written.data(), written.size()) != CPDF_Parser::SUCCESS || !doc->LoadDoc())
        return "the written file does not open";
    if (doc->GetPageCount() != m_PageCount) {
        return "the written file has " + std::to_string(doc->GetPageCount()) +
               " pages where the document has " + std::to_string(m_PageCount);
    }
    for (int i = 0; i < m_PageCount && i < static_cast<int>(m_Unresolved.size()); ++i) {
        const int lost = CountUnresolvedResources(doc.get(), doc->GetPage(i)) - m_Unresolved[i];
        if (lost > 0) {
            return "page " + std::to_string(i + 1) + " of the written file lost " + std::to_string(lost) +
                   (lost == 1 ? " resource" : " resources") + " its content uses";
        }
    }
    return std::string();
}
