// Making the document PDF/A-2b compatible for "PDF/A Compatible" in Save Optimized: no
// encryption, every font program embedded (an installed match is embedded for a simple font that
// has none), an output intent with an embedded sRGB profile, and the identification packet that
// every later save writes (AddMetadata). A document that cannot be made compatible is left as it
// was and the reason is given.
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QtEndian>

#include <cmath>
#include <functional>
#include <memory>

#include "engine/font/cpdf_font.h"
#include "model/documentmodel.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_parser.h"
#include "engine/parser/cpdf_stream.h"
#include "engine_ext/fontmatching/fontmatching.h"

namespace {

void PutU32(QByteArray& b, int at, quint32 v) {
    qToBigEndian(v, reinterpret_cast<uchar*>(b.data() + at));
}

QByteArray U32(quint32 v) {
    QByteArray b(4, '\0');
    PutU32(b, 0, v);
    return b;
}

QByteArray U16(quint16 v) {
    QByteArray b(2, '\0');
    qToBigEndian(v, reinterpret_cast<uchar*>(b.data()));
    return b;
}

// A signed 15.16 fixed number.
QByteArray Fixed(double v) {
    return U32(quint32(qint32(std::lround(v * 65536.0))));
}

QByteArray XyzTag(double x, double y, double z) {
    return QByteArray("XYZ ") + U32(0) + Fixed(x) + Fixed(y) + Fixed(z);
}

QByteArray SrgbIccProfile() {
    // A version 2 display profile of the sRGB colour space (IEC 61966-2-1): the primaries adapted
    // to the D50 connection space, and the sRGB transfer curve as a table.
    QList<QPair<QByteArray, QByteArray>> tags;
    const QByteArray description("sRGB IEC61966-2.1");
    QByteArray desc = QByteArray("desc") + U32(0) + U32(quint32(description.size() + 1)) + description + '\0';
    desc += U32(0) + U32(0);           // no Unicode description
    desc += U16(0) + QByteArray(1, '\0') + QByteArray(67, '\0');  // no Macintosh description
    tags.append({"desc", desc});
    const QByteArray notice("No copyright, use freely");
    tags.append({"cprt", QByteArray("text") + U32(0) + notice + '\0'});
    tags.append({"wtpt", XyzTag(0.9642, 1.0, 0.8249)});
    tags.append({"rXYZ", XyzTag(0.4361, 0.2225, 0.0139)});
    tags.append({"gXYZ", XyzTag(0.3851, 0.7169, 0.0971)});
    tags.append({"bXYZ", XyzTag(0.1431, 0.0606, 0.7141)});
    QByteArray curve = QByteArray("curv") + U32(0) + U32(1024);
    for (int i = 0; i < 1024; ++i) {
        const double v = i / 1023.0;
        const double linear = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        curve += U16(quint16(std::lround(linear * 65535.0)));
    }
    tags.append({"rTRC", curve});
    tags.append({"gTRC", curve});
    tags.append({"bTRC", curve});

    const int tableSize = 4 + 12 * tags.size();
    QByteArray table = U32(quint32(tags.size())), data;
    int offset = 128 + tableSize;
    QHash<QByteArray, int> shared;  // the three curves are one element
    for (const auto& [signature, body] : tags) {
        int at = shared.value(body, -1);
        if (at < 0) {
            at = offset + data.size();
            shared.insert(body, at);
            data += body;
            while (data.size() % 4)
                data += '\0';
        }
        table += signature + U32(quint32(at)) + U32(quint32(body.size()));
    }
    QByteArray profile(128, '\0');
    profile += table + data;
    PutU32(profile, 0, quint32(profile.size()));
    PutU32(profile, 8, 0x02100000);  // version 2.1
    profile.replace(12, 4, "mntr");
    profile.replace(16, 4, "RGB ");
    profile.replace(20, 4, "XYZ ");
    profile.replace(36, 4, "acsp");
    // Rendering intent 0 (perceptual), then the D50 illuminant of the connection space.
    profile.replace(68, 12, Fixed(0.9642) + Fixed(1.0) + Fixed(0.8249));
    return profile;
}

bool HasFontProgram(const CPDF_Dictionary* descriptor) {
    return descriptor && (descriptor->KeyExist("FontFile") || descriptor->KeyExist("FontFile2") ||
                          descriptor->KeyExist("FontFile3"));
}

bool IsFontEmbedded(const CPDF_Dictionary* font) {
    const CFX_ByteString subtype = font->GetNameBy("Subtype");
    if (subtype == "Type3")
        return true;
    if (subtype == "Type0") {
        const CPDF_Array* descendants = font->GetArrayBy("DescendantFonts");
        const CPDF_Dictionary* cid = descendants ? descendants->GetDictAt(0) : nullptr;
        return cid && HasFontProgram(cid->GetDictBy("FontDescriptor"));
    }
    return HasFontProgram(font->GetDictBy("FontDescriptor"));
}

// Every font dictionary the pages, their form XObjects, patterns and annotation appearances use.
QList<CPDF_Dictionary*> DocumentFonts(CPDF_Document* doc) {
    QList<CPDF_Dictionary*> fonts;
    QSet<const CPDF_Dictionary*> seen;
    std::function<void(CPDF_Dictionary*, int)> resources = [&](CPDF_Dictionary* res, int depth) {
        if (!res || depth > 32 || seen.contains(res))
            return;
        seen.insert(res);
        if (CPDF_Dictionary* list = res->GetDictBy("Font"))
            for (const auto& entry : *list)
                if (CPDF_Object* value = entry.second ? entry.second->GetDirect() : nullptr)
                    if (CPDF_Dictionary* font = value->AsDictionary(); font && !fonts.contains(font))
                        fonts << font;
        for (const char* key : {"XObject", "Pattern"})
            if (CPDF_Dictionary* list = res->GetDictBy(key))
                for (const auto& entry : *list)
                    if (CPDF_Object* value = entry.second ? entry.second->GetDirect() : nullptr)
                        if (CPDF_Dictionary* d = value->GetDict())
                            resources(d->GetDictBy("Resources"), depth + 1);
    };
    std::function<void(CPDF_Object*, int)> appearance = [&](CPDF_Object* ap, int depth) {
        if (!ap || depth > 3)
            return;
        if (CPDF_Stream* s = ap->AsStream()) {
            resources(s->GetDict()->GetDictBy("Resources"), 0);
            return;
        }
        if (CPDF_Dictionary* d = ap->AsDictionary())
            for (const auto& entry : *d)
                appearance(entry.second ? entry.second->GetDirect() : nullptr, depth + 1);
    };
    for (int i = 0, n = doc->GetPageCount(); i < n; ++i) {
        CPDF_Dictionary* page = doc->GetPage(i);
        CPDF_Dictionary* res = nullptr;
        for (CPDF_Dictionary* p = page; p && !res; p = p->GetDictBy("Parent"))
            res = p->GetDictBy("Resources");
        resources(res, 0);
        if (CPDF_Array* annots = page ? page->GetArrayBy("Annots") : nullptr)
            for (int k = 0; k < annots->GetCount(); ++k)
                if (CPDF_Dictionary* annot = annots->GetDictAt(k))
                    if (CPDF_Dictionary* ap = annot->GetDictBy("AP"))
                        appearance(ap, 0);
    }
    return fonts;
}

// Embeds an installed font program that matches a simple font without one: the file's bytes
// (TrueType as FontFile2, OpenType as FontFile3), a descriptor when there is none, and the widths
// the page draws with. False when the font is not simple, is symbolic, or nothing matches.
bool EmbedInstalledMatch(CPDF_Document* doc, CPDF_Dictionary* font) {
    const CFX_ByteString subtype = font->GetNameBy("Subtype");
    if (subtype != "Type1" && subtype != "TrueType" && subtype != "MMType1")
        return false;
    std::unique_ptr<CPDF_Font> loaded = CPDF_Font::Create(doc, font);
    if (!loaded || loaded->IsSymbolicFont())
        return false;
    const QString name = QString::fromLatin1(font->GetNameBy("BaseFont").c_str());
    if (name.contains(QLatin1String("Symbol"), Qt::CaseInsensitive) ||
        name.contains(QLatin1String("Dingbats"), Qt::CaseInsensitive))
        return false;
    const QString path = FontFileForQFont(FontFromPdfFontName(name));
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray program = file.readAll();
    // TrueType outlines start 00 01 00 00 or "true"; OpenType with CFF outlines "OTTO".
    const bool trueType = program.startsWith(QByteArray("\x00\x01\x00\x00", 4)) || program.startsWith("true");
    const bool openType = program.startsWith("OTTO");
    if (!trueType && !openType)
        return false;
    // The widths stay those the page is drawn with now.
    if (!font->GetArrayBy("Widths")) {
        auto widths = std::make_unique<CPDF_Array>();
        for (int code = 0; code < 256; ++code)
            widths->AddInteger(loaded->GetCharWidthF(uint32_t(code)));
        font->SetAtInteger("FirstChar", 0);
        font->SetAtInteger("LastChar", 255);
        font->SetAt("Widths", std::move(widths));
    }
    CPDF_Dictionary* descriptor = font->GetDictBy("FontDescriptor");
    if (!descriptor) {
        auto made = std::make_unique<CPDF_Dictionary>();
        made->SetAtName("Type", "FontDescriptor");
        made->SetAtName("FontName", font->GetNameBy("BaseFont"));
        made->SetAtInteger("Flags", 32);  // non-symbolic
        made->SetAtRect("FontBBox", CFX_FloatRect(-200, -250, 1200, 1000));
        made->SetAtInteger("ItalicAngle", 0);
        made->SetAtInteger("Ascent", 900);
        made->SetAtInteger("Descent", -250);
        made->SetAtInteger("CapHeight", 700);
        made->SetAtInteger("StemV", 80);
        const FX_DWORD num = doc->AddIndirectObject(std::move(made));
        font->SetAtReference("FontDescriptor", doc, num);
        descriptor = font->GetDictBy("FontDescriptor");
    }
    auto dict = std::make_unique<CPDF_Dictionary>();
    if (openType)
        dict->SetAtName("Subtype", "OpenType");
    else
        dict->SetAtInteger("Length1", int(program.size()));
    auto stream = std::make_unique<CPDF_Stream>(reinterpret_cast<const uint8_t*>(program.constData()),
                                                size_t(program.size()), std::move(dict));
    const FX_DWORD num = doc->AddIndirectObject(std::move(stream));
    descriptor->SetAtReference(trueType ? "FontFile2" : "FontFile3", doc, num);
    // A simple font drawn by a TrueType program is a TrueType font; the base encoding of a
    // non-symbolic one is given, as the names of its codes are what find the glyphs.
    if (trueType && subtype != "TrueType") {
        font->SetAtName("Subtype", "TrueType");
        if (!font->KeyExist("Encoding"))
            font->SetAtName("Encoding", "WinAnsiEncoding");
    }
    return true;
}

}  // namespace

QString DocumentModel::MakePdfACompatible() {
    if (!document_)
        return tr("No document is open.");
    if (docType_ == 1)
        return tr("A dynamic XFA form cannot be made PDF/A compatible.");
    // The save writes security unless none is set (a file loaded with security keeps it).
    const DocSecurityInfo& s = security_;
    const bool encrypted = !(s.recipientSerials.isEmpty() && s.recipientNames.isEmpty() && s.ownerPassword.isEmpty() &&
                             s.userPassword.isEmpty() && s.fullAccess);
    if (encrypted)
        return tr("A PDF/A file cannot be encrypted: remove the document's security first.");
    // Fonts first: nothing changes unless every font can be embedded.
    QList<CPDF_Dictionary*> missing;
    for (CPDF_Dictionary* font : DocumentFonts(document_))
        if (!IsFontEmbedded(font))
            missing << font;
    QStringList refused;
    for (CPDF_Dictionary* font : missing) {
        std::unique_ptr<CPDF_Font> loaded = CPDF_Font::Create(document_, font);
        const QString name = QString::fromLatin1(font->GetNameBy("BaseFont").c_str());
        const CFX_ByteString subtype = font->GetNameBy("Subtype");
        const bool simple = subtype == "Type1" || subtype == "TrueType" || subtype == "MMType1";
        const bool symbolic = !loaded || loaded->IsSymbolicFont() || name.contains(QLatin1String("Symbol")) ||
                              name.contains(QLatin1String("Dingbats"));
        if (!simple || symbolic || FontFileForQFont(FontFromPdfFontName(name)).isEmpty())
            refused << (name.isEmpty() ? tr("(unnamed)") : name);
    }
    if (!refused.isEmpty())
        return tr("The font %1 is not embedded and no installed font can stand for it.")
            .arg(refused.join(QStringLiteral(", ")));
    for (CPDF_Dictionary* font : missing)
        if (!EmbedInstalledMatch(document_, font))
            return tr("The font %1 could not be embedded.")
                .arg(QString::fromLatin1(font->GetNameBy("BaseFont").c_str()));

    CPDF_Dictionary* root = document_->GetRoot();
    if (!root)
        return tr("The document has no catalog.");
    bool hasIntent = false;
    if (CPDF_Array* intents = root->GetArrayBy("OutputIntents"))
        for (int i = 0; i < intents->GetCount(); ++i)
            if (CPDF_Dictionary* intent = intents->GetDictAt(i))
                hasIntent = hasIntent || (intent->GetNameBy("S") == "GTS_PDFA1" && intent->GetStreamBy("DestOutputProfile"));
    if (!hasIntent) {
        const QByteArray icc = SrgbIccProfile();
        auto dict = std::make_unique<CPDF_Dictionary>();
        dict->SetAtInteger("N", 3);
        auto profile = std::make_unique<CPDF_Stream>(reinterpret_cast<const uint8_t*>(icc.constData()),
                                                     size_t(icc.size()), std::move(dict));
        const FX_DWORD profileNum = document_->AddIndirectObject(std::move(profile));
        auto intent = std::make_unique<CPDF_Dictionary>();
        intent->SetAtName("Type", "OutputIntent");
        intent->SetAtName("S", "GTS_PDFA1");
        intent->SetAtString("OutputConditionIdentifier", CFX_ByteString("sRGB IEC61966-2.1"));
        intent->SetAtString("Info", CFX_ByteString("sRGB IEC61966-2.1"));
        intent->SetAtString("RegistryName", CFX_ByteString("http://www.color.org"));
        intent->SetAtReference("DestOutputProfile", document_, profileNum);
        auto intents = std::make_unique<CPDF_Array>();
        intents->Add(std::move(intent));
        root->SetAt("OutputIntents", std::move(intents));
    }
    SetPdfAMetadata();
    NoteChange(PropertiesChanged);
    return QString();
}
