#include "engine/parser/cpdf_stream.h"

#include <cstring>

CPDF_Stream::CPDF_Stream() {
    SetDictOwned(std::make_unique<CPDF_Dictionary>());
}

CPDF_Stream::CPDF_Stream(const uint8_t* data, size_t size, CPDF_Dictionary* dict)
    : CPDF_Stream(data, size, std::unique_ptr<CPDF_Dictionary>(dict)) {}

CPDF_Stream::CPDF_Stream(const uint8_t* data, size_t size, std::unique_ptr<CPDF_Dictionary> dict) {
    SetDictOwned(dict ? std::move(dict) : std::make_unique<CPDF_Dictionary>());
    if (data && size)
        m_Owned.assign(data, data + size);
    m_Size = m_Owned.size();
}

CPDF_Stream::CPDF_Stream(std::vector<uint8_t> data, std::unique_ptr<CPDF_Dictionary> dict) {
    SetDictOwned(dict ? std::move(dict) : std::make_unique<CPDF_Dictionary>());
    m_Owned = std::move(data);
    m_Size = m_Owned.size();
}

CPDF_Stream::~CPDF_Stream() = default;

void CPDF_Stream::SetDictOwned(std::unique_ptr<CPDF_Dictionary> dict) {
    m_pDict = std::move(dict);
    m_pDict->SetContainer(this);
    m_pDict->SetObjNum(0);
}

void CPDF_Stream::InitStream(const uint8_t* data, size_t size, CPDF_Dictionary* dict) {
    InitStream(data, size, std::unique_ptr<CPDF_Dictionary>(dict));
}

void CPDF_Stream::InitStream(const uint8_t* data, size_t size, std::unique_ptr<CPDF_Dictionary> dict) {
    if (dict && dict.get() != m_pDict.get())
        SetDictOwned(std::move(dict));
    else
        dict.release();
    m_pFile.reset();
    m_Offset = 0;
    if (data && size)
        m_Owned.assign(data, data + size);
    else
        m_Owned.clear();
    m_Size = m_Owned.size();
    m_pCryptoHandler = nullptr;
    m_pDict->SetAtInteger("Length", static_cast<int>(m_Size));
    NotifyModified();
}

void CPDF_Stream::InitFromFile(std::shared_ptr<const CPDF_SharedBytes> file,
                               size_t offset,
                               size_t size,
                               std::unique_ptr<CPDF_Dictionary> dict) {
    if (dict)
        SetDictOwned(std::move(dict));
    m_Owned.clear();
    m_pFile = std::move(file);
    size_t total = m_pFile ? m_pFile->bytes.size() : 0;
    if (offset > total)
        offset = total;
    if (size > total - offset)
        size = total - offset;
    m_Offset = offset;
    m_Size = size;
}

const uint8_t* CPDF_Stream::GetRawData() const {
    if (m_pFile)
        return m_pFile->bytes.data() + m_Offset;
    return m_Owned.data();
}

std::vector<uint8_t> CPDF_Stream::GetRawBytes() const {
    const uint8_t* p = GetRawData();
    return p ? std::vector<uint8_t>(p, p + m_Size) : std::vector<uint8_t>();
}

void CPDF_Stream::SetData(const uint8_t* data, size_t size, bool compressed) {
    std::vector<uint8_t> copy;
    if (data && size)
        copy.assign(data, data + size);
    SetData(std::move(copy), compressed);
}

void CPDF_Stream::SetData(std::vector<uint8_t> data, bool compressed) {
    m_pFile.reset();
    m_Offset = 0;
    m_Owned = std::move(data);
    m_Size = m_Owned.size();
    m_pCryptoHandler = nullptr;
    if (!compressed) {
        m_pDict->RemoveAt("Filter");
        m_pDict->RemoveAt("DecodeParms");
    }
    m_pDict->SetAtInteger("Length", static_cast<int>(m_Size));
    NotifyModified();
}

std::unique_ptr<CPDF_Object> CPDF_Stream::Clone() const {
    return CloneStream();
}

std::unique_ptr<CPDF_Stream> CPDF_Stream::CloneStream() const {
    auto copy = std::make_unique<CPDF_Stream>();
    copy->SetDictOwned(m_pDict->CloneDictionary());
    copy->m_pFile = m_pFile;
    copy->m_Owned = m_Owned;
    copy->m_Offset = m_Offset;
    copy->m_Size = m_Size;
    copy->m_pCryptoHandler = m_pCryptoHandler;
    return copy;
}

std::unique_ptr<CPDF_Object> CPDF_Stream::CloneResolving(CPDF_CloneContext& ctx, int depth) const {
    auto copy = CloneStream();
    const CPDF_Object* base = m_pDict.get();
    std::unique_ptr<CPDF_Object> dict = base->CloneResolving(ctx, depth + 1);
    copy->SetDictOwned(std::unique_ptr<CPDF_Dictionary>(static_cast<CPDF_Dictionary*>(dict.release())));
    return copy;
}

bool CPDF_Stream::IsIdenticalTo(const CPDF_Object* other, int depth) const {
    const CPDF_Stream* o = static_cast<const CPDF_Stream*>(other);
    if (o->m_Size != m_Size || !IsIdenticalObjects(m_pDict.get(), o->m_pDict.get(), depth))
        return false;
    return m_Size == 0 || memcmp(GetRawData(), o->GetRawData(), m_Size) == 0;
}
