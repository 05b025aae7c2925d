// Page content writer: text, path, image, shading and form objects.
#include <cmath>
#include <unordered_map>
#include <vector>

#include "engine/font/cpdf_font.h"
#include "engine/page/cpdf_colorspace.h"
#include "engine/page/cpdf_graphicstates.h"
#include "engine/page/cpdf_image.h"
#include "engine/page/cpdf_page.h"
#include "engine/page/cpdf_pageobject.h"
#include "engine/page/cpdf_pattern.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_name.h"
#include "engine/parser/cpdf_reference.h"
#include "engine/parser/cpdf_stream.h"
#include "engine/parser/cpdf_string.h"
#include "engine/writer/cpdf_objectwriter.h"
#include "engine/writer/cpdf_syntaxwriter.h"
#include "engine_ext/fonts/qfontsubset.h"
#include "engine_ext/writer/pagecontentwriter.h"

namespace {

// A zero TJ adjustment moves nothing, and an infinity or NaN has no form as a PDF number, so the
// text writers below leave both out of their arrays.
bool IsUsableNumber(float v) {
    return v != 0 && std::isfinite(v);
}

// Writes the bytes as a PDF hex string, high half first: the bytes 4A 05 become <4A05>. Codes that
// happen to be parentheses, backslashes or zero bytes need no escaping in this form. Empty input
// gives <>.
void AppendHexBytes(CFX_ByteTextBuf& buf, const CFX_ByteString& bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    buf << '<';
    for (int i = 0; i < bytes.GetLength(); ++i) {
        uint8_t b = bytes.GetAt(i);
        buf << kDigits[b >> 4] << kDigits[b & 0xF];
    }
    buf << '>';
}

// Inline-image keys and their short forms.
CFX_ByteString AbbreviateInlineKey(const CFX_ByteString& key) {
    static const char* const kPairs[][2] = {
        {"BitsPerComponent", "BPC"}, {"ColorSpace", "CS"}, {"Decode", "D"},    {"DecodeParms", "DP"},
        {"Filter", "F"},             {"Height", "H"},      {"ImageMask", "IM"}, {"Interpolate", "I"},
        {"Width", "W"}};
    for (const auto& pair : kPairs) {
        if (key == pair[0])
            return pair[1];
    }
    // Keys without a pair, and keys that are short already, come back unchanged: Width gives W,
    // and W gives W too. InlineValueText relies on this for names that are not keys.
    return key;
}

// The text form of a value inside an inline-image dictionary: strings are escaped, names
// that spell a full key are shortened like keys.
CFX_ByteString InlineValueText(const CPDF_Object* value) {
    std::string out;
    if (value->IsName()) {
        PDF_AppendName(out, AbbreviateInlineKey(value->GetString()).str());
        return CFX_ByteString(out);
    }
    if (value->IsString()) {
        // The length goes along with the pointer, so a string that holds zero bytes is written in
        // full.
        const CFX_ByteString& raw = value->AsString()->GetRawString();
        PDF_AppendLiteralString(out, raw.c_str(), raw.GetLength());
        return CFX_ByteString(out);
    }
    PDF_SerializeObject(out, value);
    return CFX_ByteString(out);
}

}  // namespace

// ---- Text -------------------------------------------------------------------------------------

void PageContentWriter::WriteGlyph(CFX_ByteTextBuf& buf,
                                   CPDF_TextObject* text,
                                   QFontSubset* subset,
                                   uint32_t code,
                                   uint32_t unicode) {
    // With a subset, the code written is the glyph number the subset returns, as four hex digits:
    // glyph 43 becomes <002B>. The cast keeps the low 16 bits, which is what four digits can hold.
    if (subset) {
        char hex[5];
        int glyph = subset->AddGlyph(code, unicode);
        buf << '<' << ToHex(static_cast<unsigned short>(glyph), hex) << '>';
        return;
    }
    CFX_ByteString bytes;
    CPDF_Font* font = text->m_TextState.GetFont();
    if (font) {
        font->AppendChar(bytes, code);
    } else {
        // Without a loaded font: one byte for simple fonts, two for composite ones.
        const CPDF_TextStateData* ts = text->m_TextState.GetObject();
        // The code 0x41 becomes <41> for a simple font and <0041> for a Type0 font. A code above
        // 0xFF takes two bytes in either case, so its high part is not lost.
        bool composite = ts && ts->m_pFontDict && ts->m_pFontDict->GetStringBy("Subtype") == "Type0";
        if (composite || code > 0xFF)
            bytes.str() += static_cast<char>((code >> 8) & 0xFF);
        bytes.str() += static_cast<char>(code & 0xFF);
    }
    AppendHexBytes(buf, bytes);
}

// Tries to write a text with per-character positions as one TJ array. It works out where the
// font's advances would carry the next character, compares that with the stored position and
// writes the difference as an adjustment. When it returns false, nothing has been added to buf, so
// WriteTextObject can fall back to one Tj per character.
bool PageContentWriter::WritePlacedRun(CFX_ByteTextBuf& buf, CPDF_TextObject* text, QFontSubset* subset) {
    const CPDF_TextStateData* ts = text->m_TextState.GetObject();
    CPDF_Font* font = ts ? ts->m_pFont : nullptr;
    // The size test that follows is written as a negation so that a NaN size is refused along with
    // one near zero. The size is a divisor further down.
    const int count = text->CountChars();
    // A font written as a subset has the subset's advances, not those the places came from.
    if (subset || !font || count < 1 || text->IsVertWriting() || !text->GetVertOffsets().empty() ||
        !(std::fabs(ts->m_FontSize) > 1e-3f))
        return false;
    // Without vertical offsets every character stands on the baseline; its origin is the stored
    // position of the item before it.
    std::vector<uint32_t> codes;
    std::vector<float> xs;
    for (int i = 0; i < text->CountItems(); ++i) {
        if (text->GetItemCode(i) == CPDF_TextObject::kKerningCode)
            continue;
        codes.push_back(text->GetItemCode(i));
        // Kerning entries are skipped for both lists, so they stay parallel: xs[i] is the origin
        // of codes[i] along the baseline.
        xs.push_back(i > 0 ? text->GetItemPos(i - 1) : 0);
    }
    const float size = ts->m_FontSize;
    CFX_ByteString run;
    buf << '[';
    for (int i = 0; i < int(codes.size()); ++i) {
        font->AppendChar(run, codes[i]);
        // The last character has no successor to place, so its advance is not needed.
        if (i + 1 == int(codes.size()))
            break;
        // Widths are in thousandths of the font size: a width of 500 at size 10 gives 5 units, to
        // which the character spacing is added as it stands.
        float advance = text->GetCharWidth(codes[i]) * size / 1000 + ts->m_CharSpace;
        // PDF applies word spacing to the single-byte code 32 and not to a two-byte code of the
        // same value. Counting it for the latter would shift the next character by the word space.
        if (codes[i] == 32 && font->GetCharSize(codes[i]) == 1)
            advance += ts->m_WordSpace;
        // A positive number moves the next character back, in thousandths of the font size.
        // The first character stands at the text's origin, as the one-by-one form writes it.
        const float adjust = ((i == 0 ? 0 : xs[i]) + advance - xs[i + 1]) * 1000 / size;
        // With size 10, an advance of 5 and the next origin at 5.2, adjust is (0 + 5 - 5.2) * 1000
        // / 10 = -20, which pushes the next character 0.2 units forward. Smaller differences than
        // 0.01 are dropped, so characters that follow the font's own widths stay together in one
        // string.
        if (std::fabs(adjust) >= 0.01f && IsUsableNumber(adjust)) {
            AppendHexBytes(buf, run);
            run = CFX_ByteString();
            buf << adjust;
        }
    }
    // The run still holds the characters since the last adjustment, which the loop leaves
    // unwritten.
    AppendHexBytes(buf, run);
    buf << "]TJ\n";
    return true;
}

// Writes one text object, to be shown or, with clipMode, as part of a clip. Shown text is wrapped
// in q and Q. Clip text is not, because a Q would undo the clip it has just added; the caller's
// own q must bound it. The early returns come before the first operator, so q and Q stay balanced.
void PageContentWriter::WriteTextObject(CFX_ByteTextBuf& buf, CPDF_TextObject* text, bool clipMode, int depth) {
    const CPDF_TextStateData* ts = text ? text->m_TextState.GetObject() : nullptr;
    if (!ts)
        return;
    CPDF_Font* font = ts->m_pFont;
    // The loaded font's dictionary comes first; the one in the text state serves when no font was
    // loaded.
    CPDF_Dictionary* fontDict = font ? font->GetFontDict() : ts->m_pFontDict;
    if (!fontDict)
        return;

    // 1. Subset of a font the system built from a font file.
    QFontSubset* subset = nullptr;
    if (font && font->IsSubsetOnSave() && m_pCollection && font->GetFace()) {
        // The font's object number is the key, so texts in the same font share one subset and
        // their glyphs gather in it across objects.
        unsigned int key = MakeIndirect(fontDict);
        subset = m_pCollection->value(key, nullptr);
        if (!subset) {
            // The new subset is handed to the collection and stays there after this text is
            // written. Nothing in this method frees it.
            subset = new QFontSubset(font->GetFace(), key);
            subset->SetEmbed(true);
            m_pCollection->insert(key, subset);
        }
    }
    // 2. Nothing to show.
    const int count = text->CountChars();
    if (count == 0)
        return;
    // 3. Font resource.
    FX_DWORD fontNum = MakeIndirect(fontDict);
    if (!fontNum)
        return;
    CFX_ByteString fontName;
    // Names are looked up by object number among those given under the current resources, so a
    // font is registered and marked at its first use there and reused afterwards.
    for (const NamedObject& entry : m_FontNames) {
        if (entry.objnum == fontNum)
            fontName = entry.name;
    }
    if (fontName.IsEmpty()) {
        fontName = RegisterResource(fontDict, "Font", "F%c%d");
        if (fontName.IsEmpty())
            return;
        CPDF_Object* registered = m_pDocument->GetIndirectObject(fontNum);
        MarkDict(registered ? registered->GetDict() : fontDict);
        m_FontNames.push_back({fontName, fontNum});
    }
    // 4.-7. State.
    if (!clipMode)
        buf << "q\n";
    if (!text->m_ClipPath.IsNull() && depth <= 1)
        WriteClipPath(buf, text->m_ClipPath, depth);
    WriteColorState(buf, text->m_ColorState);
    // No cm has been written for this text yet, so a soft mask is placed against the identity.
    WriteGeneralStateOperator(buf, text->m_GeneralState, CFX_Matrix());

    // Stroked text is stroked with the line width of the space the text was shown in: keep
    // that space's scale and write the text matrix relative to it.
    int mode = ts->m_TextMode;
    CFX_Matrix textMatrix = text->GetTextMatrix();
    // Render modes 1, 2, 5 and 6 include a stroke. Filled glyphs do not depend on the line width,
    // so the other modes keep the plain text matrix.
    const bool strokes = mode == 1 || mode == 2 || mode == 5 || mode == 6;
    // The stored array runs a, c, b, d while the constructor takes a, b, c, d, hence the swapped
    // middle indexes. The translation is left at zero because it has no effect on the line width.
    CFX_Matrix ctm(ts->m_CTM[0], ts->m_CTM[2], ts->m_CTM[1], ts->m_CTM[3], 0, 0);
    if (!clipMode && strokes && !ctm.IsIdentity() && std::fabs(ctm.a * ctm.d - ctm.b * ctm.c) > 1e-12f) {
        AppendMatrix(buf, ctm);
        buf << " cm\n";
        // The two matrices must multiply back to the original one. With a scale of 2 and a text
        // matrix of 2 0 0 2 100 50, the cm is 2 0 0 2 0 0 and the Tm becomes 1 0 0 1 50 25: the
        // glyphs land where they were, and a line width of 1 strokes 2 units wide.
        textMatrix.Concat(ctm.GetInverse());
    }

    // 8. Font and size.
    buf << "BT\n/" << fontName << ' ' << ts->m_FontSize << " Tf\n";
    // 9. Render mode. Clip text only adds to the clip: its painting was written as an object
    // of its own where it was shown.
    if (clipMode) {
        // Mode 7 adds the glyphs to the clip without painting them; the clip takes effect at ET.
        buf << 7 << " Tr ";
        // No Q follows the 7 here, so the flag makes the next shown text write its own mode, even
        // when that is 0.
        m_bStickyTextMode = true;
    } else if ((mode != 0 && mode != 4) || m_bStickyTextMode) {
        // Modes 0 and 4 normally go without Tr: 0 is the initial mode, and the clipping part of 4
        // would end with this object's Q. They are written out while the flag is set, to replace a
        // mode that may still be in force.
        buf << mode << " Tr ";
        const CFX_GraphStateData* graph = text->m_GraphState.GetObject();
        CFX_GraphStateData defaults;
        if (!graph)
            graph = &defaults;
        buf << static_cast<int>(graph->m_LineWidth) << " w ";
        WriteGraphState(buf, graph);
        m_bStickyTextMode = mode != 0 && mode != 4;
    }
    // 10.-11. Spacing and matrix.
    buf << ts->m_CharSpace << " Tc " << ts->m_WordSpace << " Tw ";
    AppendMatrix(buf, textMatrix);
    buf << " Tm\n";
    // Sections of this object alone open inside the text object.
    MarkedSections* sections = clipMode ? nullptr : m_pTextSections;
    // WriteMarkedObjects leaves here the marks that belong to this text and not to its neighbours.
    // Swapping them out empties the member, so a later text cannot open them again.
    std::vector<const CPDF_ContentMarkItem*> ownMarks;
    if (sections)
        ownMarks.swap(m_TextMarks);
    // Remembers how many sections were open before BT. CloseMarks goes back to this depth before
    // ET, because marked content begun inside a text object has to end inside it.
    const size_t outside = sections ? sections->open.size() : 0;
    for (const CPDF_ContentMarkItem* item : ownMarks)
        OpenMark(buf, *sections, *item);

    // 12. Characters.
    if (text->IsPerCharPlacement() && WritePlacedRun(buf, text, subset)) {
        // Written as one run.
    } else if (text->IsPerCharPlacement()) {
        uint32_t code = 0;
        float kerning = 0, x = 0, y = 0, prevX = 0, prevY = 0;
        uint32_t unicode = 0;
        bool first = true;
        for (int item = 0; item < text->CountItems(); ++item) {
            if (text->GetItemCode(item) == CPDF_TextObject::kKerningCode)
                continue;
            text->GetItemCharInfo(item, &code, &kerning, &unicode, &x, &y);
            if (first) {
                WriteGlyph(buf, text, subset, code, text->GetCharUnicodes().empty() ? unicode : text->GetCharUnicode(item));
                first = false;
            } else {
                // Td counts from the start of the previous line, not from where the last glyph
                // ended, so the difference of two stored origins is the right operand. Characters
                // at x 0, 6 and 13 give offsets of 6 and then 7. The first character needs no Td:
                // it stands at the Tm origin.
                buf << (x - prevX) << ' ' << (y - prevY) << " Td ";
                WriteGlyph(buf, text, subset, code, unicode);
            }
            buf << "Tj\n";
            prevX = x;
            prevY = y;
        }
    } else {
        buf << '[';
        for (int item = 0; item < text->CountItems(); ++item) {
            if (text->GetItemCode(item) == CPDF_TextObject::kKerningCode)
                continue;
            uint32_t code = 0, unicode = 0;
            float kerning = 0, x = 0, y = 0;
            text->GetItemCharInfo(item, &code, &kerning, &unicode, &x, &y);
            const uint32_t slot = text->GetCharUnicode(item);
            WriteGlyph(buf, text, subset, code, slot ? slot : unicode);
            // The number follows its glyph and adjusts the gap to the next one.
            if (IsUsableNumber(kerning))
                buf << kerning;
        }
        buf << "]TJ\n";
    }
    if (sections)
        CloseMarks(buf, *sections, outside);
    // 13.
    buf << "ET\n";
    if (!clipMode)
        buf << "Q\n";
}

// ---- Path -------------------------------------------------------------------------------------

void PageContentWriter::WritePathObject(CFX_ByteTextBuf& buf, CPDF_PathObject* path) {
    // A path that is neither filled nor stroked leaves no mark, so its clip and state are not
    // written either.
    if (path->m_FillType == FXFILL_NONE && !path->m_bStroke)
        return;
    buf << "q ";
    // The clip goes before the cm, so its coordinates are read in the surrounding space. After the
    // cm the path's matrix would move it as well.
    WriteClipPath(buf, path->m_ClipPath, 0);
    AppendMatrix(buf, path->m_Matrix);
    buf << " cm ";
    // By now the path's cm is in force, so its matrix is passed along for a soft mask to be placed
    // from.
    WriteGeneralStateOperator(buf, path->m_GeneralState, path->m_Matrix);
    WriteColorState(buf, path->m_ColorState);
    if (const CFX_GraphStateData* graph = path->m_GraphState.GetObject())
        WriteGraphState(buf, graph);
    WritePath(buf, &path->m_Path);
    // S strokes, f fills and B does both; the starred forms use the even-odd rule in place of
    // nonzero winding.
    if (path->m_bStroke && path->m_FillType == FXFILL_NONE)
        buf << "S\n";
    else if (path->m_bStroke)
        buf << (path->m_FillType == FXFILL_WINDING ? "B\n" : "B*\n");
    else
        buf << (path->m_FillType == FXFILL_WINDING ? "f\n" : "f*\n");
    buf << "Q\n";
}

// ---- Images -----------------------------------------------------------------------------------

void PageContentWriter::WriteImageObject(CFX_ByteTextBuf& buf, CPDF_ImageObject* image) {
    const CFX_Matrix& m = image->m_Matrix;
    // An image is a unit square under its matrix. If either side collapses, as the height does in
    // 100 0 0 0 20 30, it covers no area and is left out.
    if ((m.a == 0 && m.b == 0) || (m.c == 0 && m.d == 0))
        return;
    if (!image->m_pImage)
        return;
    if (image->m_pImage->IsInline()) {
        WriteInlineImage(buf, image);
        return;
    }
    CPDF_Stream* stream = image->m_pImage->GetStream();
    if (!stream)
        return;
    buf << "q ";
    // This comes before the image's cm, so the state is set against the identity; moving it below
    // the cm would need the image's matrix here.
    WriteGeneralStateOperator(buf, image->m_GeneralState, CFX_Matrix());
    WriteClipPath(buf, image->m_ClipPath, 0);
    AppendMatrix(buf, m);
    buf << " cm ";
    WriteColorState(buf, image->m_ColorState);
    CFX_ByteString name = RegisterResource(stream, "XObject", "Im%c%d");
    buf << "/" << name << " Do Q\n";
    MarkImage(image);
}

// Writes the image as q, BI, dictionary, ID, data, EI and Q. If its dictionary names a colour
// space of the old resources, that space is then entered in the current resources, so that the
// name can still be resolved.
void PageContentWriter::WriteInlineImage(CFX_ByteTextBuf& buf, CPDF_ImageObject* image) {
    CPDF_Dictionary* dict = image->m_pImage->GetInlineDict();
    CPDF_Stream* stream = image->m_pImage->GetStream();
    if (!dict || !stream)
        return;
    buf << "q ";
    // An image mask paints in the fill colour, and the stroke colour plays no part in drawing an
    // image, so the latter is not written.
    if (!image->m_ColorState.IsNull())
        WriteColor(buf, *image->m_ColorState.GetFillColor(), true, false);
    // Alpha and blend mode reach inline images as they reach any other image.
    WriteGeneralStateOperator(buf, image->m_GeneralState, CFX_Matrix());
    WriteClipPath(buf, image->m_ClipPath, 0);
    AppendMatrix(buf, image->m_Matrix);
    buf << " cm\nBI\n";
    WriteInlineImageDict(buf, dict);
    buf << "ID\n";
    // The bytes go out still encoded, as the stream holds them, so they must match the filter
    // entries that WriteInlineImageDict has just written.
    buf.AppendBlock(stream->GetRawData(), stream->GetRawSize());
    buf << "\n EI Q\n";

    // A colour space named in the page's old resources comes along.
    CPDF_Object* space = dict->GetElementValue("ColorSpace");
    // The dictionary may use the long or the short key; the long one is tried first.
    if (!space)
        space = dict->GetElementValue("CS");
    if (!space || !space->IsName())
        return;
    CFX_ByteString spaceName = space->GetString();
    // GenerateContent fills this list before it replaces the page's resources, so it pairs the old
    // names with the object numbers behind them.
    for (const NamedObject& saved : m_SavedColorSpaces) {
        if (saved.name != spaceName)
            continue;
        CPDF_Object* object = saved.objnum ? m_pDocument->GetIndirectObject(saved.objnum) : nullptr;
        if (!object)
            break;
        CPDF_Dictionary* resources = CurrentResources();
        if (!resources)
            break;
        CPDF_Dictionary* spaces = resources->GetDictBy("ColorSpace");
        if (!spaces) {
            resources->SetAt("ColorSpace", std::make_unique<CPDF_Dictionary>());
            spaces = resources->GetDictBy("ColorSpace");
        }
        for (const auto& entry : *spaces) {
            const CPDF_Object* value = entry.second.get();
            if (value && value->IsReference() && value->AsReference()->GetRefObjNum() == saved.objnum)
                return;
        }
        // The name must stay as it was, because the dictionary written above already uses it.
        spaces->SetAtReference(spaceName, m_pDocument, saved.objnum);
        MarkObject(object);
        break;
    }
}

// Writes the entries with short keys and calls itself for nested dictionaries, so the keys inside
// DecodeParms pass through the same table.
void PageContentWriter::WriteInlineImageDict(CFX_ByteTextBuf& buf, const CPDF_Dictionary* dict) {
    for (const auto& entry : *dict) {
        const CFX_ByteString& fullKey = entry.first;
        // Both entries belong to image streams: an inline image needs no Subtype, and its Length
        // would describe the stream object it is not written as.
        if (fullKey == "Subtype" || fullKey == "Length")
            continue;
        const CPDF_Object* value = entry.second.get();
        if (!value)
            continue;
        CFX_ByteString key = AbbreviateInlineKey(fullKey);
        switch (value->GetType()) {
            case CPDF_Object::BOOLEAN:
            case CPDF_Object::NUMBER:
            case CPDF_Object::STRING:
            case CPDF_Object::REFERENCE:
                buf << "/" << key << " " << InlineValueText(value) << "\n";
                break;
            case CPDF_Object::NAME:
                buf << "/" << key << " " << InlineValueText(value) << "\n";
                break;
            case CPDF_Object::ARRAY: {
                const CPDF_Array* array = value->AsArray();
                buf << "/" << key << "[";
                for (int i = 0; i < array->GetCount(); ++i) {
                    const CPDF_Object* element = array->GetElement(i);
                    // Null elements are skipped, so the written array can be shorter than the
                    // stored one.
                    if (element)
                        buf << " " << InlineValueText(element);
                }
                buf << "]\n";
                break;
            }
            case CPDF_Object::DICTIONARY:
                buf << "/" << key << "<< ";
                WriteInlineImageDict(buf, value->AsDictionary());
                buf << ">>\n";
                break;
            default:
                break;
        }
    }
}

// ---- Shading ----------------------------------------------------------------------------------

void PageContentWriter::WriteShadingObject(CFX_ByteTextBuf& buf, CPDF_ShadingObject* shading) {
    CPDF_Object* shadingObj = shading->m_pShading ? shading->m_pShading->GetShadingObject() : nullptr;
    if (!shadingObj)
        return;
    buf << "q ";
    WriteClipPath(buf, shading->m_ClipPath, 0);
    // The clip and the state both precede the cm, so they are set in the surrounding space, and
    // the shading's matrix then applies to the sh operator.
    WriteGeneralStateOperator(buf, shading->m_GeneralState, CFX_Matrix());
    AppendMatrix(buf, shading->m_Matrix);
    buf << " cm\n";
    CFX_ByteString name = RegisterResource(shadingObj, "Shading", "Sh%c%d");
    MarkObject(shadingObj);
    buf << "/" << name << " sh Q\n";
}

// ---- Forms ------------------------------------------------------------------------------------

void PageContentWriter::RegenerateForm(CPDF_FormObject* form) {
    // Rewrites a changed form from its objects in three stages. It sets the writer's naming state
    // aside, writes the objects against a new resource dictionary, then restores the state and
    // stores the result either in the form's own stream or in a copy.
    CPDF_Form* inner = form->m_pForm.get();
    CPDF_Stream* stream = inner->GetFormStream();
    CPDF_Dictionary* formDict = stream->GetDict();

    // The objects inside are written with names of the form's own resources, so the form keeps
    // working wherever else it is shown.
    CPDF_Dictionary* savedTarget = m_pTargetResources;
    // RegisterResource finds names by object number alone. With the page's lists still in place it
    // would return a name from the page's dictionary, which the form's new resources do not hold.
    // m_DirectCopies stays, since object numbers hold for the whole document.
    std::vector<NamedObject> savedNames = std::move(m_ResourceNames);
    std::vector<NamedObject> savedFonts = std::move(m_FontNames);
    std::vector<GeneralStateCacheEntry> savedStates = std::move(m_StateCache);
    m_ResourceNames.clear();
    m_FontNames.clear();
    m_StateCache.clear();
    auto resources = std::make_unique<CPDF_Dictionary>();
    FX_DWORD resourcesNum = m_pDocument->AddIndirectObject(std::move(resources));
    CPDF_Object* resourcesObj = resourcesNum ? m_pDocument->GetIndirectObject(resourcesNum) : nullptr;
    // The target has not been switched yet, so putting the three lists back is enough to leave the
    // writer as it was.
    if (!resourcesObj || !resourcesObj->AsDictionary()) {
        m_ResourceNames = std::move(savedNames);
        m_FontNames = std::move(savedFonts);
        m_StateCache = std::move(savedStates);
        return;
    }
    m_pTargetResources = resourcesObj->AsDictionary();

    CFX_ByteTextBuf content;
    std::vector<CPDF_PageObject*> objects;
    for (const auto& object : *inner->GetPageObjectList()) {
        if (object)
            objects.push_back(object.get());
    }
    std::unique_ptr<CPDF_Dictionary> properties = WriteMarkedObjects(content, objects);
    if (properties->GetCount())
        m_pTargetResources->SetAt("Properties", std::move(properties));
    // Restored before the test for other users below, because CurrentResources() has to mean the
    // resources of whatever draws this form again.
    m_pTargetResources = savedTarget;
    m_ResourceNames = std::move(savedNames);
    m_FontNames = std::move(savedFonts);
    m_StateCache = std::move(savedStates);

    // A stream that something else also shows stays as it is; this object gets its own copy.
    CPDF_Stream* target = stream;
    // The drawing side's current resources are excluded from the search: an entry there may be the
    // one this same writer made for the form.
    if (stream->GetObjNum() && IsObjectReferenced(m_pDocument, stream->GetObjNum(), CurrentResources())) {
        auto copy = std::make_unique<CPDF_Stream>(nullptr, 0, formDict->CloneDictionary());
        FX_DWORD copyNum = m_pDocument->AddIndirectObject(std::move(copy));
        target = m_pDocument->GetIndirectObject(copyNum)->AsStream();
        auto parsed = std::make_shared<CPDF_Form>(m_pDocument, inner->m_pPageResources, target);
        // Data and resources have to be in place before ParseContent, which builds the copy's
        // objects from them.
        target->SetData(content.GetBuffer(), content.GetSize());
        target->GetDict()->SetAtReference("Resources", m_pDocument, resourcesNum);
        parsed->m_pResources = target->GetDict()->GetDictBy("Resources");
        CPDF_ParseOptions options;
        parsed->ParseContent(nullptr, nullptr, nullptr, &options);
        // The object now holds the copy, and inner may have lost its last owner, so inner and the
        // objects gathered from it must not be used after this. WriteFormObject fetches the stream
        // again for the same reason.
        form->m_pForm = parsed;
    } else {
        target->SetData(content.GetBuffer(), content.GetSize());
        // The form's objects still point into its old resources: keep them alive.
        CPDF_Object* oldResources = target->GetDict()->GetElement("Resources");
        // Resources written directly in the form's dictionary would be destroyed when the entry is
        // replaced. Handing them to the document keeps the pointers to them valid.
        if (oldResources && oldResources->IsDictionary() && !oldResources->GetObjNum())
            m_pDocument->AddIndirectObject(target->GetDict()->TakeAt("Resources"));
        target->GetDict()->SetAtReference("Resources", m_pDocument, resourcesNum);
        inner->m_pResources = target->GetDict()->GetDictBy("Resources");
    }
    MarkObject(m_pDocument->GetIndirectObject(resourcesNum));
    // With the flag cleared, writing the form again takes the unchanged path and does not rebuild
    // it.
    form->SetFormChanged(false);
}

// Draws a form with Do. A changed form is rebuilt first; an unchanged one is completed with the
// resources it was read with. Both happen before the stream is marked and registered, since
// rebuilding may put another stream in its place.
void PageContentWriter::WriteFormObject(CFX_ByteTextBuf& buf, CPDF_FormObject* form) {
    CPDF_Form* inner = form->m_pForm.get();
    CPDF_Stream* stream = inner ? inner->GetFormStream() : nullptr;
    if (!stream)
        return;
    CPDF_Dictionary* formDict = stream->GetDict();
    MarkEntryAsDict(formDict, "Group");
    MarkEntryAsDict(formDict, "PieceInfo");
    if (form->IsFormChanged()) {
        RegenerateForm(form);
        stream = form->m_pForm->GetFormStream();
        formDict = stream->GetDict();
    } else {
        // A form without resources of its own uses those of the page that draws it (older
        // files rely on that). The page gets new resources holding only what its own objects
        // use, so the form is given the ones it was read with.
        if (!formDict->GetDictBy("Resources") && inner->m_pResources) {
            if (inner->m_pResources->GetObjNum())
                formDict->SetAtReference("Resources", m_pDocument, inner->m_pResources->GetObjNum());
            else
                formDict->SetAt("Resources", inner->m_pResources->CloneDictionary());
        }
        // A form whose own resources lack names its content takes from the page's (read that
        // way, as readers do) keeps them: the page's resources are written anew under new names.
        CPDF_Dictionary* own = formDict->GetDictBy("Resources");
        const CPDF_Dictionary* page = inner->m_pPageResources;
        // When both are the same dictionary there is nothing to bring over.
        if (own && page && own != page) {
            for (const char* category :
                 {"Font", "XObject", "ExtGState", "ColorSpace", "Pattern", "Shading", "Properties"}) {
                const CPDF_Dictionary* from = page->GetDictBy(category);
                if (!from)
                    continue;
                CPDF_Dictionary* to = own->GetDictBy(category);
                for (const auto& entry : *from) {
                    // The form's own entry wins over a page entry of the same name, as it does
                    // when the content is read.
                    if (to && to->KeyExist(entry.first))
                        continue;
                    if (!to) {
                        own->SetAt(category, std::make_unique<CPDF_Dictionary>());
                        to = own->GetDictBy(category);
                    }
                    // A clone leaves the page's dictionary intact, and for a reference it repeats
                    // the reference, not the object behind it.
                    to->SetAt(entry.first, entry.second->Clone());
                }
            }
        }
        MarkEntryAsDict(formDict, "Resources");
    }
    MarkObject(stream);

    bool clipped = !form->m_ClipPath.IsNull();
    if (clipped) {
        buf << "q ";
        WriteClipPath(buf, form->m_ClipPath, 0);
    }
    // The object's matrix includes the form's own /Matrix, which Do applies again.
    CFX_Matrix placement = form->m_FormMatrix;
    CFX_Matrix own = formDict->GetMatrixBy("Matrix");
    // The written matrix is the inverse of /Matrix followed by the object's matrix. With /Matrix
    // scaling by 2 and an object matrix of 2 0 0 2 10 20, the placement is 1 0 0 1 10 20. A
    // /Matrix that is nearly singular has no usable inverse, so the object's matrix is then
    // written unchanged.
    if (!own.IsIdentity() && std::fabs(own.a * own.d - own.b * own.c) > 1e-12f) {
        CFX_Matrix inverse = own.GetInverse();
        inverse.Concat(form->m_FormMatrix);
        placement = inverse;
    }
    buf << "q ";
    AppendMatrix(buf, placement);
    buf << " cm ";
    // Written after the cm, so the placement is the matrix in force for a soft mask.
    WriteGeneralStateOperator(buf, form->m_GeneralState, placement);
    // Content inside the form may paint in the colours it inherits.
    WriteColorState(buf, form->m_ColorState);
    CFX_ByteString name = RegisterResource(stream, "XObject", "Form%c%d");
    buf << "/" << name << " Do Q\n";
    if (clipped)
        buf << "Q ";
}

// ---- Stream deletion --------------------------------------------------------------------------

namespace {

// Adds to found the wanted numbers that this object refers to. References are noted and not
// followed, so the walk cannot run in circles through indirect objects; the caller has to visit
// each of those itself. An object in except is skipped together with the direct objects inside it.
void CollectReferences(const CPDF_Object* object,
                       const std::set<FX_DWORD>& wanted,
                       const std::set<const CPDF_Object*>& except,
                       std::set<FX_DWORD>& found,
                       int depth) {
    if (!object || depth > 64 || except.count(object))
        return;
    switch (object->GetType()) {
        case CPDF_Object::REFERENCE: {
            FX_DWORD n = object->AsReference()->GetRefObjNum();
            if (wanted.count(n))
                found.insert(n);
            break;
        }
        case CPDF_Object::ARRAY: {
            const CPDF_Array* array = object->AsArray();
            for (int i = 0; i < array->GetCount(); ++i)
                CollectReferences(array->GetElement(i), wanted, except, found, depth + 1);
            break;
        }
        case CPDF_Object::DICTIONARY:
            for (const auto& entry : *object->AsDictionary())
                CollectReferences(entry.second.get(), wanted, except, found, depth + 1);
            break;
        case CPDF_Object::STREAM:
            // A stream can hold references in its dictionary alone; its data is not searched.
            CollectReferences(object->GetDict(), wanted, except, found, depth + 1);
            break;
        default:
            break;
    }
}

}  // namespace

namespace {

// Every object reference found in the object (and the direct objects inside it).
void CollectAllReferences(const CPDF_Object* object, std::vector<FX_DWORD>& found, int depth) {
    if (!object || depth > 64)
        return;
    switch (object->GetType()) {
        // Repeated references are kept, so one holder can appear more than once for the same
        // target. ReferencedObjects filters that out when it reads the holders.
        case CPDF_Object::REFERENCE: found.push_back(object->AsReference()->GetRefObjNum()); break;
        case CPDF_Object::ARRAY: {
            const CPDF_Array* array = object->AsArray();
            for (int i = 0; i < array->GetCount(); ++i)
                CollectAllReferences(array->GetElement(i), found, depth + 1);
            break;
        }
        case CPDF_Object::DICTIONARY:
            for (const auto& entry : *object->AsDictionary())
                CollectAllReferences(entry.second.get(), found, depth + 1);
            break;
        case CPDF_Object::STREAM: CollectAllReferences(object->GetDict(), found, depth + 1); break;
        default: break;
    }
}

}  // namespace

// Which objects held references to which, as the document stood when the index was made: an
// answer rechecks the holders it names and reads every object made since in full, so it is
// exact for references that existed then or were added in new objects.
struct ReferenceIndex {
    CPDF_Document* document = nullptr;
    // The highest object number when the index was built. Objects numbered above it are not in
    // holders and have to be read in full.
    FX_DWORD lastIndexed = 0;
    bool built = false;
    std::unordered_map<FX_DWORD, std::vector<FX_DWORD>> holders;  // 0 stands for the trailer

    // Turns the references around: if object 7 refers to 3 and 9, then 7 is added under both 3 and
    // 9. Questions about a target can then go straight to its holders.
    void Build() {
        built = true;
        lastIndexed = document->GetLastObjNum();
        std::vector<FX_DWORD> refs;
        for (FX_DWORD n : document->GetLiveObjNums()) {
            refs.clear();
            CollectAllReferences(document->GetIndirectObject(n), refs, 0);
            for (FX_DWORD r : refs)
                holders[r].push_back(n);
        }
        refs.clear();
        CollectAllReferences(document->GetTrailer(), refs, 0);
        for (FX_DWORD r : refs)
            holders[r].push_back(0);
    }
};

namespace {

// The index in use on this thread, or null, in which case ReferencedObjects reads the whole
// document.
thread_local ReferenceIndex* g_ReferenceIndex = nullptr;

}  // namespace

// Makes an index available for as long as the scope lives. It is filled at the first question
// asked of it, so a scope without questions costs no pass over the document.
PageContentReferenceScope::PageContentReferenceScope(CPDF_Document* document)
    : m_pOuter(g_ReferenceIndex), m_pIndex(std::make_unique<ReferenceIndex>()) {
    m_pIndex->document = document;
    g_ReferenceIndex = m_pIndex.get();
}

PageContentReferenceScope::~PageContentReferenceScope() {
    // Scopes nest and must end in reverse order. The pointer is put back before the member that
    // owns the index is destroyed, so it does not point to a freed index.
    g_ReferenceIndex = m_pOuter;
}

// Returns the members of objnums that something in the document refers to, leaving out references
// held in the except objects. Asking for several numbers together takes one pass where single
// questions would take one each.
std::set<FX_DWORD> ReferencedObjects(CPDF_Document* document,
                                     const std::set<FX_DWORD>& objnums,
                                     const std::set<const CPDF_Object*>& except) {
    std::set<FX_DWORD> found;
    if (!document || objnums.empty())
        return found;
    // An index made for another document is ignored, because its object numbers mean something
    // else there.
    ReferenceIndex* index = g_ReferenceIndex && g_ReferenceIndex->document == document ? g_ReferenceIndex : nullptr;
    if (index) {
        if (!index->built)
            index->Build();
        std::set<FX_DWORD> checked;
        for (FX_DWORD n : objnums) {
            auto it = index->holders.find(n);
            if (it == index->holders.end())
                continue;
            for (FX_DWORD holder : it->second) {
                // A holder is read once even if it is listed for several targets, because that
                // single read looks for the whole of objnums.
                if (!checked.insert(holder).second)
                    continue;
                // The index names candidates; reading the holder as it is now drops references
                // removed since and applies except.
                CollectReferences(holder ? document->GetIndirectObject(holder) : document->GetTrailer(), objnums,
                                  except, found, 0);
            }
        }
        // With lastIndexed at 120 and a last number of 123, this reads 121 to 123. It stops early
        // once every wanted number has been found.
        for (FX_DWORD n = index->lastIndexed + 1; n <= document->GetLastObjNum() && found.size() < objnums.size(); ++n)
            CollectReferences(document->GetIndirectObject(n), objnums, except, found, 0);
        return found;
    }
    for (FX_DWORD n : document->GetLiveObjNums()) {
        CPDF_Object* object = document->GetIndirectObject(n);
        CollectReferences(object, objnums, except, found, 0);
        if (found.size() == objnums.size())
            break;
    }
    // The trailer may name an object too (Root, Info).
    CollectReferences(document->GetTrailer(), objnums, except, found, 0);
    return found;
}

bool IsObjectReferenced(CPDF_Document* document, FX_DWORD objnum, const CPDF_Object* except) {
    std::set<const CPDF_Object*> excluded;
    if (except)
        excluded.insert(except);
    return !ReferencedObjects(document, {objnum}, excluded).empty();
}

// Deletes the stream when nothing else refers to it, and returns true if it did. After that the
// caller must not use the pointer again. A stream without an object number is refused, since
// references and deletion both go by number.
bool DeleteUnusedXObject(CPDF_Document* document,
                         CPDF_Stream* stream,
                         FX_DWORD pageObjNum,
                         const CFX_ByteString& category) {
    if (!document || !stream || !stream->GetObjNum())
        return false;
    FX_DWORD objnum = stream->GetObjNum();
    // The page that dropped the image may still list it in its own category dictionary; that
    // entry does not keep it. Every other reference does.
    std::set<const CPDF_Object*> except;
    CPDF_Object* pageObject = pageObjNum ? document->GetIndirectObject(pageObjNum) : nullptr;
    if (CPDF_Dictionary* pageDict = pageObject ? pageObject->GetDict() : nullptr) {
        CPDF_Dictionary* resources = pageDict->GetDictBy("Resources");
        // The dictionary is excluded by address, so it is skipped wherever the search meets it,
        // including inside a shared resources object.
        if (CPDF_Dictionary* categoryDict = resources ? resources->GetDictBy(category) : nullptr)
            except.insert(categoryDict);
    }
    if (!ReferencedObjects(document, {objnum}, except).empty())
        return false;
    document->DeleteIndirectObject(objnum);
    return true;
}

// Deletes the stream behind an image flagged as inline, unless another image of the page uses the
// same stream or a reference to it remains. False means that nothing was deleted.
bool DropImageStream(CPDF_Page* page, CPDF_ImageObject* object) {
    if (!page || !object || !object->m_pImage || !object->m_pImage->IsInline())
        return false;
    CPDF_Stream* stream = object->m_pImage->GetStream();
    if (!stream || !page->GetPageDict())
        return false;
    // Another object of the same page still drawing the stream keeps it.
    for (const auto& other : *page->GetPageObjectList()) {
        // The object being dropped is still in the page's list, so it has to be passed over or it
        // would keep its own stream.
        if (other.get() == object || !other || !other->IsImage())
            continue;
        auto* image = static_cast<CPDF_ImageObject*>(other.get());
        if (image->m_pImage && image->m_pImage->GetStream() == stream)
            return false;
    }
    return DeleteUnusedXObject(page->GetDocument(), stream, page->GetPageDict()->GetObjNum(), "XObject");
}
