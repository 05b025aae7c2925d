// Common entries, dates, number formatting and appearance streams of the annotation writers.
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <locale.h>
#include <vector>

#include <QUuid>

#include "app/settings/globalsettings.h"
#include "engine/page/cpdf_formxobject.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_stream.h"
#include "engine/parser/cpdf_string.h"
#include "engine_ext/annotwriter/annotwriter_p.h"

// Supplies the parts that annotation writers share: PDF dates and text strings, number formatting
// independent of the locale, the common comment entries, and appearance streams. A comment starts
// as the dictionary from NewCommentDict, which stamps it with author, unique name and creation
// date. Content collected in a text buffer goes through NewAppearanceStream, and
// SetNormalAppearance then links the resulting stream to the annotation. That last step
// dereferences the stream, so a null from NewAppearanceStream must be caught before it.
CFX_ByteString FormatPdfDate() {
    const time_t now = time(nullptr);
    if (now == time_t(-1))
        return CFX_ByteString();
    struct tm local;
    if (!localtime_r(&now, &local))
        return CFX_ByteString();
    char text[64];
    // tm_year counts from 1900 and tm_mon from 0, so 124, 2, 5 with time 14:07:09 gives
    // "D:20240305140709".
    snprintf(text, sizeof(text), "D:%04d%02d%02d%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
             local.tm_hour, local.tm_min, local.tm_sec);
    return CFX_ByteString(text);
}

namespace {

// The C numeric locale, made once and used for the duration of one formatting call.
locale_t CNumericLocale() {
    static locale_t c = newlocale(LC_NUMERIC_MASK, "C", locale_t(0));
    return c;
}

}  // namespace

void AppendFormat(CFX_ByteTextBuf& buf, const char* format, ...) {
    locale_t c = CNumericLocale();
    // uselocale switches the calling thread only. When the C locale could not be made, previous
    // stays 0, formatting runs in the current locale and nothing is restored at the end.
    locale_t previous = c ? uselocale(c) : locale_t(0);
    va_list args;
    va_start(args, format);
    va_list copy;
    // The first vsnprintf uses up args, so a second pass needs its own copy.
    va_copy(copy, args);
    char small[256];
    const int needed = vsnprintf(small, sizeof(small), format, args);
    va_end(args);
    // needed excludes the terminating zero: 255 characters still fit in small, while 256 take the
    // second pass with a 257-byte buffer. A negative result appends nothing.
    if (needed >= 0 && size_t(needed) < sizeof(small)) {
        buf.AppendBlock(small, size_t(needed));
    } else if (needed >= 0) {
        std::vector<char> large(size_t(needed) + 1);
        vsnprintf(large.data(), large.size(), format, copy);
        buf.AppendBlock(large.data(), size_t(needed));
    }
    va_end(copy);
    if (previous)
        uselocale(previous);
}

std::unique_ptr<CPDF_String> MakePdfString(const CFX_WideString& text) {
    return std::make_unique<CPDF_String>(text);
}

namespace annotwriter {

CFX_WideString AuthorName() {
    return CFX_WideString::FromQString(GlobalSettings::GetUserName(GlobalSettings::Instance()));
}

CPDF_Dictionary* NewCommentDict(CPDF_Document* doc,
                                const CFX_ByteString& subtype,
                                const CFX_WideString& subject,
                                int flags,
                                bool registerIt) {
    auto* dict = new CPDF_Dictionary;
    // An unregistered dictionary is known to the caller alone, who must take ownership of the raw
    // pointer.
    if (registerIt)
        doc->AddIndirectObject(dict);
    dict->SetAtName("Type", "Annot");
    dict->SetAtName("Subtype", subtype);
    dict->SetAt("Subj", MakePdfString(subject));
    dict->SetAt("T", MakePdfString(AuthorName()));
    dict->SetAtInteger("F", flags);
    QString uuid = QUuid::createUuid().toString();
    // QUuid::toString wraps the id in braces; NM stores the bare 36 characters.
    uuid.remove(QLatin1Char('{')).remove(QLatin1Char('}'));
    dict->SetAtString("NM", CFX_ByteString(uuid.toLatin1().constData()));
    dict->SetAtString("CreationDate", FormatPdfDate());
    return dict;
}

std::unique_ptr<CPDF_Array> NumberArray(std::initializer_list<float> values) {
    auto array = std::make_unique<CPDF_Array>();
    for (float v : values)
        array->AddNumber(v);
    return array;
}

// Components run from 0 to 1; the colour's alpha is dropped.
std::unique_ptr<CPDF_Array> RgbArray(const QColor& colour) {
    return NumberArray({float(colour.redF()), float(colour.greenF()), float(colour.blueF())});
}

CPDF_Stream* NewAppearanceStream(CPDF_Document* doc,
                                 const CFX_FloatRect& bbox,
                                 const CFX_ByteTextBuf& content,
                                 bool withMatrix,
                                 bool withGroup,
                                 float opacity) {
    std::unique_ptr<CPDF_Dictionary> resources;
    // opacity counts only with withGroup. The content must also select the state with "/TransGs
    // gs", or neither the opacity nor the Multiply blending takes effect.
    if (withGroup) {
        auto gs = std::make_unique<CPDF_Dictionary>();
        gs->SetAtName("Type", "ExtGState");
        gs->SetAtNumber("CA", opacity);
        gs->SetAtNumber("ca", opacity);
        gs->SetAtName("BM", "Multiply");
        auto ext = std::make_unique<CPDF_Dictionary>();
        ext->SetAt("TransGs", std::move(gs));
        resources = std::make_unique<CPDF_Dictionary>();
        resources->SetAt("ExtGState", std::move(ext));
    }
    const CFX_Matrix identity;
    CPDF_Stream* stream = CPDF_AddFormXObject(doc, bbox, content.GetByteString(),
                                              std::move(resources), withMatrix ? &identity : nullptr);
    if (!stream)
        return nullptr;
    stream->GetDict()->SetAtInteger("FormType", 1);
    if (withGroup) {
        auto group = std::make_unique<CPDF_Dictionary>();
        group->SetAtName("Type", "Group");
        group->SetAtName("S", "Transparency");
        stream->GetDict()->SetAt("Group", std::move(group));
    }
    return stream;
}

void SetNormalAppearance(CPDF_Document* doc, CPDF_Dictionary* annot, CPDF_Stream* stream) {
    // The fresh dictionary replaces any earlier /AP whole, including other appearance states.
    auto ap = std::make_unique<CPDF_Dictionary>();
    ap->SetAtReference("N", doc, stream->GetObjNum());
    annot->SetAt("AP", std::move(ap));
}

// Moves each edge outward by d, where r decides which of each pair is the larger. With r = 2, x1 =
// 50, x2 = 10, y1 = 60, y2 = 80 and d = 2 become 52, 8, 58 and 82. Values other than 1 to 3 count
// as unrotated, with x1 left and y1 top.
void GrowRect(float& x1, float& x2, float& y1, float& y2, float d, int r) {
    switch (r) {
        case 1:
            x1 -= d, x2 += d, y1 -= d, y2 += d;
            break;
        case 2:
            x1 += d, x2 -= d, y1 -= d, y2 += d;
            break;
        case 3:
            x1 += d, x2 -= d, y1 += d, y2 -= d;
            break;
        default:
            x1 -= d, x2 += d, y1 += d, y2 -= d;
            break;
    }
}

}  // namespace annotwriter
