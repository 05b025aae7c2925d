/*
 * Wraps a page annotation for the form layer and, for widgets, links it to the form control and
 * field behind it. Properties are read from and written to the annotation dictionary on each call
 * instead of being copied, and a widget looks its control up by that dictionary every time. When
 * the dictionary or control is absent, getters fall back to defaults and setters do nothing.
 * Setters change the dictionary alone; ResetAppearance is the separate step that rebuilds a
 * widget's appearance and drops the cached one.
 */
#include "engine/forms/cpdfsdk_annot.h"

#include <QDate>

#include "engine/doc/cpdf_annot.h"
#include "engine/forms/cpdf_appearancegenerator.h"
#include "engine/forms/cpdf_formcontrol.h"
#include "engine/forms/cpdf_formfield.h"
#include "engine/forms/cpdf_interform.h"
#include "engine/forms/cpdfsdk_document.h"
#include "engine/forms/cpdfsdk_interform.h"
#include "engine/forms/cpdfsdk_pageview.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_name.h"
#include "engine/parser/cpdf_number.h"

CPDFSDK_Annot::CPDFSDK_Annot(CPDF_Annot* annot, CPDFSDK_PageView* pageView) : m_pAnnot(annot), m_pPageView(pageView) {}

CPDFSDK_Annot::~CPDFSDK_Annot() = default;

// Null when there is no underlying annotation; the accessors below rely on this one check instead
// of testing m_pAnnot themselves.
CPDF_Dictionary* CPDFSDK_Annot::GetAnnotDict() const {
    return m_pAnnot ? m_pAnnot->GetAnnotDict() : nullptr;
}

// Without an underlying annotation the type is reported as XFAWidget, so the result is not empty
// in that case.
CFX_ByteString CPDFSDK_Annot::GetSubType() const {
    return m_pAnnot ? m_pAnnot->GetSubtype() : CFX_ByteString("XFAWidget");
}

unsigned CPDFSDK_Annot::GetObjNum() const {
    CPDF_Dictionary* dict = GetAnnotDict();
    return dict ? dict->GetObjNum() : 0;
}

// A PDF rectangle may name any two opposite corners, so it is put in order on reading: 300 400 50
// 100 becomes left 50, bottom 100, right 300, top 400. SetRect stores what it is given without
// this step.
CFX_FloatRect CPDFSDK_Annot::GetRect() const {
    CPDF_Dictionary* dict = GetAnnotDict();
    if (!dict)
        return CFX_FloatRect();
    CFX_FloatRect rect = dict->GetRectBy("Rect");
    rect.Normalize();
    return rect;
}

void CPDFSDK_Annot::SetRect(const CFX_FloatRect& rect) {
    if (CPDF_Dictionary* dict = GetAnnotDict())
        dict->SetAtRect("Rect", rect);
}

int CPDFSDK_Annot::GetFlags() const {
    CPDF_Dictionary* dict = GetAnnotDict();
    return dict ? dict->GetIntegerBy("F") : 0;
}

void CPDFSDK_Annot::SetFlags(int flags) {
    if (CPDF_Dictionary* dict = GetAnnotDict())
        dict->SetAtInteger("F", flags);
}

namespace {
// One generator serves all annotations in the process. While it is null, GenerateMarkupAppearance
// does nothing.
CPDFSDK_Annot::MarkupAppearanceGenerator g_MarkupGenerator = nullptr;
}  // namespace

void CPDFSDK_Annot::SetMarkupAppearanceGenerator(MarkupAppearanceGenerator generator) {
    g_MarkupGenerator = generator;
}

// The page view is needed only to reach the PDF document. The cached appearance is dropped only if
// the generator reports success, and m_pAnnot needs no check there because a dictionary was
// obtained through it.
void CPDFSDK_Annot::GenerateMarkupAppearance() {
    CPDF_Dictionary* dict = GetAnnotDict();
    if (!g_MarkupGenerator || !dict || !m_pPageView || !m_pPageView->GetSDKDocument())
        return;
    if (g_MarkupGenerator(m_pPageView->GetSDKDocument()->GetPDFDocument(), dict))
        m_pAnnot->ClearCachedAP();
}

// A missing or unreadable M entry yields the current time, so a caller cannot tell such an
// annotation from one just modified, and two calls may differ.
FX_SYSTEMTIME CPDFSDK_Annot::GetModifiedDateTime() const {
    CPDFSDK_DateTime date;
    CPDF_Dictionary* dict = GetAnnotDict();
    if (!dict || !dict->KeyExist("M") || !date.ParseDateTime(dict->GetStringBy("M")))
        date.ResetToNow();
    FX_SYSTEMTIME st;
    st.wYear = static_cast<uint16_t>(date.GetYear());
    st.wMonth = date.GetMonth();
    st.wDay = date.GetDay();
    st.wHour = date.GetHour();
    st.wMinute = date.GetMinute();
    st.wSecond = date.GetSecond();
    st.wMilliseconds = 0;
    QDate day(date.GetYear(), date.GetMonth(), date.GetDay());
    st.wDayOfWeek = static_cast<uint16_t>(day.isValid() ? day.dayOfWeek() : 0);
    return st;
}

// ---- Widget ---------------------------------------------------------------------------------

CPDFSDK_Widget::CPDFSDK_Widget(CPDF_Annot* annot, CPDFSDK_PageView* pageView, CPDFSDK_InterForm* form)
    : CPDFSDK_Annot(annot, pageView), m_pInterForm(form) {}

// Takes this widget out of the form's map, which would otherwise keep a dangling pointer. The form
// and the underlying annotation must therefore still exist when the widget is destroyed.
CPDFSDK_Widget::~CPDFSDK_Widget() {
    if (m_pInterForm)
        m_pInterForm->RemoveMap(GetAnnotDict(), this);
}

// May be null even for a live widget, when the form has no control for the dictionary; the callers
// below check for it.
CPDF_FormControl* CPDFSDK_Widget::GetFormControl() const {
    if (!m_pInterForm || !m_pInterForm->GetInterForm())
        return nullptr;
    return m_pInterForm->GetInterForm()->GetControlByDict(GetAnnotDict());
}

CPDF_FormField* CPDFSDK_Widget::GetFormField() const {
    CPDF_FormControl* control = GetFormControl();
    return control ? control->GetField() : nullptr;
}

int CPDFSDK_Widget::GetFieldType() const {
    CPDF_FormField* field = GetFormField();
    return field ? field->GetFieldType() : 0;
}

int CPDFSDK_Widget::GetFieldFlags() const {
    CPDF_FormField* field = GetFormField();
    return field ? static_cast<int>(field->GetFieldFlags()) : 0;
}

// Either flag is enough. A widget without a field has field flags 0, so only its annotation flag
// decides.
bool CPDFSDK_Widget::IsReadOnly() const {
    return (GetFieldFlags() & FORMFLAG_READONLY) != 0 || (GetFlags() & ANNOTFLAG_READONLY) != 0;
}

int CPDFSDK_Widget::GetPageIndex() const {
    return GetPageView() ? GetPageView()->GetPageIndex() : -1;
}

// BS is asked first, then the older Border array, then the default of 1. A BS without W does not
// end the search: with Border 0 0 2 the result is 2.
float CPDFSDK_Widget::GetBorderWidth() const {
    CPDF_Dictionary* dict = GetAnnotDict();
    if (!dict)
        return 1;
    if (CPDF_Dictionary* bs = dict->GetDictBy("BS")) {
        // The key test tells a missing W from a W of 0, which is a valid width meaning no border.
        if (bs->KeyExist("W"))
            return bs->GetNumberBy("W");
    }
    if (CPDF_Array* border = dict->GetArrayBy("Border")) {
        // The width is the third number; a shorter array falls through to the default.
        if (border->GetCount() > 2)
            return border->GetNumberAt(2);
    }
    return 1;
}

// Writes to BS, which GetBorderWidth reads first, so a Border array may stay in place without
// affecting the result.
void CPDFSDK_Widget::SetBorderWidth(float width) {
    CPDF_Dictionary* dict = GetAnnotDict();
    if (!dict)
        return;
    CPDF_Dictionary* bs = dict->GetDictBy("BS");
    if (!bs) {
        dict->SetAt("BS", std::make_unique<CPDF_Dictionary>());
        // The dictionary has taken ownership of the new object, so the pointer is fetched again
        // from there.
        bs = dict->GetDictBy("BS");
    }
    bs->SetAtNumber("W", width);
}

// Only the first letter of the style name is returned, and S, for solid, when there is none.
char CPDFSDK_Widget::GetBorderStyle() const {
    CPDF_Dictionary* dict = GetAnnotDict();
    CPDF_Dictionary* bs = dict ? dict->GetDictBy("BS") : nullptr;
    CFX_ByteString s = bs ? bs->GetStringBy("S") : CFX_ByteString();
    return s.IsEmpty() ? 'S' : static_cast<char>(s[0]);
}

void CPDFSDK_Widget::SetBorderStyle(char style) {
    CPDF_Dictionary* dict = GetAnnotDict();
    if (!dict)
        return;
    CPDF_Dictionary* bs = dict->GetDictBy("BS");
    // An existing BS is reused so that its width is kept when the style changes.
    if (!bs) {
        dict->SetAt("BS", std::make_unique<CPDF_Dictionary>());
        bs = dict->GetDictBy("BS");
    }
    bs->SetAtName("S", CFX_ByteString(style));
}

CFX_ByteString CPDFSDK_Widget::GetFontName() const {
    CPDF_FormControl* control = GetFormControl();
    CFX_ByteString name;
    float size = 0;
    if (control)
        control->GetDefaultAppearance().GetFont(&name, &size);
    return name;
}

// Without a control the size is 0, which in a default appearance also stands for automatic sizing.
float CPDFSDK_Widget::GetFontSize() const {
    CPDF_FormControl* control = GetFormControl();
    CFX_ByteString name;
    float size = 0;
    if (control)
        control->GetDefaultAppearance().GetFont(&name, &size);
    return size;
}

// Opaque black when there is no control.
uint32_t CPDFSDK_Widget::GetTextColor() const {
    CPDF_FormControl* control = GetFormControl();
    return control ? control->GetDefaultAppearance().GetColor().ToARGB() : 0xFF000000;
}

namespace {

// [type components...] from a script colour array ("T", "G", "RGB", "CMYK" with 0, 1, 3, 4
// numbers) as /MK colour components; false for a malformed array.
bool ScriptColorComponents(const CPDF_Array* colour, std::vector<float>* out) {
    // Nothing is written to out until the array has passed both checks, so a malformed one leaves
    // it untouched.
    if (!colour || colour->GetCount() < 1)
        return false;
    CFX_ByteString type = colour->GetStringAt(0);
    // 99 marks an unknown type. An RGB array needs four entries, the type and three numbers: RGB 1
    // 0 0 gives 1, 0, 0, while RGB 1 0 is refused. Surplus entries are ignored.
    size_t need = type == "T" ? 0 : type == "G" ? 1 : type == "RGB" ? 3 : type == "CMYK" ? 4 : 99;
    if (need == 99 || static_cast<size_t>(colour->GetCount()) < need + 1)
        return false;
    out->clear();
    for (size_t i = 0; i < need; ++i)
        out->push_back(colour->GetNumberAt(static_cast<int>(i + 1)));
    return true;
}

// Returns true only if the dictionary was changed, so a caller can tell whether anything needs
// redrawing.
bool WriteMKColor(CPDF_Dictionary* widget, const char* key, const std::vector<float>& components) {
    if (!widget)
        return false;
    CPDF_Dictionary* mk = widget->GetDictBy("MK");
    CPDF_Array* old = mk ? mk->GetArrayBy(key) : nullptr;
    if (old && static_cast<size_t>(old->GetCount()) == components.size()) {
        bool same = true;
        // The comparison is exact and only made for equal counts. Black as one grey 0 and black as
        // RGB 0 0 0 therefore count as different, and the array is rewritten.
        for (size_t i = 0; i < components.size(); ++i)
            same = same && old->GetNumberAt(static_cast<int>(i)) == components[i];
        if (same)
            return false;
    } else if (!old && components.empty()) {
        // No array already means no colour, so MK is not created just to hold an empty one.
        return false;
    }
    if (!mk) {
        widget->SetAt("MK", std::make_unique<CPDF_Dictionary>());
        mk = widget->GetDictBy("MK");
    }
    // An empty component list is stored as an empty array, which means transparent; the key is not
    // removed.
    auto array = std::make_unique<CPDF_Array>();
    for (float c : components)
        array->AddNumber(c);
    mk->SetAt(key, std::move(array));
    return true;
}

// Alpha matters only when it is 0, which gives no components; otherwise it is discarded.
// 0xFF336699 becomes 0.2, 0.4, 0.6, and so does 0x80336699.
std::vector<float> WidgetColorComponents(uint32_t argb) {
    if ((argb >> 24) == 0)
        return {};
    return {((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f, (argb & 0xFF) / 255.0f};
}

}  // namespace

// A malformed array stops before anything is written. False thus covers both a bad array and a
// colour that was already set.
bool CPDFSDK_Widget::SetBackgroundColorFromScript(const CPDF_Array* colour) {
    std::vector<float> c;
    return ScriptColorComponents(colour, &c) && WriteMKColor(GetAnnotDict(), "BG", c);
}

bool CPDFSDK_Widget::SetBorderColorFromScript(const CPDF_Array* colour) {
    std::vector<float> c;
    return ScriptColorComponents(colour, &c) && WriteMKColor(GetAnnotDict(), "BC", c);
}

bool CPDFSDK_Widget::WriteBackgroundColor(uint32_t widgetColour) {
    return WriteMKColor(GetAnnotDict(), "BG", WidgetColorComponents(widgetColour));
}

bool CPDFSDK_Widget::WriteBorderColor(uint32_t widgetColour) {
    return WriteMKColor(GetAnnotDict(), "BC", WidgetColorComponents(widgetColour));
}

// Without a control there is nothing to draw from and the call returns at once. A null
// formattedText is handed to the generator as null, except that password fields replace the text
// either way.
void CPDFSDK_Widget::ResetAppearance(const CFX_WideString* formattedText, bool valueChanged) {
    CPDF_FormControl* control = GetFormControl();
    if (!control)
        return;
    CPDF_FormField* field = control->GetField();
    // Declared out here because text may point to it until Generate has run.
    CFX_WideString shown;
    const CFX_WideString* text = formattedText;
    if (field && field->GetType() == CPDF_FormField::Text &&
        (field->GetFieldFlags() & FORMTEXT_PASSWORD) && m_pInterForm) {
        // A password field shows one substitute per typed character; the value stays here.
        CFX_WideString typed;
        // Typing abc gives three substitute characters. With no typed value on record, text
        // becomes null, so a caller's formattedText is never passed on for a password field.
        if (m_pInterForm->GetPasswordValue(field, &typed)) {
            for (int i = 0; i < typed.GetLength(); ++i)
                shown += CPDF_AppearanceGenerator::kPasswordChar;
            text = &shown;
        } else {
            text = nullptr;
        }
    }
    // The form is told of a fresh appearance only when generation succeeded.
    if (CPDF_AppearanceGenerator::Generate(control, text) && m_pInterForm && m_pInterForm->GetInterForm())
        m_pInterForm->GetInterForm()->NoteFreshAppearance(GetAnnotDict());
    // The cache is cleared even if generation failed, so the next use reads the dictionary again.
    if (GetPDFAnnot())
        GetPDFAnnot()->ClearCachedAP();
    (void)valueChanged;
}

// The flag is set to false before the early return, so the caller can read it in every case; the
// pointer must not be null.
CFX_WideString CPDFSDK_Widget::OnFormat(bool* formatted) {
    *formatted = false;
    CPDF_FormField* field = GetFormField();
    if (!field || !m_pInterForm)
        return CFX_WideString();
    return m_pInterForm->OnFormat(field, 0, formatted);
}

CFX_ByteString CPDFSDK_Widget::GetAppState() const {
    CPDF_Dictionary* dict = GetAnnotDict();
    return dict ? dict->GetStringBy("AS") : CFX_ByteString();
}

// Changes only the AS entry that selects the appearance; the field's value is not touched.
void CPDFSDK_Widget::SetAppState(const CFX_ByteString& state) {
    if (CPDF_Dictionary* dict = GetAnnotDict())
        dict->SetAtName("AS", state);
}
