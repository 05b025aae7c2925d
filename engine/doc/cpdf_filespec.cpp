/*
 * Reads a file specification, which may be a bare string or a dictionary, and reaches the file
 * embedded through it. The object is resolved once in the constructor; GetDict then gates the
 * dictionary-only getters, so a string or null yields empty results there. Data, size and subtype
 * all start from GetEmbeddedFileStream, so they describe the same stream. CPDF_GetEmbeddedFiles
 * builds these wrappers from the document's name tree.
 */
#include "engine/doc/cpdf_filespec.h"

#include "engine/core/fx_textcodec.h"
#include "engine/doc/cpdf_nametree.h"
#include "engine/parser/cpdf_object.h"
#include "engine/parser/cpdf_streamacc.h"

// Keeps a raw pointer without owning it, so the object must outlive this wrapper.
CPDF_FileSpec::CPDF_FileSpec(CPDF_Object* obj) : m_pObj(obj ? obj->GetDirect() : nullptr) {}

CPDF_Dictionary* CPDF_FileSpec::GetDict() const {
    return m_pObj && m_pObj->IsDictionary() ? m_pObj->AsDictionary() : nullptr;
}

CFX_WideString CPDF_FileSpec::GetFileName() const {
    if (!m_pObj)
        return CFX_WideString();
    if (m_pObj->IsString())
        return PDF_DecodeText(m_pObj->GetString());
    CPDF_Dictionary* dict = GetDict();
    if (!dict)
        return CFX_WideString();
    // An empty UF falls through to the byte-string keys instead of hiding a usable name there.
    if (dict->KeyExist("UF")) {
        CFX_WideString name = dict->GetUnicodeTextBy("UF");
        if (name.GetLength())
            return name;
    }
    for (const char* key : {"F", "Unix", "Mac", "DOS"}) {
        CPDF_Object* value = dict->GetElementValue(key);
        if (value && value->IsString())
            return PDF_DecodeText(value->GetString());
    }
    return CFX_WideString();
}

CFX_WideString CPDF_FileSpec::GetDescription() const {
    CPDF_Dictionary* dict = GetDict();
    return dict ? dict->GetUnicodeTextBy("Desc") : CFX_WideString();
}

CPDF_Stream* CPDF_FileSpec::GetEmbeddedFileStream() const {
    CPDF_Dictionary* dict = GetDict();
    CPDF_Dictionary* files = dict ? dict->GetDictBy("EF") : nullptr;
    if (!files)
        return nullptr;
    for (const char* key : {"UF", "F", "Unix", "Mac", "DOS"}) {
        if (CPDF_Stream* stream = files->GetStreamBy(key))
            return stream;
    }
    return nullptr;
}

// Leaves *data untouched on failure; on success its old content is replaced.
bool CPDF_FileSpec::GetEmbeddedFileData(std::vector<uint8_t>* data) const {
    CPDF_Stream* stream = GetEmbeddedFileStream();
    if (!stream || !data)
        return false;
    CPDF_StreamAcc acc;
    if (!acc.LoadAllData(stream))
        return false;
    data->assign(acc.GetData(), acc.GetData() + acc.GetSize());
    return true;
}

// Reports the size the file declares, without decoding; it can differ from the byte count
// GetEmbeddedFileData delivers.
int CPDF_FileSpec::GetEmbeddedFileSize() const {
    CPDF_Stream* stream = GetEmbeddedFileStream();
    CPDF_Dictionary* params = stream && stream->GetDict() ? stream->GetDict()->GetDictBy("Params") : nullptr;
    return params && params->KeyExist("Size") ? params->GetIntegerBy("Size") : -1;
}

CFX_ByteString CPDF_FileSpec::GetSubtype() const {
    CPDF_Stream* stream = GetEmbeddedFileStream();
    return stream && stream->GetDict() ? stream->GetDict()->GetStringBy("Subtype") : CFX_ByteString();
}

std::vector<std::pair<CFX_ByteString, CPDF_FileSpec>> CPDF_GetEmbeddedFiles(CPDF_Document* doc) {
    std::vector<std::pair<CFX_ByteString, CPDF_FileSpec>> files;
    for (const auto& entry : CPDF_NameTree(doc, "EmbeddedFiles").GetAll()) {
        // Values of other types cannot be file specifications and are dropped, so the result can
        // be shorter than the tree's own count.
        if (entry.second && (entry.second->IsDictionary() || entry.second->IsString()))
            files.emplace_back(entry.first, CPDF_FileSpec(entry.second));
    }
    return files;
}
