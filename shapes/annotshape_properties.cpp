// Property getters and setters of annotation shapes: comment texts, colours, borders, review
// states, and the properties of form-field widgets.
#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>

#include <cmath>

#include "app/settings/globalsettings.h"
#include "app/util/uitext.h"
#include "engine/doc/cpdf_annot.h"
#include "engine/forms/cpdf_formcontrol.h"
#include "engine/forms/cpdf_formfield.h"
#include "engine/forms/cpdf_interform.h"
#include "engine/forms/cpdfsdk_annot.h"
#include "engine/forms/cpdfsdk_document.h"
#include "engine/forms/cpdfsdk_interform.h"
#include "engine/forms/cpdfsdk_pageview.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_objects.h"
#include "engine_ext/annotwriter/annotwriter.h"
#include "engine_ext/docutil/docutil.h"
#include "engine_ext/writer/formxobjects.h"
#include "shapes/annotdict.h"
#include "shapes/annotshape.h"

using namespace annotdict;

namespace {

// The position in this table is the style number that GetCheckStyle returns and SetCheckStyle
// takes, so the order must stay. Both methods use the literal count 6.
const char* const kCheckStyles[] = {"4", "l", "8", "u", "n", "H"};
// The position is the border style number: index 1, "D", is also what GetBorderStyle reports for a
// dash array in Border. The loop and range check that use this table have the count 5 written out.
const char* const kBorderStyles[] = {"S", "D", "B", "I", "U"};
// State numbers are one higher than the position here: "Accepted" sits at index 1 and is state 2.
// ReadReviewState adds the one and SetReviewState takes it off again, so both break if the order
// changes.
const char* const kReviewStates[] = {"None", "Accepted", "Cancelled", "Completed", "Rejected"};

// Looks up text known only at run time in the "MainWindow" translation context. Text without a
// translation comes back unchanged, so a user's own subject can go through here as well.
QString Mw(const QString& text) {
    return QCoreApplication::translate("MainWindow", text.toUtf8().constData());
}

}  // namespace

// ---- engine objects --------------------------------------------------------------------------

CPDF_FormControl* AnnotShape::GetFormControl() const {
    // Both tests matter: isWidget is this shape's own flag, while IsWidget() is what makes the
    // cast below valid. Callers treat a null result as "not a form control".
    if (!isWidget || !annot || !annot->IsWidget())
        return nullptr;
    return static_cast<CPDFSDK_Widget*>(annot)->GetFormControl();
}

CPDF_FormField* AnnotShape::GetFormField() const {
    // Unlike GetFormControl this does not look at isWidget, which is why many callers test
    // isWidget themselves before they ask for the field.
    if (!annot || !annot->IsWidget())
        return nullptr;
    return static_cast<CPDFSDK_Widget*>(annot)->GetFormField();
}

CPDF_Document* AnnotShape::GetDocument() const {
    // A widget reaches the document through its control's form. Other shapes, and widgets whose
    // control has no form, go through the page view, and the result is null when there is no view
    // or no SDK document.
    if (CPDF_FormControl* control = GetFormControl()) {
        if (CPDF_InterForm* form = control->GetInterForm())
            return form->GetDocument();
    }
    CPDFSDK_PageView* view = PageView();
    return view && view->GetSDKDocument() ? view->GetSDKDocument()->GetPDFDocument() : nullptr;
}

// ---- comment properties ----------------------------------------------------------------------

QColor AnnotShape::GetColor() const {
    CPDF_Dictionary* dict = GetAnnotDict();
    QColor colour = ColorFromArray(dict ? dict->GetArrayBy("C") : nullptr);
    // Transparent stands for "no colour": a missing dictionary or an invalid colour ends up here.
    // SetColor takes the same value as the order to remove C, so a colour read here can be passed
    // straight back.
    return colour.isValid() ? colour : QColor(Qt::transparent);
}

void AnnotShape::SetColor(const QColor& colour) {
    CPDF_Dictionary* dict = GetAnnotDict();
    if (!dict)
        return;
    if (colour == QColor(Qt::transparent) || !colour.isValid())
        dict->RemoveAt("C");
    else
        dict->SetAt("C", NewRgbArray(colour));
    RegenerateAppearance(0);
}

double AnnotShape::GetOpacity(bool) {
    CPDF_Dictionary* dict = GetAnnotDict();
    double opacity = dict ? dict->GetNumberBy("CA") : 0;
    // A missing CA reads as 0, so 0 has to mean fully opaque here; a stored 0 therefore also comes
    // back as 1.0, as does a value that is not finite.
    return opacity == 0 || !std::isfinite(opacity) ? 1.0 : opacity;
}

int AnnotShape::ReadBorderWidth(int defaultWidth) const {
    CPDF_Dictionary* dict = GetAnnotDict();
    if (!dict)
        return defaultWidth;
    // The Border array is asked before BS. SetBorderWidth chooses its target in the same order, so
    // a width it writes is the one found here afterwards.
    if (CPDF_Array* border = dict->GetArrayBy("Border"))
        return border->GetIntegerAt(2);
    if (CPDF_Dictionary* bs = dict->GetDictBy("BS"); bs && bs->KeyExist("W"))
        return bs->GetIntegerBy("W");
    return defaultWidth;
}

void AnnotShape::SetBorderWidth(int width) {
    CPDF_Dictionary* dict = GetAnnotDict();
    if (!dict)
        return;
    if (CPDF_Array* border = dict->GetArrayBy("Border")) {
        // The width is the third element, so a short array is filled up with zeros first: an empty
        // array given width 2 becomes 0 0 2. Elements after the third, such as a dash array, stay.
        while (border->GetCount() < 3)
            border->AddInteger(0);
        border->SetAt(2, new CPDF_Number(width));
    } else {
        EnsureDict(dict, "BS")->SetAtInteger("W", width);
    }
    RegenerateAppearance(0);
}

int AnnotShape::GetBorderStyle() const {
    CPDF_Dictionary* dict = GetAnnotDict();
    if (!dict)
        return 0;
    // A BS style that is in the table decides. If BS is missing or its S is not known, the search
    // goes on in Border, where a non-empty dash array as fourth element, as in 0 0 1 [3 2], gives
    // 1 for dashed. Anything else is 0, solid.
    if (CPDF_Dictionary* bs = dict->GetDictBy("BS")) {
        CFX_ByteString style = bs->GetNameBy("S");
        for (int i = 0; i < 5; ++i) {
            if (style == kBorderStyles[i])
                return i;
        }
    }
    CPDF_Array* border = dict->GetArrayBy("Border");
    CPDF_Array* dash = border && border->GetCount() > 3 ? border->GetArrayAt(3) : nullptr;
    return dash && dash->GetCount() > 0 ? 1 : 0;
}

void AnnotShape::SetBorderStyle(int style) {
    CPDF_Dictionary* dict = GetAnnotDict();
    if (!dict)
        return;
    CPDF_Dictionary* bs = EnsureDict(dict, "BS");
    // A number outside 0 to 4 leaves the stored style as it was; the appearance is still
    // regenerated.
    if (style >= 0 && style < 5)
        bs->SetAtName("S", kBorderStyles[style]);
    RegenerateAppearance(0);
}

QString AnnotShape::GetContents() const {
    return ReadText(GetAnnotDict(), "Contents");
}

QString AnnotShape::GetSubject() const {
    return ReadText(GetAnnotDict(), "Subj");
}

QString AnnotShape::GetFullName() const {
    return FullName(GetAnnotDict());
}

QString AnnotShape::GetAnnotName() const {
    return ReadText(GetAnnotDict(), "NM");
}

void AnnotShape::SetAuthor(const QString& author) {
    CPDF_Dictionary* dict = GetAnnotDict();
    // An empty name is ignored, so the author cannot be cleared through here. The comparison is
    // with the full name, so passing back what GetFullName returned does not touch the field tree.
    if (!dict || author.isEmpty() || author == GetFullName())
        return;
    // T holds the author of a comment but the name of a field, so for a widget this method renames
    // the field. The form is fetched now, while the widget is still attached, because it is needed
    // after the detaching below.
    CPDF_FormField* field = isWidget ? GetFormField() : nullptr;
    CPDF_InterForm* form = field ? field->GetInterForm() : nullptr;
    // The old place in the tree is given up before the new name is written. A dictionary with a
    // Parent leaves that parent; one without is taken out of the form's tree only if the new name
    // has a dot, such as "address.street", and so leads through other fields.
    if (dict->KeyExist("Parent"))
        DetachWidgetFromParent(dict);
    else if (form && author.contains(QLatin1Char('.')))
        CPDF_InterForm::DetachFromFieldTree(form->GetFormDict(), dict);
    WriteText(dict, "T", author);
    // A renamed field stays in the form's field tree, under the fields its new name leads through.
    if (form)
        form->AddNewField(dict);
    RegenerateAppearance(1);
}

bool AnnotShape::SetCommentTexts(const QString& subject, const QString& author, const QString& contents) {
    CPDF_Dictionary* dict = GetAnnotDict();
    if (!dict)
        return false;
    WriteText(dict, "Subj", subject, true);
    // An empty author leaves the old one in place, whereas subject and contents are passed on to
    // be written even when empty.
    SetAuthor(author);
    return SetReplyText(contents, 0);
}

// Walks down the reply tree to the annotation with this object number and writes its Contents; 0
// means this shape itself. With shape 10, its reply 12 and that reply's answer 15, a call with 15
// goes 10, 12, 15. If no reply on the way contains the number, nothing is written and the result
// is false. The appearance is not regenerated here.
bool AnnotShape::SetReplyText(const QString& text, FX_DWORD objNum) {
    AnnotShape* shape = this;
    while (objNum && shape->GetObjNum() != objNum) {
        AnnotShape* next = nullptr;
        for (AnnotShape* reply : shape->replies) {
            if (reply->ContainsAnnot(objNum)) {
                next = reply;
                break;
            }
        }
        if (!next)
            return false;
        shape = next;
    }
    CPDF_Dictionary* dict = shape->GetAnnotDict();
    if (!dict)
        return false;
    WriteText(dict, "Contents", text, true);
    return true;
}

QString AnnotShape::GetModifiedDateText() const {
    CPDF_Dictionary* dict = GetAnnotDict();
    if (!dict)
        return QString();
    CPDFSDK_DateTime date;
    if (!date.ParseDateTime(dict->GetStringBy("M")))
        return QString();
    const QString lang = GlobalSettings::GetLang(GlobalSettings::Instance());
    // The language setting "default" defers to the system locale, so Russian applies either by
    // explicit choice or through the system. It only puts the day before the month: the month
    // names stay English because the text is formatted with the C locale.
    const bool russian = lang == "ru_ru" || (lang == "default" && QLocale::system().name() == "ru_RU");
    const QString format = russian ? "dd MMM yyyy hh:mm" : "MMM dd yyyy hh:mm";
    QString text = QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", date.GetYear(), date.GetMonth(),
                                     date.GetDay(), date.GetHour(), date.GetMinute(), date.GetSecond());
    // Going through text lets QDateTime check the numbers: a month of 13 gives an invalid time and
    // so an empty result instead of a nonsensical date.
    QDateTime time = QDateTime::fromString(text, "yyyy-MM-dd hh:mm:ss");
    return time.isValid() ? QLocale::c().toString(time, format) : QString();
}

void AnnotShape::SetFlags(int flags) {
    CPDF_Dictionary* dict = GetAnnotDict();
    if (!dict)
        return;
    // A comment's lock box owns only Locked; a field's visibility and lock own Hidden, Print,
    // NoView and Locked. Every other flag the annotation has stays.
    const int owned = IsMarkup() ? ANNOTFLAG_LOCKED
                                 : ANNOTFLAG_HIDDEN | ANNOTFLAG_PRINT | ANNOTFLAG_NOVIEW | ANNOTFLAG_LOCKED;
    // Clears the owned bits in the stored value, then takes just those bits from the argument. For
    // a comment with F 4 (Print) and an argument of 130 (Locked and Hidden), the result is 132:
    // Print stays, Locked is added and Hidden is ignored.
    dict->SetAtInteger("F", (dict->GetIntegerBy("F") & ~owned) | (flags & owned));
}

bool AnnotShape::IsPrintable() const {
    if (!isWidget)
        return true;
    CPDF_Dictionary* dict = GetAnnotDict();
    int flags = dict ? dict->GetIntegerBy("F") : 0;
    // A widget must have Print set and Hidden clear: F 4 is printable, 6 is not, and neither is a
    // missing F, which reads as 0. Shapes that are not widgets report true without a look at their
    // flags.
    return (flags & ANNOTFLAG_PRINT) && !(flags & ANNOTFLAG_HIDDEN);
}

void AnnotShape::SetCommentProperties(const QColor& colour, double opacity, double width, int icon) {
    CPDF_Dictionary* dict = GetAnnotDict();
    if (!dict)
        return;
    // An invalid colour, an opacity of -1 and a width of -1 each mean "leave as it is". The test
    // is needed here because SetColor takes an invalid colour as the order to remove C.
    if (colour.isValid())
        SetColor(colour);
    if (opacity != -1)
        dict->SetAtNumber("CA", float(opacity));
    // A line with exactly two points takes its width from the borderWidth member, so a new width
    // is stored there before the rebuild. Other shapes get the width as an argument, with
    // borderWidth standing in for -1. The icon is passed on for text notes only.
    if (annotType == AnnotLine && GetLinePoints().size() == 2) {
        if (width != -1)
            borderWidth = width;
        RebuildLineAppearance();
    } else {
        if (width == -1)
            width = borderWidth;
        RebuildMarkupAppearance(width, annotType == AnnotText ? icon : -1);
    }
    // Comes last, when the appearance has been rebuilt with the new width and icon.
    UpdateBounds();
}

QColor AnnotShape::GetDAColor() const {
    CPDF_Dictionary* dict = GetAnnotDict();
    QColor colour = dict ? DAColor(dict->GetStringBy("DA")) : QColor();
    // Falls back to transparent where GetTextColor falls back to black, so a caller can tell here
    // that DA names no usable colour.
    return colour.isValid() ? colour : QColor(Qt::transparent);
}

QString AnnotShape::GetFontName() const {
    if (CPDF_FormControl* control = GetFormControl()) {
        CFX_ByteString name;
        float size = 0;
        control->GetDefaultAppearance().GetFont(&name, &size);
        return name.ToQString();
    }
    CPDF_Dictionary* dict = GetAnnotDict();
    QString name;
    if (dict)
        DAFont(dict->GetStringBy("DA"), &name, nullptr);
    // Cuts a style suffix off the font name: "Arial,Bold" becomes "Arial". The name of a form
    // control is returned above without this step.
    int comma = name.lastIndexOf(',');
    return comma >= 0 ? name.left(comma) : name;
}

double AnnotShape::GetFontSize() const {
    // For a form control the size in its default appearance is final, even when it is 0, which in
    // PDF stands for automatic sizing. The search in the rich text below is for other annotations.
    if (CPDF_FormControl* control = GetFormControl()) {
        CFX_ByteString name;
        float size = 0;
        control->GetDefaultAppearance().GetFont(&name, &size);
        return size;
    }
    CPDF_Dictionary* dict = GetAnnotDict();
    if (!dict)
        return 0;
    double size = 0;
    DAFont(dict->GetStringBy("DA"), nullptr, &size);
    if (size != 0)
        return size;
    // Without a size in DA, the rich text is searched for the last "font-size:" in front of the
    // last place where the plain contents occur, since that is the nearest style before the text.
    const QString rich = ReadText(dict, "RC"), contents = ReadText(dict, "Contents");
    const int at = contents.isEmpty() ? -1 : rich.lastIndexOf(contents);
    const int key = at < 0 ? -1 : rich.lastIndexOf("font-size:", at);
    if (key < 0)
        return 0;
    QString digits;
    // "font-size:" has 10 characters, so the number starts at key + 10 and runs as far as digits
    // and dots go: font-size:12.5pt gives 12.5. If no digit or dot follows the colon directly, the
    // conversion fails and the result is 0.
    for (int i = key + 10; i < rich.size() && (rich[i].isDigit() || rich[i] == '.'); ++i)
        digits += rich[i];
    bool ok = false;
    double value = digits.toDouble(&ok);
    return ok ? value : 0;
}

QColor AnnotShape::GetTextColor() const {
    if (CPDF_FormControl* control = GetFormControl()) {
        CPDF_DefaultAppearance da = control->GetDefaultAppearance();
        if (da.HasColor()) {
            uint32_t argb = da.GetColor().ToARGB();
            // Text is returned opaque whatever alpha the engine reports: 0x00FF0000 becomes plain
            // red. A value of 0, like a default appearance without a colour, gives black.
            return argb ? QColor::fromRgb(argb | 0xFF000000u) : QColor(Qt::black);
        }
        return QColor(Qt::black);
    }
    CPDF_Dictionary* dict = GetAnnotDict();
    QColor colour = dict ? DAColor(dict->GetStringBy("DA")) : QColor();
    return colour.isValid() ? colour : QColor(Qt::black);
}

QString AnnotShape::GetSubtypeName() const {
    CPDF_Dictionary* dict = GetAnnotDict();
    if (!annot || !dict)
        return QString();
    // The intent is looked at before the subtype, because it separates kinds that share one: a
    // cloud is stored as a polygon and a callout as a free text annotation.
    CFX_ByteString intent = dict->GetNameBy("IT");
    if (intent == "PolygonCloud")
        return "Cloud";
    if (intent == "FreeTextCallout")
        return "FreeTextCallout";
    return annot->GetSubType().ToQString();
}

QString AnnotShape::GetKindName() const {
    static const char* const kNames[] = {"Button",    "Check Box", "Radio Button", "Combo Box", "List Box",
                                         "Text Field", "Signature", "Barcode",      "Link"};
    // The type numbers 1 to 9 select the names in order, 1 being "Button" and 9 "Link". The table
    // must follow the numbering of annotType; a number outside that range gives an empty name.
    return annotType >= 1 && annotType <= 9 ? QString(kNames[annotType - 1]) : QString();
}

QString AnnotShape::GetTypeName() {
    if (annotType == AnnotLink)
        return Mw("Link");
    if (isWidget)
        return Mw(GetKindName()) + " : " + GetFullName();
    QString name = GetSubject();
    // The order decides: a callout is recognised by its type whatever its subject says, then come
    // the two stock subjects, and a cloud replaces any other subject. A subject that passes these
    // tests is shown as the user wrote it.
    if (annotType == AnnotFreeTextCallout)
        name = UiText::Callout();
    else if (name == "Sticky Note")
        name = UiText::StickyNote();
    else if (name == "Textbox")
        name = UiText::Typewriter();
    else if (GetSubtypeName() == "Cloud")
        name = UiText::Cloud();
    // A comment without a subject is named by its kind, so that lists never show a bare " - ".
    else if (name.isEmpty())
        name = GetSubtypeName();
    return Mw(name) + " - " + GetFullName();
}

// ---- review state ----------------------------------------------------------------------------

void AnnotShape::ReadReviewState(int& state, int& objNum) {
    // Runs depth first through this shape and its replies. Each shape keeps the state of its own
    // dictionary in reviewState, while state and objNum carry the result for the whole thread.
    // They are overwritten at each hit, so the last one in reply order wins, not the one with the
    // latest date.
    reviewState = ReviewNone;
    CPDF_Dictionary* dict = GetAnnotDict();
    if (dict && dict->KeyExist("State")) {
        const QString model = ReadText(dict, "StateModel"), value = ReadText(dict, "State");
        if (model == "Review") {
            // Starts at 1, so "None" and unknown words leave ReviewNone. The result is still
            // copied to state below, so a later "None" note cancels an earlier "Accepted" one.
            for (int i = 1; i < 5; ++i) {
                if (value == kReviewStates[i])
                    reviewState = i + 1;
            }
            state = reviewState;
            objNum = GetObjNum();
        } else if (model == "MigrationStatus" && value == "MigrationConfirmed") {
            // A confirmed migration counts as completed, but objNum is left alone, so
            // SetReviewState does not choose such a note as the target of its reply.
            reviewState = state = ReviewCompleted;
        }
    }
    for (AnnotShape* reply : replies)
        reply->ReadReviewState(state, objNum);
}

int AnnotShape::UpdateReviewState() {
    int state = ReviewNone, objNum = 0;
    ReadReviewState(state, objNum);
    // Replaces this shape's own state with that of the whole thread. The replies keep their own,
    // as ReadReviewState left them.
    reviewState = state;
    return reviewState;
}

QString AnnotShape::GetReviewStateName() const {
    switch (reviewState) {
        case ReviewAccepted:
            return UiText::Accepted();
        case ReviewCancelled:
            return UiText::Cancelled();
        case ReviewCompleted:
            return UiText::Completed();
        case ReviewRejected:
            return UiText::Rejected();
        default:
            return QString();
    }
}

bool AnnotShape::HasReviewState() const {
    CPDF_Dictionary* dict = GetAnnotDict();
    // Either key alone is enough to mark the annotation as a state note.
    return dict && (dict->KeyExist("State") || dict->KeyExist("StateModel"));
}

void AnnotShape::SetReviewState(int state) {
    CPDF_Document* document = GetDocument();
    CPDFSDK_PageView* view = PageView();
    if (!document || !view)
        return;
    int found = ReviewNone, target = 0;
    // A state is recorded as a new hidden note, not by changing an old one. It answers the last
    // Review note found in the thread, or this shape if there is none, so successive states form a
    // chain.
    ReadReviewState(found, target);
    if (!target)
        target = GetObjNum();
    if (!target)
        target = int(MakeIndirect());  // a reply needs an object number to point at
    if (!target)
        return;
    CFX_FloatRect rect = NormalRect();
    CPDF_Dictionary* note = CreateNoteAnnot(document, rect.left, rect.top, nullptr);
    if (!note)
        return;
    note->SetAtReference("IRT", document, FX_DWORD(target));
    // The note serves only to carry the state, so the subject, colour and opacity are removed from
    // it.
    note->RemoveAt("Subj");
    note->RemoveAt("C");
    note->RemoveAt("CA");
    // States 1 to 5 select the word, so 2 writes "Accepted"; any other number writes "None".
    const QString word = state >= 1 && state <= 5 ? kReviewStates[state - 1] : kReviewStates[0];
    WriteText(note, "State", word);
    WriteText(note, "StateModel", "Review");
    CPDFSDK_Annot* reply = view->AddAnnot(note);
    if (!reply)
        return;
    WriteText(reply->GetAnnotDict(), "Contents", word);
    // The reply has to be handed over before UpdateReviewState runs below, because that method
    // finds states only by walking the replies.
    AddReply(target, reply);
    // 30 is 2 + 4 + 8 + 16, in PDF the flags Hidden, Print, NoZoom and NoRotate. The Hidden bit
    // keeps the note off the page in the file, and SetVisible does the same for the open view.
    reply->GetAnnotDict()->SetAtInteger("F", 30);
    reply->SetVisible(false);
    UpdateReviewState();
}

// ---- gray ------------------------------------------------------------------------------------

void AnnotShape::ConvertToGray(CPDF_ColorSpace* colourSpace) {
    CPDF_Dictionary* dict = GetAnnotDict();
    if (!dict)
        return;
    // A colour the engine cannot read stays as it is rather than turning black.
    if (dict->KeyExist("C") && GetColor() != QColor(Qt::transparent))
        SetColor(GrayOf(GetColor()));
    if (IsFormField()) {
        QColor background = GetBackgroundColor();
        if (isWidget && background != QColor(Qt::transparent)) {
            SetMKColor("BG", GrayOf(background));
            RegenerateAppearance(0);
        }
    }
    // Size and font name are read back and written again unchanged, since SetDA replaces the whole
    // string. A widget without a text colour gets black written out here.
    if (isWidget)
        SetDA(GrayOf(GetTextColor()), GetFontSize(), GetFontName());
    if (isWidget) {
        QColor border = GetBorderColor();
        if (border != QColor(Qt::transparent)) {
            SetMKColor("BC", GrayOf(border));
            RegenerateAppearance(0);
        }
    }
    // Must come last: the setters above regenerate the appearance, and a conversion made before
    // them would be lost with the old one.
    ConvertAppearanceToGray(colourSpace);
}

// ---- form-field properties -------------------------------------------------------------------

QString AnnotShape::GetToolTip() const {
    CPDF_FormField* field = GetFormField();
    // TU is kept in the field's dictionary, not the widget's, so widgets that share a field share
    // the tooltip.
    return isWidget && field ? ReadText(field->GetFieldDict(), "TU") : QString();
}

void AnnotShape::SetToolTip(const QString& text) {
    CPDF_FormField* field = GetFormField();
    if (isWidget && field)
        WriteText(field->GetFieldDict(), "TU", text);
}

QColor AnnotShape::GetMKColor(const char* key) const {
    CPDF_Dictionary* dict = isWidget ? GetAnnotDict() : nullptr;
    CPDF_Dictionary* mk = dict ? dict->GetDictBy("MK") : nullptr;
    QColor colour = mk ? ColorFromArray(mk->GetArrayBy(key)) : QColor();
    return colour.isValid() ? colour : QColor(Qt::transparent);
}

// Only changes the dictionary. Callers test isWidget beforehand and regenerate the appearance
// afterwards. Transparent or invalid removes the entry, matching what GetMKColor returns for a
// missing one.
void AnnotShape::SetMKColor(const char* key, const QColor& colour) {
    CPDF_Dictionary* mk = EnsureDict(GetAnnotDict(), "MK");
    if (!mk)
        return;
    if (colour == QColor(Qt::transparent) || !colour.isValid())
        mk->RemoveAt(key);
    else
        mk->SetAt(key, NewRgbArray(colour));
}

QColor AnnotShape::GetBackgroundColor() const {
    return GetMKColor("BG");
}

void AnnotShape::SetBackgroundColor(const QColor& colour) {
    if (!isWidget)
        return;
    SetMKColor("BG", colour);
    // The cached colour is read back instead of copied from the argument, so an invalid colour,
    // which removes BG, is cached as transparent.
    widgetBackground = GetBackgroundColor();
    RegenerateAppearance(0);
}

QColor AnnotShape::GetBorderColor() const {
    return GetMKColor("BC");
}

void AnnotShape::SetBorderColor(const QColor& colour) {
    if (!isWidget)
        return;
    SetMKColor("BC", colour);
    RegenerateAppearance(0);
}

QString AnnotShape::GetValue() const {
    CPDF_Dictionary* dict = GetAnnotDict();
    // Reads V from the annotation's own dictionary and decodes it as UTF-8. GetFieldValue asks the
    // form field instead and knows about checked controls.
    return dict ? ReadBytes(dict, "V").isEmpty() ? QString() : QString::fromUtf8(ReadBytes(dict, "V")) : QString();
}

namespace {

// True for the field kinds whose value is given by which control is checked. Without a field the
// kind counts as 0, so the answer is false.
bool IsCheckKind(const CPDF_FormField* field) {
    const int kind = field ? field->GetFieldType() : 0;
    return kind == 2 || kind == 3;
}

}  // namespace

QString AnnotShape::GetFieldValue() const {
    CPDF_FormField* field = isWidget ? GetFormField() : nullptr;
    if (!field)
        return QString();
    // The value of such a field is the export value of its first checked control, or "Off" when
    // none is checked. GetDefaultValue works the same way with the default state.
    if (IsCheckKind(field)) {
        for (int i = 0; i < field->CountControls(); ++i) {
            if (field->GetControl(i)->IsChecked())
                return field->GetControl(i)->GetExportValue().ToQString();
        }
        return "Off";
    }
    return field->GetValue().ToQString();
}

QString AnnotShape::GetDefaultValue() const {
    CPDF_FormField* field = isWidget ? GetFormField() : nullptr;
    if (!field)
        return QString();
    if (IsCheckKind(field)) {
        for (int i = 0; i < field->CountControls(); ++i) {
            if (field->GetControl(i)->IsDefaultChecked())
                return field->GetControl(i)->GetExportValue().ToQString();
        }
        return "Off";
    }
    return field->GetDefaultValue().ToQString();
}

void AnnotShape::SetValue(const QString& text) {
    CPDF_FormField* field = isWidget ? GetFormField() : nullptr;
    if (!field)
        return;
    field->SetValue(CFX_WideString::FromQString(text), false);
    RegenerateAppearance(1);
}

void AnnotShape::SetDefaultValue(const QString& text) {
    if (CPDF_FormField* field = isWidget ? GetFormField() : nullptr)
        field->SetDefaultValue(CFX_WideString::FromQString(text));
}

int AnnotShape::GetCheckStyle() const {
    CPDF_Dictionary* dict = isWidget ? GetAnnotDict() : nullptr;
    CPDF_Dictionary* mk = dict ? dict->GetDictBy("MK") : nullptr;
    // CA holds the mark of a check box or radio button here, but the caption of a push button in
    // GetButtonCaption. A missing or unknown mark reads as style 0.
    const CFX_ByteString ca = mk ? mk->GetStringBy("CA") : CFX_ByteString();
    for (int i = 0; i < 6; ++i) {
        if (ca == kCheckStyles[i])
            return i;
    }
    return 0;
}

void AnnotShape::SetCheckStyle(int style) {
    if (!isWidget)
        return;
    CPDF_Dictionary* mk = EnsureDict(GetAnnotDict(), "MK");
    if (mk && style >= 0 && style < 6)
        mk->SetAtString("CA", CFX_ByteString(kCheckStyles[style]));
    RegenerateAppearance(1);
}

QString AnnotShape::GetMKText(const char* key) const {
    CPDF_Dictionary* dict = isWidget ? GetAnnotDict() : nullptr;
    return ReadText(dict ? dict->GetDictBy("MK") : nullptr, key);
}

void AnnotShape::SetMKText(const char* key, const QString& text) {
    // Writing is limited to push buttons, because on a check box the same CA entry is the mark
    // that SetCheckStyle chooses. Reading through GetMKText works for any widget.
    if (!isWidget || annotType != AnnotButton)
        return;
    WriteText(EnsureDict(GetAnnotDict(), "MK"), key, text);
    RegenerateAppearance(1);
}

QString AnnotShape::GetButtonCaption() const { return GetMKText("CA"); }
QString AnnotShape::GetButtonCaptionDown() const { return GetMKText("AC"); }
QString AnnotShape::GetButtonCaptionRoll() const { return GetMKText("RC"); }
void AnnotShape::SetButtonCaption(const QString& text) { SetMKText("CA", text); }
void AnnotShape::SetButtonCaptionDown(const QString& text) { SetMKText("AC", text); }
void AnnotShape::SetButtonCaptionRoll(const QString& text) { SetMKText("RC", text); }

QImage AnnotShape::GetMKIcon(const char* key) const {
    CPDF_Dictionary* dict = isWidget ? GetAnnotDict() : nullptr;
    CPDF_Dictionary* mk = dict ? dict->GetDictBy("MK") : nullptr;
    CPDF_Stream* icon = mk ? mk->GetStreamBy(key) : nullptr;
    return icon ? RenderFormXObjectToImage(icon) : QImage();
}

QImage AnnotShape::GetButtonIcon() const { return GetMKIcon("I"); }
QImage AnnotShape::GetButtonIconDown() const { return GetMKIcon("IX"); }
QImage AnnotShape::GetButtonIconRoll() const { return GetMKIcon("RI"); }

void AnnotShape::ClearMKEntry(const char* key) {
    if (!isWidget)
        return;
    EnsureDict(GetAnnotDict(), "MK")->RemoveAt(key);
    RegenerateAppearance(0);
}

void AnnotShape::SetButtonIcon(const QString& path, int which) {
    CPDF_Document* document = GetDocument();
    if (!isWidget || !document || !GetFormControl())
        return;
    CPDF_Stream* icon = CreateFormXObjectFromImage(document, CFX_WideString::FromQString(path), 0);
    // The icon is stored by reference, so a stream without an object number cannot be used and the
    // old icon stays.
    if (!icon || !icon->GetObjNum())
        return;
    // 1 is the icon for the pressed button, 2 the one for the pointer resting on it, and any other
    // number the normal icon.
    const char* key = which == 1 ? "IX" : which == 2 ? "RI" : "I";
    EnsureDict(GetAnnotDict(), "MK")->SetAtReference(key, document, icon->GetObjNum());
    RegenerateAppearance(0);
}

void AnnotShape::ClearButtonIcon() { ClearMKEntry("I"); }
void AnnotShape::ClearButtonIconDown() { ClearMKEntry("IX"); }
void AnnotShape::ClearButtonIconRoll() { ClearMKEntry("RI"); }

CPDF_Dictionary* AnnotShape::GetIconFit() const {
    CPDF_Dictionary* dict = isWidget ? GetAnnotDict() : nullptr;
    CPDF_Dictionary* mk = dict ? dict->GetDictBy("MK") : nullptr;
    return mk ? mk->GetDictBy("IF") : nullptr;
}

void AnnotShape::SetIconFit(const CPDF_Dictionary* fit) {
    if (!isWidget || !fit)
        return;
    // The dictionary gets a clone of its own, so the caller keeps the one it passed in and may
    // change or free it later.
    EnsureDict(GetAnnotDict(), "MK")->SetAt("IF", fit->CloneDictionary());
    ResetWidgetAppearance(false);
}

int AnnotShape::GetTextPosition() const {
    CPDF_Dictionary* dict = isWidget ? GetAnnotDict() : nullptr;
    CPDF_Dictionary* mk = dict ? dict->GetDictBy("MK") : nullptr;
    return mk ? mk->GetIntegerBy("TP") : 0;
}

void AnnotShape::SetTextPosition(int position) {
    CPDF_Dictionary* dict = isWidget ? GetAnnotDict() : nullptr;
    CPDF_Dictionary* mk = dict ? dict->GetDictBy("MK") : nullptr;
    if (!mk)
        return;
    mk->SetAtInteger("TP", position);
    RegenerateAppearance(1);
}

int AnnotShape::GetWidgetRotation() const {
    CPDF_Dictionary* dict = isWidget ? GetAnnotDict() : nullptr;
    CPDF_Dictionary* mk = dict ? dict->GetDictBy("MK") : nullptr;
    // Whole turns are dropped: 450 reads as 90. The sign stays, so -90 reads as -90.
    // SetWidgetRotation stores the number as it is given.
    return mk ? mk->GetIntegerBy("R") % 360 : 0;
}

void AnnotShape::SetWidgetRotation(int value) {
    CPDF_Dictionary* mk = EnsureDict(GetAnnotDict(), "MK");
    if (!mk)
        return;
    mk->SetAtInteger("R", value);
    RegenerateAppearance(1);
}

int AnnotShape::GetHighlightMode() const {
    CPDF_Dictionary* dict = GetAnnotDict();
    const CFX_ByteString mode = dict ? dict->GetNameBy("H") : CFX_ByteString();
    if (mode == "N")
        return 0;
    if (mode == "O")
        return 2;
    if (mode == "P")
        return 3;
    if (mode == "T")
        return 4;
    // A missing or unknown H reads as 1, which is "I" in the table of SetHighlightMode; that is
    // also the mode written there for a number out of range.
    return 1;
}

void AnnotShape::SetHighlightMode(int mode) {
    static const char* const kModes[] = {"N", "I", "O", "P", "T"};
    CPDF_Dictionary* dict = GetAnnotDict();
    if (!dict)
        return;
    dict->SetAtName("H", mode >= 0 && mode < 5 ? kModes[mode] : "I");
    RegenerateAppearance(1);
}

int AnnotShape::GetButtonHighlightMode() const {
    const int mode = GetHighlightMode();
    // Buttons number the modes differently: push is 1 and invert is 3, the reverse of
    // GetHighlightMode. A stored "P" is 3 there and 1 here. SetButtonHighlightMode writes by the
    // button numbering, so the two pairs must not be mixed.
    return mode == 1 ? 3 : mode == 3 ? 1 : mode;
}

void AnnotShape::SetButtonHighlightMode(int mode) {
    CPDF_Dictionary* dict = GetAnnotDict();
    if (!dict)
        return;
    dict->SetAtName("H", mode == 0 ? "N" : mode == 1 ? "P" : mode == 2 ? "O" : "I");
    RegenerateAppearance(1);
}

int AnnotShape::GetAlignment() const {
    CPDF_FormControl* control = GetFormControl();
    return control && annotType == AnnotTextField ? control->GetControlAlignment() : 0;
}

void AnnotShape::SetAlignment(int alignment) {
    if (!isWidget || annotType != AnnotTextField)
        return;
    GetAnnotDict()->SetAtInteger("Q", alignment);
    RegenerateAppearance(1);
}

int AnnotShape::GetFieldFlags() const {
    CPDF_FormField* field = isWidget ? GetFormField() : nullptr;
    return field ? int(field->GetFieldFlags()) : 0;
}

void AnnotShape::SetFieldFlags(int flags, int maxLen) {
    CPDF_FormField* field = isWidget ? GetFormField() : nullptr;
    if (!field)
        return;
    // Only the bits the option boxes of this kind of field show change; RadiosInUnison, NoExport,
    // FileSelect and the like stay as the field has them.
    FX_DWORD owned = 0x1 | 0x2;  // ReadOnly, Required
    switch (annotType) {
    case AnnotTextField:
        owned |= 0x1000 | 0x2000 | 0x400000 | 0x800000 | 0x1000000 | 0x2000000;
        break;
    case AnnotComboBox:
    case AnnotListBox:
        owned |= 0x20000 | 0x40000 | 0x80000 | 0x200000 | 0x4000000;
        break;
    case AnnotButton:
        // Replaces the common bits instead of adding to them: for a push button only ReadOnly can
        // change, in line with IsRequired, which reports false for buttons.
        owned = 0x1;
        break;
    default:
        break;
    }
    // For a text field with 0x101000 and an argument of 0x1 the result is 0x100001: Multiline
    // (0x1000) is owned and gets cleared, FileSelect (0x100000) is not and stays, and ReadOnly is
    // added.
    field->SetFieldFlags((field->GetFieldFlags() & ~owned) | (FX_DWORD(flags) & owned));
    if (annotType == AnnotTextField) {
        // A length of 0 or less means no limit, so the entry is removed; GetMaxLen then returns 0
        // unless a widget of the field has its own MaxLen.
        if (maxLen > 0)
            field->GetFieldDict()->SetAtInteger("MaxLen", maxLen);
        else
            field->GetFieldDict()->RemoveAt("MaxLen");
    }
    RegenerateAppearance(1);
}

bool AnnotShape::IsReadOnly() const {
    return GetFieldFlags() & 1;
}

bool AnnotShape::IsRequired() const {
    return (GetFieldFlags() & 2) && annotType != AnnotButton && annotType != AnnotSignature;
}

bool AnnotShape::IsCheckedInUnison() const {
    // The meaning of this bit depends on the kind of field: in a text field it is one of the
    // options SetFieldFlags owns, while for radio buttons it is RadiosInUnison and is changed
    // through SetCheckedInUnison.
    return GetFieldFlags() & 0x2000000;
}

void AnnotShape::SetCheckedInUnison(bool on) {
    CPDF_FormField* field = isWidget ? GetFormField() : nullptr;
    if (!field)
        return;
    FX_DWORD flags = field->GetFieldFlags();
    field->SetFieldFlags(on ? flags | 0x2000000u : flags & ~0x2000000u);
}

int AnnotShape::GetMaxLen() const {
    CPDF_FormField* field = isWidget ? GetFormField() : nullptr;
    if (!field)
        return 0;
    // The field's own limit comes first; failing that, the first widget that has one decides.
    if (field->GetFieldDict()->KeyExist("MaxLen"))
        return field->GetFieldDict()->GetIntegerBy("MaxLen");
    for (int i = 0; i < field->CountControls(); ++i) {
        CPDF_Dictionary* widget = field->GetControl(i)->GetWidget();
        if (widget && widget->KeyExist("MaxLen"))
            return widget->GetIntegerBy("MaxLen");
    }
    return 0;
}

bool AnnotShape::IsDefaultChecked() const {
    CPDF_FormControl* control = GetFormControl();
    CPDF_FormField* field = GetFormField();
    if (!control || !field)
        return false;
    // DV names the on state of the control that is checked by default, so in a radio group it
    // matches only controls whose on state has that name. Choosing another one in
    // SetDefaultChecked overwrites it.
    return field->GetFieldDict()->GetStringBy("DV") == control->GetOnStateName();
}

void AnnotShape::SetDefaultChecked(bool on) {
    CPDF_FormControl* control = GetFormControl();
    CPDF_FormField* field = GetFormField();
    if (!control || !field)
        return;
    if (on)
        field->GetFieldDict()->SetAtName("DV", control->GetOnStateName());
    else
        field->GetFieldDict()->RemoveAt("DV");
}

QString AnnotShape::GetExportValue() const {
    CPDF_FormControl* control = GetFormControl();
    if (!control)
        return QString();
    CFX_ByteString name = control->GetOnStateName();
    if (name.IsEmpty())
        return QString("Yes");
    // Names are bytes; the inspector writes them as UTF-8, older files often in Latin-1.
    const QString utf8 = name.ToQStringUTF8();
    // Bytes that are not valid UTF-8 decode to the replacement character, and that is the sign to
    // use the other conversion: a lone byte 0xE9 takes this path, plain ASCII never does.
    return utf8.contains(QChar::ReplacementCharacter) ? name.ToQString() : utf8;
}

void AnnotShape::SetExportValue(const QByteArray& name) {
    CPDF_FormControl* control = GetFormControl();
    if (!control)
        return;
    // "Off" is the name PDF reserves for the unchecked state, so as an on state it would make
    // checked and unchecked look the same. Both it and an empty name become "Yes", the name
    // GetExportValue also falls back to.
    QByteArray value = name.isEmpty() || name == "Off" ? QByteArray("Yes") : name;
    control->SetOnStateName(CFX_ByteString(value.constData(), value.size()));
    RegenerateAppearance(1);
}

QStringList AnnotShape::GetOptionLabels() const {
    QStringList labels;
    if (CPDF_FormField* field = isWidget ? GetFormField() : nullptr) {
        for (int i = 0; i < field->CountOptions(); ++i)
            labels << field->GetOptionLabel(i).ToQString();
    }
    return labels;
}

QStringList AnnotShape::GetOptionValues() const {
    QStringList values;
    if (CPDF_FormField* field = isWidget ? GetFormField() : nullptr) {
        for (int i = 0; i < field->CountOptions(); ++i)
            values << field->GetOptionValue(i).ToQString();
    }
    return values;
}

void AnnotShape::SetOptions(int selected, const QStringList& texts, const QStringList& values) {
    CPDF_FormField* field = isWidget ? GetFormField() : nullptr;
    CPDF_Dictionary* dict = GetAnnotDict();
    if (!field || !dict)
        return;
    dict->RemoveAt("Opt");
    auto* options = new CPDF_Array;
    // The lists are paired by position and the shorter one sets the length: three texts with two
    // values give two options.
    const int count = std::min(texts.size(), values.size());
    for (int i = 0; i < count; ++i) {
        auto* pair = new CPDF_Array;
        // The export value goes in first and the visible label second, the order PDF prescribes
        // for a pair in Opt.
        pair->Add(MakePdfString(CFX_WideString::FromQString(values[i])));
        pair->Add(MakePdfString(CFX_WideString::FromQString(texts[i])));
        options->Add(pair);
    }
    dict->SetAt("Opt", options);
    // The old selection belongs to the former list, so it is cleared once the new options are in
    // place and before the new index is selected.
    field->ClearSelection(false);
    field->SetItemSelection(selected, true, false);
    RegenerateAppearance(1);
}

int AnnotShape::GetSelectedIndex(int i) const {
    CPDF_FormField* field = isWidget ? GetFormField() : nullptr;
    // The argument counts the selected items, not the options: with options 2 and 5 selected, 1
    // returns 5. Beyond the last selected item the result is -1.
    return field && i >= 0 && i < field->CountSelectedItems() ? field->GetSelectedIndex(i) : -1;
}

void AnnotShape::SetSelectedIndex(int index) {
    CPDF_FormField* field = isWidget ? GetFormField() : nullptr;
    if (!field)
        return;
    field->ClearSelection(false);
    field->SetItemSelection(index, true, false);
    RegenerateAppearance(1);
}

QString AnnotShape::GetFieldName() const {
    CPDF_FormField* field = isWidget ? GetFormField() : nullptr;
    // This is the last part of the name only: "street" for a field whose full name is
    // "address.street".
    return field ? field->GetPartialName().ToQString() : QString();
}

void AnnotShape::SetFieldName(const QString& text) {
    // Writes the name in place. Unlike SetAuthor it does not move the field within the form's
    // tree, and it has no check for an empty name.
    WriteText(GetAnnotDict(), "T", text);
}

QString AnnotShape::GetBarcodeSymbology() const {
    CPDF_Dictionary* dict = GetAnnotDict();
    return QString::fromUtf8(ReadBytes(dict ? dict->GetDictBy("PMD") : nullptr, "Symbology"));
}

int AnnotShape::GetBarcodeErrorCorrection() const {
    CPDF_Dictionary* dict = GetAnnotDict();
    CPDF_Dictionary* pmd = dict ? dict->GetDictBy("PMD") : nullptr;
    return pmd ? pmd->GetIntegerBy("ECC") : 0;
}

QByteArray AnnotShape::GetSignatureContents() const {
    CPDF_Dictionary* dict = GetAnnotDict();
    // The signature is binary data, so it is returned as raw bytes and not decoded as text.
    return ReadBytes(dict ? dict->GetDictBy("V") : nullptr, "Contents");
}

void AnnotShape::ClearSignatureValue() {
    CPDF_Dictionary* dict = GetAnnotDict();
    if (!dict)
        return;
    dict->RemoveAt("V");
    dict->RemoveAt("AP");
    // The flags are replaced, not merged: Locked, Hidden and the rest are gone, and the emptied
    // field is left printable.
    dict->SetAtInteger("F", ANNOTFLAG_PRINT);
    DropCachedAppearance();
}

// ---- default appearance ----------------------------------------------------------------------

void AnnotShape::SetDA(const QColor& colour, double size, const QString& fontName) {
    CPDF_Dictionary* dict = isWidget ? GetAnnotDict() : nullptr;
    if (!dict)
        return;
    const QColor rgb = colour.toRgb();
    auto n = [](double v) { return QString::number(v, 'g', 6); };
    // Size 12, pure red and the font "Helv" give "/Helv 12 Tf 1 0 0 rg". The font name is passed
    // without its slash. QString::number writes a point as decimal separator in any locale, which
    // PDF syntax needs. The alpha of the colour is not stored.
    const QString da = "/" + fontName + " " + n(size) + " Tf " + n(rgb.redF()) + " " + n(rgb.greenF()) + " " +
                       n(rgb.blueF()) + " rg";
    dict->SetAtString("DA", CFX_ByteString::FromQString(da));
    // The cached appearance still shows the old font and colour, so it is dropped before the new
    // one is made.
    DropCachedAppearance();
    RegenerateAppearance(1);
}

void AnnotShape::SetFontSize(double size) {
    // SetDA rewrites the whole string, so the colour and font name are read from the present one
    // to carry them over. SetTextColor does the same with size and name.
    SetDA(GetTextColor(), size, GetFontName());
}

void AnnotShape::SetTextColor(const QColor& colour) {
    SetDA(colour, GetFontSize(), GetFontName());
}
