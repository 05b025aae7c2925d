/*
 * Turns a stream's stored bytes into decoded data: decrypt if a crypto handler is set, read the
 * filter list and its parameters from the dictionary, then run the chain under an output limit.
 * One path does this in a single call and keeps the whole result. The other hands out pieces,
 * inflating as it goes for a lone Flate filter without a predictor and otherwise serving slices of
 * a whole load. Both are capped by a process-wide limit on one stream's decoded size, read when
 * the load or the reader starts, so a later change affects only those begun afterwards.
 */
#include "engine/parser/cpdf_streamacc.h"

#include "engine/parser/cpdf_streampieces.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "engine/parser/cpdf_cryptohandler.h"

namespace {

constexpr int kMaxFilters = 16;
constexpr size_t kMaxGlobalsSize = size_t(64) << 20;

// An entry that is missing or of the wrong type leaves its field in p as it was, so the defaults
// stand. Only depth 0 follows JBIG2Globals: that stream's own filters are read through
// GetFilterSteps() at depth 1, which comes back here and skips the block, so globals that refer to
// themselves cannot loop.
void ReadParams(const CPDF_Dictionary* d, FX_DecodeParams& p, int depth) {
    if (!d)
        return;
    auto readInt = [d](const char* key, int& field) {
        CPDF_Object* v = d->GetElementValue(key);
        if (v && v->IsNumber())
            field = v->GetInteger();
    };
    auto readBool = [d](const char* key, bool& field) {
        CPDF_Object* v = d->GetElementValue(key);
        if (v && v->IsBoolean())
            field = v->AsBoolean()->GetValue();
    };
    readInt("Predictor", p.Predictor);
    readInt("Colors", p.Colors);
    readInt("BitsPerComponent", p.BitsPerComponent);
    readInt("Columns", p.Columns);
    readInt("EarlyChange", p.EarlyChange);
    readInt("K", p.K);
    readBool("EndOfLine", p.EndOfLine);
    readBool("EncodedByteAlign", p.EncodedByteAlign);
    readInt("Rows", p.Rows);
    readBool("EndOfBlock", p.EndOfBlock);
    readBool("BlackIs1", p.BlackIs1);
    readInt("DamagedRowsBeforeError", p.DamagedRowsBeforeError);
    readInt("ColorTransform", p.ColorTransform);
    if (depth == 0) {
        if (const CPDF_Stream* globals = d->GetStreamBy("JBIG2Globals")) {
            CPDF_StreamAcc acc;
            // Globals never carry globals of their own: depth 1 stops the recursion.
            std::vector<FX_FilterStep> steps;
            if (CPDF_StreamAcc::GetFilterSteps(globals->GetDict(), &steps, nullptr, 1)) {
                std::vector<uint8_t> raw = CPDF_StreamAcc::GetDecryptedBytes(globals);
                FX_ChainOptions options;
                options.outputLimit = kMaxGlobalsSize;
                FX_ChainResult r = FX_DecodeChain(FX_ByteSpan(raw), steps, options);
                if (r.hasOutput())
                    p.JBIG2Globals = std::move(r.data);
            }
        }
    }
}

}  // namespace

// On success the two output vectors run in parallel: paramDicts[i] is the dictionary behind
// steps[i], or null. A null dictionary or a missing filter entry gives true with no steps, meaning
// the data is stored unencoded; an entry that is neither a name nor an array gives false.
bool CPDF_StreamAcc::GetFilterSteps(const CPDF_Dictionary* dict,
                                    std::vector<FX_FilterStep>* steps,
                                    std::vector<const CPDF_Dictionary*>* paramDicts,
                                    int depth) {
    steps->clear();
    if (paramDicts)
        paramDicts->clear();
    if (!dict)
        return true;
    CPDF_Object* filter = dict->GetElementValue("Filter");
    if (!filter)
        filter = dict->GetElementValue("F");  // inline-image abbreviation
    if (!filter)
        return true;
    CPDF_Object* parms = dict->GetElementValue("DecodeParms");
    if (!parms)
        parms = dict->GetElementValue("DP");
    std::vector<CFX_ByteString> names;
    std::vector<const CPDF_Dictionary*> dicts;
    if (filter->IsName()) {
        names.push_back(filter->GetString());
        dicts.push_back(parms ? parms->GetDict() : nullptr);
    } else if (const CPDF_Array* a = filter->AsArray()) {
        const CPDF_Array* pa = parms ? parms->AsArray() : nullptr;
        for (int i = 0; i < a->GetCount(); ++i) {
            names.push_back(a->GetStringAt(i));
            // Parameters in an array match the filters by index; a single dictionary beside a
            // filter array goes to the first filter. For [ASCII85Decode FlateDecode] with one
            // dictionary, index 0 gets it and index 1 gets null.
            dicts.push_back(pa ? pa->GetDictAt(i) : (i == 0 && parms ? parms->GetDict() : nullptr));
        }
    } else {
        return false;
    }
    if (names.size() > static_cast<size_t>(kMaxFilters))
        return false;
    for (size_t i = 0; i < names.size(); ++i) {
        FX_FilterStep step;
        step.type = FX_FilterFromName(names[i].str());
        if (step.type == FX_FilterType::Unknown)
            return false;
        ReadParams(dicts[i], step.params, depth);
        steps->push_back(std::move(step));
        if (paramDicts)
            paramDicts->push_back(dicts[i]);
    }
    return true;
}

std::vector<uint8_t> CPDF_StreamAcc::GetDecryptedBytes(const CPDF_Stream* stream) {
    if (!stream)
        return {};
    CPDF_CryptoHandler* crypto = stream->GetCryptoHandler();
    if (crypto && stream->GetRawSize()) {
        CFX_ByteString out;
        if (crypto->DecryptStreamData(stream->GetObjNum(), stream->GetGenNum(), stream->GetDict(),
                                      stream->GetRawData(), stream->GetRawSize(), &out))
            return std::vector<uint8_t>(out.raw_str(), out.raw_str() + out.GetLength());
        // The still encrypted bytes are not handed out as a substitute; LoadAllData() takes the
        // empty result as a failure.
        return {};
    }
    return stream->GetRawBytes();
}

namespace {

// The size of an image's decoded samples from its dictionary, 0 when it is not an image. Colour
// spaces other than the gray and CMYK families count three components: the figure only reserves
// room, and room that stays unused is never touched.
size_t ImageSamplesSize(const CPDF_Dictionary* dict) {
    if (!dict)
        return 0;
    const int width = dict->GetIntegerBy("Width", 0), height = dict->GetIntegerBy("Height", 0);
    if (width <= 0 || height <= 0)
        return 0;
    const bool mask = dict->GetBooleanBy("ImageMask");
    int bpc = mask ? 1 : dict->GetIntegerBy("BitsPerComponent", 8);
    if (bpc <= 0 || bpc > 16)
        bpc = 8;
    int components = 3;
    const CPDF_Object* space = dict->GetElementValue("ColorSpace");
    if (mask) {
        components = 1;
    } else if (space && space->IsName()) {
        const CFX_ByteString name = space->GetString();
        if (name == "DeviceGray" || name == "G" || name == "CalGray")
            components = 1;
        else if (name == "DeviceCMYK" || name == "CMYK")
            components = 4;
    }
    // Rows are padded to whole bytes: width 100 with 1 component of 1 bit gives (100 + 7) / 8 = 13
    // bytes, so 50 rows need 650. A total above 2 GiB returns 0, the same as for no image.
    const uint64_t rowBytes = (uint64_t(width) * uint64_t(components) * uint64_t(bpc) + 7) / 8;
    const uint64_t total = rowBytes * uint64_t(height);
    return total > (uint64_t(1) << 31) ? 0 : size_t(total);
}

}  // namespace

namespace {
std::atomic<size_t> g_DecodedSizeLimit{kCPDF_DefaultDecodedSizeLimit};
constexpr size_t kLeastDecodedSizeLimit = size_t(1) << 20;
}  // namespace

// Smaller values are raised to 1 MiB, so 0 does not mean unlimited: it sets 1048576 bytes.
void CPDF_SetDecodedSizeLimit(size_t bytes) {
    g_DecodedSizeLimit = std::max(bytes, kLeastDecodedSizeLimit);
}

size_t CPDF_GetDecodedSizeLimit() {
    return g_DecodedSizeLimit;
}

void CPDF_NoteDecodedLimitReached(size_t megabytes) {
    static std::atomic<bool> said{false};
    // exchange() returns the old value, so one caller per process prints, even when several
    // threads arrive together.
    if (!said.exchange(true))
        fprintf(stderr, "Content stops after %zu MB: it decodes to more than the limit on one stream\n",
                megabytes);
}

bool CPDF_StreamAcc::LoadAllData(const CPDF_Stream* stream, bool raw, size_t limit, bool imageAcc) {
    limit = std::min(limit, CPDF_GetDecodedSizeLimit());
    // The results of an earlier load are cleared before the first return, so a failed call on a
    // reused object cannot show old data or an old image filter.
    m_pStream = stream;
    m_Data.clear();
    m_ImageDecoder.Empty();
    m_ImageParams = FX_DecodeParams();
    m_pImageParamDict = nullptr;
    m_Status = FX_DecodeStatus::Failed;
    if (!stream)
        return false;
    // Bytes that need no decrypting are read where they lie: copying a large stream only to
    // decode it, or to copy it once more, costs as much as the decoding.
    const bool encrypted = stream->GetCryptoHandler() && stream->GetRawSize();
    std::vector<uint8_t> decrypted;
    if (encrypted) {
        decrypted = GetDecryptedBytes(stream);
        if (decrypted.empty())
            return false;
    }
    const FX_ByteSpan bytes = encrypted ? FX_ByteSpan(decrypted) : FX_ByteSpan(stream->GetRawData(), stream->GetRawSize());
    std::vector<FX_FilterStep> steps;
    std::vector<const CPDF_Dictionary*> dicts;
    if (raw || (GetFilterSteps(stream->GetDict(), &steps, &dicts) && steps.empty())) {
        // Without decoding, the limit simply cuts the bytes and the status is still Ok. An empty
        // stream also gives true, with no data.
        const size_t size = std::min(bytes.size, limit);
        if (encrypted) {
            decrypted.resize(size);
            m_Data = std::move(decrypted);
        } else if (bytes.data) {
            m_Data.assign(bytes.data, bytes.data + size);
        }
        m_Status = FX_DecodeStatus::Ok;
        return true;
    }
    if (steps.empty())
        return false;  // unknown filter
    FX_ChainOptions options;
    options.outputLimit = limit;
    options.decodeImageFilters = !imageAcc;
    if (imageAcc)
        options.sizeHint = ImageSamplesSize(stream->GetDict());
    FX_ChainResult r = FX_DecodeChain(bytes, steps, options);
    m_Status = r.status;
    // stepsApplied doubles as the index of the first step not run and equals steps.size() when all
    // ran, hence the bounds check first. For [ASCII85Decode DCTDecode] it is 1: m_Data gets the
    // JPEG bytes and the decoder name is that of the DCT step. The parameter dictionary is not
    // owned here, so it must not be used after the stream's dictionary is gone.
    if (imageAcc && r.stepsApplied < steps.size() && FX_IsImageFilter(steps[r.stepsApplied].type) &&
        r.status != FX_DecodeStatus::Failed && r.status != FX_DecodeStatus::Unsupported) {
        m_ImageDecoder = FX_FilterName(steps[r.stepsApplied].type);
        m_ImageParams = steps[r.stepsApplied].params;
        m_pImageParamDict = dicts[r.stepsApplied];
    }
    if (!r.hasOutput())
        return false;
    m_Data = std::move(r.data);
    return true;
}

// ---- Piece reader ---------------------------------------------------------------------------

CPDF_StreamPieceReader::CPDF_StreamPieceReader(const CPDF_Stream* stream, size_t limit)
    : m_Limit(std::min(limit, CPDF_GetDecodedSizeLimit())) {
    if (!stream)
        return;
    std::vector<FX_FilterStep> steps;
    const bool known = CPDF_StreamAcc::GetFilterSteps(stream->GetDict(), &steps);
    // Inflated bytes are handed out as they come, so a predictor above 1, which needs a further
    // pass over the rows, takes the whole load below.
    if (known && steps.size() == 1 && steps[0].type == FX_FilterType::Flate &&
        steps[0].params.Predictor <= 1) {
        const bool encrypted = stream->GetCryptoHandler() && stream->GetRawSize();
        // The decrypted bytes go into a member because the inflater is given only a span and is
        // read from long after this constructor returns.
        if (encrypted)
            m_Source = CPDF_StreamAcc::GetDecryptedBytes(stream);
        const FX_ByteSpan bytes =
            encrypted ? FX_ByteSpan(m_Source) : FX_ByteSpan(stream->GetRawData(), stream->GetRawSize());
        m_pInflater = std::make_unique<FX_FlateInflater>(bytes);
        return;
    }
    // One byte past the limit tells a stream that reaches it from one that ends there.
    m_Whole.LoadAllData(stream, false, m_Limit == SIZE_MAX ? m_Limit : m_Limit + 1);
}

CPDF_StreamPieceReader::~CPDF_StreamPieceReader() = default;

bool CPDF_StreamPieceReader::Read(std::vector<uint8_t>* out, size_t max) {
    if (m_bLimitReached || max == 0)
        return false;
    const size_t before = out->size();
    if (m_pInflater) {
        // Ask for one byte more than the limit allows, to know whether the data goes on.
        const size_t want = std::min(max, m_Limit - m_Read + 1);
        m_pInflater->Read(out, want);
    } else {
        const size_t n = std::min(max, m_Whole.GetSize() - m_WholePos);
        out->insert(out->end(), m_Whole.GetData() + m_WholePos, m_Whole.GetData() + m_WholePos + n);
        m_WholePos += n;
    }
    size_t got = out->size() - before;
    // When inflating with a limit of 100, 90 bytes already read and max 64, 11 bytes are asked
    // for. If 11 arrive, the last is cut off, 10 are kept and the flag makes the next call return
    // false. If 10 arrive, nothing is cut and the flag stays clear.
    if (m_Read + got > m_Limit) {
        out->resize(before + (m_Limit - m_Read));
        got = m_Limit - m_Read;
        m_bLimitReached = true;
    }
    m_Read += got;
    return got > 0;
}
