/*
 * Carries out what scripts ask of the document and of the application by passing it to the PDF
 * library, the form or the host program. The document, its environment and its form are looked up
 * anew in each call, and where one is missing a getter gives a neutral value and an action does
 * nothing. Permission bits and safe mode are tested before the guarded work starts. Requests that
 * may open a dialog are placed between BeginDialog and EndDialog on the engine. Many methods take
 * either positional arguments or one object with named properties.
 */
#include "scripting/js/jsdocapp.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <climits>
#include <vector>

#include "engine/api/fpdf_formfill.h"
#include "engine/api/fpdf_jsplatform.h"
#include "engine/parser/cpdf_array.h"

#include "engine/font/cpdf_font.h"
#include "engine/forms/cfdf_document.h"
#include "engine/forms/cpdf_formcontrol.h"
#include "engine/forms/cpdf_formfield.h"
#include "engine/forms/cpdf_interform.h"
#include "engine/forms/cpdfdoc_environment.h"
#include "engine/forms/cpdfsdk_document.h"
#include "engine/forms/cpdfsdk_interform.h"
#include "engine/page/cpdf_page.h"
#include "engine/page/cpdf_pageobject.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_parser.h"
#include "scripting/js/jsengine.h"
#include "scripting/js/jspagebox.h"
#include "scripting/js/jswidetext.h"
#include "scripting/js/publicmethods.h"

namespace {

}  // namespace

// ---- JSDoc ---------------------------------------------------------------------------------------

JSDoc::JSDoc(JSEngine* engine, QObject* parent) : QObject(parent), m_pEngine(engine) {}

// The result is null without a document. It belongs to the document, so callers use it at once and
// do not keep it.
CPDF_Dictionary* JSDoc::Info(bool create) {
    CPDF_Document* pdf = m_pDocument ? m_pDocument->GetPDFDocument() : nullptr;
    if (!pdf)
        return nullptr;
    // Reading makes an empty dictionary when the document has none, without flagging a change.
    return create ? pdf->GetOrCreateInfo() : pdf->GetInfo();
}

// A missing entry reads as an empty text, so a script cannot tell it from an entry that is empty.
QJSValue JSDoc::InfoText(const char* key) {
    CPDF_Dictionary* info = Info(true);
    return QJSValue(info ? info->GetUnicodeTextBy(key).ToQString() : QString());
}

// Without permission bit 8 the assignment is ignored silently and the document stays unmarked. The
// mark comes last, after the entry has been written.
void JSDoc::SetInfoText(const char* key, const QJSValue& value) {
    if (!m_pDocument || !(m_pDocument->GetUserPermissions() & 8))
        return;
    CPDF_Dictionary* info = Info(true);
    if (!info)
        return;
    info->SetAtString(key, WideViaUtf8(value.toString()));
    m_pDocument->SetChangeMark();
}

namespace {
// Shared by getInfo and setInfo, so the object a script reads and the one it writes back use the
// same names. Properties outside this list are not stored.
const char* const kInfoKeys[] = {"Title", "Author", "Subject", "Keywords", "Creator",
                                 "Producer", "CreationDate", "ModDate", "Trapped"};
}

QJSValue JSDoc::getInfo() {
    QJSValue object = m_pEngine->newObject();
    CPDF_Dictionary* info = Info(true);
    for (const char* key : kInfoKeys)
        object.setProperty(QString::fromLatin1(key), info ? info->GetUnicodeTextBy(key).ToQString() : QString());
    return object;
}

void JSDoc::setInfo(const QJSValue& value) {
    if (!m_pDocument || !(m_pDocument->GetUserPermissions() & 8))
        return;
    CPDF_Dictionary* info = Info(true);
    if (!info)
        return;
    // Entries that the object does not name keep their old text. Setting {Title: "A"} changes the
    // title and leaves the author alone.
    for (const char* key : kInfoKeys)
        if (value.isObject() && value.hasProperty(QString::fromLatin1(key)))
            info->SetAtString(key, WideViaUtf8(value.property(QString::fromLatin1(key)).toString()));
    m_pDocument->SetChangeMark();
}

bool JSDoc::getDirty() {
    return m_pDocument && m_pDocument->GetChangeMark();
}

// Clearing only drops the mark; nothing is saved or undone here.
void JSDoc::setDirty(bool on) {
    if (!m_pDocument)
        return;
    if (on)
        m_pDocument->SetChangeMark();
    else
        m_pDocument->ClearChangeMark();
}

// The host returns a page handle, not a number. The index is found through the object number of
// the page's dictionary, and -1 stands for no document, no callback or no current page.
int JSDoc::getPageNum() {
    CPDFDoc_Environment* env = m_pDocument ? m_pDocument->GetEnv() : nullptr;
    FPDF_FORMFILLINFO* info = env ? env->GetFormFillInfo() : nullptr;
    if (!info || !info->FFI_GetCurrentPage)
        return -1;
    auto* page = reinterpret_cast<CPDF_Page*>(info->FFI_GetCurrentPage(info, nullptr));
    CPDF_Dictionary* dict = page ? page->GetPageDict() : nullptr;
    return dict ? m_pDocument->GetPDFDocument()->GetPageIndex(dict->GetObjNum()) : -1;
}

void JSDoc::setPageNum(int page) {
    CPDFDoc_Environment* env = m_pDocument ? m_pDocument->GetEnv() : nullptr;
    const int count = getNumPages();
    if (!env || count <= 0)
        return;
    // With 10 pages, 25 becomes 9 and -3 becomes 0. The test for an empty document above is needed
    // because std::clamp requires an upper bound that is not below the lower one.
    page = std::clamp(page, 0, count - 1);
    if (IPDF_JSPLATFORM* js = env->GetJSPlatform())
        if (js->Doc_gotoPage)
            js->Doc_gotoPage(js, page);
}

namespace {

PageBoxes BoxesOf(const CPDF_Dictionary* page) {
    return PageBoxesOf(page);
}

}  // namespace

// Gives degrees from the number of quarter turns, so 3 becomes 270. An omitted page means the
// first one; a page out of range gives 0, the same as an unrotated page.
int JSDoc::getPageRotation(const QJSValue& nPage) {
    CPDF_Document* pdf = m_pDocument ? m_pDocument->GetPDFDocument() : nullptr;
    const int index = nPage.isUndefined() ? 0 : nPage.toInt();
    CPDF_Dictionary* page = pdf && index >= 0 && index < pdf->GetPageCount() ? pdf->GetPage(index) : nullptr;
    return page ? BoxesOf(page).quarter * 90 : 0;
}

// The result is left, top, right, bottom, measured from the lower left corner of the crop box as
// the page is seen after rotation. An unknown page or an empty box gives an empty text instead of
// an array.
QJSValue JSDoc::getPageBox(const QJSValue& cBox, const QJSValue& nPage) {
    CPDF_Document* pdf = m_pDocument ? m_pDocument->GetPDFDocument() : nullptr;
    const int index = nPage.isUndefined() ? 0 : nPage.toInt();
    CPDF_Dictionary* page = pdf && index >= 0 && index < pdf->GetPageCount() ? pdf->GetPage(index) : nullptr;
    if (!page)
        return QJSValue(QString());
    const PageBoxes b = BoxesOf(page);
    const CFX_FloatRect& M = b.media;
    const CFX_FloatRect& C = b.crop;
    float v[4];
    // Take a media box 0, 0, 612, 792 and a crop box 10, 20, 600, 780 as left, bottom, right, top.
    // Unrotated the result is -10, 772, 602, -20; after one quarter turn it is -20, 600, 772, -12,
    // so the width is now 792 and the height 612.
    if (!cBox.isUndefined() && cBox.toString() == QLatin1String("Media")) {
        switch (b.quarter) {
            case 1: v[0] = M.bottom - C.bottom; v[1] = C.right - M.left; v[2] = M.top - C.bottom; v[3] = C.right - M.right; break;
            case 2: v[0] = C.right - M.right; v[1] = C.top - M.bottom; v[2] = C.right - M.left; v[3] = C.top - M.top; break;
            case 3: v[0] = C.top - M.top; v[1] = M.right - C.left; v[2] = C.top - M.bottom; v[3] = M.left - C.left; break;
            default: v[0] = M.left - C.left; v[1] = M.top - C.bottom; v[2] = M.right - C.left; v[3] = M.bottom - C.bottom; break;
        }
    } else {
        // Names other than Media end here and give the crop box, whose corner is the origin. A
        // crop box 590 wide and 760 high gives 0, 760, 590, 0, and with an odd number of quarter
        // turns 0, 590, 760, 0.
        const bool turned = b.quarter % 2 == 1;
        const float width = turned ? C.Height() : C.Width();
        const float height = turned ? C.Width() : C.Height();
        v[0] = 0; v[1] = height; v[2] = width; v[3] = 0;
    }
    // A box without positive width and height counts as no box.
    if (v[0] >= v[2] || v[3] >= v[1])
        return QJSValue(QString());
    QJSValue box = m_pEngine->newArray(4);
    for (int i = 0; i < 4; ++i)
        box.setProperty(quint32(i), double(v[i]));
    return box;
}

// Splits a page's text into words and keeps the list for the page asked for last. The pointer
// leads to that shared list, so it is good only until words of another page are requested. Null
// means no document, permission bit 512 not set, or no such page.
const QStringList* JSDoc::PageWords(const QJSValue& nPage) {
    CPDF_Document* pdf = m_pDocument ? m_pDocument->GetPDFDocument() : nullptr;
    if (!pdf || !(m_pDocument->GetUserPermissions() & 512))
        return nullptr;
    const int index = nPage.isUndefined() ? 0 : nPage.toInt();
    if (index < 0 || index >= pdf->GetPageCount())
        return nullptr;
    CPDF_Dictionary* dict = pdf->GetPage(index);
    if (!dict)
        return nullptr;
    // A script usually asks for the count and then for one word after another. Without this
    // shortcut the page content would be parsed again for each of those calls.
    if (dict == m_pWordsPage)
        return &m_Words;
    m_Words.clear();
    m_pWordsPage = dict;
    CPDF_Page page(pdf, dict);
    page.ParseContent();
    for (const auto& object : *page.GetPageObjectList()) {
        if (!object->IsText())
            continue;
        auto* text = static_cast<const CPDF_TextObject*>(object.get());
        CPDF_Font* font = text->m_TextState.GetFont();
        if (!font)
            continue;
        // Words never run across text objects; a character above U+28FF is a word of its own.
        bool inWord = false;
        // Stays false until the text object has its first word. Spaces before that are dropped, as
        // appending them would extend a word of the previous object or reach into an empty list.
        bool started = false;
        for (uint32_t code : text->GetCharCodes()) {
            // Kerning entries sit among the character codes but stand for spacing, not for a
            // character.
            if (code == CPDF_TextObject::kKerningCode)
                continue;
            const CFX_WideString unicode = font->UnicodeFromCharCode(code);
            const QString shown = unicode.ToQString();
            const ushort u = shown.isEmpty() ? 0 : shown.at(0).unicode();
            // The first UTF-16 unit decides. The letters ab, two characters U+4E00 and then c give
            // four words, because a character above the limit leaves inWord false and so the next
            // one starts afresh. A code without Unicode text has u = 0 and counts as a word
            // character.
            const bool wordChar = u != 0x20 && u <= 0x28FF;
            if (u == 0x20) {
                inWord = false;
            } else if (!(wordChar && inWord)) {
                m_Words << QString();
                started = true;
                inWord = wordChar;
            }
            // Spaces after a word are added to it: " Hi you" is stored as "Hi " and "you", and
            // getPageNthWord trims them on request. A code without Unicode text leaves a null
            // character in its place.
            if (started)
                m_Words.last() += shown.isEmpty() ? QString(QChar(0)) : shown;
        }
    }
    return &m_Words;
}

int JSDoc::getPageNumWords(const QJSValue& nPage) {
    const QStringList* words = PageWords(nPage);
    return words ? words->size() : 0;
}

QJSValue JSDoc::getPageNthWord(const QJSValue& nPage, const QJSValue& nWord, const QJSValue& bStrip) {
    const QStringList* words = PageWords(nPage);
    const int index = nWord.isUndefined() ? 0 : nWord.toInt();
    if (!words || index < 0 || index >= words->size())
        return QJSValue(QString());
    // Trimming is the default. A script has to pass false to see the spaces that PageWords left on
    // the word.
    const bool strip = bStrip.isUndefined() ? true : bStrip.toBool();
    return QJSValue(strip ? words->at(index).trimmed() : words->at(index));
}

// Ignored in safe mode. An omitted argument reads as false and is negated, so the host then
// receives true. The host call is the last statement, as the document may be closing by the time
// it returns.
void JSDoc::closeDoc(const QJSValue& bNoSave) {
    CPDFDoc_Environment* env = m_pDocument ? m_pDocument->GetEnv() : nullptr;
    FPDF_FORMFILLINFO* info = env ? env->GetFormFillInfo() : nullptr;
    if (!info || !info->FFI_CloseDocument || m_pEngine->IsSafeMode())
        return;
    // The host closes through the tab's own road: unsaved changes are asked about there, so a
    // script's "no save" never throws the user's edits away.
    info->FFI_CloseDocument(info, !bNoSave.toBool());
}

void JSDoc::resetForm(const QJSValue& aFields) {
    if (!m_pDocument)
        return;
    const unsigned permissions = m_pDocument->GetUserPermissions();
    // One of the three permission bits is enough.
    if (!(permissions & (8 | 32 | 256)))
        return;
    CPDF_InterForm* form = m_pDocument->GetInterForm()->GetInterForm();
    if (!form)
        return;
    std::vector<CPDF_FormField*> fields;
    if (aFields.isArray()) {
        const int length = aFields.property("length").toInt();
        for (int i = 0; i < length; ++i) {
            const CFX_WideString name = WideViaUtf8(aFields.property(quint32(i)).toString());
            // Several fields can answer to one name, so the matches are collected one by one. A
            // name without a match adds nothing.
            for (int j = 0; j < form->CountFields(name); ++j)
                fields.push_back(form->GetField(j, name));
        }
    }
    // An empty list means the whole form, which is also where a call without an array ends up.
    if (fields.empty())
        form->ResetForm(true);
    else
        form->ResetForm(fields, true, true);
    m_pDocument->SetChangeMark();
}

bool JSDoc::getCalculate() {
    return m_pDocument && m_pDocument->GetInterForm()->IsCalculateEnabled();
}

void JSDoc::setCalculate(bool on) {
    if (m_pDocument)
        m_pDocument->GetInterForm()->EnableCalculate(on);
}

QString JSDoc::getPath() {
    CPDFDoc_Environment* env = m_pDocument ? m_pDocument->GetEnv() : nullptr;
    const QString path = env ? env->JsGetFilePath().ToQString() : QString();
    // The user's home folder is written as /~, so a document does not learn the login name.
    const QString home = QDir::homePath();
    // With the home folder /home/user, the path /home/user/a.pdf becomes /~/a.pdf. The slash in
    // the comparison keeps /home/user2/a.pdf from being taken for a path below it.
    if (!home.isEmpty() && home != QLatin1String("/") && (path == home || path.startsWith(home + QLatin1Char('/'))))
        return QStringLiteral("/~") + path.mid(home.size());
    return path;
}

QString JSDoc::getURL() {
    const QString path = getPath();
    return path.isEmpty() ? QString() : QStringLiteral("file://") + path;
}

QString JSDoc::getDocumentFileName() {
    return QFileInfo(getPath()).fileName();
}

int JSDoc::getNumFields() {
    CPDF_InterForm* form = m_pDocument ? m_pDocument->GetInterForm()->GetInterForm() : nullptr;
    return form ? form->CountFields() : 0;
}

// Zero also stands for a missing document, which is why the callers that clamp page numbers treat
// it as a case of its own.
int JSDoc::getNumPages() {
    return m_pDocument && m_pDocument->GetPDFDocument() ? m_pDocument->GetPDFDocument()->GetPageCount() : 0;
}

// Null tells the script that there is no encryption dictionary; otherwise it gets the name stored
// under Filter.
QJSValue JSDoc::getSecurityHandler() {
    CPDF_Document* pdf = m_pDocument ? m_pDocument->GetPDFDocument() : nullptr;
    CPDF_Dictionary* encrypt = pdf && pdf->GetParser() ? pdf->GetParser()->GetEncryptDict() : nullptr;
    if (!encrypt)
        return QJSValue(QJSValue::NullValue);
    return QJSValue(QString::fromLatin1(encrypt->GetStringBy("Filter").c_str()));
}

QJSValue JSDoc::getField(const QString& name) {
    QObject* field = m_pEngine->FieldObject(name);
    return field ? m_pEngine->newQObject(field) : QJSValue(QJSValue::NullValue);
}

void JSDoc::calculateNow() {
    if (m_pDocument)
        m_pDocument->GetInterForm()->OnCalculate(nullptr);
}

// The index runs from 0 to getNumFields minus 1. Outside that range the answer is undefined,
// whereas getField answers an unknown name with null.
QJSValue JSDoc::getNthFieldName(int index) {
    CPDF_InterForm* form = m_pDocument ? m_pDocument->GetInterForm()->GetInterForm() : nullptr;
    if (!form || index < 0 || index >= form->CountFields())
        return QJSValue(QJSValue::UndefinedValue);
    return QJSValue(form->GetField(index)->GetFullName().ToQString());
}

void JSDoc::submitForm(const QJSValue& cURL, const QJSValue& bFDF, const QJSValue& bEmpty, const QJSValue& aFields,
                       const QJSValue&, const QJSValue&) {
    CPDFDoc_Environment* env = m_pDocument ? m_pDocument->GetEnv() : nullptr;
    CPDF_InterForm* form = m_pDocument ? m_pDocument->GetInterForm()->GetInterForm() : nullptr;
    if (!env || !form)
        return;
    QString url;
    // FDF is the default format and fields without a value are left out by default. The object
    // form below starts from the same two values.
    bool fdf = bFDF.isUndefined() ? true : bFDF.toBool();
    bool empty = bEmpty.isUndefined() ? false : bEmpty.toBool();
    QJSValue names = aFields;
    if (cURL.isString()) {
        url = cURL.toString();
    } else if (cURL.isObject()) {
        url = cURL.property("cURL").toString();
        if (cURL.hasProperty("bFDF"))
            fdf = cURL.property("bFDF").toBool();
        if (cURL.hasProperty("bEmpty"))
            empty = cURL.property("bEmpty").toBool();
        // In the object form the field list comes from the object alone; the positional list is
        // dropped even when the object has none.
        names = cURL.property("aFields");
    }
    if (!names.isArray())
        names = QJSValue();
    const int count = names.isArray() ? names.property("length").toInt() : 0;
    const CFX_WideString path = env->JsGetFilePath();
    CFX_ByteString data;
    // Without a field list but with empty fields wanted, the whole form is exported and an address
    // is required. The other calls take the branch below, where the fields are gathered by name.
    if (count == 0 && empty) {
        // The whole form, as FDF, when no required field is empty.
        if (form->CheckRequiredFields())
            return;
        std::unique_ptr<CFDF_Document> whole = form->ExportToFDF(path);
        if (!whole || url.isEmpty())
            return;
        data = whole->WriteBuf();
    } else {
        std::vector<CPDF_FormField*> fields;
        for (int i = 0; i < count; ++i) {
            const CFX_WideString name = WideViaUtf8(names.property(quint32(i)).toString());
            for (int j = 0; j < form->CountFields(name); ++j) {
                CPDF_FormField* field = form->GetField(j, name);
                // A field without a value goes along only when the script asked for empty fields.
                if (field && (empty || !field->GetValue().IsEmpty()))
                    fields.push_back(field);
            }
        }
        if (form->CheckRequiredFields(&fields, true))
            return;
        std::unique_ptr<CFDF_Document> listed = form->ExportToFDF(path, fields, true);
        if (!listed)
            return;
        // Here the script's choice of format counts: FDF as it is, or the same data turned into
        // URL-encoded form.
        data = fdf ? listed->WriteBuf() : CPDFSDK_InterForm::FDFToURLEncodedData(listed.get());
    }
    // The host asks before anything leaves, naming the target.
    m_pEngine->BeginDialog();
    // The two engine calls around this one must stay paired. There is no guard object, so a return
    // added between them would leave the engine in its dialog state.
    env->JsSubmitForm(data, WideViaUtf8(url));
    m_pEngine->EndDialog();
}

// The first argument is either the user interface flag or an object whose properties stand for the
// remaining arguments.
void JSDoc::print(const QJSValue& bUI, const QJSValue& nStart, const QJSValue& nEnd, const QJSValue& bSilent,
                  const QJSValue& bShrinkToFit, const QJSValue& bPrintAsImage, const QJSValue& bReverse,
                  const QJSValue& bAnnotations) {
    CPDFDoc_Environment* env = m_pDocument ? m_pDocument->GetEnv() : nullptr;
    IPDF_JSPLATFORM* js = env ? env->GetJSPlatform() : nullptr;
    if (!js || !js->Doc_print)
        return;
    // The object form carries the same names as properties.
    auto arg = [&bUI](const char* key, const QJSValue& positional) {
        // A property wins over the positional argument. A name that the object lacks falls back to
        // the position.
        return bUI.isObject() && bUI.hasProperty(QLatin1String(key)) ? bUI.property(QLatin1String(key)) : positional;
    };
    const int pages = getNumPages();
    // The upper bound is kept at 0 or more, so the clamp stays valid for a document without pages.
    const int start = std::clamp(arg("nStart", nStart).isUndefined() ? 0 : arg("nStart", nStart).toInt(), 0,
                                 std::max(0, pages - 1));
    const QJSValue endValue = arg("nEnd", nEnd);
    // The start is the lower bound, so the range cannot run backwards. With 10 pages, start 4 and
    // end 2 give 4 to 4, and start 4 with no end gives 4 to 9.
    const int end = std::clamp(endValue.isUndefined() ? pages - 1 : endValue.toInt(), start, std::max(0, pages - 1));
    auto flag = [&arg](const char* key, const QJSValue& positional, bool fallback) {
        const QJSValue v = arg(key, positional);
        // An explicit false is kept; the fallback applies to undefined alone. Of the flags below,
        // only bAnnotations falls back to true.
        return v.isUndefined() ? fallback : v.toBool();
    };
    Q_UNUSED(bSilent);
    // A script never prints without the print dialog: the user sees and confirms every request.
    m_pEngine->BeginDialog();
    js->Doc_print(js, true, start, end, false, flag("bShrinkToFit", bShrinkToFit, false),
                  flag("bPrintAsImage", bPrintAsImage, false), flag("bReverse", bReverse, false),
                  flag("bAnnotations", bAnnotations, true));
    m_pEngine->EndDialog();
}

void JSDoc::Mail(bool withForm, const QJSValue& bUI, const QJSValue& cTo, const QJSValue& cCc, const QJSValue& cBcc,
                 const QJSValue& cSubject, const QJSValue& cMsg) {
    CPDFDoc_Environment* env = m_pDocument ? m_pDocument->GetEnv() : nullptr;
    if (!env)
        return;
    // An omitted or null argument must become an empty text, since toString would turn it into the
    // word undefined or null and that would end up in the mail.
    auto text = [](const QJSValue& v) { return v.isUndefined() || v.isNull() ? QString() : v.toString(); };
    QString to = text(cTo), cc = text(cCc), bcc = text(cBcc), subject = text(cSubject), message = text(cMsg);
    // The flag counts only when it is a real boolean. An omitted value or the object form gives
    // true.
    const bool userInterface = bUI.isBool() ? bUI.toBool() : true;
    if (bUI.isObject()) {
        auto take = [&bUI](const char* key, QString* out) {
            // Properties that the object has replace the positional values; the others leave them
            // as they are.
            if (bUI.hasProperty(QLatin1String(key)))
                *out = bUI.property(QLatin1String(key)).toString();
        };
        take("cTo", &to);
        take("cCc", &cc);
        take("cBcc", &bcc);
        take("cSubject", &subject);
        take("cMsg", &message);
    }
    // Mail never leaves in safe mode; otherwise the host asks naming recipients and attachment.
    if (m_pEngine->IsSafeMode()) {
        env->JsPrintLn(
            WideViaUtf8("A script asked to send mail to " + to + "; refused in JavaScript safe mode."));
        return;
    }
    CFX_ByteString data;
    if (withForm) {
        CPDF_InterForm* form = m_pDocument->GetInterForm()->GetInterForm();
        std::unique_ptr<CFDF_Document> fdf = form ? form->ExportToFDF(env->JsGetFilePath()) : nullptr;
        // A mail that was to carry the form is dropped when the form cannot be exported, so it
        // does not go out without its attachment.
        if (!fdf)
            return;
        data = fdf->WriteBuf();
    }
    m_pEngine->BeginDialog();
    // Without form data the host receives a null pointer and length 0. Otherwise the pointer leads
    // into the local buffer and is valid for the duration of this call.
    env->JsMail(data.IsEmpty() ? nullptr : const_cast<char*>(data.c_str()), int(data.GetLength()),
                userInterface, WideViaUtf8(to), WideViaUtf8(subject), WideViaUtf8(cc), WideViaUtf8(bcc),
                WideViaUtf8(message));
    m_pEngine->EndDialog();
}

// ---- files ---------------------------------------------------------------------------------------

QString JSDoc::ScriptPath(const QJSValue& value) {
    if (value.isUndefined() || value.isNull())
        return QString();
    QString path = value.toString();
    // Just these six characters are trimmed, at both ends. A path made up of them counts as no
    // path, which importAnFDF answers by letting the user browse.
    auto blank = [](QChar c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
    int start = 0, end = path.size();
    while (start < end && blank(path.at(start)))
        ++start;
    while (end > start && blank(path.at(end - 1)))
        --end;
    path = path.mid(start, end - start);
    if (path.isEmpty())
        return QString();
    // Undoes the shortening of getPath, so a script can hand back a path it has read. Cutting two
    // characters turns /~/a.fdf into the home folder plus /a.fdf, and a name such as /~x is left
    // alone.
    if (path == QLatin1String("/~") || path.startsWith(QLatin1String("/~/")))
        path = QDir::homePath() + path.mid(2);
    if (QDir::isRelativePath(path)) {
        CFX_WideString own = m_pDocument ? m_pDocument->GetEnv()->JsGetFilePath() : CFX_WideString();
        // A relative path starts from the folder of the document. A document without a path of its
        // own uses the home folder.
        const QString folder = own.IsEmpty() ? QDir::homePath() : QFileInfo(own.ToQString()).absolutePath();
        path = QDir(folder).filePath(path);
    }
    // Dots and doubled slashes are resolved in the text itself: /docs/a/../b.fdf becomes
    // /docs/b.fdf, and that is the form the host is given.
    return QDir::cleanPath(path);
}

// Gives 0 without a path or when the path is not an existing file. The size is capped because the
// result is an int: a file of 3,000,000,000 bytes reports 2147483647.
int JSDoc::getFilesize() {
    CPDFDoc_Environment* env = m_pDocument ? m_pDocument->GetEnv() : nullptr;
    const QString path = env ? env->JsGetFilePath().ToQString() : QString();
    const QFileInfo file(path);
    // The file as stored on disk, not the document's unsaved state.
    return !path.isEmpty() && file.isFile() ? int(std::min<qint64>(file.size(), INT_MAX)) : 0;
}

void JSDoc::exportAsFDF(const QJSValue& bAllFields, const QJSValue& bNoPassword, const QJSValue&, const QJSValue&,
                        const QJSValue& cPath, const QJSValue&) {
    CPDFDoc_Environment* env = m_pDocument ? m_pDocument->GetEnv() : nullptr;
    // Safe mode and a missing permission bit 512 both end the export silently, before a dialog
    // appears.
    if (!env || m_pEngine->IsSafeMode() || !(m_pDocument->GetUserPermissions() & 512))
        return;
    // A value being typed is committed first.
    m_pDocument->KillFocusAnnot();
    // The file is written only where the user confirmed it in the save dialog, which asks
    // before it replaces a file.
    m_pEngine->BeginDialog();
    const CFX_WideString target = env->JsConfirmFile(true, WideViaUtf8(ScriptPath(cPath)));
    m_pEngine->EndDialog();
    CPDF_InterForm* form = m_pDocument->GetInterForm()->GetInterForm();
    if (target.IsEmpty() || !form)
        return;
    // By default fields without a value are left out, and so are fields carrying flag 0x2000. The
    // script has to pass true and false respectively to include them.
    const bool all = bAllFields.isUndefined() ? false : bAllFields.toBool();
    const bool noPassword = bNoPassword.isUndefined() ? true : bNoPassword.toBool();
    std::vector<CPDF_FormField*> fields;
    for (int i = 0; i < form->CountFields(); ++i) {
        CPDF_FormField* field = form->GetField(i);
        if (!field || (!all && field->GetValue().IsEmpty()) || (noPassword && (field->GetFieldFlags() & 0x2000)))
            continue;
        fields.push_back(field);
    }
    // Two different names are at work: the first is passed into the export, the second is the file
    // the user confirmed, and only that one is written to.
    if (std::unique_ptr<CFDF_Document> fdf = form->ExportToFDF(env->JsGetExportFileName(), fields, true, true))
        fdf->WriteFile(target);
}

void JSDoc::importAnFDF(const QJSValue& cPath) {
    CPDFDoc_Environment* env = m_pDocument ? m_pDocument->GetEnv() : nullptr;
    if (!env || m_pEngine->IsSafeMode() || !(m_pDocument->GetUserPermissions() & (8 | 32 | 256)))
        return;
    // A value still being typed is committed now, so that it cannot be committed later on top of
    // an imported one.
    m_pDocument->KillFocusAnnot();
    const QString path = ScriptPath(cPath);
    // Without a path the user chooses the file; a path the document names is read only after
    // the user said yes to it.
    m_pEngine->BeginDialog();
    const CFX_WideString source =
        path.isEmpty() ? env->JsBrowse() : env->JsConfirmFile(false, WideViaUtf8(path));
    m_pEngine->EndDialog();
    // An empty name means the user cancelled.
    if (source.IsEmpty())
        return;
    std::unique_ptr<CFDF_Document> fdf = CFDF_Document::ParseFile(source);
    // The document is marked as changed only when the file could be parsed and the import reported
    // success.
    if (fdf && m_pDocument->GetInterForm()->ImportFormFromFDF(fdf.get(), true))
        m_pDocument->SetChangeMark();
}

void JSDoc::saveAs(const QJSValue& cPath, const QJSValue& cConvID, const QJSValue&, const QJSValue&,
                   const QJSValue&) {
    CPDFDoc_Environment* env = m_pDocument ? m_pDocument->GetEnv() : nullptr;
    if (!env || m_pEngine->IsSafeMode())
        return;
    // No conversion is asked for when the argument is omitted, null or converts to 0. The host
    // then gets the extension pdf, and otherwise an empty one.
    const bool plain = cConvID.isUndefined() || cConvID.isNull() || cConvID.toInt() == 0;
    // The host offers the path in its save dialog; the user chooses the file.
    m_pEngine->BeginDialog();
    env->FFI_SaveAs(WideViaUtf8(ScriptPath(cPath)), plain ? CFX_WideString(L"pdf") : CFX_WideString());
    m_pEngine->EndDialog();
}

// Takes two numbers or an object with nStart and nEnd, both counted from 0 and both included.
// Ignored in safe mode and for a document without pages.
void JSDoc::deletePages(const QJSValue& Start, const QJSValue& End) {
    CPDFDoc_Environment* env = m_pDocument ? m_pDocument->GetEnv() : nullptr;
    const int count = getNumPages();
    if (!env || m_pEngine->IsSafeMode() || count <= 0)
        return;
    int first = 0, last = 0;
    if (Start.isNumber()) {
        first = Start.toInt();
        last = End.isUndefined() ? 0 : End.toInt();
    } else if (Start.isObject()) {
        first = Start.property("nStart").toInt();
        last = Start.property("nEnd").toInt();
    }
    first = std::clamp(first, 0, count - 1);
    // The end is raised to the start, so deletePages(3) leaves an end of 0 that becomes 3, and one
    // page is requested.
    last = std::max(std::clamp(last, 0, count - 1), first);
    // The host expects a first page and a count. Pages 2 to 5 are passed as 2 and 4.
    env->FFI_DeletePages(first, last - first + 1);
}

void JSDoc::insertPages(const QJSValue& nVal, const QJSValue&, const QJSValue&, const QJSValue&) {
    CPDFDoc_Environment* env = m_pDocument ? m_pDocument->GetEnv() : nullptr;
    // Only the object form is served, and it must have a cPath property, although its value is not
    // read.
    if (!env || !nVal.isObject() || !nVal.hasProperty("cPath"))
        return;
    auto number = [&nVal](const char* key) { return nVal.hasProperty(key) ? nVal.property(key).toInt() : 0; };
    // nPage names the page after which to insert, hence the added 1: 2 gives position 3 and -1
    // gives 0, the front. In a document of 5 pages, 9 ends at position 5, behind the last page.
    const int position = std::clamp(number("nPage") + 1, 0, getNumPages());
    const int start = std::max(0, number("nStart"));
    // An end that is missing or lies before the start is raised to the start, which leaves a range
    // of one page.
    const int end = std::max(start, number("nEnd"));
    // The file is not opened: nothing of a document-chosen path reaches the parser.
    env->FFI_InsertPages(position, start, end);
}

// ---- JSApp ---------------------------------------------------------------------------------------

JSApp::JSApp(JSEngine* engine, QObject* parent) : QObject(parent), m_pEngine(engine) {}

// The application has no calculation switch of its own. It reads and sets the one of the engine's
// current document, the same that JSDoc uses.
bool JSApp::getCalculate() {
    CPDFSDK_Document* doc = m_pEngine->GetDocument();
    return doc && doc->GetInterForm()->IsCalculateEnabled();
}

void JSApp::setCalculate(bool on) {
    if (CPDFSDK_Document* doc = m_pEngine->GetDocument())
        doc->GetInterForm()->EnableCalculate(on);
}

// Scripts get a fresh empty array, so a loop over the open documents runs zero times.
QJSValue JSApp::getActiveDocs() {
    return getEmptyArray();
}

QJSValue JSApp::getEmptyArray() {
    return m_pEngine->newArray(0);
}

int JSApp::alert(const QJSValue& cMsg, int nIcon, int nType, const QString& cTitle) {
    QString message;
    QString title = QStringLiteral("Pardeel");
    // Arrays and dates are objects to the script engine too, but here they are messages and are
    // shown as text.
    if (cMsg.isObject() && !cMsg.isArray() && !cMsg.isDate()) {
        // The object form: the positional arguments do not count.
        nIcon = 3;
        // After this reset, alert({cMsg: "Hi", nType: 2}, 1) shows icon 3 with type 2: the
        // positional 1 is dropped and the missing property keeps the default.
        nType = 0;
        if (cMsg.hasProperty("cMsg"))
            message = cMsg.property("cMsg").toString();
        if (cMsg.hasProperty("nIcon"))
            nIcon = cMsg.property("nIcon").toInt();
        if (cMsg.hasProperty("nType"))
            nType = cMsg.property("nType").toInt();
        if (cMsg.hasProperty("cTitle"))
            title = cMsg.property("cTitle").toString();
    } else {
        message = cMsg.isUndefined() || cMsg.isNull() ? QString() : cMsg.toString();
        // An empty title argument leaves the default title in place.
        if (!cTitle.isEmpty())
            title = cTitle;
    }
    return m_pEngine->AppAlert(message, title, nType, nIcon);
}

void JSApp::beep(int nType) {
    if (CPDFDoc_Environment* env = m_pEngine->GetEnvironment())
        env->JsBeep(nType);
}

QJSValue JSApp::response(const QJSValue& cQuestion, const QString& cTitle, const QString& cDefault, bool bPassword,
                         const QString& cLabel) {
    CPDFDoc_Environment* env = m_pEngine->GetEnvironment();
    if (!env)
        return QJSValue(QString());
    QString question;
    QString title = QStringLiteral("Pardeel");
    QString defaultText;
    QString label;
    // In the object form question, title, default and label come from the properties, and a
    // missing cTitle keeps the default title. In the other form the positional values replace all
    // four.
    if (cQuestion.isObject() && !cQuestion.isArray()) {
        auto text = [&cQuestion](const char* key, QString* out) {
            if (cQuestion.hasProperty(QLatin1String(key)))
                *out = cQuestion.property(QLatin1String(key)).toString();
        };
        text("cQuestion", &question);
        text("cTitle", &title);
        text("cDefault", &defaultText);
        text("cLabel", &label);
    } else {
        question = cQuestion.isUndefined() ? QString() : cQuestion.toString();
        title = cTitle;
        defaultText = cDefault;
        label = cLabel;
    }
    // The answer is at most 1,024 UTF-16 code units (the buffer given as 2,048 bytes).
    constexpr int kAnswerBytes = 2048;
    // One unit more than the host is told about, and zeroed, so the text stays terminated even
    // when the host fills the announced size.
    std::vector<char16_t> buffer(kAnswerBytes / 2 + 1, 0);
    m_pEngine->BeginDialog();
    int bytes = env->JsResponse(WideViaUtf8(question), WideViaUtf8(title), WideViaUtf8(defaultText),
                                WideViaUtf8(label), bPassword, buffer.data(), kAnswerBytes);
    m_pEngine->EndDialog();
    // Zero or a negative count gives an empty text, so a script cannot tell a cancelled dialog
    // from an empty answer.
    if (bytes <= 0)
        return QJSValue(QString());
    // The reported count is cut to the size of the buffer, so a larger number cannot make the
    // conversion read past its end.
    bytes = std::min(bytes, kAnswerBytes);
    // The host counts bytes and QString counts 16-bit units: 10 bytes give 5 units.
    return QJSValue(QString::fromUtf16(buffer.data(), bytes / 2));
}

// The last argument of CreateTimer separates this one-shot timer from the repeating one of
// setInterval. The script holds the returned object to cancel it, or null when no timer was made.
QJSValue JSApp::setTimeOut(const QString& cExpr, int nMilliseconds) {
    QObject* timer = m_pEngine->CreateTimer(cExpr, nMilliseconds, false);
    return timer ? m_pEngine->newQObject(timer) : QJSValue(QJSValue::NullValue);
}

QJSValue JSApp::setInterval(const QString& cExpr, int nMilliseconds) {
    QObject* timer = m_pEngine->CreateTimer(cExpr, nMilliseconds, true);
    return timer ? m_pEngine->newQObject(timer) : QJSValue(QJSValue::NullValue);
}

void JSApp::clearTimeOut(const QJSValue& timer) {
    // A value that wraps no object, such as the null from a failed setTimeOut, is ignored.
    if (QObject* object = timer.toQObject())
        m_pEngine->RemoveTimer(object);
}

// Both kinds of timer are removed in the same way, so either clear method accepts either kind.
void JSApp::clearInterval(const QJSValue& timer) {
    clearTimeOut(timer);
}

void JSApp::launchURL(const QString& cURL, bool) {
    // Refused without a message, unlike mailMsg, which prints a line when safe mode stops it.
    if (m_pEngine->IsSafeMode())
        return;
    if (CPDFDoc_Environment* env = m_pEngine->GetEnvironment()) {
        // The host asks before the address is opened.
        m_pEngine->BeginDialog();
        env->JsLaunchURL(WideViaUtf8(cURL));
        m_pEngine->EndDialog();
    }
}

void JSApp::mailMsg(bool bUI, const QString& cTo, const QString& cCc, const QString& cBcc, const QString& cSubject,
                    const QString& cMsg) {
    CPDFDoc_Environment* env = m_pEngine->GetEnvironment();
    if (!env)
        return;
    if (m_pEngine->IsSafeMode()) {
        env->JsPrintLn(
            WideViaUtf8("A script asked to send mail to " + cTo + "; refused in JavaScript safe mode."));
        return;
    }
    m_pEngine->BeginDialog();
    // This mail has no attachment, hence the null pointer and length 0. The subject comes before
    // the copy recipients here, in a different order from this method's own parameters.
    env->JsMail(nullptr, 0, bUI, WideViaUtf8(cTo), WideViaUtf8(cSubject), WideViaUtf8(cCc), WideViaUtf8(cBcc),
                WideViaUtf8(cMsg));
    m_pEngine->EndDialog();
}
