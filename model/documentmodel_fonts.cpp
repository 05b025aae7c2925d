// The document's fonts: fonts embedded from installed font files for the text the program
// writes, the fonts recognised words are written in, and the list of the document's fonts.
#include <QFile>
#include <QFont>
#include <QGuiApplication>

#include "app/settings/globalsettings.h"
#include "model/documentmodel.h"
#include "engine/font/cfx_font.h"
#include "engine/font/cpdf_docpagedata.h"
#include "engine/font/cpdf_font.h"
#include "engine/parser/cpdf_document.h"
#include "engine_ext/fontmatching/fontmatching.h"

namespace {

// Finds, embeds and lists the fonts of the open document. The loaders turn a font name into a
// Latin-1 key, and most first ask the document's page data for a font already added under that
// key. Only when there is none do they look up an installed file and hand it to LoadFontFileData,
// with the key as the record's display name, so a later request can find the font again.
// GetDocumentFonts only reads what the page data holds. Without an open document they return null
// or an empty result.
QByteArray Latin1(const QString& text) {
    return text.toLatin1();
}

CFX_ByteString ToByteString(const QByteArray& bytes) {
    return CFX_ByteString(bytes.constData(), bytes.size());
}

bool IsFile(const QString& path) {
    return !path.isEmpty() && QFile::exists(path);
}

}  // namespace

// Checks the path itself, so callers may pass a lookup result that is empty or names a file that
// is gone; both give null.
CPDF_Font* DocumentModel::LoadFontFile(const QString& path, const QByteArray& lookupName) {
    if (!document_ || !IsFile(path))
        return nullptr;
    sys_font_list_t record;
    record.filePath = path;
    record.displayName = QString::fromLatin1(lookupName);
    return LoadFontFileData(record, document_, FontList());
}

QByteArray DocumentModel::AddDefaultFont() {
    GlobalSettings* settings = GlobalSettings::Instance();
    const QString name = GlobalSettings::GetDefaultFont(settings);
    if (!document_)
        return QByteArray();
    QByteArray key = Latin1(name);
    if (CPDF_DocPageData::FromDocument(document_)->FindAddedFont(ToByteString(key), true))
        return key;
    const QList<sys_font_list_t>* fonts = FontList();
    QString path = FindFontPathByName(fonts, name);
    // The fallback runs when the name has no match and also when the matched file no longer
    // exists.
    if (!IsFile(path)) {
        QStringList families{QGuiApplication::font().family(), QStringLiteral("Arial"), QStringLiteral("Verdana"),
                             QStringLiteral("DejaVu"), QStringLiteral("Tahoma")};
        // The first installed family goes last, as a last resort after the well-known names.
        if (fonts && !fonts->isEmpty())
            families << fonts->first().family;
        path.clear();
        for (const QString& family : families) {
            // The key follows the family being tried, so the font is embedded under the name of
            // the face found: if the default is missing and Arial is the first hit, the key
            // becomes "Arial".
            key = Latin1(family);
            const QString found = FindInstalledFontFile(fonts, family, false, false);
            if (IsFile(found)) {
                path = found;
                // Storing the found family makes the next call start from it, so the check at the
                // top matches the font embedded here.
                GlobalSettings::SetDefaultFont(settings, family);
                break;
            }
        }
    }
    if (!path.isEmpty())
        LoadFontFile(path, key);
    return key;
}

CPDF_Font* DocumentModel::GetFont(const char* name, bool reuse) {
    if (!document_ || !name)
        return nullptr;
    const QByteArray key(name);
    // With reuse off, the font is loaded from its file even if one was already added under this
    // name.
    if (reuse) {
        if (CPDF_Font* font = CPDF_DocPageData::FromDocument(document_)->FindAddedFont(ToByteString(key), true))
            return font;
    }
    return LoadFontFile(FindFontPathByName(FontList(), QString::fromLatin1(key)), key);
}

CPDF_Font* DocumentModel::AddInstalledFont(const sys_font_list_t& record) {
    if (!document_)
        return nullptr;
    return LoadFontFileData(record, document_, FontList());
}

CPDF_Font* DocumentModel::GetOcrFont(const OcrFontRequest& request) {
    if (!document_)
        return nullptr;
    // A word without a font name is looked for as Helvetica, and found again under that name:
    // an empty lookup name would match no font and embed one copy per word.
    const QString requested = request.name.isEmpty() ? QStringLiteral("Helvetica") : request.name;
    // The key stays the requested name through every fallback below, so a word whose font was
    // replaced by another face still finds that face next time.
    const QByteArray key = Latin1(requested);
    if (CPDF_Font* font = CPDF_DocPageData::FromDocument(document_)->FindAddedFont(ToByteString(key), true))
        return font;
    // An empty name would match every installed font (the first of them in name order).
    const QList<sys_font_list_t>* fonts = FontList();
    QString path = FindInstalledFontFile(fonts, requested, request.bold, request.italic);
    // The cleaned name is a second try, only for a name that came with the request; the Helvetica
    // default needs no cleaning.
    if (path.isEmpty() && !request.name.isEmpty())
        path = FindInstalledFontFile(fonts, CleanOcrFontName(request.name), request.bold, request.italic);
    CPDF_Font* font = nullptr;
    if (!path.isEmpty()) {
        if (!IsFile(path))
            return nullptr;
        font = LoadFontFile(path, key);
    }
    // Not installed, or not embeddable (CFF outlines): the installed TrueType face of the same
    // class that fontconfig puts first (Helvetica gives a sans face).
    if (!font) {
        const QString same =
            FindInstalledFontFileOfClass(requested, FontClassFromName(requested), request.bold, request.italic);
        // The same file is not tried twice: if it was the one that just failed to load, the search
        // moves on to Liberation.
        if (!same.isEmpty() && same != path)
            font = LoadFontFile(same, key);
    }
    if (!font) {
        const QString fallback =
            FindInstalledFontFile(fonts, QStringLiteral("Liberation"), request.bold, request.italic);
        if (!fallback.isEmpty())
            font = LoadFontFile(fallback, key);
    }
    // Still null when every fallback failed, so callers must check.
    return font;
}

QList<DocumentFontInfo> DocumentModel::GetDocumentFonts() const {
    QList<DocumentFontInfo> list;
    if (!document_)
        return list;
    for (CPDF_Font* font : CPDF_DocPageData::FromDocument(document_)->GetFonts()) {
        // Fonts marked for subsetting at save time are left out of the list.
        if (!font || font->IsSubsetOnSave())
            continue;
        DocumentFontInfo info;
        const QString family = QString::fromLatin1(font->GetFamilyName().c_str());
        const QString base = QString::fromLatin1(font->GetBaseFont().c_str());
        // The base font name is preferred; the family name stands in when it is empty.
        info.name = base.isEmpty() ? family : base;
        info.family = family;
        info.objectNumber = int(font->GetFontDictObjNum());
        info.embedded = font->IsEmbedded();
        info.fontType = font->GetFontType();
        const CFX_SubstFont* substitute = font->GetSubstFont();
        // Substitute data counts only for a font that is not embedded; otherwise the family itself
        // is reported and bold and italic are left as constructed.
        if (substitute && !info.embedded) {
            info.substitute = QString::fromLatin1(substitute->m_Family.c_str());
            info.bold = (substitute->m_Flags & FXFONT_BOLD) != 0;
            // The face name is a second source for italic: a face called "Arial Italic" counts
            // even when the flag is not set.
            info.italic = (substitute->m_Flags & FXFONT_ITALIC) != 0 ||
                          QString::fromLatin1(substitute->m_FaceName.c_str()).contains(QLatin1String("italic"),
                                                                                       Qt::CaseInsensitive);
        } else {
            info.substitute = family;
        }
        list << info;
    }
    return list;
}
