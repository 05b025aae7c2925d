// The script field object: every read goes to the interactive form at that moment, every write
// goes to every widget of every field under the object's name.
#include <QDateTime>
#include <QRegularExpression>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/font/cfx_font.h"
#include "engine/forms/cpdf_appearancegenerator.h"
#include "engine/forms/cpdf_formcontrol.h"
#include "engine/forms/cpdf_formfield.h"
#include "engine/forms/cpdf_interform.h"
#include "engine/forms/cpdfsdk_annot.h"
#include "engine/forms/cpdfsdk_document.h"
#include "engine/forms/cpdfsdk_interform.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_name.h"
#include "engine/parser/cpdf_number.h"
#include "engine/parser/cpdf_string.h"
#include "scripting/js/jsdocapp.h"
#include "scripting/js/jsengine.h"
#include "scripting/js/jsobjects.h"
#include "scripting/js/jspagebox.h"
#include "scripting/js/jswidetext.h"
#include "scripting/js/publicmethods.h"

namespace {

// The widget's dictionary under the key, made (empty) when it has none.
CPDF_Dictionary* OwnDict(CPDF_Dictionary* widget, const char* key) {
    // The new dictionary is attached to the widget at once, so the caller may write to the result
    // without storing it again and must not delete it.
    CPDF_Dictionary* dict = widget->GetDictBy(key);
    if (!dict) {
        dict = new CPDF_Dictionary;
        widget->SetAt(key, dict);
    }
    return dict;
}

// Bits of a widget's F entry. The setters below combine them as plain numbers: 0x21 is invisible
// with no-view, 0x23 adds hidden, and 0x27 adds print to that.
constexpr unsigned kAnnotInvisible = 1;
constexpr unsigned kAnnotHidden = 2;
constexpr unsigned kAnnotPrint = 4;
constexpr unsigned kAnnotNoView = 0x20;
// From here on the bits belong to the field's own flags, not to F. Most have a meaning for one
// field type alone, which is why the getters test the type first.
constexpr unsigned kFieldPassword = 0x2000;
constexpr unsigned kFieldEdit = 0x40000;
constexpr unsigned kFieldFileSelect = 0x100000;
constexpr unsigned kFieldMultiSelect = 0x200000;
constexpr unsigned kFieldRadiosInUnison = 0x2000000;

bool IsChoice(const CPDF_FormField* field) {
    return field->GetFieldType() == FIELDTYPE_COMBOBOX || field->GetFieldType() == FIELDTYPE_LISTBOX;
}

bool IsCheckable(const CPDF_FormField* field) {
    return field->GetFieldType() == FIELDTYPE_CHECKBOX || field->GetFieldType() == FIELDTYPE_RADIOBUTTON;
}

// Scripts get a number where the text converts to one, so a field holding "12" can be used in
// sums. An empty text stays a string and does not turn into 0; text that fails to convert comes
// back unchanged.
QJSValue NumberOrText(const CFX_WideString& text) {
    double number = 0;
    bool dot = false;
    if (!text.IsEmpty() && PublicMethods::ConvertStringToNumber(text.c_str(), number, dot))
        return QJSValue(number);
    return QJSValue(text.ToQString());
}

// Trailing zeros of a number in a content string dropped ("10", "0.5").
CFX_ByteString Num(double value) {
    // Six significant digits: 0.33333333 becomes 0.333333 and 10.0 becomes 10.
    return CFX_ByteString::FromQString(QString::number(value, 'g', 6));
}

// The page box (crop box within the media box) and the rotation in quarter turns of the page
// that holds a control.
struct PageFrame {
    CFX_FloatRect box;
    // 0 to 3 in the switches of getRect and setRect, where 0 is an upright page.
    int quarter = 0;
};

// Gives nothing for a null control or one without a page, so callers can pass FirstControl()
// unchecked and test the result once.
std::optional<PageFrame> FrameOf(const CPDF_FormControl* control) {
    const CPDF_Dictionary* page = control ? control->GetPageDict() : nullptr;
    if (!page)
        return std::nullopt;
    const PageBoxes boxes = PageBoxesOf(page);
    return PageFrame{boxes.crop, boxes.quarter};
}

// The font resource names a DA may use: the form's DR fonts and the standard fonts.
bool FontKnown(CPDF_InterForm* form, const CFX_ByteString& name) {
    // Each step down to the font dictionary may be absent, and a form without DR falls through to
    // the built-in names.
    CPDF_Dictionary* formDict = form->GetFormDict();
    CPDF_Dictionary* dr = formDict ? formDict->GetDictBy("DR") : nullptr;
    CPDF_Dictionary* fonts = dr ? dr->GetDictBy("Font") : nullptr;
    if (fonts && fonts->GetDictBy(name))
        return true;
    static const char* const kShortNames[] = {"Helv", "HeBo", "Cour", "CoBo", "TiRo", "TiBo", "Symb", "ZaDb"};
    for (const char* known : kShortNames)
        if (name == known)
            return true;
    return !CFX_FontMapper::StandardFontName(name).IsEmpty();
}

// Whether the DA holds a colour operator at all (a DA without one reads as black elsewhere).
bool HasColorOperator(const CPDF_DefaultAppearance& da) {
    // Compares whole tokens, so a letter g inside a font name does not count. "0 g" gives the
    // tokens 0 and g and is a match.
    const QStringList tokens = da.GetText().ToQString().split(QRegularExpression(QStringLiteral("\\s+")),
                                                               Qt::SkipEmptyParts);
    return tokens.contains(QLatin1String("g")) || tokens.contains(QLatin1String("rg")) ||
           tokens.contains(QLatin1String("k"));
}

// Components as the user wrote them (the engine keeps single precision).
double Component(float value) {
    // The float nearest to 0.2 widens to about 0.200000003; printing six digits and reading them
    // back gives 0.2, so a script sees the number it once set.
    return QString::number(double(value), 'g', 6).toDouble();
}

}  // namespace

// Stores the name and no field pointer, so the object can outlive the fields it stands for; each
// call searches again.
JSField::JSField(JSEngine* engine, const QString& name) : QObject(engine), m_pEngine(engine), m_Name(name) {}

// Can be null, which Fields() and AfterFieldChange() check before they go on.
CPDFSDK_Document* JSField::Document() const {
    return m_pEngine->GetDocument();
}

// Collects the fields the form counts under the name, which for a group name may be several. The
// list is a snapshot: do not keep it beyond the call, as the pointers belong to the form.
std::vector<CPDF_FormField*> JSField::Fields() const {
    std::vector<CPDF_FormField*> fields;
    CPDFSDK_Document* doc = Document();
    CPDF_InterForm* form = doc ? doc->GetInterForm()->GetInterForm() : nullptr;
    if (!form)
        return fields;
    const CFX_WideString name = WideViaUtf8(m_Name);
    const int count = form->CountFields(name);
    for (int i = 0; i < count; ++i)
        if (CPDF_FormField* field = form->GetField(i, name))
            fields.push_back(field);
    return fields;
}

// Getters that answer for a single field use the first one; null means the name matches nothing
// now.
CPDF_FormField* JSField::Field() const {
    const std::vector<CPDF_FormField*> fields = Fields();
    return fields.empty() ? nullptr : fields.front();
}

// Widget properties are read from control 0 of the first field. A field can exist without
// controls, so null here does not mean that there is no field.
CPDF_FormControl* JSField::FirstControl() const {
    CPDF_FormField* field = Field();
    return field && field->CountControls() > 0 ? field->GetControl(0) : nullptr;
}

// The common last step of a change: rebuild appearances if asked, tell the form, then mark the
// document as changed. Setters call it once per field after all its widgets are written, so a
// field with five widgets is updated once and not five times.
void JSField::AfterFieldChange(CPDF_FormField* field, bool resetAppearance) {
    CPDFSDK_Document* doc = Document();
    if (!doc || !field)
        return;
    CPDFSDK_InterForm* sdkForm = doc->GetInterForm();
    if (resetAppearance) {
        // A font scope is opened when none is current, and a surrounding one is reused. The
        // optional keeps it alive until the end of this block, so it spans the formatting and all
        // the Generate calls.
        std::optional<CPDF_AppearanceFontScope> fonts;
        if (!CPDF_AppearanceFontScope::Current())
            fonts.emplace();
        // Text fields and combo boxes can show something other than their value, such as a
        // formatted number, so their display text is fetched before drawing.
        const bool formats =
            field->GetFieldType() == FIELDTYPE_TEXTFIELD || field->GetFieldType() == FIELDTYPE_COMBOBOX;
        bool formatted = false;
        CFX_WideString shown;
        if (formats)
            shown = sdkForm->OnFormat(field, 0, &formatted);
        // All widgets of the field get the same text. When no format applied, null is passed,
        // which differs from passing an empty formatted text.
        for (int i = 0; i < field->CountControls(); ++i)
            CPDF_AppearanceGenerator::Generate(field->GetControl(i), formatted ? &shown : nullptr);
    }
    sdkForm->UpdateField(field);
    doc->SetChangeMark();
}

// Empty once no field carries the name any longer, although the object still knows it.
QString JSField::getName() {
    return Field() ? m_Name : QString();
}

// ---- value -----------------------------------------------------------------------------------

QJSValue JSField::getValue() {
    CPDF_FormField* field = Field();
    if (!field)
        return QJSValue(QString());
    switch (field->GetFieldType()) {
        case FIELDTYPE_PUSHBUTTON:
            return QJSValue(QString());
        case FIELDTYPE_CHECKBOX:
        case FIELDTYPE_RADIOBUTTON:
            // The first checked control decides; later checked ones are not looked at. An export
            // value such as "1" is returned as the number 1.
            for (int i = 0; i < field->CountControls(); ++i)
                if (field->GetControl(i)->IsChecked())
                    return NumberOrText(field->GetControl(i)->GetExportValue());
            return QJSValue(QStringLiteral("Off"));
        case FIELDTYPE_COMBOBOX:
        case FIELDTYPE_LISTBOX:
        case FIELDTYPE_TEXTFIELD:
            return NumberOrText(field->GetValue());
        default:
            return QJSValue(field->GetValue().ToQString());
    }
}

// Turns the script value into text once and then offers it to the matching field. The text stays
// empty for NaN, infinity and for types other than string, number and date, so such a value clears
// a text field.
void JSField::setValue(const QJSValue& value) {
    QString text;
    if (value.isString())
        text = value.toString();
    else if (value.isNumber())
        text = std::isfinite(value.toNumber()) ? PublicMethods::NumberText(value.toNumber()) : QString();
    else if (value.isDate())
        text = value.toDateTime().toString(Qt::TextDate);
    const CFX_WideString wide = WideViaUtf8(text);
    for (CPDF_FormField* field : Fields()) {
        // Only the field of exactly this name takes a value, never the fields a group holds.
        if (field->GetFullName() != WideViaUtf8(m_Name))
            continue;
        bool changed = false;
        switch (field->GetFieldType()) {
            case FIELDTYPE_CHECKBOX:
            case FIELDTYPE_RADIOBUTTON:
            case FIELDTYPE_COMBOBOX:
            case FIELDTYPE_TEXTFIELD:
                // An equal value is skipped, so writing the same text again does not mark the
                // document as changed.
                if (field->GetValue() != wide)
                    changed = field->SetValue(wide, true);
                break;
            case FIELDTYPE_LISTBOX: {
                // A negative index means that no option matches. If the wanted option is already
                // the sole selection nothing happens; otherwise the selection is cleared first, so
                // text that matches no option leaves the list box with nothing selected.
                const int option = field->FindOption(wide);
                if (option >= 0 && field->IsItemSelected(option) && field->CountSelectedItems() == 1)
                    break;
                field->ClearSelection(true);
                if (option >= 0)
                    field->SetItemSelection(option, true, true);
                changed = true;
                break;
            }
            default:
                break;
        }
        if (changed)
            AfterFieldChange(field, false);
    }
}

// Differs from getValue in that numbers stay text: "007" is returned as it stands.
QString JSField::getValueAsString() {
    CPDF_FormField* field = Field();
    if (!field || field->GetFieldType() == FIELDTYPE_PUSHBUTTON)
        return QString();
    // A check box answers Yes or Off by its first control, whatever its export value is.
    if (field->GetFieldType() == FIELDTYPE_CHECKBOX) {
        if (field->CountControls() == 0)
            return QString();
        return field->GetControl(0)->IsChecked() ? QStringLiteral("Yes") : QStringLiteral("Off");
    }
    // Radio buttons that do not act in unison are judged control by control; those in unison go on
    // to the field's own value at the end.
    if (field->GetFieldType() == FIELDTYPE_RADIOBUTTON && !(field->GetFieldFlags() & kFieldRadiosInUnison)) {
        for (int i = 0; i < field->CountControls(); ++i)
            if (field->GetControl(i)->IsChecked())
                return field->GetControl(i)->GetExportValue().ToQString();
        return QStringLiteral("Off");
    }
    // Several selected items have no single text, so the answer is empty.
    if (field->GetFieldType() == FIELDTYPE_LISTBOX && field->CountSelectedItems() > 1)
        return QString();
    return field->GetValue().ToQString();
}

QString JSField::getType() {
    CPDF_FormField* field = Field();
    if (!field)
        return QStringLiteral("unknown");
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

// ---- flags -----------------------------------------------------------------------------------

bool JSField::getHidden() {
    CPDF_FormControl* control = FirstControl();
    return control && (control->GetWidget()->GetIntegerBy("F") & (kAnnotInvisible | kAnnotHidden));
}

void JSField::setHidden(bool on) {
    // Works on the old flags so that unrelated bits survive. Hiding turns 4 into 6, hidden plus
    // print; showing turns 6 back into 4.
    WriteAnnotFlags([on](int f) { return on ? ((f & ~0x21) | 6) : ((f & ~0x23) | 4); });
}

// The order of the tests decides when several bits are set: hidden wins over the others, and a
// missing print bit wins over no-view. So F 6 gives 1, F 0x20 gives 2, F 0x24 gives 3 and F 4
// gives 0; -1 means there is no control.
int JSField::getDisplay() {
    CPDF_FormControl* control = FirstControl();
    if (!control)
        return -1;
    const int f = control->GetWidget()->GetIntegerBy("F");
    if (f & (kAnnotInvisible | kAnnotHidden))
        return 1;
    if (!(f & kAnnotPrint))
        return 2;
    if (f & kAnnotNoView)
        return 3;
    return 0;
}

void JSField::setDisplay(int code) {
    if (code < 0 || code > 3)
        return;
    // Starting from F 6, the codes 0 to 3 give 4, 6, 0 and 0x24, which getDisplay reads back as 0,
    // 1, 2 and 3.
    WriteAnnotFlags([code](int f) {
        switch (code) {
            case 0: return (f & ~0x23) | 4;
            case 1: return (f & ~0x21) | 6;
            case 2: return f & ~0x27;
            default: return (f & ~0x02) | 0x24;
        }
    });
}

bool JSField::getPrint() {
    CPDF_FormControl* control = FirstControl();
    return control && (control->GetWidget()->GetIntegerBy("F") & kAnnotPrint);
}

// For setting or clearing bits without the side effects on other bits that setHidden and
// setDisplay have.
void JSField::WriteAnnotFlag(unsigned mask, bool on) {
    WriteAnnotFlags([mask, on](int f) { return on ? int(f | mask) : int(f & ~mask); });
}

// Applies the function to each widget's own old flags, since widgets of one field may differ. It
// should depend on its argument alone, and returning the old number means no write.
void JSField::WriteAnnotFlags(const std::function<int(int)>& change) {
    for (CPDF_FormField* field : Fields()) {
        bool changed = false;
        for (int i = 0; i < field->CountControls(); ++i) {
            CPDF_Dictionary* widget = field->GetControl(i)->GetWidget();
            const int old = widget->GetIntegerBy("F");
            const int now = change(old);
            if (now != old) {
                widget->SetAtInteger("F", now);
                changed = true;
            }
        }
        if (changed)
            AfterFieldChange(field, false);
    }
}

// Goes through the first control, so a field without controls reports the flag as unset, in line
// with WriteFieldFlag, which skips such fields.
bool JSField::FieldFlag(unsigned mask) {
    CPDF_FormControl* control = FirstControl();
    return control && (control->GetField()->GetFieldFlags() & mask);
}

bool JSField::getRequired() {
    CPDF_FormField* field = Field();
    // Push buttons answer false whatever their flags hold.
    return field && field->GetFieldType() != FIELDTYPE_PUSHBUTTON && FieldFlag(2);
}

void JSField::WriteFieldFlag(unsigned mask, bool on) {
    for (CPDF_FormField* field : Fields()) {
        if (field->CountControls() == 0)
            continue;
        // The flags are one number for the whole field, so they are written once and not per
        // control as F is.
        const FX_DWORD old = field->GetFieldFlags();
        const FX_DWORD now = on ? (old | mask) : (old & ~mask);
        if (now != old) {
            field->SetFieldFlags(now);
            AfterFieldChange(field, false);
        }
    }
}

bool JSField::getEditable() {
    CPDF_FormField* field = Field();
    // The type test matters because the edit bit is defined for choice fields, and here it is
    // reported for combo boxes alone.
    return field && field->GetFieldType() == FIELDTYPE_COMBOBOX && (field->GetFieldFlags() & kFieldEdit);
}

bool JSField::getPassword() {
    CPDF_FormField* field = Field();
    return field && field->GetFieldType() == FIELDTYPE_TEXTFIELD && (field->GetFieldFlags() & kFieldPassword);
}

bool JSField::getFileSelect() {
    CPDF_FormField* field = Field();
    return field && field->GetFieldType() == FIELDTYPE_TEXTFIELD && (field->GetFieldFlags() & kFieldFileSelect);
}

void JSField::setFileSelect(bool on) {
    for (CPDF_FormField* field : Fields()) {
        // A name can cover fields of several types; those that are not text fields are passed
        // over, because the bit has its meaning for text fields.
        if (field->GetFieldType() != FIELDTYPE_TEXTFIELD)
            continue;
        const FX_DWORD old = field->GetFieldFlags();
        const FX_DWORD now = on ? (old | kFieldFileSelect) : (old & ~kFieldFileSelect);
        if (now != old)
            field->SetFieldFlags(now);
    }
}

// ---- names and texts -------------------------------------------------------------------------

QString JSField::getUserName() {
    CPDF_FormField* field = Field();
    return field ? field->GetAlternateName().ToQString() : QString();
}

void JSField::setUserName(const QString& text) {
    const CFX_WideString wide = WideViaUtf8(text);
    for (CPDF_FormField* field : Fields()) {
        // Fields that already have this text are left alone, so they are neither redrawn nor
        // reported.
        if (field->GetAlternateName() == wide)
            continue;
        field->SetAlternateName(wide);
        AfterFieldChange(field, true);
    }
}

// Empty for field types other than text and for an alignment code outside 0 to 2.
QString JSField::getAlignment() {
    CPDF_FormField* field = Field();
    CPDF_FormControl* control = FirstControl();
    if (!field || !control || field->GetFieldType() != FIELDTYPE_TEXTFIELD)
        return QString();
    switch (control->GetControlAlignment()) {
        case 0: return QStringLiteral("left");
        case 1: return QStringLiteral("center");
        case 2: return QStringLiteral("right");
        default: return QString();
    }
}

// Any letter not listed, S included, is reported as solid.
QString JSField::getBorderStyle() {
    CPDF_FormControl* control = FirstControl();
    if (!control)
        return QString();
    switch (control->GetBorderStyle()) {
        case 'D': return QStringLiteral("dashed");
        case 'B': return QStringLiteral("beveled");
        case 'I': return QStringLiteral("inset");
        case 'U': return QStringLiteral("underline");
        default: return QStringLiteral("solid");
    }
}

void JSField::setBorderStyle(const QString& style) {
    // An exact, case-sensitive list: "Solid" is not found and the call ends without a change.
    static const QHash<QString, const char*> kStyles = {
        {"solid", "S"}, {"dashed", "D"}, {"beveled", "B"}, {"inset", "I"}, {"underline", "U"}};
    if (!kStyles.contains(style))
        return;
    const CFX_ByteString letter(kStyles.value(style));
    for (CPDF_FormField* field : Fields()) {
        bool changed = false;
        for (int i = 0; i < field->CountControls(); ++i) {
            CPDF_Dictionary* widget = field->GetControl(i)->GetWidget();
            CPDF_Dictionary* bs = widget->GetDictBy("BS");
            if (bs && bs->GetNameBy("S") == letter)
                continue;
            if (!bs) {
                // A widget without BS that already comes out as solid needs no dictionary, so none
                // is created. One that gets another style from elsewhere does receive a BS with S,
                // which makes the solid style explicit.
                if (letter == "S" && field->GetControl(i)->GetBorderStyle() == 'S')
                    continue;
                bs = new CPDF_Dictionary;
                widget->SetAt("BS", bs);
            }
            bs->SetAtName("S", letter);
            changed = true;
        }
        if (changed)
            AfterFieldChange(field, true);
    }
}

int JSField::ButtonAlign(int index) {
    CPDF_FormField* field = Field();
    CPDF_FormControl* control = FirstControl();
    if (!field || !control || field->GetFieldType() != FIELDTYPE_PUSHBUTTON)
        return -1;
    float x = 0.5f, y = 0.5f;
    control->GetIconFit().GetIconPosition(x, y);
    return static_cast<int>(index == 0 ? x : y);
}

QJSValue JSField::getDoc() {
    return m_pEngine->newQObject(m_pEngine->GetDocObject());
}

// Check boxes and radio buttons answer with the export value of the first control that is checked
// by default, or Off. Unlike getValue the result stays text, even if it looks like a number.
QString JSField::getDefaultValue() {
    CPDF_FormField* field = Field();
    if (!field)
        return QString();
    switch (field->GetFieldType()) {
        case FIELDTYPE_PUSHBUTTON:
        case FIELDTYPE_SIGNATURE:
            return QString();
        case FIELDTYPE_CHECKBOX:
        case FIELDTYPE_RADIOBUTTON:
            for (int i = 0; i < field->CountControls(); ++i)
                if (field->GetControl(i)->IsDefaultChecked())
                    return field->GetControl(i)->GetExportValue().ToQString();
            return QStringLiteral("Off");
        default:
            return field->GetDefaultValue().ToQString();
    }
}

void JSField::setDefaultValue(const QString& text) {
    const CFX_WideString wide = WideViaUtf8(text);
    for (CPDF_FormField* field : Fields()) {
        // For a group name, the fields below it keep their defaults; just the field with this
        // exact name goes on.
        if (field->GetFullName() != WideViaUtf8(m_Name))
            continue;
        const int type = field->GetFieldType();
        if (type != FIELDTYPE_TEXTFIELD && type != FIELDTYPE_COMBOBOX)
            continue;
        field->SetDefaultValue(wide);
        AfterFieldChange(field, false);
    }
}

// ---- export values ---------------------------------------------------------------------------

QJSValue JSField::getExportValues() {
    // One entry per control in control order, so the index matches nWidget in checkThisBox. Other
    // field types give an empty array and not null, so scripts can read its length.
    CPDF_FormField* field = Field();
    QJSValue array = m_pEngine->newArray(0);
    if (!field || !IsCheckable(field))
        return array;
    for (int i = 0; i < field->CountControls(); ++i)
        array.setProperty(quint32(i), field->GetControl(i)->GetExportValue().ToQString());
    return array;
}

void JSField::setExportValues(const QJSValue& values) {
    CPDF_FormField* field = Field();
    // Anything but an array is ignored without an error.
    if (!field || !IsCheckable(field) || !values.isArray())
        return;
    // Controls beyond the end of a short array keep their on-states.
    const int given = values.property("length").toInt();
    for (int i = 0; i < field->CountControls() && i < given; ++i)
        field->GetControl(i)->SetOnStateName(CFX_ByteString::FromQString(values.property(quint32(i)).toString()));
}

// ---- colours and the default appearance ------------------------------------------------------

QJSValue JSField::ColorArray(int type, const float* c) {
    QJSValue array = m_pEngine->newArray(0);
    static const char* const kNames[] = {"T", "G", "RGB", "CMYK"};
    // Keeps an unexpected type inside the name table.
    const int space = std::clamp(type, 0, 3);
    array.setProperty(0, QString::fromLatin1(kNames[space]));
    const int components = space == 1 ? 1 : space == 2 ? 3 : space == 3 ? 4 : 0;
    for (int i = 0; i < components; ++i)
        array.setProperty(quint32(i + 1), Component(c[i]));
    return array;
}

// The answers tell cases apart: an empty string when there is no field, false or an empty string
// when the field has no control, and otherwise a colour array, read from the first control.
QJSValue JSField::MKColor(const char* key, bool falseWithoutControl) {
    CPDF_FormField* field = Field();
    if (!field)
        return QJSValue(QString());
    CPDF_FormControl* control = FirstControl();
    if (!control)
        return falseWithoutControl ? QJSValue(false) : QJSValue(QString());
    CPDF_Dictionary* mk = control->GetMK();
    const CPDF_FormColor color = CPDF_FormColor::FromArray(mk ? mk->GetArrayBy(key) : nullptr);
    return ColorArray(color.type, color.c);
}

// Writes a border or fill colour under the given MK key to all widgets. A NaN or infinite
// component stops the call before any widget is touched.
void JSField::WriteMKColor(const char* key, const QJSValue& value) {
    ColorRecord color = JSColor::ArrayToColor(value);
    for (float component : color.c)
        if (!std::isfinite(component))
            return;
    // Grey and CMYK are stored as RGB; components outside 0..1 stay as given.
    bool inRange = true;
    // Checks all components and not just those the space uses; one outside 0 to 1 switches the
    // conversion off, and the first three are then written as they are.
    for (float component : color.c)
        inRange = inRange && component >= 0 && component <= 1;
    // RGB needs no conversion. Grey 0.5 becomes 0.5 three times. For CMYK, black is added to each
    // ink and the sum is capped at 1 before it is subtracted: 0.2 cyan with 0.5 black gives red
    // 0.3, and 0.8 with 0.5 gives 0.
    float rgb[3] = {color.c[0], color.c[1], color.c[2]};
    if (inRange && color.space == 1)
        rgb[0] = rgb[1] = rgb[2] = color.c[0];
    else if (inRange && color.space == 3)
        for (int i = 0; i < 3; ++i)
            rgb[i] = 1 - std::min(1.0f, color.c[i] + color.c[3]);
    for (CPDF_FormField* field : Fields()) {
        bool changed = false;
        for (int i = 0; i < field->CountControls(); ++i) {
            CPDF_Dictionary* mk = OwnDict(field->GetControl(i)->GetWidget(), "MK");
            // Transparent is stored as an array without components. A missing or already empty
            // array means the same, so it does not count as a change.
            if (color.space == 0) {
                CPDF_Array* old = mk->GetArrayBy(key);
                if (old && old->GetCount() > 0) {
                    old->Clear();
                    changed = true;
                }
                continue;
            }
            // Made anew for each widget, so that no two MK dictionaries hold the same array.
            auto* array = new CPDF_Array;
            for (float component : rgb)
                array->AddNumber(component);
            mk->SetAt(key, array);
            changed = true;
        }
        if (changed)
            AfterFieldChange(field, true);
    }
}

// Without a control the answer is false; a DA without a colour operator gives ["T"] and not black.
// Grey keeps its own space, while other colours are read through their ARGB bytes, so a component
// is a multiple of 1/255: byte 128 comes out as 0.501961.
QJSValue JSField::getTextColor() {
    CPDF_FormControl* control = FirstControl();
    if (!control)
        return QJSValue(false);
    const CPDF_DefaultAppearance da = control->GetDefaultAppearance();
    float c[4] = {0, 0, 0, 0};
    int type = 0;
    if (HasColorOperator(da)) {
        const CPDF_FormColor color = da.GetColor();
        if (color.type == CPDF_FormColor::Gray) {
            type = 1;
            c[0] = color.c[0];
        } else {
            const uint32_t argb = color.ToARGB();
            type = 2;
            c[0] = ((argb >> 16) & 0xFF) / 255.0f;
            c[1] = ((argb >> 8) & 0xFF) / 255.0f;
            c[2] = (argb & 0xFF) / 255.0f;
        }
    }
    return ColorArray(type, c);
}

void JSField::setTextColor(const QJSValue& color) {
    WriteDA(nullptr, nullptr, &color);
}

// The DA names a font resource, not a font. The name is looked up in the form's DR, and the
// BaseFont found there is returned; a resource that DR does not list gives an empty string.
QString JSField::getTextFont() {
    CPDF_FormField* field = Field();
    CPDF_FormControl* control = FirstControl();
    if (!field || !control)
        return QString();
    const int type = field->GetFieldType();
    if (type != FIELDTYPE_PUSHBUTTON && type != FIELDTYPE_COMBOBOX && type != FIELDTYPE_LISTBOX &&
        type != FIELDTYPE_TEXTFIELD)
        return QString();
    CFX_ByteString name;
    float size = 0;
    if (!control->GetDefaultAppearance().GetFont(&name, &size))
        return QString();
    CPDF_Dictionary* formDict = field->GetInterForm()->GetFormDict();
    CPDF_Dictionary* dr = formDict ? formDict->GetDictBy("DR") : nullptr;
    CPDF_Dictionary* fonts = dr ? dr->GetDictBy("Font") : nullptr;
    CPDF_Dictionary* font = fonts ? fonts->GetDictBy(name) : nullptr;
    return font ? font->GetNameBy("BaseFont").ToQString() : QString();
}

// Takes the name as it will stand in the DA and refuses one that FontKnown does not recognise, so
// that no unknown name is written.
void JSField::setTextFont(const QString& name) {
    CPDF_FormField* field = Field();
    const CFX_ByteString font = CFX_ByteString::FromQString(name);
    if (!field || font.IsEmpty() || !FontKnown(field->GetInterForm(), font))
        return;
    WriteDA(&font, nullptr, nullptr);
}

// Cut to a whole number: 12.7 is reported as 12. Without a control the answer is -1.
QJSValue JSField::getTextSize() {
    CPDF_FormControl* control = FirstControl();
    if (!control)
        return QJSValue(-1);
    CFX_ByteString name;
    float size = 0;
    control->GetDefaultAppearance().GetFont(&name, &size);
    return QJSValue(static_cast<int>(size));
}

void JSField::setTextSize(const QJSValue& value) {
    const double size = value.toNumber();
    // Text that is not a number arrives as NaN and is ignored. A size of 0 is let through.
    if (!std::isfinite(size) || size < 0)
        return;
    // The cast to int drops the fraction, so 9.8 is written as 9, in step with getTextSize.
    const float whole = static_cast<float>(static_cast<int>(size));
    WriteDA(nullptr, &whole, nullptr);
}

// A null argument means keep that part. The string is built anew from font, size and colour, so
// other operators of the old DA are not carried over. Setting size 14 on a 10 point red text keeps
// its font and ends in "14 Tf 1 0 0 rg".
void JSField::WriteDA(const CFX_ByteString* font, const float* size, const QJSValue* color) {
    ColorRecord newColor;
    if (color) {
        // Checked before the loop, so a bad component leaves all widgets as they were.
        newColor = JSColor::ArrayToColor(*color);
        for (float component : newColor.c)
            if (!std::isfinite(component))
                return;
    }
    for (CPDF_FormField* field : Fields()) {
        bool changed = false;
        for (int i = 0; i < field->CountControls(); ++i) {
            CPDF_FormControl* control = field->GetControl(i);
            const CPDF_DefaultAppearance da = control->GetDefaultAppearance();
            CFX_ByteString oldFont;
            float oldSize = 0;
            da.GetFont(&oldFont, &oldSize);
            const CFX_ByteString useFont = font ? *font : oldFont;
            // A kept size loses its fraction too, so changing the colour of a 10.5 point text also
            // makes it 10 point.
            const float useSize = size ? *size : static_cast<float>(static_cast<int>(oldSize));
            CFX_ByteString text = CPDF_Name::Escape(useFont) + " " + Num(useSize) + " Tf ";
            if (color) {
                // The operator follows the space: g takes one number, rg three and k four.
                // Transparent adds no operator, which is what getTextColor reports as T.
                switch (newColor.space) {
                    case 1: text += Num(newColor.c[0]) + " g"; break;
                    case 2:
                        text += Num(newColor.c[0]) + " " + Num(newColor.c[1]) + " " + Num(newColor.c[2]) + " rg";
                        break;
                    case 3:
                        text += Num(newColor.c[0]) + " " + Num(newColor.c[1]) + " " + Num(newColor.c[2]) + " " +
                                Num(newColor.c[3]) + " k";
                        break;
                    default: break;
                }
            } else if (HasColorOperator(da)) {
                // A kept colour passes through its ARGB bytes and is written with rg, whatever
                // operator it had before.
                const uint32_t argb = da.GetColor().ToARGB();
                text += Num(((argb >> 16) & 0xFF) / 255.0) + " " + Num(((argb >> 8) & 0xFF) / 255.0) + " " +
                        Num((argb & 0xFF) / 255.0) + " rg";
            }
            // Written to each widget's own dictionary, built from that widget's previous
            // appearance, so widgets of one field may keep different fonts or colours.
            control->GetWidget()->SetAtString("DA", text);
            changed = true;
        }
        if (changed)
            AfterFieldChange(field, true);
    }
}

QJSValue JSField::getLineWidth() {
    CPDF_FormControl* control = FirstControl();
    return QJSValue(control ? static_cast<int>(control->GetBorderWidth()) : 0);
}

void JSField::setLineWidth(const QJSValue& value) {
    const double width = value.toNumber();
    if (!std::isfinite(width) || width < 0)
        return;
    const int whole = static_cast<int>(width);
    for (CPDF_FormField* field : Fields()) {
        bool changed = false;
        for (int i = 0; i < field->CountControls(); ++i) {
            CPDF_FormControl* control = field->GetControl(i);
            // Compares whole widths, as getLineWidth reports them: a border of 1.5 already counts
            // as 1 and stays 1.5 when 1 is set.
            if (static_cast<int>(control->GetBorderWidth()) == whole)
                continue;
            CPDF_Dictionary* widget = control->GetWidget();
            CPDF_Array* border = widget->GetArrayBy("Border");
            // The third entry of a Border array is the width, so an existing array is updated in
            // place. With a shorter array or none, the width goes to W in BS, which is created if
            // needed.
            if (border && border->GetCount() >= 3) {
                border->SetAt(2, new CPDF_Number(whole));
            } else {
                OwnDict(widget, "BS")->SetAtInteger("W", whole);
            }
            changed = true;
        }
        if (changed)
            AfterFieldChange(field, true);
    }
}

// ---- rotation and character limit ---------------------------------------------------------------

int JSField::getRotation() {
    CPDF_FormControl* control = FirstControl();
    return control ? control->GetRotation() : 0;
}

void JSField::setRotation(int degrees) {
    // Quarter turns only, as the widget's MK /R holds them.
    if (degrees % 90 != 0)
        return;
    // Brings any quarter turn into 0 to 270. The remainder of a negative number is negative in
    // C++, hence the added 360: -90 gives 270, and 450 gives 90.
    degrees = ((degrees % 360) + 360) % 360;
    for (CPDF_FormField* field : Fields()) {
        bool changed = false;
        for (int i = 0; i < field->CountControls(); ++i) {
            CPDF_FormControl* control = field->GetControl(i);
            // Compared after normalising, so setting 450 on a widget at 90 degrees changes
            // nothing.
            if (control->GetRotation() == degrees)
                continue;
            OwnDict(control->GetWidget(), "MK")->SetAtInteger("R", degrees);
            changed = true;
        }
        if (changed)
            AfterFieldChange(field, true);
    }
}

int JSField::getCharLimit() {
    CPDF_FormField* field = Field();
    // Field types without a limit answer 0.
    return field && field->GetFieldType() == FIELDTYPE_TEXTFIELD ? field->GetMaxLen() : 0;
}

void JSField::setCharLimit(int limit) {
    if (limit < 0)
        return;
    for (CPDF_FormField* field : Fields()) {
        // Skips other types and fields that have this limit already, so they are not redrawn.
        if (field->GetFieldType() != FIELDTYPE_TEXTFIELD || field->GetMaxLen() == limit)
            continue;
        // 0 takes the limit away.
        if (limit == 0)
            field->GetFieldDict()->RemoveAt("MaxLen");
        else
            field->GetFieldDict()->SetAtInteger("MaxLen", limit);
        AfterFieldChange(field, true);
    }
}

// ---- page and rectangle ----------------------------------------------------------------------

QJSValue JSField::getPage() {
    CPDF_FormField* field = Field();
    if (!field)
        return QJSValue(-1);
    CPDF_InterForm* form = field->GetInterForm();
    std::vector<int> pages;
    for (int i = 0; i < field->CountControls(); ++i) {
        const int page = form->GetControlPageIndex(field->GetControl(i));
        // One control without a page makes the whole answer -1, since a partial list would no
        // longer line up with the control numbers.
        if (page < 0)
            return QJSValue(-1);
        pages.push_back(page);
    }
    if (pages.size() == 1)
        return QJSValue(pages.front());
    QJSValue object = m_pEngine->newObject();
    for (size_t i = 0; i < pages.size(); ++i)
        object.setProperty(quint32(i), pages[i]);
    object.setProperty("length", int(pages.size()));
    return object;
}

// Gives left, top, right and bottom as seen on the rotated page, measured from the page box. On a
// 612 by 792 box at the origin, a widget from 100, 700 to 200, 720 gives [100, 720, 200, 700]
// upright and [700, 512, 720, 412] with one quarter turn. setRect holds the inverse formulas, so
// change both together.
QJSValue JSField::getRect() {
    CPDF_FormControl* control = FirstControl();
    const std::optional<PageFrame> frame = FrameOf(control);
    if (!control || !frame)
        return QJSValue(QString());
    CFX_FloatRect r = control->GetRect();
    // The formulas take left as the smaller x and bottom as the smaller y, which a stored
    // rectangle need not obey.
    r.Normalize();
    const float L = frame->box.left, B = frame->box.bottom, R = frame->box.right, T = frame->box.top;
    double a[4];
    switch (frame->quarter) {
        case 1: a[0] = r.bottom - B; a[1] = R - r.left; a[2] = r.top - B; a[3] = R - r.right; break;
        case 2: a[0] = R - r.right; a[1] = T - r.bottom; a[2] = R - r.left; a[3] = T - r.top; break;
        case 3: a[0] = T - r.top; a[1] = r.right - L; a[2] = T - r.bottom; a[3] = r.left - L; break;
        default: a[0] = r.left - L; a[1] = r.top - B; a[2] = r.right - L; a[3] = r.bottom - B; break;
    }
    QJSValue array = m_pEngine->newArray(4);
    for (int i = 0; i < 4; ++i)
        array.setProperty(quint32(i), a[i]);
    return array;
}

// Accepts nothing but an array whose first four elements are finite numbers; numeric strings are
// refused. All four are checked before any widget is touched.
void JSField::setRect(const QJSValue& value) {
    if (!value.isArray())
        return;
    double a[4];
    for (int i = 0; i < 4; ++i) {
        const QJSValue element = value.property(quint32(i));
        if (!element.isNumber() || !std::isfinite(element.toNumber()))
            return;
        a[i] = element.toNumber();
    }
    CPDF_FormControl* first = FirstControl();
    // The box and rotation of the first control's page serve for the whole call, so all widgets
    // receive one and the same rectangle.
    const std::optional<PageFrame> frame = FrameOf(first);
    if (!first || !frame)
        return;
    const double L = frame->box.left, B = frame->box.bottom, R = frame->box.right, T = frame->box.top;
    double left, right, bottom, top;
    // Undoes getRect case by case. With one quarter turn on a box 612 wide, [700, 512, 720, 412]
    // gives left 612 - 512 = 100, right 612 - 412 = 200, bottom 700 and top 720.
    switch (frame->quarter) {
        case 1: left = R - a[1]; right = R - a[3]; bottom = B + a[0]; top = B + a[2]; break;
        case 2: left = R - a[2]; right = R - a[0]; bottom = T - a[1]; top = T - a[3]; break;
        case 3: left = L + a[3]; right = L + a[1]; bottom = T - a[2]; top = T - a[0]; break;
        default: left = L + a[0]; right = L + a[2]; bottom = B + a[3]; top = B + a[1]; break;
    }
    CFX_FloatRect rect{float(left), float(bottom), float(right), float(top)};
    // Lets a script give the corners in either order.
    rect.Normalize();
    for (CPDF_FormField* field : Fields()) {
        bool changed = false;
        for (int i = 0; i < field->CountControls(); ++i) {
            CPDF_FormControl* control = field->GetControl(i);
            CFX_FloatRect old = control->GetRect();
            old.Normalize();
            // Both sides are normalised floats, so writing back an unchanged rectangle does not
            // redraw the field.
            if (old.left == rect.left && old.bottom == rect.bottom && old.right == rect.right && old.top == rect.top)
                continue;
            control->GetWidget()->SetAtRect("Rect", rect);
            changed = true;
        }
        if (changed)
            AfterFieldChange(field, true);
    }
}

// ---- items -----------------------------------------------------------------------------------

int JSField::getNumItems() {
    CPDF_FormField* field = Field();
    return field && IsChoice(field) ? field->CountOptions() : 0;
}

// -1 and any index past the end mean the last item: with 5 items, 9 gives item 4. Other negative
// numbers give an empty string.
QString JSField::getItemAt(int nIdx, bool bExportValue) {
    CPDF_FormField* field = Field();
    if (!field || !IsChoice(field))
        return QString();
    const int count = field->CountOptions();
    if (nIdx == -1 || nIdx >= count)
        nIdx = count - 1;
    // Also catches an empty list, where count - 1 has become -1.
    if (nIdx < 0)
        return QString();
    if (bExportValue) {
        // An option without an export value falls through to its label.
        const CFX_WideString value = field->GetOptionValue(nIdx);
        if (!value.IsEmpty())
            return value.ToQString();
    }
    return field->GetOptionLabel(nIdx).ToQString();
}

void JSField::clearItems() {
    for (CPDF_FormField* field : Fields())
        if (IsChoice(field)) {
            field->ClearOptions(true);
            AfterFieldChange(field, true);
        }
}

// A negative index means the current selection and not the last item, unlike in getItemAt.
void JSField::deleteItemAt(int nIdx) {
    for (CPDF_FormField* field : Fields()) {
        if (!IsChoice(field))
            continue;
        if (nIdx >= 0) {
            // An index past the end deletes nothing.
            if (nIdx < field->CountOptions())
                field->DeleteOption(nIdx, true);
        } else {
            // The selected options, from the last so that the indices stay valid.
            std::vector<int> selected;
            for (int j = 0; j < field->CountSelectedItems(); ++j)
                selected.push_back(field->GetSelectedIndex(j));
            // Sorting over reverse iterators gives falling order. With 1 and 3 selected, 3 goes
            // first; deleting 1 first would move the other item to 2. The indices are collected
            // beforehand because deleting may alter the selection being read.
            std::sort(selected.rbegin(), selected.rend());
            for (int index : selected)
                field->DeleteOption(index, true);
        }
        AfterFieldChange(field, true);
    }
}

// Inserts one option; an export value makes it the pair [export label].
static void InsertOption(CPDF_FormField* field, const QString& label, const QString& exportValue, int index) {
    // Edits the Opt array directly, creating it for a field that has none. The label must be
    // non-empty by the callers' checks, while an empty export value is normal and gives a plain
    // string entry.
    CPDF_Dictionary* dict = field->GetFieldDict();
    CPDF_Array* opt = dict->GetArrayBy("Opt");
    if (!opt) {
        opt = new CPDF_Array;
        dict->SetAt("Opt", opt);
    }
    std::unique_ptr<CPDF_Object> entry;
    auto text = [](const QString& s) {
        auto string = std::make_unique<CPDF_String>(WideViaUtf8(s));
        return string;
    };
    if (!exportValue.isEmpty()) {
        auto pair = std::make_unique<CPDF_Array>();
        pair->Add(text(exportValue));
        pair->Add(text(label));
        entry = std::move(pair);
    } else {
        entry = text(label);
    }
    // An index outside the array appends. The entry is moved into the array, which owns it from
    // then on.
    if (index >= 0 && index < opt->GetCount())
        opt->InsertAt(index, std::move(entry));
    else
        opt->Add(std::move(entry));
}

// Can be called with separate arguments or with one object holding cName, cExport and nIdx;
// properties found in the object replace the separate arguments.
void JSField::insertItemAt(const QJSValue& c_Name, const QString& c_Export, int n_Idx) {
    QString label = c_Name.isString() ? c_Name.toString() : QString();
    QString exportValue = c_Export;
    int index = n_Idx;
    if (c_Name.isObject()) {
        if (c_Name.hasProperty("cName"))
            label = c_Name.property("cName").toString();
        if (c_Name.hasProperty("cExport"))
            exportValue = c_Name.property("cExport").toString();
        if (c_Name.hasProperty("nIdx"))
            index = c_Name.property("nIdx").toInt();
    }
    // An item needs a label. This also ends calls whose first argument is neither a string nor an
    // object with cName.
    if (label.isEmpty())
        return;
    for (CPDF_FormField* field : Fields()) {
        if (!IsChoice(field))
            continue;
        if (index == -1)
            index = field->CountOptions();
        // An index outside the list means the end: with 3 options, 7 becomes 3 and the item is
        // appended.
        const int at = index >= 0 && index < field->CountOptions() ? index : field->CountOptions();
        InsertOption(field, label, exportValue, at);
        // The old selection is dropped because its indices may have shifted; the new item is then
        // selected.
        field->ClearSelection(false);
        field->SetItemSelection(at, true, true);
        AfterFieldChange(field, true);
    }
}

void JSField::setItems(const QJSValue& oArray) {
    const QString kArrays = QStringLiteral("setItems accepts arrays of strings and subarrays with 2 strings inside");
    if (!oArray.isArray()) {
        m_pEngine->throwError(QJSValue::TypeError, kArrays);
        return;
    }
    const int length = oArray.property("length").toInt();
    // The whole argument is checked before the old options are removed, so a bad element raises a
    // TypeError and leaves the list as it was.
    for (int i = 0; i < length; ++i) {
        const QJSValue element = oArray.property(quint32(i));
        if (element.isString())
            continue;
        if (!element.isArray()) {
            m_pEngine->throwError(QJSValue::TypeError, kArrays);
            return;
        }
        if (element.property("length").toInt() != 2 || !element.property(0).isString() ||
            !element.property(1).isString()) {
            m_pEngine->throwError(QJSValue::TypeError, QStringLiteral("inner arrays must contain 2 strings"));
            return;
        }
    }
    // A name without a field ends quietly, while a field of the wrong type is an error.
    CPDF_FormField* field = Field();
    if (!field)
        return;
    if (!IsChoice(field)) {
        m_pEngine->throwError(QJSValue::TypeError, QStringLiteral("called item must be combobox or listbox"));
        return;
    }
    field->ClearOptions(false);
    for (int i = 0; i < length; ++i) {
        const QJSValue element = oArray.property(quint32(i));
        // A script pair is label first, then export value, but InsertOption stores them the other
        // way round: ["Red", "r"] becomes the entry [r Red].
        const QString label = element.isString() ? element.toString() : element.property(0).toString();
        const QString exportValue = element.isString() ? QString() : element.property(1).toString();
        if (!label.isEmpty())
            InsertOption(field, label, exportValue, field->CountOptions());
    }
    AfterFieldChange(field, true);
}

// The shape of the answer depends on the count: -1 for none, a plain index for one, and an object
// with keys 0, 1 and so on for several. A field that is not a choice gives an empty object.
QJSValue JSField::getCurrentValueIndices() {
    CPDF_FormField* field = Field();
    if (!field || !IsChoice(field))
        return m_pEngine->newObject();
    const int selected = field->CountSelectedItems();
    if (selected == 1)
        return QJSValue(field->GetSelectedIndex(0));
    if (selected == 0)
        return QJSValue(-1);
    QJSValue object = m_pEngine->newObject();
    for (int i = 0; i < selected; ++i)
        object.setProperty(quint32(i), field->GetSelectedIndex(i));
    return object;
}

// Takes a number or an array of numbers. Anything else leaves the index list empty, which clears
// the selection.
void JSField::setCurrentValueIndices(const QJSValue& value) {
    std::vector<int> indices;
    if (value.isNumber()) {
        indices.push_back(value.toInt());
    } else if (value.isArray()) {
        const int length = value.property("length").toInt();
        for (int i = 0; i < length; ++i) {
            // Both tests are needed: a string can in principle become an int, but only convert
            // shows whether this one does. So "2" counts as 2 and "abc" is skipped.
            QVariant element = value.property(quint32(i)).toVariant();
            if (element.canConvert<int>() && element.convert(QMetaType::Int))
                indices.push_back(element.toInt());
        }
    }
    for (CPDF_FormField* field : Fields()) {
        if (!IsChoice(field))
            continue;
        const bool multiple = field->GetFieldFlags() & kFieldMultiSelect;
        field->ClearSelection(true);
        // Without multiple selection just the first index is tried. For [7, 1] on three options
        // nothing is selected, because 7 is out of range and 1 is not reached.
        for (size_t i = 0; i < indices.size() && (i == 0 || multiple); ++i) {
            const int index = indices[i];
            // The last test keeps a repeated index from being selected twice.
            if (index >= 0 && index < field->CountOptions() && !field->IsItemSelected(index))
                field->SetItemSelection(index, true, false);
        }
        AfterFieldChange(field, true);
    }
}

// ---- check boxes, captions, focus ------------------------------------------------------------

void JSField::checkThisBox(int nWidget, bool bCheckIt) {
    CPDF_FormField* field = Field();
    // nWidget counts the controls of the first field from 0; a number outside that range is
    // ignored.
    if (!field || !IsCheckable(field) || nWidget < 0 || nWidget >= field->CountControls())
        return;
    field->CheckControl(nWidget, bCheckIt, true);
    AfterFieldChange(field, true);
}

// An index out of range or a field of another type counts as not checked.
bool JSField::isBoxChecked(int nWidget) {
    CPDF_FormField* field = Field();
    return field && IsCheckable(field) && nWidget >= 0 && nWidget < field->CountControls() &&
           field->GetControl(nWidget)->IsChecked();
}

bool JSField::isDefaultChecked(int nWidget) {
    CPDF_FormField* field = Field();
    return field && IsCheckable(field) && nWidget >= 0 && nWidget < field->CountControls() &&
           field->GetControl(nWidget)->IsDefaultChecked();
}

bool JSField::defaultIsChecked(int nWidget, bool) {
    CPDF_FormField* field = Field();
    return field && IsCheckable(field) && nWidget >= 0 && nWidget < field->CountControls();
}

QStringList JSField::getArray() {
    QStringList names;
    for (CPDF_FormField* field : Fields())
        names << field->GetFullName().ToQString();
    // Plain string order and not document order, so "item10" comes before "item2".
    std::sort(names.begin(), names.end());
    return names;
}

// Face 0 is the normal caption, 1 the one shown while pressed and 2 the one under the pointer.
// Other numbers, or a widget without MK, give an empty string.
QString JSField::buttonGetCaption(int nface) {
    CPDF_FormField* field = Field();
    CPDF_FormControl* control = FirstControl();
    if (!field || !control || field->GetFieldType() != FIELDTYPE_PUSHBUTTON || !control->GetMK())
        return QString();
    switch (nface) {
        case 0: return control->GetNormalCaption().ToQString();
        case 1: return control->GetDownCaption().ToQString();
        case 2: return control->GetRolloverCaption().ToQString();
        default: return QString();
    }
}

void JSField::buttonSetCaption(const QString& val, int nface) {
    // Indexed by face, in the same order as buttonGetCaption reads the captions.
    static const char* const kKeys[] = {"CA", "AC", "RC"};
    CPDF_FormField* field = Field();
    CPDF_FormControl* control = FirstControl();
    if (!field || !control || field->GetFieldType() != FIELDTYPE_PUSHBUTTON || nface < 0 || nface > 2)
        return;
    if (CPDF_Dictionary* mk = control->GetMK())
        mk->SetAtString(kKeys[nface], WideViaUtf8(val));
    AfterFieldChange(field, true);
}

void JSField::setFocus() {
    CPDF_FormControl* control = FirstControl();
    CPDFSDK_Document* doc = Document();
    if (!control || !doc)
        return;
    // The form may have no widget object for this control; the focus then stays where it is.
    if (CPDFSDK_Widget* widget = doc->GetInterForm()->GetWidget(control))
        doc->SetFocusAnnot(widget);
}
