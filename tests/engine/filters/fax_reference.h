// The first fax decoder, kept in the tests as the oracle for the codec's decoder.

#pragma once

#include "engine/parser/filters/fx_faxcodec.h"

namespace faxref {

fx_filters::FaxResult FaxDecode(FX_ByteSpan in, const fx_filters::FaxOptions& options, size_t outputLimit);

}  // namespace faxref
