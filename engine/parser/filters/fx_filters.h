// Stream filters of the PDF engine: every standard decode filter as a plain function over
// bytes, plus the few encoders the writer uses.
//
// The filters know nothing of the object model. The stream accessor maps a stream's
// /Filter and /DecodeParms entries onto FX_FilterStep values and calls FX_DecodeChain (or one
// of the per-filter functions). Every function is reentrant and keeps no global state.
//
// Every decoder takes an output limit: decoding stops once the output would exceed it, keeps
// what was produced up to the limit and reports FX_DecodeStatus::LimitExceeded. Damaged input
// never makes a decoder fail silently: it either returns what it decoded before the damage
// with FX_DecodeStatus::Truncated, or returns FX_DecodeStatus::Failed.

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A read-only view of bytes (the caller keeps them alive during the call).
struct FX_ByteSpan {
    const uint8_t* data = nullptr;
    size_t size = 0;

    FX_ByteSpan() = default;
    FX_ByteSpan(const uint8_t* d, size_t n) : data(d), size(n) {}
    FX_ByteSpan(const std::vector<uint8_t>& v) : data(v.data()), size(v.size()) {}
    FX_ByteSpan(const std::string& s) : data(reinterpret_cast<const uint8_t*>(s.data())), size(s.size()) {}
};

enum class FX_FilterType {
    Unknown,
    ASCIIHex,   // ASCIIHexDecode, AHx
    ASCII85,    // ASCII85Decode, A85
    LZW,        // LZWDecode, LZW
    Flate,      // FlateDecode, Fl
    RunLength,  // RunLengthDecode, RL
    CCITTFax,   // CCITTFaxDecode, CCF
    DCT,        // DCTDecode, DCT
    JPX,        // JPXDecode
    JBIG2,      // JBIG2Decode
    Crypt,      // Crypt (handled by the security layer; a pass-through here)
};

// Name -> filter. Accepts the full names and the inline-image abbreviations (AHx, A85, LZW,
// Fl, RL, CCF, DCT). Anything else gives Unknown.
FX_FilterType FX_FilterFromName(const std::string& name);
// The full PDF name of a filter ("FlateDecode"); "" for Unknown.
const char* FX_FilterName(FX_FilterType type);
// True for the filters whose output is an image (CCITTFax, DCT, JPX, JBIG2).
bool FX_IsImageFilter(FX_FilterType type);

// The /DecodeParms entries of every filter, with the defaults of the PDF standard.
// Fields a filter does not use are ignored by it.
struct FX_DecodeParams {
    // Flate and LZW predictors.
    int Predictor = 1;
    int Colors = 1;
    int BitsPerComponent = 8;
    // Columns: 0 means "not given"; the predictors then use 1, CCITTFax 1728.
    int Columns = 0;
    int EarlyChange = 1;  // LZW only
    // CCITTFax.
    int K = 0;
    bool EndOfLine = false;
    bool EncodedByteAlign = false;
    int Rows = 0;  // 0: not given (decode until the data or EndOfBlock ends)
    bool EndOfBlock = true;
    bool BlackIs1 = false;
    int DamagedRowsBeforeError = 0;
    // DCT: -1 means "not given" (the Adobe marker or the component count decides).
    int ColorTransform = -1;
    // DCT: decode at 1/2^ReduceLevel of the full size (0 to 3), for an image drawn smaller
    // than that; the image info then gives the reduced size. JPX ignores it.
    int ReduceLevel = 0;
    // JBIG2: the decoded bytes of the /JBIG2Globals stream (empty when there is none).
    std::vector<uint8_t> JBIG2Globals;
};

enum class FX_DecodeStatus {
    Ok,             // fully decoded
    Truncated,      // data damaged or cut short: `data` holds what decoded before the fault
    LimitExceeded,  // output limit reached: `data` holds the output up to the limit
    Failed,         // nothing usable (`data` may be empty)
    Unsupported,    // filter not handled here (Unknown, or a parameter value we cannot decode)
};

// Colour space found inside a JPX file's header (the PDF dictionary's /ColorSpace wins when
// the image dictionary has one).
enum class FX_JPXColorSpace { Unknown, Gray, sRGB, sYCC, CMYK, ICC };

// What an image filter tells about its output. Filled by CCITTFax, DCT, JPX and JBIG2.
struct FX_ImageInfo {
    int width = 0;
    int height = 0;
    int components = 0;        // samples per pixel in `data`
    int bitsPerComponent = 0;  // 1 (CCITT, JBIG2), 8, or 16 (JPX above 8 bits, big-endian)
    // DCT.
    bool adobeMarker = false;       // an Adobe APP14 marker was present
    int adobeTransform = -1;        // its transform byte, -1 when absent
    bool colorTransformed = false;  // YCbCr->RGB (or YCCK->CMYK) was applied
    bool invertedCMYK = false;      // Adobe CMYK: samples are stored inverted (image layer undoes it)
    // JPX.
    int precision = 0;      // bits per sample in the codestream (first component)
    bool isSigned = false;  // samples are signed (shifted to unsigned in `data`)
    FX_JPXColorSpace colorSpace = FX_JPXColorSpace::Unknown;
    std::vector<uint8_t> iccProfile;  // from the JP2 header, when it has one
    // Palette of the JP2 header (pclr box): when non-empty, `data` holds one index per pixel
    // (components == 1) and `palette` holds paletteEntries x paletteComponents 8-bit values.
    std::vector<uint8_t> palette;
    int paletteEntries = 0;
    int paletteComponents = 0;
    bool hasAlpha = false;  // an extra channel was split off into `alpha` (SMaskInData)
};

struct FX_DecodeResult {
    FX_DecodeStatus status = FX_DecodeStatus::Failed;
    std::vector<uint8_t> data;
    // Alpha samples (8-bit, one per pixel) of a JPX image with an extra alpha channel.
    std::vector<uint8_t> alpha;
    FX_ImageInfo image;
    // A short description of the fault, in the engine's words, for diagnostics.
    std::string message;

    bool ok() const { return status == FX_DecodeStatus::Ok; }
    // Ok, Truncated or LimitExceeded: there is output worth using.
    bool hasOutput() const {
        return status == FX_DecodeStatus::Ok || status == FX_DecodeStatus::Truncated ||
               status == FX_DecodeStatus::LimitExceeded;
    }
};

// Default output limit for a stream: 1 GiB. Callers pass a smaller one where they know better.
constexpr size_t FX_kDefaultOutputLimit = size_t(1) << 30;

// ---- Per-filter decoders ---------------------------------------------------------------------

// sizeHint: the expected size of the decoded data when the caller knows it (0: unknown); the
// output is reserved for it up front instead of growing in steps.
FX_DecodeResult FX_FlateDecode(FX_ByteSpan in,
                               const FX_DecodeParams& params,
                               size_t outputLimit = FX_kDefaultOutputLimit,
                               size_t sizeHint = 0);
FX_DecodeResult FX_LZWDecode(FX_ByteSpan in,
                             const FX_DecodeParams& params,
                             size_t outputLimit = FX_kDefaultOutputLimit);
FX_DecodeResult FX_ASCII85Decode(FX_ByteSpan in, size_t outputLimit = FX_kDefaultOutputLimit);
FX_DecodeResult FX_ASCIIHexDecode(FX_ByteSpan in, size_t outputLimit = FX_kDefaultOutputLimit);
FX_DecodeResult FX_RunLengthDecode(FX_ByteSpan in, size_t outputLimit = FX_kDefaultOutputLimit);

// Output: packed 1-bit rows, (Columns + 7) / 8 bytes each, 0 = black (1 = black with BlackIs1),
// exactly as a DeviceGray 1-bit image expects.
FX_DecodeResult FX_CCITTFaxDecode(FX_ByteSpan in,
                                  const FX_DecodeParams& params,
                                  size_t outputLimit = FX_kDefaultOutputLimit);
// Output: interleaved 8-bit samples, image.components per pixel (1, 3 or 4).
FX_DecodeResult FX_DCTDecode(FX_ByteSpan in,
                             const FX_DecodeParams& params,
                             size_t outputLimit = FX_kDefaultOutputLimit);
// Output: interleaved samples of the colour components (8-bit, or 16-bit big-endian above 8
// bits of precision); an extra alpha channel goes to `alpha`. J2K codestreams and JP2 files.
FX_DecodeResult FX_JPXDecode(FX_ByteSpan in,
                             size_t outputLimit = FX_kDefaultOutputLimit,
                             int reduceLevel = 0);
// Embedded (PDF) organisation, with params.JBIG2Globals. Output: packed 1-bit rows of the page,
// 0 = black, as a DeviceGray 1-bit image (or an ImageMask with the default Decode) expects.
FX_DecodeResult FX_JBIG2Decode(FX_ByteSpan in,
                               const FX_DecodeParams& params,
                               size_t outputLimit = FX_kDefaultOutputLimit);

// Undoes a PNG (10-15) or TIFF (2) predictor in place of a decoded Flate/LZW output.
// Predictor 1 (or absent) returns the input unchanged.
FX_DecodeResult FX_ApplyPredictor(FX_ByteSpan in,
                                  const FX_DecodeParams& params,
                                  size_t outputLimit = FX_kDefaultOutputLimit);

// Any one filter by type (Crypt passes the bytes through). sizeHint: the expected output size
// where the caller knows it (0: unknown); the decoders that grow their output reserve it.
FX_DecodeResult FX_DecodeFilter(FX_FilterType type,
                                FX_ByteSpan in,
                                const FX_DecodeParams& params,
                                size_t outputLimit = FX_kDefaultOutputLimit,
                                size_t sizeHint = 0);

// ---- Filter chains ---------------------------------------------------------------------------

struct FX_FilterStep {
    FX_FilterType type = FX_FilterType::Unknown;
    FX_DecodeParams params;
};

struct FX_ChainOptions {
    size_t outputLimit = FX_kDefaultOutputLimit;
    // false: stop before the first image filter (CCITTFax, DCT, JPX, JBIG2) and return the
    // bytes that feed it, so the image loader can decode them itself.
    bool decodeImageFilters = true;
    // Expected size of the chain's final output (an image's samples), 0 when unknown; the last
    // step decoded is given it as its size hint.
    size_t sizeHint = 0;
};

struct FX_ChainResult : FX_DecodeResult {
    // Index of the first step not applied (== steps.size() when every step ran). On a fault
    // this is the failing step; with decodeImageFilters false it is the image filter's step.
    size_t stepsApplied = 0;
};

// Applies the steps in order. A Truncated or LimitExceeded step passes its partial output on
// and the chain reports that status at the end (LimitExceeded wins over Truncated); a Failed
// or Unsupported step stops the chain. The image fields of the result come from the last step.
FX_ChainResult FX_DecodeChain(FX_ByteSpan in,
                              const std::vector<FX_FilterStep>& steps,
                              const FX_ChainOptions& options = FX_ChainOptions());

// ---- Encoders --------------------------------------------------------------------------------

// zlib stream at the given level (-1: zlib's default). Never fails for valid input.
std::vector<uint8_t> FX_FlateEncode(FX_ByteSpan in, int level = -1);
// The same over two parts one after the other, as if joined (without joining them).
std::vector<uint8_t> FX_FlateEncode(FX_ByteSpan first, FX_ByteSpan second, int level);
// PNG predictor (params.Predictor 10-15: the row filter to use; 15 picks per row) or TIFF
// predictor 2, applied before Flate/LZW. Rows of params.Columns x Colors x BitsPerComponent.
std::vector<uint8_t> FX_PredictorEncode(FX_ByteSpan in, const FX_DecodeParams& params);
std::vector<uint8_t> FX_LZWEncode(FX_ByteSpan in, bool earlyChange = true);
std::vector<uint8_t> FX_ASCIIHexEncode(FX_ByteSpan in);
std::vector<uint8_t> FX_ASCII85Encode(FX_ByteSpan in);
std::vector<uint8_t> FX_RunLengthEncode(FX_ByteSpan in);
// CCITT Group 4 (K -1, no EndOfBlock) of packed 1-bit rows, (width + 7) / 8 bytes each, in the
// same sense as the decoder's output (0 = black unless blackIs1).
std::vector<uint8_t> FX_CCITTG4Encode(FX_ByteSpan rows, int width, int height, bool blackIs1 = false);
