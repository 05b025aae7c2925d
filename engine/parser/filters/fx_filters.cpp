// Filter names, dispatch by type and filter chains.

#include "engine/parser/filters/fx_filters.h"

namespace {

// Translates filter names to types and back, and runs one filter or a chain of them over a span of
// bytes. A chain sends each step through the single-filter dispatch, and the output of one step
// becomes the input of the next. That input is only a view into the latest result's buffer, so the
// buffer has to stay alive until the following step has returned. Faults that still leave output
// are remembered and reported at the end, while a failed or unsupported step ends the chain at
// once.
struct NameEntry {
    const char* name;
    FX_FilterType type;
};

const NameEntry kNames[] = {
    {"ASCIIHexDecode", FX_FilterType::ASCIIHex},
    {"AHx", FX_FilterType::ASCIIHex},
    {"ASCII85Decode", FX_FilterType::ASCII85},
    {"A85", FX_FilterType::ASCII85},
    {"LZWDecode", FX_FilterType::LZW},
    {"LZW", FX_FilterType::LZW},
    {"FlateDecode", FX_FilterType::Flate},
    {"Fl", FX_FilterType::Flate},
    {"RunLengthDecode", FX_FilterType::RunLength},
    {"RL", FX_FilterType::RunLength},
    {"CCITTFaxDecode", FX_FilterType::CCITTFax},
    {"CCF", FX_FilterType::CCITTFax},
    {"DCTDecode", FX_FilterType::DCT},
    {"DCT", FX_FilterType::DCT},
    {"JPXDecode", FX_FilterType::JPX},
    {"JBIG2Decode", FX_FilterType::JBIG2},
    {"Crypt", FX_FilterType::Crypt},
};

}  // namespace

// The match is exact and case-sensitive: "Fl" gives Flate, "fl" gives Unknown.
FX_FilterType FX_FilterFromName(const std::string& name) {
    for (const NameEntry& e : kNames) {
        if (name == e.name)
            return e.type;
    }
    return FX_FilterType::Unknown;
}

// Abbreviations do not survive a round trip: "A85" maps to ASCII85, which comes back as
// "ASCII85Decode". The strings are literals, so the caller never frees them.
const char* FX_FilterName(FX_FilterType type) {
    switch (type) {
        case FX_FilterType::ASCIIHex:
            return "ASCIIHexDecode";
        case FX_FilterType::ASCII85:
            return "ASCII85Decode";
        case FX_FilterType::LZW:
            return "LZWDecode";
        case FX_FilterType::Flate:
            return "FlateDecode";
        case FX_FilterType::RunLength:
            return "RunLengthDecode";
        case FX_FilterType::CCITTFax:
            return "CCITTFaxDecode";
        case FX_FilterType::DCT:
            return "DCTDecode";
        case FX_FilterType::JPX:
            return "JPXDecode";
        case FX_FilterType::JBIG2:
            return "JBIG2Decode";
        case FX_FilterType::Crypt:
            return "Crypt";
        case FX_FilterType::Unknown:
            break;
    }
    return "";
}

// The chain relies on this both to stop early and to find its last step, so adding a type here
// also moves where such a chain ends.
bool FX_IsImageFilter(FX_FilterType type) {
    return type == FX_FilterType::CCITTFax || type == FX_FilterType::DCT || type == FX_FilterType::JPX ||
           type == FX_FilterType::JBIG2;
}

FX_DecodeResult FX_DecodeFilter(FX_FilterType type,
                                FX_ByteSpan in,
                                const FX_DecodeParams& params,
                                size_t outputLimit,
                                size_t sizeHint) {
    switch (type) {
        case FX_FilterType::ASCIIHex:
            return FX_ASCIIHexDecode(in, outputLimit);
        case FX_FilterType::ASCII85:
            return FX_ASCII85Decode(in, outputLimit);
        case FX_FilterType::LZW:
            return FX_LZWDecode(in, params, outputLimit);
        case FX_FilterType::Flate:
            return FX_FlateDecode(in, params, outputLimit, sizeHint);
        case FX_FilterType::RunLength:
            return FX_RunLengthDecode(in, outputLimit);
        case FX_FilterType::CCITTFax:
            return FX_CCITTFaxDecode(in, params, outputLimit);
        case FX_FilterType::DCT:
            return FX_DCTDecode(in, params, outputLimit);
        case FX_FilterType::JPX:
            return FX_JPXDecode(in, outputLimit, params.ReduceLevel);
        case FX_FilterType::JBIG2:
            return FX_JBIG2Decode(in, params, outputLimit);
        case FX_FilterType::Crypt: {
            FX_DecodeResult r;
            // Input of exactly the limit is still Ok. With a limit of 4, 10 bytes yield the first
            // 4 and LimitExceeded.
            if (in.size > outputLimit) {
                r.data.assign(in.data, in.data + outputLimit);
                r.status = FX_DecodeStatus::LimitExceeded;
                r.message = "output limit reached";
            } else {
                if (in.size)
                    r.data.assign(in.data, in.data + in.size);
                r.status = FX_DecodeStatus::Ok;
            }
            return r;
        }
        case FX_FilterType::Unknown:
            break;
    }
    // The status has to be set here because a fresh result starts out as Failed.
    FX_DecodeResult r;
    r.status = FX_DecodeStatus::Unsupported;
    r.message = "unknown filter";
    return r;
}

FX_ChainResult FX_DecodeChain(FX_ByteSpan in,
                              const std::vector<FX_FilterStep>& steps,
                              const FX_ChainOptions& options) {
    FX_ChainResult result;
    FX_DecodeResult current;
    // Tells "no step ran" apart from "a step ran and produced nothing", which an empty buffer
    // alone could not.
    bool decodedAny = false;
    FX_ByteSpan span = in;
    // The worst non-fatal outcome so far: a damaged or limited step still feeds the next one.
    FX_DecodeStatus worst = FX_DecodeStatus::Ok;
    std::string fault;
    size_t i = 0;
    for (; i < steps.size(); ++i) {
        const FX_FilterStep& step = steps[i];
        if (!options.decodeImageFilters && FX_IsImageFilter(step.type))
            break;
        // The hint describes the chain's final output, so only the step producing it may get it.
        // For Flate then DCT, Flate is last when image filters are left out; otherwise DCT is, and
        // Flate gets 0.
        const bool last = i + 1 == steps.size() ||
                          (!options.decodeImageFilters && FX_IsImageFilter(steps[i + 1].type));
        FX_DecodeResult r =
            FX_DecodeFilter(step.type, span, step.params, options.outputLimit, last ? options.sizeHint : 0);
        // The result keeps the output of the step before the failing one. If ASCII85 succeeds and
        // Flate then fails, stepsApplied is 1 and the data is the ASCII85 output; if the first
        // step fails, the data stays empty.
        if (r.status == FX_DecodeStatus::Failed || r.status == FX_DecodeStatus::Unsupported) {
            result.status = r.status;
            result.message = std::string(FX_FilterName(step.type)) + ": " + r.message;
            result.stepsApplied = i;
            if (decodedAny)
                result.data = std::move(current.data);
            return result;
        }
        // The status can only get worse: Truncated replaces Ok alone, while LimitExceeded replaces
        // either.
        if (r.status == FX_DecodeStatus::LimitExceeded ||
            (r.status == FX_DecodeStatus::Truncated && worst == FX_DecodeStatus::Ok)) {
            // The text stays with the earliest faulty step, even when a later one raises the
            // status.
            if (worst == FX_DecodeStatus::Ok)
                fault = std::string(FX_FilterName(step.type)) + ": " + r.message;
            worst = r.status;
        }
        // The old buffer may be replaced only now, since the decoder was reading from it through
        // the span. The span must then be taken again from the new buffer.
        current = std::move(r);
        decodedAny = true;
        span = FX_ByteSpan(current.data);
    }
    result.stepsApplied = i;
    // Reached when there are no steps, or when the first is an image filter left to the caller.
    if (!decodedAny) {
        // Nothing applied: hand the input through.
        if (in.size)
            result.data.assign(in.data, in.data + in.size);
        result.status = FX_DecodeStatus::Ok;
        return result;
    }
    // Assigning through the base type leaves stepsApplied intact. It also copies the last step's
    // own status and message, so the chain's values must be set afterwards: Truncated followed by
    // Ok still ends as Truncated.
    static_cast<FX_DecodeResult&>(result) = std::move(current);
    result.status = worst;
    result.message = fault;
    return result;
}
