/*
 * Gives access to a signature field's dictionary: its place on the page, its text style and the
 * value dictionary under "V". Getters look the value up on each call and fall back to a default
 * when it is missing, while setters create it on demand inside the field. ResetValue instead gives
 * the field a fresh value held as a separate document object, so it has to run before the setters
 * whose entries should be kept. Nothing is cached from the value, so a getter sees what a setter
 * has just written.
 */
#include "shapes/signatureshape.h"

#include "engine/forms/cpdf_formcontrol.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_objects.h"
#include "shapes/annotdict.h"
#include "shapes/annotshape.h"

using namespace annotdict;

SignatureShape::SignatureShape(CPDF_Document* doc, CPDF_FormControl* formControl, const CFX_FloatRect* box,
                               unsigned char grips, double zoomFactor, int pageRotation, bool isVisible)
    : PDFShape(nullptr, box, grips, zoomFactor, pageRotation),
      visible(isVisible),
      control(formControl),
      document(doc) {
    CPDF_Dictionary* field = GetFieldDict();
    // A field without an object number of its own has nothing lasting to be named by, so it gets a
    // transient id.
    id = field && field->GetObjNum() ? QString::number(field->GetObjNum()) : MakeTransientAnnotId();
    // A field narrower or lower than 10 view units is hidden. That includes a field without a
    // usable "Rect", whose sides UpdateSignatureBounds raises to just 1. A shape built hidden
    // skips the measuring.
    if (visible) {
        UpdateSignatureBounds();
        if (boundsF.width() < 10 || boundsF.height() < 10)
            visible = false;
    }
}

SignatureShape::~SignatureShape() = default;

// The control's widget dictionary serves as the field: "Rect", "F", "V" and "Lock" are all read
// from or written to it. Null without a control, which callers must check.
CPDF_Dictionary* SignatureShape::GetFieldDict() const {
    return control ? control->GetWidget() : nullptr;
}

void SignatureShape::UpdateSignatureBounds() {
    CPDF_Dictionary* field = GetFieldDict();
    CFX_FloatRect r = field ? field->GetRectBy("Rect") : CFX_FloatRect();
    // The corners in "Rect" may be stored in either order, so they are sorted before mapping.
    r.Normalize();
    boundsF = MapPageRectToView(r, pageBox, rotation);
    // An empty side becomes 1, so the screen rectangle is never derived from a zero or negative
    // size.
    if (boundsF.width() <= 0)
        boundsF.setWidth(1);
    if (boundsF.height() <= 0)
        boundsF.setHeight(1);
    UpdateScreenRect();
}

// The size is read only because GetFont delivers both; an empty name means no control or no font
// in the default appearance.
QString SignatureShape::GetFontName() const {
    CFX_ByteString name;
    float size = 0;
    if (!control || !control->GetDefaultAppearance().GetFont(&name, &size))
        return QString();
    return name.ToQString();
}

QColor SignatureShape::GetTextColor() const {
    if (!control)
        return Qt::black;
    CPDF_DefaultAppearance da = control->GetDefaultAppearance();
    // Zero stands for "no colour" and yields black. Other values are made opaque: 0x00FF0000
    // becomes 0xFFFF0000.
    const uint32_t argb = da.HasColor() ? da.GetColor().ToARGB() : 0;
    return argb ? QColor::fromRgb(argb | 0xFF000000u) : QColor(Qt::black);
}

// Null unless "V" holds a dictionary, so a value of another type counts as unsigned to the getters
// and is replaced by EnsureValueDict.
CPDF_Dictionary* SignatureShape::ValueDict() const {
    CPDF_Dictionary* field = GetFieldDict();
    CPDF_Object* value = field ? field->GetElementValue("V") : nullptr;
    return value && value->IsDictionary() ? value->AsDictionary() : nullptr;
}

CPDF_Dictionary* SignatureShape::EnsureValueDict() {
    if (CPDF_Dictionary* value = ValueDict())
        return value;
    CPDF_Dictionary* field = GetFieldDict();
    if (!field)
        return nullptr;
    // This value is stored directly in the field, unlike the one from ResetValue, which the field
    // only refers to.
    auto* value = new CPDF_Dictionary;
    value->SetChangeMark(1);
    field->SetAt("V", value);
    return value;
}

// Returns -1 for a missing value, a missing array or an index out of range, since 0 is a valid
// entry.
int SignatureShape::GetByteRangeValue(int i) const {
    CPDF_Dictionary* value = ValueDict();
    CPDF_Array* range = value ? value->GetArrayBy("ByteRange") : nullptr;
    if (!range || i < 0 || i >= range->GetCount())
        return -1;
    return range->GetIntegerAt(i);
}

QByteArray SignatureShape::GetContents() const {
    return ReadBytes(ValueDict(), "Contents");
}

QByteArray SignatureShape::GetSigningTime() const {
    return ReadBytes(ValueDict(), "M");
}

QString SignatureShape::GetSignerName() const {
    return ReadText(ValueDict(), "Name");
}

QString SignatureShape::GetReason() const {
    return ReadText(ValueDict(), "Reason");
}

QString SignatureShape::GetLocation() const {
    return ReadText(ValueDict(), "Location");
}

QString SignatureShape::GetContactInfo() const {
    return ReadText(ValueDict(), "ContactInfo");
}

// Falls back to the field's number when there is no value dictionary, so the result alone does not
// tell which object it names.
int SignatureShape::GetValueObjNum() const {
    if (CPDF_Dictionary* value = ValueDict())
        return int(value->GetObjNum());
    CPDF_Dictionary* field = GetFieldDict();
    return field ? int(field->GetObjNum()) : 0;
}

// Drops the old value with all its entries. Without a document the field is left with no value,
// and the next setter creates a direct one.
void SignatureShape::ResetValue() {
    CPDF_Dictionary* field = GetFieldDict();
    if (!field)
        return;
    field->RemoveAt("V");
    if (!document)
        return;
    auto* value = new CPDF_Dictionary;
    value->SetChangeMark(1);
    // The reference can be made only once the document has given the dictionary its number; the
    // pointer stays usable for further entries.
    const FX_DWORD objNum = document->AddIndirectObject(value);
    field->SetAtReference("V", document, objNum);
    value->SetAtName("FT", "Sig");
}

// Sets one of the byte range's numbers and leaves the others. With no array yet, i = 2 and number
// = 500 give 0 0 500 0.
void SignatureShape::SetByteRangeValue(int i, int number) {
    CPDF_Dictionary* value = EnsureValueDict();
    if (!value)
        return;
    CPDF_Array* range = value->GetArrayBy("ByteRange");
    if (!range) {
        range = new CPDF_Array;
        for (int k = 0; k < 4; ++k)
            range->AddInteger(0);
        range->SetChangeMark(1);
        value->SetAt("ByteRange", range);
        range = value->GetArrayBy("ByteRange");
    }
    // An index outside the array is ignored, though the value and the array may have been created
    // by then.
    if (i >= 0 && i < range->GetCount())
        range->SetAt(i, new CPDF_Number(number));
}

// The length is passed explicitly so that zero bytes do not end the string; the true flag selects
// hexadecimal form.
void SignatureShape::SetContents(const QByteArray& bytes) {
    CPDF_Dictionary* value = EnsureValueDict();
    if (!value)
        return;
    // The whole array is kept: a signature value holds zero bytes like any other.
    value->SetAt("Contents", new CPDF_String(CFX_ByteString(bytes.constData(), bytes.size()), true));
}

void SignatureShape::SetFilter(const QByteArray& filter, const QByteArray& subFilter) {
    if (CPDF_Dictionary* value = EnsureValueDict()) {
        value->SetAtName("Filter", CFX_ByteString(filter.constData(), filter.size()));
        value->SetAtName("SubFilter", CFX_ByteString(subFilter.constData(), subFilter.size()));
    }
}

// Shared by the text setters; without a field the text is silently dropped.
void SignatureShape::SetValueText(const char* key, const QString& text) {
    if (CPDF_Dictionary* value = EnsureValueDict())
        WriteText(value, key, text);
}

void SignatureShape::SetSignerName(const QString& text) { SetValueText("Name", text); }
void SignatureShape::SetReason(const QString& text) { SetValueText("Reason", text); }
void SignatureShape::SetLocation(const QString& text) { SetValueText("Location", text); }
void SignatureShape::SetContactInfo(const QString& text) { SetValueText("ContactInfo", text); }

// The bytes are stored as given, so the caller must supply them already formatted as a PDF date.
void SignatureShape::SetSigningTime(const QByteArray& bytes) {
    if (CPDF_Dictionary* value = EnsureValueDict())
        value->SetAtString("M", CFX_ByteString(bytes.constData(), bytes.size()));
}

// Replaces the whole flag word; to change one bit the caller must pass the others along.
void SignatureShape::SetFlags(int flags) {
    if (CPDF_Dictionary* field = GetFieldDict())
        field->SetAtInteger("F", flags);
}

// Replaces any earlier lock with a new document object, so it does nothing without a document. The
// action "All" makes the lock cover every field of the document.
void SignatureShape::SetFieldLock() {
    CPDF_Dictionary* field = GetFieldDict();
    if (!field || !document)
        return;
    field->RemoveAt("Lock");
    auto* lock = new CPDF_Dictionary;
    const FX_DWORD objNum = document->AddIndirectObject(lock);
    field->SetAtReference("Lock", document, objNum);
    lock->SetChangeMark(1);
    lock->SetAtName("Action", "All");
    lock->SetAtName("Type", "SigFieldLock");
    lock->SetAtInteger("P", 1);
}
