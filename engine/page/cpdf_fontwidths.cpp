/*
 * Builds width and height metrics from a font dictionary and then answers queries from them. Load
 * takes one of two paths: a composite font fills a map from code to width out of its descendant
 * font, a simple one fills an array that starts at /FirstChar. SplitCodes turns a string into
 * codes, and GetWidth looks up one such code in the map or array that Load filled. After Load the
 * object is shared as const, so lookups change nothing.
 */
#include "engine/page/cpdf_fontwidths.h"

#include <cmath>

#include "engine/font/cpdf_cidfont.h"
#include "engine/parser/cpdf_objects.h"

namespace {

// Widths of the standard fonts without a /Widths array are not known here; a plain average
// keeps positions plausible until a font object supplies the real ones.
constexpr float kFallbackWidth = 500;
// Serves as three limits: the one given to ReadWidthArray, the longest run accepted and the total
// of map writes.
constexpr size_t kMaxCIDRanges = 65536;

}  // namespace

std::shared_ptr<const CPDF_FontWidths> CPDF_FontWidths::Load(const CPDF_Dictionary* dict) {
    auto w = std::make_shared<CPDF_FontWidths>();
    // A null dictionary still gives a usable object: no widths are stored, so each code gets the
    // fallback width.
    if (!dict) {
        w->m_MissingWidth = kFallbackWidth;
        return w;
    }
    CFX_ByteString subtype = dict->GetStringBy("Subtype");
    w->m_BaseFont = dict->GetStringBy("BaseFont");
    const CPDF_Dictionary* descriptor = dict->GetDictBy("FontDescriptor");
    if (subtype == "Type0") {
        w->m_bComposite = true;
        CFX_ByteString encoding = dict->GetStringBy("Encoding");
        w->m_bVertical = encoding.GetLength() >= 2 && encoding.Right(2) == "-V";
        const CPDF_Array* descendants = dict->GetArrayBy("DescendantFonts");
        const CPDF_Dictionary* cid = descendants ? descendants->GetDictAt(0) : nullptr;
        if (cid) {
            // The descendant font's descriptor replaces the one looked up on the outer dictionary.
            descriptor = cid->GetDictBy("FontDescriptor");
            if (cid->KeyExist("DW"))
                w->m_DefaultWidth = cid->GetNumberBy("DW");
            size_t entries = 0;
            const auto runs = CPDF_CIDFont::ReadWidthArray(cid->GetArrayBy("W"), kMaxCIDRanges);
            for (const CPDF_CIDFont::WidthRun& run : runs) {
                // A run from 0 to 65535 differs by 65535 and passes; a longer one is skipped
                // whole, and later runs are still read.
                if (run.last - run.first >= kMaxCIDRanges)
                    continue;
                for (uint32_t c = run.first; c <= run.last && entries < kMaxCIDRanges; ++c, ++entries)
                    w->m_CIDWidths[c] = run.width;
            }
        }
    } else {
        w->m_bType3 = subtype == "Type3";
        w->m_FirstChar = dict->GetIntegerBy("FirstChar");
        if (const CPDF_Array* widths = dict->GetArrayBy("Widths")) {
            int n = std::min(widths->GetCount(), 65536);
            for (int i = 0; i < n; ++i)
                w->m_Widths.push_back(widths->GetNumberAt(i));
        }
        if (w->m_bType3) {
            const CPDF_Array* fm = dict->GetArrayBy("FontMatrix");
            // Glyph units become thousandths: a first matrix entry of 0.01 gives scale 10, so a
            // width of 50 counts as 500.
            w->m_Type3Scale = fm && fm->GetCount() >= 1 ? fm->GetNumberAt(0) * 1000 : 1;
        }
        w->m_MissingWidth = descriptor ? descriptor->GetNumberBy("MissingWidth") : 0;
        // With /Widths but no descriptor, codes outside the array keep width 0.
        if (w->m_Widths.empty() && !descriptor)
            w->m_MissingWidth = kFallbackWidth;
    }
    if (descriptor) {
        float ascent = descriptor->GetNumberBy("Ascent");
        float descent = descriptor->GetNumberBy("Descent");
        // Zero or wrongly signed values leave the defaults of 800 and -200.
        if (ascent > 0)
            w->m_Ascent = ascent;
        if (descent < 0)
            w->m_Descent = descent;
    }
    return w;
}

void CPDF_FontWidths::SplitCodes(const CFX_ByteString& str, std::vector<uint32_t>& codes) const {
    codes.clear();
    const uint8_t* p = str.raw_str();
    int n = str.GetLength();
    if (!m_bComposite) {
        codes.reserve(n);
        for (int i = 0; i < n; ++i)
            codes.push_back(p[i]);
        return;
    }
    codes.reserve((n + 1) / 2);
    for (int i = 0; i + 1 < n; i += 2)
        codes.push_back((uint32_t(p[i]) << 8) | p[i + 1]);
    // An odd last byte becomes a code by itself: bytes 01 41 02 give 0x0141 and 0x02.
    if (n % 2)
        codes.push_back(p[n - 1]);
}

float CPDF_FontWidths::GetWidth(uint32_t code) const {
    if (m_bComposite) {
        auto it = m_CIDWidths.find(code);  // Identity CMaps: the code is the CID
        return it != m_CIDWidths.end() ? it->second : m_DefaultWidth;
    }
    // Signed 64-bit arithmetic lets a code below /FirstChar go negative instead of wrapping. With
    // /FirstChar 32, code 65 reads entry 33 and code 31 gets the missing width.
    int64_t index = int64_t(code) - m_FirstChar;
    float w = (index >= 0 && index < int64_t(m_Widths.size())) ? m_Widths[size_t(index)] : m_MissingWidth;
    if (m_bType3)
        w *= m_Type3Scale;
    return std::isfinite(w) ? w : 0;
}
