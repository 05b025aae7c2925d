#include "scripting/js/jsdocapp.h"

#include <QFileInfo>

#include <vector>

#include "engine/forms/cpdf_formcontrol.h"
#include "engine/forms/cpdf_formfield.h"
#include "engine/forms/cpdf_interform.h"
#include "engine/forms/cpdfdoc_environment.h"
#include "engine/forms/cpdfsdk_document.h"
#include "engine/forms/cpdfsdk_interform.h"
#include "engine/page/cpdf_page.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "scripting/js/jsengine.h"
#include "scripting/js/publicmethods.h"

namespace {

CFX_WideString Wide(const QString& s) {
    return CFX_WideString::FromUTF8(s.toUtf8().constData());
}

}  // namespace

// ---- JSField -------------------------------------------------------------------------------------

JSField::JSField(JSEngine* engine, const QString& name) : QObject(engine), m_pEngine(engine), m_Name(name) {}

CPDF_FormField* JSField::Field() const {
    CPDFSDK_Document* doc = m_pEngine->GetDocument();
    if (!doc)
        return nullptr;
    CPDF_InterForm* form = doc->GetInterForm()->GetInterForm();
    return form && form->CountFields(Wide(m_Name)) > 0 ? form->GetField(0, Wide(m_Name)) : nullptr;
}

QJSValue JSField::getValue() {
    CPDF_FormField* field = Field();
    if (!field)
        return QJSValue(QJSValue::NullValue);
    CFX_WideString text = field->GetValue();
    if (field->GetType() == CPDF_FormField::Text || field->GetType() == CPDF_FormField::ComboBox ||
        field->GetType() == CPDF_FormField::RichText) {
        double number = 0;
        bool dot = false;
        if (!text.IsEmpty() && PublicMethods::ConvertStringToNumber(text.c_str(), number, dot))
            return QJSValue(number);
    }
    return QJSValue(text.ToQString());
}

void JSField::setValue(const QJSValue& value) {
    CPDF_FormField* field = Field();
    if (!field)
        return;
    const QString text = value.isNumber() ? QString::number(value.toNumber(), 'g', 15) : value.toString();
    field->SetValue(Wide(text), true);
}

QString JSField::getValueAsString() {
    CPDF_FormField* field = Field();
    return field ? field->GetValue().ToQString() : QString();
}

QString JSField::getType() {
    CPDF_FormField* field = Field();
    if (!field)
        return QString();
    switch (field->GetFieldType()) {
        case FIELDTYPE_PUSHBUTTON: return QStringLiteral("button");
        case FIELDTYPE_CHECKBOX: return QStringLiteral("checkbox");
        case FIELDTYPE_RADIOBUTTON: return QStringLiteral("radiobutton");
        case FIELDTYPE_COMBOBOX: return QStringLiteral("combobox");
        case FIELDTYPE_LISTBOX: return QStringLiteral("listbox");
        case FIELDTYPE_TEXTFIELD: return QStringLiteral("text");
        case FIELDTYPE_SIGNATURE: return QStringLiteral("signature");
        default: return QStringLiteral("unknown");
    }
}

// ---- JSDoc ---------------------------------------------------------------------------------------

JSDoc::JSDoc(JSEngine* engine, QObject* parent) : QObject(parent), m_pEngine(engine) {}

QJSValue JSDoc::InfoText(const char* key) {
    CPDF_Document* pdf = m_pDocument ? m_pDocument->GetPDFDocument() : nullptr;
    CPDF_Dictionary* info = pdf ? pdf->GetInfo() : nullptr;
    return QJSValue(info ? info->GetUnicodeTextBy(key).ToQString() : QString());
}

void JSDoc::SetInfoText(const char* key, const QJSValue& value) {
    CPDF_Document* pdf = m_pDocument ? m_pDocument->GetPDFDocument() : nullptr;
    CPDF_Dictionary* info = pdf ? pdf->GetInfo() : nullptr;
    if (!info || !(m_pDocument->GetUserPermissions() & 8))
        return;
    info->SetAtString(key, Wide(value.toString()));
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
    return env ? env->JsGetFilePath().ToQString() : QString();
}

QString JSDoc::getDocumentFileName() {
    return QFileInfo(getPath()).fileName();
}

int JSDoc::getNumFields() {
    CPDF_InterForm* form = m_pDocument ? m_pDocument->GetInterForm()->GetInterForm() : nullptr;
    return form ? form->CountFields() : 0;
}

int JSDoc::getNumPages() {
    return m_pDocument && m_pDocument->GetPDFDocument() ? m_pDocument->GetPDFDocument()->GetPageCount() : 0;
}

QJSValue JSDoc::getField(const QString& name) {
    QObject* field = m_pEngine->FieldObject(name);
    return field ? m_pEngine->newQObject(field) : QJSValue(QJSValue::NullValue);
}

void JSDoc::calculateNow() {
    if (m_pDocument)
        m_pDocument->GetInterForm()->OnCalculate(nullptr);
}

QJSValue JSDoc::getNthFieldName(int index) {
    CPDF_InterForm* form = m_pDocument ? m_pDocument->GetInterForm()->GetInterForm() : nullptr;
    if (!form || index < 0 || index >= form->CountFields())
        return QJSValue(QJSValue::UndefinedValue);
    return QJSValue(form->GetField(index)->GetFullName().ToQString());
}

QJSValue JSDoc::getPageBox(const QJSValue&, const QJSValue&) {
    QJSValue box = m_pEngine->newArray(4);
    for (int i = 0; i < 4; ++i)
        box.setProperty(i, 0);
    return box;
}

// ---- JSApp ---------------------------------------------------------------------------------------

JSApp::JSApp(JSEngine* engine, QObject* parent) : QObject(parent), m_pEngine(engine) {}

bool JSApp::getCalculate() {
    CPDFSDK_Document* doc = m_pEngine->GetDocument();
    return doc && doc->GetInterForm()->IsCalculateEnabled();
}

void JSApp::setCalculate(bool on) {
    if (CPDFSDK_Document* doc = m_pEngine->GetDocument())
        doc->GetInterForm()->EnableCalculate(on);
}

QJSValue JSApp::getActiveDocs() {
    return getEmptyArray();
}

QJSValue JSApp::getEmptyArray() {
    return m_pEngine->newArray(0);
}

int JSApp::alert(const QJSValue& cMsg, int nIcon, int nType, const QString& cTitle) {
    QString message = cMsg.toString();
    QString title = cTitle;
    if (cMsg.isObject() && !cMsg.isArray() && cMsg.hasProperty("cMsg")) {
        message = cMsg.property("cMsg").toString();
        if (cMsg.hasProperty("nIcon"))
            nIcon = cMsg.property("nIcon").toInt();
        if (cMsg.hasProperty("nType"))
            nType = cMsg.property("nType").toInt();
        if (cMsg.hasProperty("cTitle"))
            title = cMsg.property("cTitle").toString();
    }
    return m_pEngine->AppAlert(message, title, nType, nIcon);
}

void JSApp::beep(int nType) {
    if (CPDFDoc_Environment* env = m_pEngine->GetEnvironment())
        env->JsBeep(nType);
}

QJSValue JSApp::response(const QString& cQuestion, const QString& cTitle, const QString& cDefault, bool bPassword,
                         const QString& cLabel) {
    CPDFDoc_Environment* env = m_pEngine->GetEnvironment();
    if (!env)
        return QJSValue(QJSValue::NullValue);
    std::vector<char16_t> buffer(2048, 0);
    m_pEngine->BeginDialog();
    int bytes = env->JsResponse(Wide(cQuestion), Wide(cTitle), Wide(cDefault), Wide(cLabel), bPassword,
                                buffer.data(), int(buffer.size() * 2));
    m_pEngine->EndDialog();
    if (bytes <= 0)
        return QJSValue(QJSValue::NullValue);
    bytes = std::min<int>(bytes, int(buffer.size() * 2));
    return QJSValue(QString::fromUtf16(buffer.data(), bytes / 2));
}

QJSValue JSApp::setTimeOut(const QString& cExpr, int nMilliseconds) {
    QObject* timer = m_pEngine->CreateTimer(cExpr, nMilliseconds, false);
    return timer ? m_pEngine->newQObject(timer) : QJSValue(QJSValue::NullValue);
}

QJSValue JSApp::setInterval(const QString& cExpr, int nMilliseconds) {
    QObject* timer = m_pEngine->CreateTimer(cExpr, nMilliseconds, true);
    return timer ? m_pEngine->newQObject(timer) : QJSValue(QJSValue::NullValue);
}

void JSApp::clearTimeOut(const QJSValue& timer) {
    if (QObject* object = timer.toQObject())
        m_pEngine->RemoveTimer(object);
}

void JSApp::clearInterval(const QJSValue& timer) {
    clearTimeOut(timer);
}

void JSApp::launchURL(const QString& cURL, bool) {
    if (m_pEngine->IsSafeMode())
        return;
    if (CPDFDoc_Environment* env = m_pEngine->GetEnvironment()) {
        // The host asks before the address is opened.
        m_pEngine->BeginDialog();
        env->JsLaunchURL(Wide(cURL));
        m_pEngine->EndDialog();
    }
}

void JSApp::mailMsg(bool bUI, const QString& cTo, const QString& cCc, const QString& cBcc, const QString& cSubject,
                    const QString& cMsg) {
    CPDFDoc_Environment* env = m_pEngine->GetEnvironment();
    if (!env)
        return;
    if (m_pEngine->IsSafeMode()) {
        env->JsPrintLn(Wide("A script asked to send mail to " + cTo + "; refused in JavaScript safe mode."));
        return;
    }
    m_pEngine->BeginDialog();
    env->JsMail(nullptr, 0, bUI, Wide(cTo), Wide(cSubject), Wide(cCc), Wide(cBcc), Wide(cMsg));
    m_pEngine->EndDialog();
}
