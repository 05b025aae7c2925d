// Page content writer: construction, resource naming, the graphics-state writers and the
// page-level regeneration.
#include "engine_ext/writer/pagecontentwriter.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "engine/core/fx_fixed.h"
#include "engine/core/fx_path.h"
#include "engine/page/cpdf_colorspace.h"
#include "engine/page/cpdf_graphicstates.h"
#include "engine/page/cpdf_page.h"
#include "engine/page/cpdf_pageobject.h"
#include "engine/page/cpdf_pattern.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_name.h"
#include "engine/parser/cpdf_number.h"
#include "engine/parser/cpdf_reference.h"
#include "engine/parser/cpdf_stream.h"
#include "engine/parser/filters/fx_filters.h"
#include "engine/writer/cpdf_objectwriter.h"
#include "engine/writer/cpdf_syntaxwriter.h"

// Wraps the data in a stream, packed with Flate when that saves space. Data under 64 bytes, or
// data that does not shrink, is stored plain: 1000 bytes that pack to 300 are stored packed, and
// 50 bytes are not tried. The dictionary passes to the stream in both cases.
std::unique_ptr<CPDF_Stream> NewCompressedStream(const uint8_t* data, size_t size, std::unique_ptr<CPDF_Dictionary> dict) {
    if (data && size >= 64) {
        // The fastest level: operators compress well at any level, and a save should not wait
        // on it; the optimised save packs streams harder.
        std::vector<uint8_t> packed = FX_FlateEncode(FX_ByteSpan(data, size), 1);
        if (!packed.empty() && packed.size() < size) {
            // Filter is set once the packed form has been chosen, so a plain stream does not claim
            // an encoding it lacks.
            dict->SetAtName("Filter", "FlateDecode");
            auto stream = std::make_unique<CPDF_Stream>(std::vector<uint8_t>(), std::move(dict));
            stream->SetData(std::move(packed), true);
            return stream;
        }
    }
    return std::make_unique<CPDF_Stream>(data, size, std::move(dict));
}

namespace {

// Passes the buffer's bytes on, so the same size limit decides whether they are packed. An empty
// buffer gives a plain stream.
std::unique_ptr<CPDF_Stream> NewCompressedStream(const CFX_ByteTextBuf& buf, std::unique_ptr<CPDF_Dictionary> dict) {
    return ::NewCompressedStream(buf.GetBuffer(), buf.GetSize(), std::move(dict));
}

// A matrix scale written so that it reads back as the same single-precision value. The
// engine's six significant digits drop what a float holds of positions far from the origin
// and of rotated scales, which moves glyphs by up to a thousandth of a point: enough for text
// extraction to order stacked or rotated characters differently from the original page.
void AppendExactNumber(CFX_ByteTextBuf& buf, float value) {
    char text[96];
    int len = FX_ftoa(value, text);
    // The usual short form is kept when it reads back as the same float, so simple scales such as
    // 1 or 0.5 stay short. Non-finite values and those from 1e9 up skip the longer form.
    if (std::isfinite(value) && std::fabs(value) < 1e9f && FX_atof(text, len) != value) {
        // Seven significant digits at most, and nine fraction digits.
        const int leading = static_cast<int>(std::floor(std::log10(std::fabs(static_cast<double>(value)))));
        // The limit falls as the value grows: 12.34567 may take 5 decimals, 1234.5 may take 3 and
        // 0.05 may take 8. The lower bound of 1 matters for values of a million and more, where
        // the subtraction gives zero or less.
        const int most = std::max(1, std::min(9, 6 - leading));
        // Tries the fewest decimals first and stops at the first text that reads back exactly. If
        // none does, the text with the highest number of decimals tried is what gets written.
        for (int decimals = 1; decimals <= most; ++decimals) {
            len = FX_ftoaFixed(value, decimals, text);
            if (FX_atof(text, len) == value)
                break;
        }
    }
    buf << CFX_ByteString(text, len);
}

// A translation: four fraction digits, which a float holds at page coordinates, where six
// significant digits keep only three.
void AppendPosition(CFX_ByteTextBuf& buf, float value) {
    char text[96];
    // Below 100, six significant digits already reach four decimals, so the fixed form starts
    // there: 512.0625 keeps its last digit, which six digits would round away.
    const int len = std::isfinite(value) && std::fabs(value) >= 100 && std::fabs(value) < 1e9f
                        ? FX_ftoaFixed(value, 4, text)
                        : FX_ftoa(value, text);
    buf << CFX_ByteString(text, len);
}

}  // namespace

// Writes the six numbers without an operator, so the caller adds cm or Tm. The scale part has to
// survive exactly because it multiplies every coordinate that follows, while an error in the
// translation stays as small as it is.
void AppendMatrix(CFX_ByteTextBuf& buf, const CFX_Matrix& m) {
    AppendExactNumber(buf, m.a);
    buf << ' ';
    AppendExactNumber(buf, m.b);
    buf << ' ';
    AppendExactNumber(buf, m.c);
    buf << ' ';
    AppendExactNumber(buf, m.d);
    buf << ' ';
    AppendPosition(buf, m.e);
    buf << ' ';
    AppendPosition(buf, m.f);
}

// Writes four hex digits, filled in from the right, so 0x2B becomes 002B. buf must have room for
// five characters, counting the closing zero, and is returned so that the call can stand inside an
// output expression.
char* ToHex(unsigned short value, char* buf) {
    static const char kDigits[] = "0123456789ABCDEF";
    for (int i = 3; i >= 0; --i) {
        buf[i] = kDigits[value & 0xF];
        value >>= 4;
    }
    buf[4] = 0;
    return buf;
}

// Prepares a writer for one page: it takes over the page's resources as the target, marks what the
// page dictionary refers to, and lists the page's objects in drawing order. The list holds plain
// pointers into the page, so the page's objects must outlive the writer's use of them.
PageContentWriter::PageContentWriter(CPDF_Page* page, FontSubsetHash* collection)
    : m_pPage(page), m_pCollection(collection) {
    if (!page)
        return;
    m_pDocument = page->GetDocument();
    m_pTargetResources = page->m_pResources;
    if (m_pDocument && m_pDocument->GetRoot())
        m_pDocument->GetRoot()->SetReached();
    if (CPDF_Dictionary* pageDict = page->GetPageDict()) {
        // These page entries are not part of the content stream, so writing the content would not
        // mark them.
        static const char* const kKeys[] = {"BoxColorInfo", "Group", "PieceInfo", "Trans",
                                            "SeparationInfo", "PresSteps", "VP"};
        for (const char* key : kKeys) {
            CPDF_Object* value = pageDict->GetElementValue(key);
            if (value && (value->IsDictionary() || value->IsStream()))
                MarkDict(value->GetDict());
        }
        if (CPDF_Array* b = pageDict->GetArrayBy("B"))
            MarkArray(b);
    }
    // Empty slots are dropped, so positions in m_Objects can differ from those in the page's own
    // list.
    for (const auto& object : *page->GetPageObjectList()) {
        if (object)
            m_Objects.push_back(object.get());
    }
}

PageContentWriter::PageContentWriter(CPDF_Document* document) : m_pDocument(document) {
    if (m_pDocument && m_pDocument->GetRoot())
        m_pDocument->GetRoot()->SetReached();
}

PageContentWriter::~PageContentWriter() = default;

// The dictionary that new names go into. It changes while writing: WriteIntoPageResources points
// it at the page's resources, and RegenerateForm at a form's for as long as the form's objects are
// written.
CPDF_Dictionary* PageContentWriter::CurrentResources() const {
    return m_pTargetResources;
}

// Returns an object number for the object, creating an indirect object if it has none, or 0 when
// there is no object or document. Callers treat 0 as failure.
FX_DWORD PageContentWriter::MakeIndirect(CPDF_Object* object) {
    if (!object || !m_pDocument)
        return 0;
    if (object->GetObjNum())
        return object->GetObjNum();
    // Remembered by address: without this, a direct font dictionary used by fifty texts would be
    // copied into the document fifty times.
    auto it = m_DirectCopies.find(object);
    if (it != m_DirectCopies.end())
        return it->second;
    FX_DWORD objnum;
    if (object->GetContainer()) {
        // A direct value owned by another dictionary (old resources, a pattern): its copy
        // becomes the indirect object, and the original stays where it is.
        objnum = m_pDocument->AddIndirectObject(object->Clone());
    } else {
        // Without a container nothing else holds the object, so it is handed to the document
        // itself and not as a copy.
        objnum = m_pDocument->AddIndirectObject(object);
    }
    m_DirectCopies[object] = objnum;
    return objnum;
}

// Makes the object reachable by name in the current resources and returns that name, or an empty
// one on failure. An object already registered keeps its name, so drawing the same image twice
// adds one entry.
CFX_ByteString PageContentWriter::RegisterResource(CPDF_Object* object,
                                                   const CFX_ByteString& category,
                                                   const char* format) {
    CPDF_Dictionary* resources = CurrentResources();
    if (!object || !resources || !m_pDocument)
        return CFX_ByteString();
    CPDF_Dictionary* categoryDict = resources->GetDictBy(category);
    if (!categoryDict) {
        resources->SetAt(category, std::make_unique<CPDF_Dictionary>());
        categoryDict = resources->GetDictBy(category);
    }
    FX_DWORD objnum = MakeIndirect(object);
    if (!objnum)
        return CFX_ByteString();
    for (const NamedObject& entry : m_ResourceNames) {
        if (entry.objnum == objnum)
            return entry.name;
    }
    // The search starts after the number of entries and moves on while a name is taken. With two
    // XObjects and the format Im%c%d the first try is ImX3, then ImX4. Names can be taken already
    // when AddContentStreams works on a dictionary that keeps the old content's names.
    int n = categoryDict->GetCount() + 1;
    CFX_ByteString name;
    for (;; ++n) {
        char raw[64];
        snprintf(raw, sizeof(raw), format, category.c_str()[0], n);
        name = CFX_ByteString(raw);
        if (!categoryDict->KeyExist(name))
            break;
    }
    categoryDict->SetAtReference(name, m_pDocument, objnum);
    // This list is valid for the current dictionary alone, so it has to be emptied or swapped out
    // whenever the target changes.
    m_ResourceNames.push_back({name, objnum});
    return name;
}

// ---- Graphics-state pieces ---------------------------------------------------------------

void PageContentWriter::WritePath(CFX_ByteTextBuf& buf, const CFX_PathData* path) {
    if (!path)
        return;
    const int count = path->GetPointCount();
    if (count == 0)
        return;
    // Points 0 and 2 are opposite corners: (10, 20) and (110, 70) give 10 20 100 50 re. Width and
    // height may come out negative, which re permits.
    if (path->IsRect()) {
        float x0 = path->GetPointX(0), y0 = path->GetPointY(0);
        buf << x0 << ' ' << y0 << ' ' << (path->GetPointX(2) - x0) << ' ' << (path->GetPointY(2) - y0) << " re\n";
        return;
    }
    for (int i = 0; i < count; ++i) {
        int flag = path->GetFlag(i);
        int type = flag & FXPT_TYPE;
        buf << path->GetPointX(i) << ' ' << path->GetPointY(i);
        if (type == FXPT_MOVETO) {
            buf << " m\n";
        } else if (type == FXPT_LINETO) {
            buf << ((flag & FXPT_CLOSEFIGURE) ? " l h\n" : " l\n");
        } else if (type == FXPT_BEZIERTO) {
            // A curve takes three points, this one and the next two. Near the end of the list
            // there may be fewer, and the ones left over are written as lines.
            if (i + 2 >= count) {
                // A curve cut short: draw to its last point.
                buf << " l\n";
                continue;
            }
            buf << ' ' << path->GetPointX(i + 1) << ' ' << path->GetPointY(i + 1) << ' ' << path->GetPointX(i + 2)
                << ' ' << path->GetPointY(i + 2);
            // The close flag sits on the curve's end point, not on the control point the loop
            // stands at.
            buf << ((path->GetFlag(i + 2) & FXPT_CLOSEFIGURE) ? " c h\n" : " c\n");
            // Skips the two points just used; the loop's own step skips the third.
            i += 2;
        } else {
            buf << " l\n";
        }
    }
}

// Adds the paths and then the texts of the clip to the one in force. Clips intersect and can be
// widened again by Q alone, so the caller must have opened a q. An object without a clip writes
// nothing here.
void PageContentWriter::WriteClipPath(CFX_ByteTextBuf& buf, const CPDF_ClipPath& clip, int depth) {
    if (clip.IsNull())
        return;
    for (int i = 0; i < clip.GetPathCount(); ++i) {
        const CFX_PathData& path = clip.GetPath(i);
        if (path.GetPointCount() > 0) {
            WritePath(buf, &path);
            // The n ends the path without painting it; W takes effect at that operator.
            buf << (clip.GetClipType(i) == FXFILL_WINDING ? "W n\n" : "W* n\n");
        } else {
            // A clip path without points lets nothing through. A lone moveto keeps that meaning;
            // leaving the path out would show everything drawn after it.
            buf << "0 0 m W n ";
        }
    }
    for (int i = 0; i < clip.GetTextCount(); ++i) {
        if (CPDF_TextObject* text = clip.GetText(i))
            WriteTextObject(buf, text, true, depth);
        ++depth;
    }
}

// Writes the colour operator for filling or stroking. Patterns go by name, gray and CMYK keep
// their device operators, other spaces with an array keep that space, and the rest is converted to
// RGB. A pattern or colour that cannot be resolved becomes black.
void PageContentWriter::WriteColor(CFX_ByteTextBuf& buf, const CPDF_Color& colour, bool fill, bool markPattern) {
    const char* rgOp = fill ? " rg\n" : " RG\n";
    if (colour.IsPattern()) {
        CPDF_Pattern* pattern = colour.GetPattern();
        CPDF_Object* patternObj = pattern ? pattern->GetPatternObj() : nullptr;
        CFX_ByteString name = patternObj ? RegisterResource(patternObj, "Pattern", "Pr%c%d") : CFX_ByteString();
        if (name.IsEmpty()) {
            buf << "0 0 0" << rgOp;
            return;
        }
        if (markPattern)
            MarkObject(patternObj);
        auto* tiling = dynamic_cast<CPDF_TilingPattern*>(pattern);
        const CPDF_ColorSpace* base = colour.GetColorSpace() ? colour.GetColorSpace()->GetBaseCS() : nullptr;
        if (tiling && !tiling->IsColored()) {
            // An uncoloured pattern paints in the colour given with it: keep that colour in a
            // pattern space over DeviceRGB.
            float r = 0, g = 0, b = 0;
            const std::vector<float>& values = colour.GetValues();
            // The base space reads as many values as it has components, so a shorter list is not
            // passed on and the colour stays black.
            if (base && int(values.size()) >= base->CountComponents())
                base->GetRGB(values.data(), r, g, b);
            auto space = std::make_unique<CPDF_Array>();
            space->AddName("Pattern");
            space->AddName("DeviceRGB");
            // The values written next are RGB, so the space named before them must be the one over
            // DeviceRGB, whatever base the pattern was given with.
            CFX_ByteString spaceName = RegisterSharedColorSpace(std::move(space), "PatternRGB");
            buf << "/" << spaceName << (fill ? " cs " : " CS ") << r << ' ' << g << ' ' << b << " /" << name
                << (fill ? " scn\n" : " SCN\n");
            return;
        }
        // A pattern that carries its own colours needs no values, just the plain Pattern space and
        // its name.
        buf << (fill ? "/Pattern cs /" : "/Pattern CS /") << name << (fill ? " scn\n" : " SCN\n");
        return;
    }
    const CPDF_ColorSpace* space = colour.GetColorSpace();
    const std::vector<float>& values = colour.GetValues();
    // The size check guards the fixed indexes below: a CMYK colour with three values falls through
    // to the RGB conversion.
    if (space && int(values.size()) >= space->CountComponents()) {
        int family = space->GetFamily();
        if (family == PDFCS_DEVICEGRAY) {
            buf << values[0] << (fill ? " g\n" : " G\n");
            return;
        }
        if (family == PDFCS_DEVICECMYK) {
            buf << values[0] << ' ' << values[1] << ' ' << values[2] << ' ' << values[3] << (fill ? " k\n" : " K\n");
            return;
        }
        if (family != PDFCS_DEVICERGB && space->GetArray()) {
            // Calibrated, ICC, spot and indexed colours keep their own space, so other readers
            // convert them as they did before.
            CFX_ByteString name = RegisterResource(const_cast<CPDF_Object*>(space->GetArray()), "ColorSpace",
                                                   "Cs%c%d");
            // If the space could not be registered, the colour still comes out, through the RGB
            // conversion below.
            if (!name.IsEmpty()) {
                buf << "/" << name << (fill ? " cs" : " CS");
                // Writes as many operands as the space has components, even if the colour holds
                // more, because scn expects exactly that number.
                for (int i = 0; i < space->CountComponents(); ++i)
                    buf << ' ' << values[i];
                buf << (fill ? " scn\n" : " SCN\n");
                return;
            }
        }
    }
    int r = 0, g = 0, b = 0;
    if (!colour.GetRGB(r, g, b)) {
        buf << "0 0 0" << rgOp;
        return;
    }
    // The parts run from 0 to 255 and PDF wants 0 to 1, so 128 becomes about 0.502.
    buf << r / 255.0f << ' ' << g / 255.0f << ' ' << b / 255.0f << rgOp;
}

// Keeps one colour space object per key for the whole document and registers it in whichever
// resources are current, so a page and its forms can share it under their own names. When the key
// is known, the array passed in is discarded, so a key must stand for the same space at every
// call.
CFX_ByteString PageContentWriter::RegisterSharedColorSpace(std::unique_ptr<CPDF_Array> space, const char* key) {
    auto it = m_SharedColorSpaces.find(key);
    CPDF_Object* object = nullptr;
    if (it != m_SharedColorSpaces.end()) {
        object = m_pDocument->GetIndirectObject(it->second);
    } else {
        FX_DWORD objnum = m_pDocument->AddIndirectObject(std::move(space));
        m_SharedColorSpaces[key] = objnum;
        object = m_pDocument->GetIndirectObject(objnum);
    }
    return RegisterResource(object, "ColorSpace", "Cs%c%d");
}

void PageContentWriter::WriteColorState(CFX_ByteTextBuf& buf, const CPDF_ColorState& colours) {
    if (colours.IsNull())
        return;
    WriteColor(buf, *colours.GetFillColor(), true, true);
    WriteColor(buf, *colours.GetStrokeColor(), false, true);
}

// Writes cap, dash, join, width and miter limit in full, so nothing carries over from earlier
// operators. A dash of 3 and 2 gives [3 2] and the phase before d; an empty array gives [], which
// is a solid line.
void PageContentWriter::WriteGraphState(CFX_ByteTextBuf& buf, const CFX_GraphStateData* state) {
    if (!state)
        return;
    buf << int(state->m_LineCap) << " J\n";
    buf << "[";
    for (size_t i = 0; i < state->m_DashArray.size(); ++i) {
        if (i)
            buf << ' ';
        buf << state->m_DashArray[i];
    }
    buf << "]" << state->m_DashPhase << " d\n";
    buf << int(state->m_LineJoin) << " j\n";
    buf << state->m_LineWidth << " w\n";
    buf << state->m_MiterLimit << " M\n";
}

// Returns the name of an ExtGState entry for the state, or an empty name when no gs operator is
// needed. The state is first reduced to a key of comparable values; an equal key in m_StateCache
// gives back the earlier name, and a new key gets a new dictionary.
CFX_ByteString PageContentWriter::WriteGeneralState(const CPDF_GeneralState& state) {
    const CPDF_GeneralStateData* gs = state.GetObject();
    if (!gs || !m_pDocument)
        return CFX_ByteString();
    GeneralStateCacheEntry key;
    // Alpha is compared and written in steps of 1/255, so values that differ by less share one
    // entry. An alpha of 0.5 rounds to 128 and is written as about 0.502.
    key.fillAlpha = int(std::lround(gs->m_FillAlpha * 255));
    key.strokeAlpha = int(std::lround(gs->m_StrokeAlpha * 255));
    key.blendType = gs->m_BlendType;
    key.smoothness = gs->m_Smoothness;
    key.strokeAdjust = gs->m_StrokeAdjust;
    key.overprintMode = gs->m_OPMode;
    key.alphaSource = gs->m_AlphaSource;
    key.fillOverprint = gs->m_FillOP;
    key.strokeOverprint = gs->m_StrokeOP;
    if (gs->m_pTR) {
        key.transfer = MakeIndirect(gs->m_pTR);
        // Set once a transfer function, soft mask or blend mode has been used. From then on a
        // default state is written out too, so that it resets them.
        m_bStickyState = true;
    }
    if (gs->m_pSoftMask) {
        key.softMask = MakeIndirect(gs->m_pSoftMask);
        m_bStickyState = true;
    }
    // Transfer function and soft mask are compared by object number, which is why MakeIndirect
    // runs before this search.
    for (const GeneralStateCacheEntry& entry : m_StateCache) {
        if (entry.fillAlpha == key.fillAlpha && entry.strokeAlpha == key.strokeAlpha &&
            entry.blendType == key.blendType && entry.smoothness == key.smoothness &&
            entry.strokeAdjust == key.strokeAdjust && entry.overprintMode == key.overprintMode &&
            entry.alphaSource == key.alphaSource && entry.fillOverprint == key.fillOverprint &&
            entry.strokeOverprint == key.strokeOverprint && entry.softMask == key.softMask &&
            entry.transfer == key.transfer && !entry.name.IsEmpty())
            return entry.name;
    }
    bool changed = false;
    auto dict = std::make_unique<CPDF_Dictionary>();
    dict->SetAtName("Type", "ExtGState");
    if (key.fillAlpha < 255) {
        dict->SetAtNumber("ca", key.fillAlpha / 255.0f);
        changed = true;
    } else {
        // Default values are written as well, because gs changes just the entries present in the
        // dictionary. A reset needs them spelled out.
        dict->SetAtInteger("ca", 1);
    }
    if (key.strokeAlpha < 255) {
        dict->SetAtNumber("CA", key.strokeAlpha / 255.0f);
        changed = true;
    } else {
        dict->SetAtInteger("CA", 1);
    }
    if (key.blendType != FXDIB_BLEND_NORMAL) {
        dict->SetAtName("BM", gs->m_BlendMode);
        changed = true;
        m_bStickyState = true;
    } else {
        dict->SetAtName("BM", "Normal");
    }
    if (key.smoothness > 0) {
        dict->SetAtNumber("SM", key.smoothness);
        changed = true;
    }
    if (key.strokeAdjust) {
        dict->SetAtBoolean("SA", true);
        changed = true;
    }
    if (key.overprintMode > 0) {
        dict->SetAtInteger("OPM", key.overprintMode);
        changed = true;
    }
    if (key.alphaSource) {
        dict->SetAtBoolean("AIS", true);
        changed = true;
    }
    if (key.fillOverprint) {
        dict->SetAtBoolean("op", true);
        changed = true;
    }
    if (key.strokeOverprint) {
        dict->SetAtBoolean("OP", true);
        changed = true;
    }
    if (!key.transfer) {
        dict->SetAtName("TR", "Identity");
    } else {
        MarkObject(m_pDocument->GetIndirectObject(key.transfer));
        dict->SetAtReference("TR", m_pDocument, key.transfer);
        changed = true;
    }
    if (!key.softMask) {
        dict->SetAtName("SMask", "None");
        // A default state needs no operator as long as nothing has been set that it would have to
        // reset.
        if (!changed && !m_bStickyState)
            return CFX_ByteString();
    } else {
        // The mask's object is reached through this new dictionary, so it is marked here to stay
        // in the document.
        MarkObject(m_pDocument->GetIndirectObject(key.softMask));
        dict->SetAtReference("SMask", m_pDocument, key.softMask);
    }
    FX_DWORD objnum = m_pDocument->AddIndirectObject(std::move(dict));
    key.name = RegisterResource(m_pDocument->GetIndirectObject(objnum), "ExtGState", "Gs%c%d");
    // Cached with its name for the current resources. The cache is emptied along with the other
    // name lists when the target dictionary changes.
    m_StateCache.push_back(key);
    return key.name;
}

// Writes the gs operator for a state, if it needs one. The ctm argument must be the matrix the
// caller has already written with cm for this object, or the identity if it has written none; a
// soft mask lands in the wrong place otherwise.
void PageContentWriter::WriteGeneralStateOperator(CFX_ByteTextBuf& buf,
                                                  const CPDF_GeneralState& state,
                                                  const CFX_Matrix& ctm) {
    CFX_ByteString name = WriteGeneralState(state);
    if (name.IsEmpty())
        return;
    const CPDF_GeneralStateData* gs = state.GetObject();
    // A soft mask's group is placed by the matrix in force when the state was set; set it
    // under that matrix and return to the object's own afterwards.
    CFX_Matrix toMask;
    if (gs && gs->m_pSoftMask) {
        toMask = gs->m_SMaskMatrix;
        // Chosen so that toMask followed by ctm gives the mask's matrix. With an identity mask
        // matrix and an object moved by 50, toMask moves by -50: cm with -50, then gs, then cm
        // with 50.
        toMask.Concat(ctm.GetInverse());
    }
    // A matrix that is nearly singular could not be undone afterwards, so the state is then set
    // under the current matrix.
    bool shift = !toMask.IsIdentity() && std::fabs(toMask.a * toMask.d - toMask.b * toMask.c) > 1e-12f;
    if (shift) {
        AppendMatrix(buf, toMask);
        buf << " cm ";
    }
    buf << "/" << name << " gs\n";
    if (shift) {
        AppendMatrix(buf, toMask.GetInverse());
        buf << " cm\n";
    }
}

// ---- Marked content ----------------------------------------------------------------------

namespace {

// Two items are the same section when they have the same tag and the same dictionary: an
// inline dictionary is copied once per BDC, so its address tells the sections apart.
bool SameSection(const CPDF_ContentMarkItem& a, const CPDF_ContentMarkItem& b) {
    return a.GetName() == b.GetName() && a.GetParamType() == b.GetParamType() && a.GetParam() == b.GetParam();
}

// Content streams cannot hold indirect references: a dictionary with one goes to /Properties.
bool HoldsReference(const CPDF_Object* object, int depth = 0) {
    // Nesting beyond 32 levels is answered as if a reference had been found, which sends the
    // dictionary to /Properties and not into the content stream.
    if (!object || depth > 32)
        return depth > 32;
    if (object->IsReference())
        return true;
    if (const CPDF_Dictionary* dict = object->AsDictionary()) {
        for (const auto& entry : *dict)
            if (HoldsReference(entry.second.get(), depth + 1))
                return true;
    } else if (const CPDF_Array* array = object->AsArray()) {
        for (int i = 0; i < array->GetCount(); ++i)
            if (HoldsReference(array->GetElement(i), depth + 1))
                return true;
    }
    return false;
}

}  // namespace

// Ends the innermost sections until keep of them remain: with three open and keep at 1, two EMC
// are written.
void PageContentWriter::CloseMarks(CFX_ByteTextBuf& buf, MarkedSections& sections, size_t keep) {
    while (sections.open.size() > keep) {
        buf << "\nEMC\n";
        sections.open.pop_back();
    }
}

// Opens a section in one of three forms: BMC without a dictionary, BDC with the dictionary written
// inline, or BDC with a name from /Properties. The item's address is stored, so the page object
// that owns it must live until the section is closed.
void PageContentWriter::OpenMark(CFX_ByteTextBuf& buf, MarkedSections& sections, const CPDF_ContentMarkItem& item) {
    sections.open.push_back(&item);
    std::string tag;
    PDF_AppendName(tag, item.GetName().str());
    CPDF_Dictionary* param = item.GetParam();
    if (!param) {
        buf << "\n" << CFX_ByteString(tag) << " BMC ";
        return;
    }
    if (item.GetParamType() == CPDF_ContentMarkItem::DirectDict && !HoldsReference(param)) {
        std::string inlineDict;
        PDF_SerializeObject(inlineDict, param);
        buf << "\n" << CFX_ByteString(tag) << " " << CFX_ByteString(inlineDict) << " BDC ";
        return;
    }
    FX_DWORD objnum = MakeIndirect(param);
    CFX_ByteString name;
    // Sections that use the same dictionary object share one name, and the counter moves on when a
    // new name is made. OC and MC names draw on the same counter.
    auto it = sections.properties.find(objnum);
    if (it != sections.properties.end()) {
        name = it->second;
    } else {
        // Layers keep the names they always had; other property lists get their own prefix.
        name = CFX_ByteString(item.GetName() == "OC" ? "OC" : "MC") +
               CFX_ByteString(std::to_string(sections.counter++));
        sections.properties[objnum] = name;
    }
    std::string resourceName;
    PDF_AppendName(resourceName, name.str());
    buf << "\n" << CFX_ByteString(tag) << " " << CFX_ByteString(resourceName) << " BDC ";
}

namespace {

// How many leading marks of `marks` are the sections already open.
size_t SharedSections(const std::vector<const CPDF_ContentMarkItem*>& open, const CPDF_ContentMark& marks) {
    const size_t count = static_cast<size_t>(marks.CountItems());
    size_t common = 0;
    // Stops at the first difference, because sections nest: with A, B, C open and marks A, X, C
    // the answer is 1. The later C lies inside X and is another section.
    while (common < count && common < open.size() && SameSection(*open[common], marks.GetItem(int(common))))
        ++common;
    return common;
}

// How many leading marks two objects share.
size_t SharedSections(const CPDF_ContentMark& a, const CPDF_ContentMark& b) {
    const size_t count = static_cast<size_t>(std::min(a.CountItems(), b.CountItems()));
    size_t common = 0;
    while (common < count && SameSection(a.GetItem(int(common)), b.GetItem(int(common))))
        ++common;
    return common;
}

}  // namespace

// Brings the open sections in line with the first count marks: it closes what does not match and
// opens what is missing. With A and B open, marks A, C, D and a count of 2, it closes B and opens
// C, leaving D to the text object.
void PageContentWriter::WriteMarks(CFX_ByteTextBuf& buf,
                                   MarkedSections& sections,
                                   const CPDF_ContentMark& marks,
                                   size_t count) {
    const size_t common = std::min(SharedSections(sections.open, marks), count);
    CloseMarks(buf, sections, common);
    for (size_t i = common; i < count; ++i)
        OpenMark(buf, sections, marks.GetItem(static_cast<int>(i)));
}

// Writes the objects in order and keeps a section open across neighbours that share it. Marks that
// a text has to itself are left for WriteTextObject to open between BT and ET. Returns the
// /Properties dictionary for the names used, which is empty when no section needed one.
std::unique_ptr<CPDF_Dictionary> PageContentWriter::WriteMarkedObjects(CFX_ByteTextBuf& buf,
                                                                       const std::vector<CPDF_PageObject*>& objects) {
    MarkedSections sections;
    for (size_t i = 0; i < objects.size(); ++i) {
        CPDF_PageObject* object = objects[i];
        const CPDF_ContentMark& marks = object->m_ContentMark;
        // Paths, images, shadings and forms have their sections opened in front of them in full;
        // the smaller number is for text.
        size_t outside = static_cast<size_t>(marks.CountItems());
        m_TextMarks.clear();
        if (object->GetType() == CPDF_PageObject::TEXT) {
            // A section stays outside the text if it is open already or the next object goes on
            // with it. For a text marked P and Span before an object marked P alone, outside is 1
            // and Span opens inside BT.
            outside = SharedSections(sections.open, marks);
            if (i + 1 < objects.size())
                outside = std::max(outside, SharedSections(marks, objects[i + 1]->m_ContentMark));
            for (size_t j = outside; j < static_cast<size_t>(marks.CountItems()); ++j)
                m_TextMarks.push_back(&marks.GetItem(static_cast<int>(j)));
        }
        WriteMarks(buf, sections, marks, outside);
        m_pTextSections = &sections;
        WriteObject(buf, object);
        // The pointer leads to a local variable, so it is cleared as soon as the object has been
        // written. The marks go too, in case the text returned early and left them unused.
        m_pTextSections = nullptr;
        m_TextMarks.clear();
    }
    // Sections still open after the last object are closed here, so the stream ends balanced.
    CloseMarks(buf, sections, 0);
    auto props = std::make_unique<CPDF_Dictionary>();
    for (const auto& entry : sections.properties)
        props->SetAtReference(entry.second, m_pDocument, entry.first);
    return props;
}

// ---- Regeneration ------------------------------------------------------------------------

void PageContentWriter::WriteObject(CFX_ByteTextBuf& buf, CPDF_PageObject* object) {
    switch (object->GetType()) {
        case CPDF_PageObject::TEXT:
            WriteTextObject(buf, static_cast<CPDF_TextObject*>(object), false, 0);
            break;
        case CPDF_PageObject::PATH:
            WritePathObject(buf, static_cast<CPDF_PathObject*>(object));
            break;
        case CPDF_PageObject::IMAGE:
            WriteImageObject(buf, static_cast<CPDF_ImageObject*>(object));
            break;
        case CPDF_PageObject::SHADING:
            WriteShadingObject(buf, static_cast<CPDF_ShadingObject*>(object));
            break;
        case CPDF_PageObject::FORM:
            WriteFormObject(buf, static_cast<CPDF_FormObject*>(object));
            break;
    }
}

// Makes the given dictionary the page's resources and the target for new names. The lists of names
// belong to the previous dictionary and are cleared; a stale entry would yield a name the new one
// does not define.
void PageContentWriter::WriteIntoPageResources(CPDF_Dictionary* resources) {
    m_pPage->m_pResources = resources;
    m_pPage->m_pPageResources = resources;
    m_pTargetResources = resources;
    m_ResourceNames.clear();
    m_FontNames.clear();
    m_StateCache.clear();
}

// Replaces the page's content with a new stream written from its objects. The order matters: old
// streams are sorted out while the page still refers to them, colour spaces are saved while the
// old resources are attached, and the objects are written once the new resources are in place.
void PageContentWriter::GenerateContent() {
    if (!m_pPage || !m_pDocument)
        return;
    CPDF_Dictionary* pageDict = m_pPage->GetPageDict();
    if (!pageDict)
        return;

    // 1. Old content: its streams go unless something else still refers to them.
    std::set<FX_DWORD> oldStreams;
    CPDF_Object* contentsEntry = pageDict->GetElement("Contents");
    CPDF_Object* contents = contentsEntry ? contentsEntry->GetDirect() : nullptr;
    if (contents && contents->IsArray()) {
        CPDF_Array* array = contents->AsArray();
        for (int i = 0; i < array->GetCount(); ++i) {
            // Elements are resolved first, so the numbers collected are those of the streams
            // themselves.
            CPDF_Object* element = array->GetElementValue(i);
            if (element && element->IsStream() && element->GetObjNum())
                oldStreams.insert(element->GetObjNum());
        }
    } else if (contents && contents->IsStream() && contents->GetObjNum()) {
        oldStreams.insert(contents->GetObjNum());
    }
    // The page and a separate contents array are about to give up these streams, so their
    // references do not count. Without this exclusion each old stream would look as if it were
    // still in use.
    std::set<const CPDF_Object*> holders{pageDict};
    if (contents && contents->IsArray() && contents->GetObjNum())
        holders.insert(contents);
    std::set<FX_DWORD> kept = ReferencedObjects(m_pDocument, oldStreams, holders);
    // From here contents may point to a destroyed array; the stream numbers collected above are
    // used in its place.
    pageDict->RemoveAt("Contents");
    for (FX_DWORD objnum : oldStreams) {
        if (kept.count(objnum))
            continue;
        // A damaged page may name its content stream as its resources too; the page's
        // objects still read from that dictionary.
        CPDF_Object* stream = m_pDocument->GetIndirectObject(objnum);
        if (stream && m_pPage->m_pResources && stream->GetDict() == m_pPage->m_pResources)
            continue;
        m_pDocument->DeleteIndirectObject(objnum);
    }

    // 2. Named colour spaces of the old resources, for inline images.
    m_SavedColorSpaces.clear();
    // WriteInlineImage looks up its colour space names in this list. It has to be filled before
    // WriteIntoPageResources, after which the page's resources are the new, empty dictionary.
    if (m_pPage->m_pResources) {
        if (CPDF_Dictionary* spaces = m_pPage->m_pResources->GetDictBy("ColorSpace")) {
            for (const auto& entry : *spaces) {
                CPDF_Object* value = entry.second ? entry.second->GetDirect() : nullptr;
                if (value)
                    m_SavedColorSpaces.push_back({entry.first, value->GetObjNum()});
            }
        }
    }

    // 3. New resources. Old resources written directly into the page dictionary are kept as
    // an object of their own: the page's objects still point into them.
    CPDF_Object* oldResources = pageDict->GetElement("Resources");
    // TakeAt removes the entry without destroying it, and the document becomes the owner. An
    // indirect dictionary has an owner already and is left alone.
    if (oldResources && oldResources->IsDictionary() && !oldResources->GetObjNum())
        m_pDocument->AddIndirectObject(pageDict->TakeAt("Resources"));
    FX_DWORD resourcesNum = m_pDocument->AddIndirectObject(std::make_unique<CPDF_Dictionary>());
    CPDF_Object* resourcesObj = resourcesNum ? m_pDocument->GetIndirectObject(resourcesNum) : nullptr;
    CPDF_Dictionary* resources = resourcesObj ? resourcesObj->AsDictionary() : nullptr;
    if (!resources)
        return;  // the document has no object number left
    pageDict->SetAtReference("Resources", m_pDocument, resourcesNum);
    WriteIntoPageResources(resources);

    // 4. Objects inside their marked-content sections (layers, spans with replacement text,
    // structure tags), then the /Properties those sections name.
    CFX_ByteTextBuf buf;
    // Fonts, images and the other named resources are entered in this dictionary while the objects
    // are being written; the section names follow when the last section has been closed.
    resources->SetAt("Properties", WriteMarkedObjects(buf, m_Objects));

    // 6. The new content stream.
    auto stream = NewCompressedStream(buf, std::make_unique<CPDF_Dictionary>());
    FX_DWORD contentNum = m_pDocument->AddIndirectObject(std::move(stream));
    pageDict->SetAtReference("Contents", m_pDocument, contentNum);

    // 7. Everything the new resources reach stays.
    MarkDict(resources);
}

// Adds the first head objects before the existing content and the last tail objects after it,
// without rewriting what lies between. With five objects, a head of 1 and a tail of 2, objects 0,
// 3 and 4 are written. The checks down to the contents entry return false before the page
// dictionary is changed.
bool PageContentWriter::AddContentStreams(int head, int tail) {
    if (!m_pPage || !m_pDocument || head < 0 || tail < 0 || head + tail == 0)
        return false;
    CPDF_Dictionary* pageDict = m_pPage->GetPageDict();
    const int count = int(m_Objects.size());
    // The content after the added part must end where it began: the q it leaves open are
    // closed first, which needs to know them.
    const int openSaves = m_pPage->GetOpenSaveCount();
    // A negative count gives no number of q to close, so a part after the content is refused; a
    // part before it does not depend on the count.
    if (!pageDict || head + tail > count || (tail > 0 && openSaves < 0))
        return false;
    std::vector<CPDF_PageObject*> before(m_Objects.begin(), m_Objects.begin() + head);
    std::vector<CPDF_PageObject*> after(m_Objects.end() - tail, m_Objects.end());
    for (const std::vector<CPDF_PageObject*>* part : {&before, &after}) {
        for (CPDF_PageObject* object : *part) {
            // The added parts are written without section handling, so an object with marks cannot
            // be taken, and the method accepts forms alone.
            if (!object || !object->IsForm() || object->m_ContentMark.CountItems() > 0)
                return false;
        }
    }
    CPDF_Object* contentsEntry = pageDict->GetElement("Contents");
    CPDF_Object* contents = contentsEntry ? contentsEntry->GetDirect() : nullptr;
    // A single content stream must have an object number, because the new array can hold it by
    // reference alone.
    if (contentsEntry && (!contents || (!contents->IsArray() && !(contents->IsStream() && contents->GetObjNum()))))
        return false;

    // Resources of the page's own: names added to resources other pages share (or inherit)
    // would show up there too.
    CPDF_Object* resourcesEntry = pageDict->GetElement("Resources");
    // Direct resources belong to this page and are extended in place. Otherwise a clone is made,
    // which keeps the names that the old content streams still use; RegisterResource picks names
    // around them.
    CPDF_Dictionary* resources = resourcesEntry && resourcesEntry->IsDictionary() && !resourcesEntry->GetObjNum()
                                     ? resourcesEntry->AsDictionary()
                                     : nullptr;
    if (!resources) {
        pageDict->SetAt("Resources", m_pPage->m_pResources ? m_pPage->m_pResources->CloneDictionary()
                                                            : std::make_unique<CPDF_Dictionary>());
        resources = pageDict->GetDictBy("Resources");
        if (!resources)
            return false;
    }
    WriteIntoPageResources(resources);

    CFX_ByteTextBuf first, last;
    for (CPDF_PageObject* object : before)
        WriteObject(first, object);
    if (tail > 0) {
        // Encloses the old content in a q of its own, so that its matrix, clip and colours do not
        // reach the objects added after it. It is needed even when head is 0.
        first << "q\n";
        // What damaged content leaves open is closed first: the part after it stays its own.
        const std::string& closer = m_pPage->GetContentCloser();
        last << "\n";
        last.AppendBlock(closer.data(), closer.size());
        // Runs once more than the number of open saves, and the extra Q closes the q written into
        // the first stream: with 2 left open, three Q are written.
        for (int i = 0; i <= openSaves; ++i)
            last << "Q\n";
        for (CPDF_PageObject* object : after)
            WriteObject(last, object);
    }

    // The new contents: the added streams around the old ones, which keep their numbers.
    auto array = std::make_unique<CPDF_Array>();
    // An empty buffer adds no stream, as happens for the last part when tail is 0.
    auto addStream = [&](const CFX_ByteTextBuf& buf) {
        if (buf.GetSize() == 0)
            return;
        auto stream = NewCompressedStream(buf, std::make_unique<CPDF_Dictionary>());
        const FX_DWORD objnum = m_pDocument->AddIndirectObject(std::move(stream));
        if (objnum)
            array->AddReference(m_pDocument, objnum);
    };
    addStream(first);
    if (contents && contents->IsArray()) {
        const CPDF_Array* old = contents->AsArray();
        for (int i = 0; i < old->GetCount(); ++i) {
            if (const CPDF_Object* element = old->GetElement(i))
                array->Add(element->Clone());
        }
    } else if (contents) {
        array->AddReference(m_pDocument, contents->GetObjNum());
    }
    addStream(last);
    pageDict->SetAt("Contents", std::move(array));
    // A part after the old content ends with every q closed.
    if (tail > 0) {
        // The page now ends balanced. Without this, a second call would write Q for saves that are
        // closed already.
        m_pPage->SetOpenSaveCount(0);
        m_pPage->ClearContentCloser();
    }
    // Marked last, when the names for the added objects are in the dictionary.
    MarkDict(resources);
    return true;
}
