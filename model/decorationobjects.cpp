/*
 * Builds page decorations as form XObjects and reads their tags back. Content writers produce
 * operator bytes; the Create functions wrap such bytes, or a ready source stream, with a
 * dictionary tagged under PieceInfo, make the stream an object of the document and return a form
 * object that draws it. The tag has to be complete before the dictionary moves into its stream.
 * Dates for the tags come from process-wide state: the last date given out and the count of live
 * date scopes. The reading functions go from a form object back through its stream's dictionary to
 * the same tag.
 */
#include "model/decorationobjects.h"

#include <QFile>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/util/pdfdate.h"
#include "engine/api/fpdfview.h"
#include "engine/core/fx_textbuf.h"
#include "engine/font/cpdf_font.h"
#include "engine/page/cpdf_page.h"
#include "engine/page/cpdf_pageobject.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_name.h"
#include "engine/parser/cpdf_stream.h"
#include "engine/parser/cpdf_streamacc.h"
#include "engine/parser/cpdf_string.h"
#include "engine_ext/docutil/docutil.h"
#include "engine_ext/fonts/qfontsubset.h"
#include "engine_ext/writer/pagecontentwriter.h"

namespace {

void AppendBytes(QByteArray& out, const CFX_ByteTextBuf& buf) {
    out.append(reinterpret_cast<const char*>(buf.GetBuffer()), int(buf.GetSize()));
}

void AppendColour(CFX_ByteTextBuf& buf, const QColor& colour) {
    buf << float(colour.redF()) << " " << float(colour.greenF()) << " " << float(colour.blueF());
}

void AppendFillAndStroke(CFX_ByteTextBuf& buf, const QColor& colour) {
    buf << "/DeviceRGB cs ";
    AppendColour(buf, colour);
    buf << " scn /DeviceRGB CS ";
    AppendColour(buf, colour);
    buf << " SCN ";
}

struct Glyph {
    // Four hex digits of a 16-bit code and the terminating zero.
    char hex[5];
    float advance;
};

// With a subset, the written code is the index that AddGlyph returns; without one it is the font's
// own glyph number. Widths are in thousandths of the size, so a width of 500 at size 12 advances 6
// points. A null font gives an advance of 0.
Glyph GlyphOf(CPDF_Font* font, QFontSubset* subset, float size, unsigned int unicode) {
    Glyph g{};
    const uint32_t code = font ? font->CharCodeFromUnicode(wchar_t(unicode)) : 0;
    const uint32_t glyph = font ? font->GlyphFromCharCode(code) : 0;
    const int index = subset ? subset->AddGlyph(glyph, unicode) : int(glyph);
    ToHex(static_cast<unsigned short>(index), g.hex);
    g.advance = font ? font->GetCharWidthFloat(code) * size / 1000.0f : 0.0f;
    return g;
}

// Returns the PieceInfo dictionary, not the tag inside it, because the setters look the tag up
// themselves. The pointer is borrowed: dict owns the new dictionary.
CPDF_Dictionary* NewCompoundTag(CPDF_Dictionary* dict) {
    auto pieceInfo = std::make_unique<CPDF_Dictionary>();
    pieceInfo->SetAt("ADBE_CompoundType", std::make_unique<CPDF_Dictionary>());
    CPDF_Dictionary* raw = pieceInfo.get();
    dict->SetAt("PieceInfo", std::move(pieceInfo));
    return raw;
}

// Any link of the chain may be absent in a form that is not a decoration; the result is then null.
const CPDF_Dictionary* CompoundTag(const CPDF_FormObject* form) {
    const CPDF_Stream* stream = form && form->m_pForm ? form->m_pForm->GetFormStream() : nullptr;
    const CPDF_Dictionary* dict = stream ? stream->GetDict() : nullptr;
    const CPDF_Dictionary* piece = dict ? dict->GetDictBy("PieceInfo") : nullptr;
    return piece ? piece->GetDictBy("ADBE_CompoundType") : nullptr;
}

std::unique_ptr<CPDF_FormObject> MakeFormObject(CPDF_Document* document, CPDF_Stream* stream,
                                                CPDF_Dictionary* pageResources, CPDF_Dictionary* parentResources,
                                                DecorationKind kind) {
    auto object = std::make_unique<CPDF_FormObject>();
    object->DefaultStates();
    object->SetDecorationKind(kind);
    object->m_pForm = std::make_shared<CPDF_Form>(document, pageResources, stream, parentResources);
    return object;
}

}  // namespace

// Shows each glyph with its own Tj, after a Td that moves by the advance of the glyph before it.
// Lines run downwards from the origin, so y counts the distance below it and is negated when
// written. The outer q lasts to the end, while the inner one closes with the text so that the
// underlines follow outside it.
QPair<float, float> WriteDecorationText(QByteArray& buffer, CPDF_Font* font, QFontSubset* subset, float size,
                                        const QColor& colour, const QString& text, bool underline) {
    const float step = 1.25f * size;
    // The underline's thickness is a tenth of the size, rounded and at least 1: size 12 gives 1,
    // size 15 gives 2, size 4 gives 1.
    const int width = std::max(1, int(std::floor(size / 10.0f + 0.5f)));
    // As UCS-4, a character outside the basic plane is one element and not two surrogates.
    const QVector<uint> chars = text.toUcs4();
    CFX_ByteTextBuf buf;
    buf << "q q BT  ";
    AppendFillAndStroke(buf, colour);
    buf << "/Fm1 " << size << " Tf\n";
    // Leaves balanced operators and reports the height of a single line without underline: 22.5 at
    // size 10.
    if (chars.isEmpty()) {
        buf << "ET Q\nQ\n";
        AppendBytes(buffer, buf);
        return {0.0f, step + size};
    }
    Glyph first = GlyphOf(font, subset, size, chars.front());
    buf << "0 " << -step << " Td <" << first.hex << ">Tj\n";
    // lastAdvance is the move still owed before the next glyph; widest covers finished lines only.
    float lineWidth = first.advance, lastAdvance = first.advance, widest = 0.0f, pendingDrop = 0.0f;
    float y = step;
    bool afterBreak = false;
    std::vector<QPointF> marks;  // start, end of each underline
    if (underline)
        marks.emplace_back(0.0, y + width + 1);
    for (int i = 1; i < chars.size(); ++i) {
        const uint c = chars[i];
        if (c == 0)
            continue;
        // Breaks add up until a glyph follows, so at size 10 two in a row make one drop of 25.
        // Breaks at the end of the text move nothing and add no height.
        if (c == '\n') {
            afterBreak = true;
            pendingDrop += step;
            continue;
        }
        const Glyph g = GlyphOf(font, subset, size, c);
        // The underline of the finished line has to be closed here, before lineWidth and y take on
        // the values of the new line.
        if (afterBreak) {
            if (underline)
                marks.emplace_back(lineWidth, y + width + 1);
            // Td counts from the start of the last glyph, not from its end. With advances 5, 6 and
            // 4 that glyph starts at 11, and 4 - 15 = -11 leads back to the left edge.
            widest = std::max(widest, lineWidth);
            // Adding zero turns a negative zero into 0.
            buf << (lastAdvance - lineWidth + 0.0f) << " " << -pendingDrop << " Td ";
            y += pendingDrop;
            if (underline)
                marks.emplace_back(0.0, y + width + 1);
            lineWidth = lastAdvance = g.advance;
            afterBreak = false;
            pendingDrop = 0.0f;
        } else {
            buf << lastAdvance << " 0 Td ";
            lastAdvance = g.advance;
            lineWidth += g.advance;
        }
        buf << "<" << g.hex << ">Tj\n";
    }
    buf << "ET Q\n";
    // The last line never reached widest, so it is compared here.
    const float blockWidth = std::max(lineWidth, widest);
    if (underline) {
        // Completes the last pair. Each break added an end and a start, so the count of marks is
        // even and the loop below can step by two.
        marks.emplace_back(lineWidth, y + width + 1);
        AppendColour(buf, colour);
        buf << " RG " << width << " w\n";
        for (size_t i = 0; i + 1 < marks.size(); i += 2) {
            buf << float(marks[i].x()) << " " << float(-marks[i].y()) << " m\n";
            buf << float(marks[i + 1].x()) << " " << float(-marks[i + 1].y()) << " l S\n";
        }
        // Makes room for the underline: one line at size 10 becomes 12.5 + 2 + 10 = 24.5 high.
        y += 2 * width;
    }
    buf << "Q\n";
    AppendBytes(buffer, buf);
    return {blockWidth, y + size};
}

// The closing Q restores the colours, so content after the fill is not affected.
QByteArray WriteColorFillContent(const QColor& colour, const QRectF& rect) {
    CFX_ByteTextBuf buf;
    buf << "q ";
    AppendFillAndStroke(buf, colour);
    buf << float(rect.left()) << " " << float(rect.top()) << " " << float(rect.width()) << " "
        << float(rect.height()) << " re f Q";
    QByteArray out;
    AppendBytes(out, buf);
    return out;
}

// Gives out strictly increasing dates. Two calls within 10:00:05 return 10:00:05 and 10:00:06, and
// a clock set back also continues from the last date plus one second.
QString NextDecorationDate() {
    static QDateTime last;
    QDateTime now = QDateTime::currentDateTime();
    // Drops the milliseconds; otherwise two dates within one second could compare as different and
    // still give the same text.
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    if (last.isValid() && now <= last)
        now = last.addSecs(1);
    last = now;
    return PdfDateString(now);
}

namespace {
// Counts the live scopes. The date below is read only while the count is above 0, so it need not
// be cleared when the last scope ends.
int g_dateScopes = 0;
QString g_scopeDate;
}  // namespace

// Only the outermost scope takes a date; an inner one just raises the count.
DecorationDateScope::DecorationDateScope() {
    if (g_dateScopes++ == 0)
        g_scopeDate = NextDecorationDate();
}

// The fixed date holds only if this scope is the outermost; inside another scope it is ignored. It
// does not advance the dates of NextDecorationDate.
DecorationDateScope::DecorationDateScope(const QString& fixed) {
    if (g_dateScopes++ == 0)
        g_scopeDate = fixed;
}

DecorationDateScope::~DecorationDateScope() {
    --g_dateScopes;
}

// Outside a scope each call takes a new second, so decorations that must share a key have to be
// made inside one.
QString DecorationDateScope::Current() {
    return g_dateScopes > 0 ? g_scopeDate : NextDecorationDate();
}

// A kind without a name here, or a missing tag, changes nothing: a Private entry already there
// stays.
void SetDecorationKind(CPDF_Dictionary* pieceInfo, DecorationKind kind) {
    CPDF_Dictionary* tag = pieceInfo ? pieceInfo->GetDictBy("ADBE_CompoundType") : nullptr;
    if (!tag)
        return;
    const char* name = nullptr;
    switch (kind) {
        case CPDF_FormObject::kHeader: name = "Header"; break;
        case CPDF_FormObject::kWatermark: name = "Watermark"; break;
        case CPDF_FormObject::kBackground: name = "Background"; break;
        case CPDF_FormObject::kHTML: name = "HTML"; break;
        case CPDF_FormObject::kBatesN: name = "BatesN"; break;
        default: return;
    }
    tag->SetAtName("Private", name);
}

// An explicit text is written as it is and takes no date from the clock; an empty one takes the
// current scope's date.
void SetDecorationLastModified(CPDF_Dictionary* pieceInfo, const QString& text) {
    CPDF_Dictionary* tag = pieceInfo ? pieceInfo->GetDictBy("ADBE_CompoundType") : nullptr;
    if (!tag)
        return;
    const QByteArray bytes = (text.isEmpty() ? DecorationDateScope::Current() : text).toUtf8();
    tag->SetAt("LastModified", std::make_unique<CPDF_String>(CFX_ByteString(bytes.constData(), bytes.size()), false));
}

namespace {

// The dictionary of a text decoration or colour fill; the caller adds PieceInfo's tag.
std::unique_ptr<CPDF_Dictionary> DecorationDict(CPDF_Font* font, const QRectF& rect, CPDF_Document* document,
                                                int rotation) {
    auto dict = std::make_unique<CPDF_Dictionary>();
    dict->SetAtName("Type", "XObject");
    dict->SetAtName("Subtype", "Form");
    const float w = float(rect.width()), h = float(rect.height());
    const CPDF_Dictionary* fontDict = font ? font->GetFontDict() : nullptr;
    const FX_DWORD fontNum = fontDict ? fontDict->GetObjNum() : 0;
    // The font can be referenced only if it is an indirect object, whose number is not 0. Text
    // runs below the origin, so its box for 100 by 20 is (0, -20, 100, 0); without a font the box
    // is (0, 0, 100, 20).
    if (fontNum) {
        auto fonts = std::make_unique<CPDF_Dictionary>();
        fonts->SetAtReference("Fm1", document, fontNum);
        auto resources = std::make_unique<CPDF_Dictionary>();
        resources->SetAt("Font", std::move(fonts));
        dict->SetAt("Resources", std::move(resources));
        dict->SetAtRect("BBox", CFX_FloatRect(0, -h, w, 0));
    } else {
        dict->SetAtRect("BBox", CFX_FloatRect(0, 0, w, h));
    }
    dict->SetAt("Matrix", CreateRotationMatrixArray(rotation));
    return dict;
}

std::unique_ptr<CPDF_FormObject> FinishDecoration(std::unique_ptr<CPDF_Dictionary> dict, const QByteArray& content,
                                                  const QRectF& rect, CPDF_Document* document,
                                                  CPDF_Dictionary* pageResources, DecorationKind kind) {
    // Fetched first, because dict is null once it has been moved into the stream.
    CPDF_Dictionary* resources = dict->GetDictBy("Resources");
    auto stream = NewCompressedStream(reinterpret_cast<const uint8_t*>(content.constData()), size_t(content.size()),
                                   std::move(dict));
    // The document takes ownership in the next step; the plain pointer is kept for the form
    // object.
    CPDF_Stream* raw = stream.get();
    document->AddIndirectObject(std::move(stream));
    auto object = MakeFormObject(document, raw, pageResources, resources, kind);
    object->m_FormMatrix = raw->GetDict()->GetMatrixBy("Matrix");
    // The shift is applied after the rotation, so a left of 50 and a top of 700 move the form by
    // just that, whatever the angle.
    object->m_FormMatrix.Concat(CFX_Matrix(1, 0, 0, 1, float(rect.left()), float(rect.top())));
    return object;
}

}  // namespace

std::unique_ptr<CPDF_FormObject> CreateDecorationXObject(const QByteArray& content, CPDF_Font* font,
                                                         const QRectF& rect, CPDF_Document* document,
                                                         CPDF_Dictionary* pageResources, DecorationKind kind,
                                                         int rotation) {
    if (!document)
        return nullptr;
    auto dict = DecorationDict(font, rect, document, rotation);
    CPDF_Dictionary* pieceInfo = NewCompoundTag(dict.get());
    // Both setters must run before FinishDecoration, which moves the dictionary away.
    SetDecorationKind(pieceInfo, kind);
    SetDecorationLastModified(pieceInfo, QString());
    return FinishDecoration(std::move(dict), content, rect, document, pageResources, kind);
}

std::unique_ptr<CPDF_FormObject> CreateHeaderFooterXObject(const QByteArray& content, const QByteArray& settings,
                                                           CPDF_Font* font, const QRectF& rect,
                                                           CPDF_Document* document, CPDF_Dictionary* pageResources,
                                                           int rotation, bool bates, const QString& lastModified,
                                                           uint32_t* settingsStream) {
    if (!document)
        return nullptr;
    const DecorationKind kind = bates ? CPDF_FormObject::kBatesN : CPDF_FormObject::kHeader;
    auto dict = DecorationDict(font, rect, document, rotation);
    CPDF_Dictionary* pieceInfo = NewCompoundTag(dict.get());
    SetDecorationKind(pieceInfo, kind);
    SetDecorationLastModified(pieceInfo, lastModified);
    // A null settingsStream, a number of 0 or a number that is not a stream leads to a new stream.
    // When the first box of a page starts with 0 and gets, say, 41, the next box passes 41 and
    // only refers to that stream.
    FX_DWORD settingsNum = settingsStream ? *settingsStream : 0;
    const CPDF_Object* shared = settingsNum ? document->GetIndirectObject(settingsNum) : nullptr;
    if (!shared || !shared->IsStream()) {
        auto stream = NewCompressedStream(reinterpret_cast<const uint8_t*>(settings.constData()),
                                       size_t(settings.size()), std::make_unique<CPDF_Dictionary>());
        settingsNum = document->AddIndirectObject(std::move(stream));
        if (settingsStream)
            *settingsStream = settingsNum;
    }
    pieceInfo->GetDictBy("ADBE_CompoundType")->SetAtReference("DocSettings", document, settingsNum);
    return FinishDecoration(std::move(dict), content, rect, document, pageResources, kind);
}

// Changes the source's own dictionary, so form objects made from the same stream share one tag: a
// second call with another kind rewrites it for the first as well.
std::unique_ptr<CPDF_FormObject> CreateFilePageXObject(CPDF_Stream* source, CPDF_Document* document,
                                                       CPDF_Dictionary* pageResources, DecorationKind kind,
                                                       int rotation, bool transparencyGroup) {
    if (!source || !document || !source->GetDict())
        return nullptr;
    CPDF_Dictionary* dict = source->GetDict();
    CPDF_Dictionary* pieceInfo = dict->GetDictBy("PieceInfo");
    // A PieceInfo that the source brings along is kept with its other entries; only the compound
    // tag is added or updated.
    if (!pieceInfo) {
        dict->SetAt("PieceInfo", std::make_unique<CPDF_Dictionary>());
        pieceInfo = dict->GetDictBy("PieceInfo");
    }
    if (!pieceInfo->GetDictBy("ADBE_CompoundType"))
        pieceInfo->SetAt("ADBE_CompoundType", std::make_unique<CPDF_Dictionary>());
    SetDecorationKind(pieceInfo, kind);
    pieceInfo->GetDictBy("ADBE_CompoundType")->RemoveAt("LastModified");
    SetDecorationLastModified(pieceInfo, QString());
    // Replaces any matrix the source had; the form object's matrix is read back from this entry
    // below.
    dict->SetAt("Matrix", CreateRotationMatrixArray(rotation));
    // K makes it a knockout group. Without the flag, a Group already in the source stays as it is.
    if (transparencyGroup) {
        auto group = std::make_unique<CPDF_Dictionary>();
        group->SetAtName("Type", "Group");
        group->SetAtName("S", "Transparency");
        group->SetAtBoolean("K", true);
        dict->SetAt("Group", std::move(group));
    }
    // A number of 0 means the stream is not yet an indirect object; one that has a number is not
    // added again.
    if (!source->GetObjNum())
        document->AddIndirectObject(source);
    CPDF_Dictionary* own = dict->GetDictBy("Resources");
    auto object = MakeFormObject(document, source, pageResources, own, kind);
    // Unlike FinishDecoration this adds no shift, so placing the form is left to the caller.
    object->m_FormMatrix = dict->GetMatrixBy("Matrix");
    return object;
}

QString DecorationLastModified(const CPDF_FormObject* form) {
    const CPDF_Dictionary* tag = CompoundTag(form);
    if (!tag)
        return QString();
    const CFX_ByteString bytes = tag->GetStringBy("LastModified");
    return QString::fromUtf8(bytes.c_str(), int(bytes.GetLength()));
}

QByteArray DecorationSettings(const CPDF_FormObject* form) {
    const CPDF_Dictionary* tag = CompoundTag(form);
    const CPDF_Object* settings = tag ? tag->GetElementValue("DocSettings") : nullptr;
    const CPDF_Stream* stream = settings ? settings->AsStream() : nullptr;
    if (!stream)
        return QByteArray();
    // The accessor decodes the compressed data into a buffer that ends with this function, so the
    // bytes are copied out.
    CPDF_StreamAcc acc;
    acc.LoadAllData(stream);
    return QByteArray(reinterpret_cast<const char*>(acc.GetData()), int(acc.GetSize()));
}

// Tries the file as a PDF first and as an image second.
int GetFilePageCount(const QString& path) {
    if (FPDF_DOCUMENT handle = FPDF_LoadDocument(path.toUtf8().constData(), "")) {
        CPDF_Document* document = CPDFDocumentFromFPDFDocument(handle);
        bool dynamicXfa = false;
        if (CPDF_Dictionary* root = document ? document->GetRoot() : nullptr) {
            CPDF_Dictionary* acroForm = root->GetDictBy("AcroForm");
            // Both signs are needed: a form that has XFA but does not ask for rendering still
            // counts by its pages. A dynamic one goes on to the image test instead.
            dynamicXfa = acroForm && acroForm->KeyExist("XFA") && root->GetBooleanBy("NeedsRendering", false);
        }
        const int count = FPDF_GetPageCount(handle);
        // Closed before the test, so that both outcomes release the document.
        FPDF_CloseDocument(handle);
        if (!dynamicXfa)
            return count;
    }
    QImageReader reader(path);
    // canRead may accept an image whose data turns out damaged, so the picture is really decoded.
    // An image with several frames still counts as 1.
    return reader.canRead() && !reader.read().isNull() ? 1 : 0;
}
