// Decoded access to a stream's data: decryption (the stream's crypto handler) then every
// filter of /Filter with its /DecodeParms. Decoding is bounded by an output limit.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/parser/cpdf_objects.h"
#include "engine/parser/filters/fx_filters.h"

class CPDF_StreamAcc {
public:
    // Default bound of one stream's decoded size.
    static constexpr size_t kDefaultLimit = size_t(512) << 20;

    CPDF_StreamAcc() = default;
    CPDF_StreamAcc(const CPDF_StreamAcc&) = delete;
    CPDF_StreamAcc& operator=(const CPDF_StreamAcc&) = delete;

    // raw = true: the bytes as stored (decrypted, not decoded). imageAcc = true: stop before
    // an image filter (DCT, JPX, JBIG2, CCITTFax) and keep its name and parameters for the image
    // loader. Returns false when nothing usable came out; data damaged midway still gives
    // what decoded before the damage (GetStatus() then says Truncated).
    bool LoadAllData(const CPDF_Stream* stream,
                     bool raw = false,
                     size_t limit = kDefaultLimit,
                     bool imageAcc = false);

    const uint8_t* GetData() const { return m_Data.data(); }
    size_t GetSize() const { return m_Data.size(); }
    const std::vector<uint8_t>& GetBytes() const { return m_Data; }
    std::vector<uint8_t> DetachData() { return std::move(m_Data); }
    CFX_ByteString GetString() const {
        return CFX_ByteString(m_Data.data(), static_cast<FX_STRSIZE>(m_Data.size()));
    }
    const CPDF_Stream* GetStream() const { return m_pStream; }
    CPDF_Dictionary* GetDict() const { return m_pStream ? m_pStream->GetDict() : nullptr; }
    FX_DecodeStatus GetStatus() const { return m_Status; }
    // With imageAcc: the image filter left undone ("" when none) and its parameters.
    const CFX_ByteString& GetImageDecoder() const { return m_ImageDecoder; }
    const FX_DecodeParams& GetImageParams() const { return m_ImageParams; }
    const CPDF_Dictionary* GetImageParamDict() const { return m_pImageParamDict; }

    // The filter steps of a stream dictionary (false when a filter is unknown or there are
    // too many). Also used for inline images.
    static bool GetFilterSteps(const CPDF_Dictionary* dict,
                               std::vector<FX_FilterStep>* steps,
                               std::vector<const CPDF_Dictionary*>* paramDicts = nullptr,
                               int depth = 0);
    // Decrypts the raw bytes of a stream with its crypto handler (a copy of the raw bytes when
    // it has none).
    static std::vector<uint8_t> GetDecryptedBytes(const CPDF_Stream* stream);

private:
    const CPDF_Stream* m_pStream = nullptr;
    std::vector<uint8_t> m_Data;
    FX_DecodeStatus m_Status = FX_DecodeStatus::Failed;
    CFX_ByteString m_ImageDecoder;
    FX_DecodeParams m_ImageParams;
    const CPDF_Dictionary* m_pImageParamDict = nullptr;
};
