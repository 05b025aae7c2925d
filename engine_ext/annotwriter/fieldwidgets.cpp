// Link annotations and form fields that are their own widget.
#include <QStringList>

#include <algorithm>
#include <set>

#include "app/settings/globalsettings.h"
#include "engine/doc/cpdf_annot.h"
#include "engine/font/cfx_font.h"
#include "engine/font/cpdf_docpagedata.h"
#include "engine/font/cpdf_font.h"
#include "engine/forms/cpdf_formfield.h"
#include "engine/forms/cpdf_interform.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_string.h"
#include "engine_ext/annotwriter/annotwriter_p.h"

using namespace annotwriter;

namespace {

// Creates the dictionaries of links and form fields, with helpers for their default style, fonts
// and names. The kind numbers below select both the settings read by GetFieldStyleDefaults and the
// entries written by CreateFieldAnnotDict, so a new kind needs a case in both. For a form field
// the creator finds or adds the font, enters it in the form's default resources, and refers to it
// by the same name in "DA". A field created without a name gets a default one that
// MakeUniqueFieldName checks against the names already in the document.
constexpr int kButton = 1, kCheckBox = 2, kRadio = 3, kCombo = 4, kList = 5, kText = 6, kSignature = 7, kLink = 9;

// Only an alpha of 0 counts; a partly transparent colour is written as a solid one.
bool IsTransparent(const QColor& c) {
    return c.alpha() == 0;
}

// The same setting number can mean different styles: 2 is underline for a link but bevelled for a
// field. An unknown number gives null, and the callers then leave "S" out.
const char* BorderStyleName(int style, bool link) {
    switch (style) {
        case 0:
            return "S";
        case 1:
            return "D";
        case 2:
            return link ? "U" : "B";
        case 3:
            return "I";
        case 4:
            return "U";
        default:
            return nullptr;
    }
}

// The strings are character codes for ZapfDingbats, not text to be read, so they make sense just
// with that font. A number outside 0 to 5 gives an empty caption.
QString Caption(int style) {
    static const char* const captions[] = {"4", "l", "8", "u", "n", "H"};
    return style >= 0 && style < 6 ? QString::fromLatin1(captions[style]) : QString();
}

// QString::number ignores the locale, so the decimal point is a full stop as PDF requires. Six
// digits also keep small colour parts free of an exponent: 1/255 becomes 0.00392157.
CFX_ByteString FormatNumber(double value) {
    return CFX_ByteString(QString::number(value, 'g', 6).toLatin1().constData());
}

}  // namespace

// Reads the user's defaults for one kind of field. What a kind does not set keeps its starting
// value: a link has no fill, and check boxes, radio buttons and signatures keep the text size that
// FieldStyle starts with. An unknown kind gets a transparent fill and border and black text.
FieldStyle GetFieldStyleDefaults(int kind) {
    GlobalSettings* s = GlobalSettings::Instance();
    FieldStyle style;
    QColor fill(Qt::transparent), border(Qt::transparent), text(Qt::black);
    switch (kind) {
        case kButton:
            style.lineStyle = GlobalSettings::GetButtonLineStyle(s);
            style.lineThickness = GlobalSettings::GetButtonLineThickness(s);
            fill = GlobalSettings::GetButtonFillColor(s);
            border = GlobalSettings::GetButtonBorderColor(s);
            text = GlobalSettings::GetButtonTextColor(s);
            style.textSize = GlobalSettings::GetButtonTextSize(s);
            style.fontName = GlobalSettings::GetButtonTextFont(s);
            break;
        case kCheckBox:
            style.lineStyle = GlobalSettings::GetCheckBoxLineStyle(s);
            style.lineThickness = GlobalSettings::GetCheckBoxLineThickness(s);
            fill = GlobalSettings::GetCheckBoxFillColor(s);
            border = GlobalSettings::GetCheckBoxBorderColor(s);
            text = GlobalSettings::GetCheckBoxTextColor(s);
            // Fixed instead of read from the settings, because the caption is a code in this font.
            style.fontName = QStringLiteral("ZapfDingbats");
            style.caption = Caption(GlobalSettings::GetCheckBoxStyle(s));
            break;
        case kRadio:
            style.lineStyle = GlobalSettings::GetRadioButtonLineStyle(s);
            style.lineThickness = GlobalSettings::GetRadioButtonLineThickness(s);
            fill = GlobalSettings::GetRadioButtonFillColor(s);
            border = GlobalSettings::GetRadioButtonBorderColor(s);
            text = GlobalSettings::GetRadioButtonTextColor(s);
            style.fontName = QStringLiteral("ZapfDingbats");
            style.caption = Caption(GlobalSettings::GetRadioButtonStyle(s));
            break;
        case kCombo:
            style.lineStyle = GlobalSettings::GetComboBoxLineStyle(s);
            style.lineThickness = GlobalSettings::GetComboBoxLineThickness(s);
            fill = GlobalSettings::GetComboBoxFillColor(s);
            border = GlobalSettings::GetComboBoxBorderColor(s);
            text = GlobalSettings::GetComboBoxTextColor(s);
            style.textSize = GlobalSettings::GetComboBoxTextSize(s);
            style.fontName = GlobalSettings::GetComboBoxTextFont(s);
            break;
        case kList:
            style.lineStyle = GlobalSettings::GetListBoxLineStyle(s);
            style.lineThickness = GlobalSettings::GetListBoxLineThickness(s);
            fill = GlobalSettings::GetListBoxFillColor(s);
            border = GlobalSettings::GetListBoxBorderColor(s);
            text = GlobalSettings::GetListBoxTextColor(s);
            style.textSize = GlobalSettings::GetListBoxTextSize(s);
            style.fontName = GlobalSettings::GetListBoxTextFont(s);
            break;
        case kText:
            style.lineStyle = GlobalSettings::GetEditBoxLineStyle(s);
            style.lineThickness = GlobalSettings::GetEditBoxLineThickness(s);
            fill = GlobalSettings::GetEditBoxFillColor(s);
            border = GlobalSettings::GetEditBoxBorderColor(s);
            text = GlobalSettings::GetEditBoxTextColor(s);
            style.textSize = GlobalSettings::GetEditBoxTextSize(s);
            style.fontName = GlobalSettings::GetEditBoxTextFont(s);
            break;
        case kSignature:
            style.lineStyle = GlobalSettings::GetSignatureLineStyle(s);
            style.lineThickness = GlobalSettings::GetSignatureLineThickness(s);
            fill = GlobalSettings::GetSignatureFillColor(s);
            border = GlobalSettings::GetSignatureBorderColor(s);
            text = GlobalSettings::GetSignatureTextColor(s);
            style.fontName = GlobalSettings::GetSignatureTextFont(s);
            break;
        case kLink:
            style.lineStyle = GlobalSettings::GetLinkLinestyle(s);
            style.lineThickness = GlobalSettings::GetLinkLineThickness(s);
            border = GlobalSettings::GetLinkBorderColor(s);
            break;
        default:
            break;
    }
    style.fillColor = fill.rgba();
    // Kept apart from the packed colour, whose red, green and blue are 0 for a transparent default
    // and would otherwise pass for black.
    style.fillTransparent = IsTransparent(fill);
    style.borderColor = border.rgba();
    style.borderTransparent = IsTransparent(border);
    style.textColor = text.rgba();
    return style;
}

// The 14 standard PDF fonts, which need no installed font file. The match is exact, including
// case, so "helvetica" is not found.
bool IsStandardFontName(const CFX_ByteString& name) {
    static const char* const names[] = {"Courier",     "Courier-Bold",     "Courier-BoldOblique", "Courier-Oblique",
                                        "Helvetica",   "Helvetica-Bold",   "Helvetica-BoldOblique",
                                        "Helvetica-Oblique", "Times-Roman", "Times-Bold", "Times-Italic",
                                        "Times-BoldItalic",  "Symbol",      "ZapfDingbats"};
    for (const char* n : names) {
        if (name == n)
            return true;
    }
    return false;
}

// Returns null without a document or when no font can be loaded for the name; CreateFieldAnnotDict
// then writes no "DA".
CPDF_Font* AddTrueTypeFont(CPDF_Document* doc, const CFX_ByteString& fontName) {
    if (!doc)
        return nullptr;
    CFX_Font installed;
    if (!installed.LoadSubst(fontName, true, 0, 0, 0, 0, false))
        return nullptr;
    return CPDF_DocPageData::FromDocument(doc)->AddFont(&installed);
}

// Returns the full names sorted by character code, without empty names and duplicates, so "Z"
// comes before "a". An excludedObjNum above 0 leaves out the field with that object number, so
// that a field being renamed does not clash with itself.
QStringList GetFormFieldNames(CPDF_Document* doc, bool includePushButtons, int excludedObjNum) {
    QStringList names;
    if (!doc)
        return names;
    // The document's interactive form with the widgets of every page's "Annots", also those
    // that the field tree does not list.
    CPDF_InterForm form(doc);
    for (int i = 0; i < doc->GetPageCount(); ++i)
        form.FixPageFields(doc->GetPage(i));
    std::set<CFX_WideString> seen;
    for (int i = 0; i < form.CountFields(); ++i) {
        CPDF_FormField* field = form.GetField(i);
        if (!field || (!includePushButtons && field->GetFieldType() == FIELDTYPE_PUSHBUTTON))
            continue;
        const CPDF_Dictionary* dict = field->GetFieldDict();
        if (excludedObjNum > 0 && dict && dict->GetObjNum() == FX_DWORD(excludedObjNum))
            continue;
        const CFX_WideString name = field->GetFullName();
        if (!name.IsEmpty() && seen.insert(name).second)
            names.append(QString::fromWCharArray(name.c_str(), int(name.GetLength())));
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Tries the base name, then adds _1, _2 and so on until one is free: with "Text Field" and "Text
// Field_1" taken, the result is "Text Field_2". Push buttons are included because they share the
// same set of names. A number freed by a deleted field is used again.
CFX_ByteString MakeUniqueFieldName(CPDF_Document* doc, const CFX_ByteString& base, int excludedObjNum) {
    const QStringList list = GetFormFieldNames(doc, true, excludedObjNum);
    const std::set<QString> names(list.begin(), list.end());
    const QString baseText = QString::fromLatin1(base.c_str(), base.GetLength());
    QString candidate = baseText;
    for (int n = 1; names.count(candidate); ++n)
        candidate = baseText + QLatin1Char('_') + QString::number(n);
    return CFX_ByteString(candidate.toLatin1().constData());
}

// Returns a dictionary that has been added to doc as an indirect object, or null without a
// document. It is not entered here in the page's "Annots" or the form's "Fields". A name that is
// passed in is used as given, without a check for duplicates.
CPDF_Dictionary* CreateFieldAnnotDict(CPDF_Document* doc,
                                      float left,
                                      float right,
                                      float bottom,
                                      float top,
                                      int kind,
                                      int pageObjNum,
                                      int rotation,
                                      const CFX_WideString& name) {
    if (!doc)
        return nullptr;
    const FieldStyle style = GetFieldStyleDefaults(kind);
    auto* dict = new CPDF_Dictionary;
    dict->SetAtName("Type", "Annot");
    if (kind == kLink) {
        GlobalSettings* s = GlobalSettings::Instance();
        dict->SetAtName("Subtype", "Link");
        // Without "C" the border would not be transparent by itself; the colour is simply left to
        // the reader.
        if (!style.borderTransparent)
            dict->SetAt("C", RgbArray(QColor::fromRgba(style.borderColor)));
        auto bs = std::make_unique<CPDF_Dictionary>();
        bs->SetAtInteger("W", style.lineThickness);
        // This s hides the settings pointer just inside the if; the highlight below reads the
        // settings again.
        if (const char* s = BorderStyleName(style.lineStyle, true))
            bs->SetAtName("S", s);
        dict->SetAt("BS", std::move(bs));
        static const char* const modes[] = {"N", "I", "O", "P", "T"};
        const int h = GlobalSettings::GetLinkHighlight(s);
        // A setting outside the table falls back to "I", which is also PDF's default highlight.
        dict->SetAtName("H", h >= 0 && h < 5 ? modes[h] : "I");
    } else {
        // The font for "DA", entered in the form's default resources.
        const CFX_ByteString fontName(style.fontName.toLatin1().constData());
        CPDF_DocPageData* fonts = CPDF_DocPageData::FromDocument(doc);
        // Looks for a font added earlier first, so that a second field with the same font does not
        // add it again.
        CPDF_Font* font = fonts->FindAddedFont(fontName, false);
        if (!font)
            font = IsStandardFontName(fontName) ? fonts->AddStandardFont(fontName, true) : AddTrueTypeFont(doc, fontName);
        CFX_ByteString da;
        if (font && font->GetFontDict()) {
            CPDF_Dictionary* root = doc->GetRoot();
            CPDF_Dictionary* acroForm = root->GetDictBy("AcroForm");
            // The missing levels AcroForm, DR and Font are created on the way down. Each new
            // dictionary is handed to its parent or to doc at once, and the local pointer is then
            // used just to fill it.
            if (!acroForm) {
                acroForm = new CPDF_Dictionary;
                root->SetAtReference("AcroForm", doc, doc->AddIndirectObject(acroForm));
            }
            CPDF_Dictionary* dr = acroForm->GetDictBy("DR");
            if (!dr) {
                dr = new CPDF_Dictionary;
                acroForm->SetAt("DR", dr);
            }
            CPDF_Dictionary* fontRes = dr->GetDictBy("Font");
            if (!fontRes) {
                fontRes = new CPDF_Dictionary;
                dr->SetAt("Font", fontRes);
            }
            CPDF_Dictionary* fontDict = font->GetFontDict();
            // A reference needs an object number, so a font dictionary without one is registered
            // first.
            if (!fontDict->GetObjNum())
                doc->AddIndirectObject(fontDict);
            // The key is the base font name, and "DA" below selects the font by the same name; if
            // the two differed, readers could not find the font.
            fontRes->SetAtReference(font->GetBaseFont(), doc, fontDict->GetObjNum());
            if (fontDict->GetObjNum()) {
                const QColor text = QColor::fromRgba(style.textColor);
                // Gives for example "/Helvetica 12 Tf 0 g" for black text and "/Helvetica 12 Tf 1
                // 0 0 rg" for red.
                da = "/" + font->GetBaseFont() + " " + FormatNumber(style.textSize) + " Tf ";
                if (text == QColor(Qt::black))
                    da += "0 g";
                else
                    da += FormatNumber(text.redF()) + " " + FormatNumber(text.greenF()) + " " +
                          FormatNumber(text.blueF()) + " rg";
            }
        }
        auto mk = std::make_unique<CPDF_Dictionary>();
        // Written as passed in; PDF reads "R" in degrees, in multiples of 90.
        mk->SetAtInteger("R", rotation);
        if (!style.fillTransparent)
            mk->SetAt("BG", RgbArray(QColor::fromRgba(style.fillColor)));
        if (!style.borderTransparent)
            mk->SetAt("BC", RgbArray(QColor::fromRgba(style.borderColor)));
        if (kind == kCheckBox || kind == kRadio)
            mk->SetAt("CA", MakePdfString(CFX_WideString::FromQString(style.caption)));
        dict->SetAt("MK", std::move(mk));
        auto bs = std::make_unique<CPDF_Dictionary>();
        // Fields are one unit wider than the setting, so 0 gives a border of 1; a link uses the
        // setting as it is.
        bs->SetAtInteger("W", style.lineThickness + 1);
        if (const char* s = BorderStyleName(style.lineStyle, false))
            bs->SetAtName("S", s);
        dict->SetAt("BS", std::move(bs));
        dict->SetAtName("Subtype", "Widget");
        // A new field prints, as readers expect of a form field.
        dict->SetAtInteger("F", ANNOTFLAG_PRINT);

        const char* defaultName = "";
        switch (kind) {
            case kButton:
                dict->SetAtName("FT", "Btn");
                // Bit 17 of the field flags, which makes a "Btn" field a push button.
                dict->SetAtInteger("Ff", 65536);
                dict->SetAtName("H", "P");
                defaultName = "Push Button";
                break;
            case kCheckBox:
            case kRadio:
                dict->SetAtName("FT", "Btn");
                // For a radio button 49152 is 32768 + 16384: the radio flag, and the flag that
                // keeps a click from switching off the selected button.
                dict->SetAtInteger("Ff", kind == kCheckBox ? 4 : 49152);
                // The appearance state and the value must agree; both start as off.
                dict->SetAtName("AS", "Off");
                dict->SetAtName("V", "Off");
                defaultName = kind == kCheckBox ? "Check Box" : "Radio Button";
                break;
            case kCombo:
                dict->SetAtName("FT", "Ch");
                // Bit 18 makes a choice field a combo box. The list box below has the same type
                // and no flags, which is what makes it a list.
                dict->SetAtInteger("Ff", 131072);
                defaultName = "Combo Box";
                break;
            case kList:
                dict->SetAtName("FT", "Ch");
                defaultName = "List Box";
                break;
            case kText:
                dict->SetAtName("FT", "Tx");
                dict->SetAtInteger("Ff", 0);
                defaultName = "Text Field";
                break;
            case kSignature:
                dict->SetAtName("FT", "Sig");
                dict->SetAt("AP", std::make_unique<CPDF_Dictionary>());
                defaultName = "Signature";
                break;
            default:
                break;
        }
        if (!name.IsEmpty())
            dict->SetAt("T", MakePdfString(name));
        else
            dict->SetAt("T", std::make_unique<CPDF_String>(MakeUniqueFieldName(doc, defaultName, 0), kind == kSignature));
        if (kind == kCombo || kind == kText || kind == kSignature)
            dict->SetAtReference("P", doc, FX_DWORD(pageObjNum));
        // Empty when no font could be found or added, and the field then has no "DA" of its own.
        if (!da.IsEmpty())
            dict->SetAtString("DA", da);
    }
    // PDF wants left, bottom, right, top, while the parameters come as left, right, bottom, top.
    dict->SetAt("Rect", NumberArray({left, bottom, right, top}));
    // From here doc owns the dictionary. No path above returns after it is created, so it cannot
    // be lost on the way.
    doc->AddIndirectObject(dict);
    return dict;
}
