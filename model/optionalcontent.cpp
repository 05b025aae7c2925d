/*
 * Reads a document's optional content (layers) into groups, usages, configurations and membership
 * records, and writes changed ones back into its dictionaries. OptionalContentProperties is the
 * root: Load builds groups and configurations from the OCProperties entry, edits set modified
 * flags on the object they touch, and Save walks the same tree downwards. The objects hold plain
 * pointers to dictionaries owned by the document, so the document must outlive them. Whether a
 * layer shows at a given moment lives in a CPDF_OCContext, which the state functions read and set;
 * ScopedLayerStates changes it for a while and then puts it back.
 */
#include "model/optionalcontent.h"

#include <QMetaEnum>
#include <QtDebug>

#include <algorithm>
#include <utility>

#include "app/log/logger.h"
#include "engine/core/fx_textcodec.h"
#include "engine/doc/cpdf_occontext.h"
#include "engine/forms/cpdfdoc_environment.h"
#include "engine/forms/cpdfsdk_document.h"
#include "engine/forms/cpdfxfa_document.h"
#include "engine/page/cpdf_page.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_name.h"
#include "engine/parser/cpdf_number.h"
#include "engine/parser/cpdf_reference.h"
#include "engine/parser/cpdf_string.h"

namespace {

// Creator text a usage starts with; a CreatorInfo entry replaces it, even by an empty text.
const char kProductName[] = "Pardeel";
// Creator text of a configuration made without a dictionary.
const char kNewConfigurationCreator[] = "Pardeel 5.9.86";
// Order trees and visibility expressions nested deeper than this are cut off: a file can
// nest arrays without end.
constexpr int kMaxNesting = 64;

// The raw bytes of a name or string read as UTF-8; empty for anything else.
QString TextOf(const CPDF_Object* object) {
    const CPDF_Object* direct = object ? object->GetDirect() : nullptr;
    // The type check keeps other objects, such as numbers, from being read as text.
    if (!direct || !(direct->IsName() || direct->IsString()))
        return QString();
    const CFX_ByteString bytes = direct->GetString();
    // The length is passed along so that a zero byte inside the string does not end the text
    // early.
    return QString::fromUtf8(bytes.c_str(), bytes.GetLength());
}

// For entries kept as raw UTF-8 bytes, such as states and creators; a null dictionary gives an
// empty text. Names shown to the user go through DecodedTextBy instead.
QString TextBy(const CPDF_Dictionary* dict, const char* key) {
    return dict ? TextOf(dict->GetElement(key)) : QString();
}

// A PDF text string (PDFDocEncoding, or UTF-16BE after a byte-order mark) as text.
QString DecodedTextBy(const CPDF_Dictionary* dict, const char* key) {
    // A missing dictionary, a missing key and a value of another type all end in the same empty
    // text, so callers cannot tell them apart.
    const CPDF_Object* value = dict ? dict->GetElementValue(key) : nullptr;
    if (!value || !(value->IsString() || value->IsName()))
        return QString();
    return QString::fromStdWString(PDF_DecodeText(value->GetString()).str());
}

// Counterpart of TextOf: what is written with it reads back as the same text there.
CFX_ByteString Utf8Bytes(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return CFX_ByteString(bytes.constData(), bytes.size());
}

// Counterpart of DecodedTextBy, used for the names of groups, configurations and order labels.
std::unique_ptr<CPDF_String> TextString(const QString& text) {
    return std::make_unique<CPDF_String>(PDF_EncodeText(CFX_WideString(text.toStdWString())));
}

// Entries of an array that give a non-empty text, or the one non-empty text of a name or
// string; `found` tells whether the value was there in either form.
QStringList TextsOf(const CPDF_Object* value, bool* found) {
    *found = false;
    const CPDF_Object* direct = value ? value->GetDirect() : nullptr;
    QStringList texts;
    if (!direct)
        return texts;
    // An array counts as found even when it is empty or holds no usable text. An Intent of []
    // therefore replaces a group's default intent with an empty list, while an absent Intent keeps
    // the default.
    if (const CPDF_Array* array = direct->AsArray()) {
        *found = true;
        for (int i = 0; i < array->GetCount(); ++i) {
            const QString text = TextOf(array->GetElement(i));
            if (!text.isEmpty())
                texts << text;
        }
        return texts;
    }
    const QString text = TextOf(direct);
    // An empty name or string is treated like a missing value, so found stays false.
    if (!text.isEmpty()) {
        *found = true;
        texts << text;
    }
    return texts;
}

// Object numbers of the elements that are indirect references, in order.
QList<int> ReferencedNumbers(const CPDF_Array* array) {
    QList<int> numbers;
    // The element itself is tested, not what it points to: a dictionary standing inline has no
    // object number to record and is passed over. Duplicates are kept.
    for (int i = 0; array && i < array->GetCount(); ++i)
        if (const CPDF_Reference* ref = array->GetElement(i) ? array->GetElement(i)->AsReference() : nullptr)
            numbers << int(ref->GetRefObjNum());
    return numbers;
}

// Counterpart of ReferencedNumbers: one indirect reference per number, in the order of the list.
std::unique_ptr<CPDF_Array> ReferenceArray(CPDF_Document* document, const QList<int>& numbers) {
    auto array = std::make_unique<CPDF_Array>();
    for (int n : numbers)
        array->AddReference(document, FX_DWORD(n));
    return array;
}

// The document takes ownership of the new object and gives it its number; the caller gets a
// borrowed pointer, or null when the object cannot be fetched again.
CPDF_Dictionary* NewIndirectDictionary(CPDF_Document* document) {
    const FX_DWORD number = document->AddIndirectObject(std::make_unique<CPDF_Dictionary>());
    CPDF_Object* object = document->GetIndirectObject(number);
    return object ? object->AsDictionary() : nullptr;
}

// Puts a dictionary under the key: a reference for an indirect one, nothing when it already
// stands there.
void SetDictionaryAt(CPDF_Dictionary* owner, const char* key, CPDF_Dictionary* dict, CPDF_Document* document) {
    // The raw element is compared, without following references. It equals the dictionary when
    // that stands inline here; setting the key again would then replace the very object the caller
    // still points to.
    if (owner->GetElement(key) == dict)
        return;
    // An object number of 0 means the dictionary is inline, and an inline one cannot be
    // referenced.
    if (dict->GetObjNum() != 0)
        owner->SetAtReference(key, document, dict->GetObjNum());
}

// A dictionary with a single name entry, the form of the Export, View and PageElement parts of a
// usage.
std::unique_ptr<CPDF_Dictionary> NameEntry(const char* key, const QString& name) {
    auto dict = std::make_unique<CPDF_Dictionary>();
    dict->SetAtName(key, Utf8Bytes(name));
    return dict;
}

// State codes used throughout: 0 for not set, 1 for OFF, 2 for ON. The comparison is
// case-sensitive, and an unknown text counts as not set.
int StateOf(const QString& text) {
    if (text == QLatin1String("OFF"))
        return 1;
    if (text == QLatin1String("ON"))
        return 2;
    return 0;
}

// Writes a state text as its setter does: 0 clears, 1 OFF, 2 ON, other values keep the text.
bool ChangeState(QString& text, int current, int state) {
    // The comparison is with the state the getter reports, not with the text. An export text that
    // is neither empty nor OFF reports 2, so setting 2 leaves that text as it was and marks
    // nothing modified.
    if (state == current)
        return false;
    if (state == 0)
        text.clear();
    else if (state == 1)
        text = QStringLiteral("OFF");
    else if (state == 2)
        text = QStringLiteral("ON");
    return true;
}

}  // namespace

// ---- usage categories ---------------------------------------------------------------------------

int OptionalContentUtils::UsageFlagOfName(const QString& name) {
    // The enum's key names double as the category names in the file, so renaming a key changes
    // what is read and written. An unknown name gives 0, which adds nothing when the caller
    // combines the flags.
    const QMetaEnum meta = QMetaEnum::fromType<Usage>();
    bool ok = false;
    const int value = meta.keyToValue(name.toLatin1().constData(), &ok);
    return ok ? value : 0;
}

// ---- usage ----------------------------------------------------------------------------------------

OptionalContentUsage::OptionalContentUsage(CPDF_Dictionary* dictionary) : creator_(kProductName) {
    // A usage without a dictionary is new: it starts modified, and with its preset creator it has
    // an entry, so the next Save writes it.
    if (!dictionary) {
        modified_ = true;
        return;
    }
    dictionary_ = dictionary;
    if (const CPDF_Dictionary* d = dictionary->GetDictBy("CreatorInfo")) {
        creator_ = TextBy(d, "Creator");
        creatorSubtype_ = TextBy(d, "Subtype");
    }
    if (const CPDF_Dictionary* d = dictionary->GetDictBy("Language")) {
        language_ = TextBy(d, "Lang");
        languagePreferred_ = TextBy(d, "Preferred");
    }
    if (const CPDF_Dictionary* d = dictionary->GetDictBy("Export"))
        exportState_ = TextBy(d, "ExportState");
    if (const CPDF_Dictionary* d = dictionary->GetDictBy("Zoom")) {
        // A Zoom dictionary fills both limits, whichever keys it has. With min 2 and no max, the
        // missing max reads as 0 and becomes 999999; a later Save of a changed usage writes that
        // number out.
        zoomMin_ = d->GetNumberBy("min");
        zoomMax_ = d->GetNumberBy("max");
        if (*zoomMax_ == 0)
            zoomMax_ = 999999;
    }
    if (const CPDF_Dictionary* d = dictionary->GetDictBy("Print")) {
        printState_ = TextBy(d, "PrintState");
        printSubtype_ = TextBy(d, "Subtype");
    }
    if (const CPDF_Dictionary* d = dictionary->GetDictBy("View"))
        viewState_ = TextBy(d, "ViewState");
    if (const CPDF_Dictionary* d = dictionary->GetDictBy("User")) {
        userType_ = TextBy(d, "Type");
        // Name may be an array of names or one single text; Save writes back either form,
        // depending on the count.
        if (const CPDF_Array* names = d->GetArrayBy("Name")) {
            for (int i = 0; i < names->GetCount(); ++i) {
                const QString name = TextOf(names->GetElement(i));
                if (!name.isEmpty())
                    userNames_ << name;
            }
        } else {
            userNames_ << TextBy(d, "Name");
        }
    }
    if (const CPDF_Dictionary* d = dictionary->GetDictBy("PageElement"))
        pageElementSubtype_ = TextBy(d, "Subtype");
}

OptionalContentUsage::~OptionalContentUsage() = default;

// Hands over the dictionary that Save created, or null when Save used an existing one. dictionary_
// goes on pointing at it, so the caller must store it where it lives as long as this usage.
std::unique_ptr<CPDF_Dictionary> OptionalContentUsage::TakeNewDictionary() {
    return std::move(newDictionary_);
}

int OptionalContentUsage::GetViewState() const {
    return StateOf(viewState_);
}

int OptionalContentUsage::GetPrintState() const {
    // A print entry exists as soon as either text is filled. With only a subtype the state text is
    // empty, which is not OFF, so the result is 2.
    if (printSubtype_.isEmpty() && printState_.isEmpty())
        return 0;
    return printState_ == QLatin1String("OFF") ? 1 : 2;
}

int OptionalContentUsage::GetExportState() const {
    // Differs from the view state: any text other than OFF, even an unknown one, counts as on
    // here.
    if (exportState_.isEmpty())
        return 0;
    return exportState_ == QLatin1String("OFF") ? 1 : 2;
}

// An unset or unknown view state counts as visible; OFF alone hides.
bool OptionalContentUsage::IsVisibleInView() const {
    return viewState_ != QLatin1String("OFF");
}

// The state setters raise the flag only when ChangeState reports a change, so setting the current
// state again does not cause a write.
void OptionalContentUsage::SetViewState(int state) {
    if (ChangeState(viewState_, GetViewState(), state))
        modified_ = true;
}

void OptionalContentUsage::SetPrintState(int state) {
    if (ChangeState(printState_, GetPrintState(), state))
        modified_ = true;
}

void OptionalContentUsage::SetExportState(int state) {
    if (ChangeState(exportState_, GetExportState(), state))
        modified_ = true;
}

// The preferred flag of a language is not asked for, since Save writes it only along with a
// language. The preset creator does count, so a new usage has entries from the start.
bool OptionalContentUsage::HasEntries() const {
    return !creator_.isEmpty() || !creatorSubtype_.isEmpty() || !exportState_.isEmpty() || !language_.isEmpty() ||
           zoomMin_ || zoomMax_ || !printSubtype_.isEmpty() || !printState_.isEmpty() || !viewState_.isEmpty() ||
           !userType_.isEmpty() || !userNames_.isEmpty() || !pageElementSubtype_.isEmpty();
}

// The pointer is writable, so handing it out counts as a change and the next Save writes the
// fields over the dictionary's entries.
CPDF_Dictionary* OptionalContentUsage::GetDictionary() {
    modified_ = true;
    return dictionary_;
}

bool OptionalContentUsage::Save(CPDF_Document* document) {
    if (!document)
        return false;
    // A usage without entries is not written here; OptionalContentGroup::Save removes the Usage
    // entry in that case.
    if (!HasEntries() || !modified_)
        return true;
    // The new dictionary is owned by newDictionary_ until the group collects it with
    // TakeNewDictionary.
    if (!dictionary_) {
        newDictionary_ = std::make_unique<CPDF_Dictionary>();
        dictionary_ = newDictionary_.get();
    }
    CPDF_Dictionary* d = dictionary_;
    // Each part below is built anew and replaces the old one as a whole, so keys this class does
    // not read disappear from it. A part whose fields are all empty is removed.
    if (!creator_.isEmpty() || !creatorSubtype_.isEmpty()) {
        auto info = std::make_unique<CPDF_Dictionary>();
        info->SetAtString("Creator", Utf8Bytes(creator_));
        info->SetAtName("Subtype", Utf8Bytes(creatorSubtype_));
        d->SetAt("CreatorInfo", std::move(info));
    } else {
        d->RemoveAt("CreatorInfo");
    }
    if (!language_.isEmpty()) {
        auto language = std::make_unique<CPDF_Dictionary>();
        language->SetAtString("Lang", Utf8Bytes(language_));
        // A language without a preference is written with OFF spelled out.
        language->SetAtName("Preferred", Utf8Bytes(languagePreferred_.isEmpty() ? QStringLiteral("OFF")
                                                                                 : languagePreferred_));
        d->SetAt("Language", std::move(language));
    } else {
        d->RemoveAt("Language");
    }
    // Removing first covers both cases: the entry is gone when the text is empty and fresh when it
    // is not.
    d->RemoveAt("Export");
    if (!exportState_.isEmpty())
        d->SetAt("Export", NameEntry("ExportState", exportState_));
    d->RemoveAt("View");
    if (!viewState_.isEmpty())
        d->SetAt("View", NameEntry("ViewState", viewState_));
    // Each limit is written on its own, so a usage with just one limit set gets a Zoom dictionary
    // with one key.
    if (zoomMin_ || zoomMax_) {
        auto zoom = std::make_unique<CPDF_Dictionary>();
        if (zoomMin_)
            zoom->SetAtNumber("min", float(*zoomMin_));
        if (zoomMax_)
            zoom->SetAtNumber("max", float(*zoomMax_));
        d->SetAt("Zoom", std::move(zoom));
    } else {
        d->RemoveAt("Zoom");
    }
    if (!printSubtype_.isEmpty() || !printState_.isEmpty()) {
        auto print = std::make_unique<CPDF_Dictionary>();
        print->SetAtName("Subtype", Utf8Bytes(printSubtype_));
        print->SetAtName("PrintState", Utf8Bytes(printState_));
        d->SetAt("Print", std::move(print));
    } else {
        d->RemoveAt("Print");
    }
    if (!userType_.isEmpty() || !userNames_.isEmpty()) {
        auto user = std::make_unique<CPDF_Dictionary>();
        user->SetAtName("Type", Utf8Bytes(userType_));
        // One name is written as a plain string; several names, or none beside a type, as an
        // array. The constructor accepts both.
        if (userNames_.size() == 1) {
            user->SetAtString("Name", Utf8Bytes(userNames_.first()));
        } else {
            auto names = std::make_unique<CPDF_Array>();
            for (const QString& name : userNames_)
                names->AddString(Utf8Bytes(name));
            user->SetAt("Name", std::move(names));
        }
        d->SetAt("User", std::move(user));
    } else {
        d->RemoveAt("User");
    }
    d->RemoveAt("PageElement");
    if (!pageElementSubtype_.isEmpty())
        d->SetAt("PageElement", NameEntry("Subtype", pageElementSubtype_));
    modified_ = false;
    return true;
}

// ---- group ------------------------------------------------------------------------------------------

OptionalContentGroup::OptionalContentGroup() : intents_{QStringLiteral("View")} {}

OptionalContentGroup::OptionalContentGroup(CPDF_Dictionary* dictionary) : intents_{QStringLiteral("View")} {
    if (!dictionary) {
        // No dictionary means a new group: the flag makes Save create one.
        modified_ = true;
        return;
    }
    dictionary_ = dictionary;
    name_ = DecodedTextBy(dictionary, "Name");
    bool found = false;
    const QStringList intents = TextsOf(dictionary->GetElement("Intent"), &found);
    // The default intent View gives way only when the dictionary has an intent of its own.
    if (found)
        intents_ = intents;
    // Without a Usage entry this is null and the group gets a fresh usage holding the preset
    // creator. Reading alone writes nothing; that usage reaches the file when the group itself is
    // next saved as modified.
    CPDF_Dictionary* usage = dictionary->GetDictBy("Usage");
    usage_ = std::make_shared<OptionalContentUsage>(usage);
}

// Gives 0 for a group that has not been saved yet and for one whose dictionary stands inline.
int OptionalContentGroup::GetObjNum() const {
    return dictionary_ ? int(dictionary_->GetObjNum()) : 0;
}

void OptionalContentGroup::SetName(const QString& name) {
    name_ = name;
    modified_ = true;
}

// Even a mere look through this pointer marks the group as modified, because Save checks the
// group's own flag and not the usage's. Use PeekUsage for reading.
OptionalContentUsage* OptionalContentGroup::GetUsage() {
    modified_ = true;
    if (!usage_)
        usage_ = std::make_shared<OptionalContentUsage>(nullptr);
    return usage_.get();
}

// The result is not null: a group without a usage yields a temporary default one. The group stays
// unmodified.
std::shared_ptr<const OptionalContentUsage> OptionalContentGroup::PeekUsage() const {
    if (usage_)
        return usage_;
    return std::make_shared<const OptionalContentUsage>(nullptr);
}

CPDF_Dictionary* OptionalContentGroup::GetDictionary() {
    modified_ = true;
    return dictionary_;
}

bool OptionalContentGroup::Save(CPDF_Document* document) {
    if (!document)
        return false;
    // A change made to the usage is written only if the group is marked too, which GetUsage takes
    // care of.
    if (!modified_)
        return true;
    // From here on the group has an object number, by which the properties and configurations
    // refer to it.
    if (!dictionary_) {
        dictionary_ = NewIndirectDictionary(document);
        if (!dictionary_)
            return false;
    }
    dictionary_->SetAtName("Type", "OCG");
    dictionary_->SetAt("Name", TextString(name_));
    // Several intents go into an array, one is written as a plain name. With none, an Intent entry
    // already in the dictionary is left as it is.
    if (intents_.size() > 1) {
        auto array = std::make_unique<CPDF_Array>();
        for (const QString& intent : intents_)
            array->AddName(Utf8Bytes(intent));
        dictionary_->SetAt("Intent", std::move(array));
    } else if (intents_.size() == 1) {
        dictionary_->SetAtName("Intent", Utf8Bytes(intents_.first()));
    }
    if (usage_ && usage_->HasEntries()) {
        // Must run before TakeNewDictionary, since it is Save that creates the dictionary to be
        // taken. A fresh one is stored inline under Usage; an existing one is kept inline or
        // referenced.
        usage_->Save(document);
        if (std::unique_ptr<CPDF_Dictionary> fresh = usage_->TakeNewDictionary())
            dictionary_->SetAt("Usage", std::move(fresh));
        else if (usage_->dictionary_)
            SetDictionaryAt(dictionary_, "Usage", usage_->dictionary_, document);
    } else {
        // The usage's dictionary goes with the entry when it stood inline there.
        if (usage_ && usage_->dictionary_ && dictionary_->GetElement("Usage") == usage_->dictionary_)
            usage_->Forget();
        // The removal comes last because the comparison above needs the entry still in place, and
        // an inline dictionary is destroyed with it.
        dictionary_->RemoveAt("Usage");
    }
    modified_ = false;
    return true;
}

// The print state overrules the given visibility: 1 hides, 2 shows, and 0 hands back what the
// caller passed in.
bool OptionalContentGroup::GetPrintVisibility(bool current) const {
    if (!usage_)
        return current;
    const int state = usage_->GetPrintState();
    return state == 0 ? current : state == 2;
}

// Works as GetPrintVisibility does, with the export state.
bool OptionalContentGroup::GetExportVisibility(bool current) const {
    if (!usage_)
        return current;
    const int state = usage_->GetExportState();
    return state == 0 ? current : state == 2;
}

// ---- usage applications -------------------------------------------------------------------------

OptionalContentUsageApplication::OptionalContentUsageApplication(int event, int categories)
    : event_(event), categories_(categories), modified_(true) {}

// Event codes: 0 for none, 1 View, 2 Print, 3 Export, 4 for any other name. An application read
// from the file does not count as changed by that.
OptionalContentUsageApplication::OptionalContentUsageApplication(const CPDF_Dictionary* dictionary) {
    if (!dictionary)
        return;
    const QString event = TextBy(dictionary, "Event");
    if (event.isEmpty())
        event_ = 0;
    else if (event == QLatin1String("View"))
        event_ = 1;
    else if (event == QLatin1String("Print"))
        event_ = 2;
    else if (event == QLatin1String("Export"))
        event_ = 3;
    else
        event_ = 4;
    for (int n : ReferencedNumbers(dictionary->GetArrayBy("OCGs")))
        groups_.insert(n);
    // The category names are gathered into one bit mask; a name that is no usage flag contributes
    // 0.
    if (const CPDF_Array* categories = dictionary->GetArrayBy("Category"))
        for (int i = 0; i < categories->GetCount(); ++i)
            categories_ |= OptionalContentUtils::UsageFlagOfName(TextOf(categories->GetElement(i)));
}

void OptionalContentUsageApplication::SetEvent(int event) {
    event_ = event;
    modified_ = true;
}

void OptionalContentUsageApplication::SetCategories(int categories) {
    categories_ = categories;
    modified_ = true;
}

// The groups are a set, so adding a number twice keeps one entry, yet each call marks the
// application as modified.
void OptionalContentUsageApplication::AddGroup(int objNum) {
    groups_.insert(objNum);
    modified_ = true;
}

void OptionalContentUsageApplication::RemoveGroup(int objNum) {
    groups_.remove(objNum);
    modified_ = true;
}

void OptionalContentUsageApplication::WriteTo(CPDF_Array* array, CPDF_Document* document) {
    // Indexed by event code; codes 0 and 4 have no name to write. The range test below keeps the
    // index within the table for codes set from outside.
    static const char* const kEvents[] = {"", "View", "Print", "Export", ""};
    auto dict = std::make_unique<CPDF_Dictionary>();
    dict->SetAtName("Event", event_ >= 0 && event_ <= 4 ? kEvents[event_] : "");
    dict->SetAt("OCGs", ReferenceArray(document, groups_.values()));
    auto categories = std::make_unique<CPDF_Array>();
    using OptionalContentUtils::Usage;
    // The categories come out in this fixed order, whatever their order was in the file, because
    // the mask does not remember it.
    static const Usage kOrder[] = {Usage::Print, Usage::Export, Usage::Zoom,
                                   Usage::User,  Usage::Language, Usage::View};
    const QMetaEnum meta = QMetaEnum::fromType<Usage>();
    for (Usage flag : kOrder)
        if (categories_ & flag)
            categories->AddName(meta.valueToKey(flag));
    dict->SetAt("Category", std::move(categories));
    array->Add(std::move(dict));
    modified_ = false;
}

// ---- configurations -------------------------------------------------------------------------------

namespace {

void WarnOrderItem(const CPDF_Object* element) {
    qWarning() << "unknown item in order array, skipping"
               << " item type:" << (element ? int(element->GetType()) : int(CPDF_Object::NULLOBJ));
}

// The number comes from the resolved object, not from the reference, and the name is copied from
// the group's dictionary for display.
OptionalContentOrderItem GroupItem(const CPDF_Object* direct, const CPDF_Dictionary* dict) {
    OptionalContentOrderItem item;
    item.objNum = int(direct->GetObjNum());
    item.name = DecodedTextBy(dict, "Name");
    return item;
}

// Declared ahead because ReadLabelledArray and ReadOrder call each other.
QList<OptionalContentOrderItem> ReadOrder(const CPDF_Array* array, int depth);

// An array whose first element is a text string is a labelled collection: the label names the
// item and the other elements are its children.
OptionalContentOrderItem ReadLabelledArray(const CPDF_Array* array, int depth) {
    // The caller has checked that the first element exists and is a string.
    OptionalContentOrderItem label;
    label.name = QString::fromStdWString(PDF_DecodeText(array->GetElement(0)->GetString()).str());
    // The label is dropped from a copy, so the document's own array stays untouched. The items
    // hold copied texts and numbers, so the copy may go at the end of the function.
    auto rest = array->CloneArray();
    rest->RemoveAt(0);
    label.children = ReadOrder(rest.get(), depth + 1);
    return label;
}

// In an order array the children of a group stand in a sub-array right after it, so a group is
// held in pending until the next element shows whether it has any. For [5 0 R [6 0 R 7 0 R] 8 0
// R], group 5 waits, takes 6 and 7 as children and is stored; group 8 waits and is stored by the
// final flush.
QList<OptionalContentOrderItem> ReadOrder(const CPDF_Array* array, int depth) {
    QList<OptionalContentOrderItem> result;
    // Past the nesting limit a level reads as empty, which ends the recursion; the levels above it
    // are kept.
    if (!array || depth > kMaxNesting)
        return result;
    std::optional<OptionalContentOrderItem> pending;
    auto flush = [&] {
        if (pending)
            result << *pending;
        pending.reset();
    };
    for (int i = 0; i < array->GetCount(); ++i) {
        const CPDF_Object* element = array->GetElement(i);
        if (!element)
            continue;
        if (const CPDF_Array* sub = element->AsArray()) {
            const CPDF_Object* first = sub->GetCount() > 0 ? sub->GetElement(0) : nullptr;
            if (first && first->IsString()) {
                // A labelled array is an item of its own and not the children of the group before
                // it. That group is stored first to keep the order.
                flush();
                result << ReadLabelledArray(sub, depth);
                continue;
            }
            QList<OptionalContentOrderItem> tree = ReadOrder(sub, depth + 1);
            if (pending) {
                pending->children = tree;
                flush();
            } else {
                // A sub-array with no group before it becomes an item without a name. WriteOrder
                // later puts an empty label in front of its children, which reads back as the same
                // item.
                OptionalContentOrderItem label;
                label.children = tree;
                result << label;
            }
            continue;
        }
        if (element->IsDictionary() || element->IsStream() || element->IsReference()) {
            const CPDF_Object* direct = element->GetDirect();
            const CPDF_Dictionary* dict = direct ? direct->GetDict() : nullptr;
            // A reference that leads to no dictionary is skipped without a flush, so the group
            // before it stays pending.
            if (!dict)
                continue;
            flush();
            pending = GroupItem(direct, dict);
            continue;
        }
        WarnOrderItem(element);
    }
    // Without this the last group would be lost when nothing follows it.
    flush();
    return result;
}

void WriteOrder(CPDF_Array* array, const QList<OptionalContentOrderItem>& items, bool topLevel,
                CPDF_Document* document) {
    for (const OptionalContentOrderItem& item : items) {
        // At the top level an item not marked as listed is left out together with its children.
        // Below that the mark is not looked at.
        if (topLevel && !item.listed)
            continue;
        if (item.objNum == 0) {
            // A label leads its own sub-array, so that reading gives the same tree back.
            auto labelled = std::make_unique<CPDF_Array>();
            labelled->Add(TextString(item.name));
            WriteOrder(labelled.get(), item.children, false, document);
            array->Add(std::move(labelled));
            continue;
        }
        array->AddReference(document, FX_DWORD(item.objNum));
        // The children must follow their group directly, as that position is what ReadOrder goes
        // by.
        if (!item.children.isEmpty()) {
            auto sub = std::make_unique<CPDF_Array>();
            WriteOrder(sub.get(), item.children, false, document);
            array->Add(std::move(sub));
        }
    }
}

// Runs backwards so that a removal does not shift the items still to be visited. A matching item
// goes with its whole subtree; the others are searched at every depth.
void RemoveOrderItems(QList<OptionalContentOrderItem>& items, int objNum) {
    for (int i = items.size() - 1; i >= 0; --i) {
        if (items[i].objNum == objNum)
            items.removeAt(i);
        else
            RemoveOrderItems(items[i].children, objNum);
    }
}

}  // namespace

OptionalContentConfiguration::OptionalContentConfiguration() : creator_(kNewConfigurationCreator) {}

OptionalContentConfiguration::OptionalContentConfiguration(CPDF_Dictionary* dictionary)
    : creator_(kNewConfigurationCreator) {
    if (!dictionary)
        return;
    dictionary_ = dictionary;
    name_ = DecodedTextBy(dictionary, "Name");
    // Replaces the preset, also with an empty text, so an existing configuration is not given this
    // program's name as creator.
    creator_ = TextBy(dictionary, "Creator");
    baseState_ = TextBy(dictionary, "BaseState");
    // Missing BaseState and ListMode get the defaults ON and AllPages here, so a later Save of a
    // changed configuration writes them out explicitly.
    if (baseState_.isEmpty())
        baseState_ = QStringLiteral("ON");
    groupsOn_ = ReferencedNumbers(dictionary->GetArrayBy("ON"));
    groupsOff_ = ReferencedNumbers(dictionary->GetArrayBy("OFF"));
    bool found = false;
    // No default is put in for a configuration: without an Intent the list is empty.
    intents_ = TextsOf(dictionary->GetElement("Intent"), &found);
    if (const CPDF_Array* as = dictionary->GetArrayBy("AS"))
        for (int i = 0; i < as->GetCount(); ++i)
            if (const CPDF_Object* element = as->GetElement(i); element && element->IsDictionary())
                applications_ << OptionalContentUsageApplication(element->AsDictionary());
    order_ = ReadOrder(dictionary->GetArrayBy("Order"), 0);
    listMode_ = TextBy(dictionary, "ListMode");
    if (listMode_.isEmpty())
        listMode_ = QStringLiteral("AllPages");
}

// The applications carry their own flags, which is why AddGroupToUsageApplication and
// RemoveGroupFromUsageApplications need not set modified_.
bool OptionalContentConfiguration::IsModified() const {
    return modified_ || std::any_of(applications_.begin(), applications_.end(),
                                    [](const OptionalContentUsageApplication& a) { return a.IsModified(); });
}

bool OptionalContentConfiguration::IsGroupVisible(const OptionalContentGroup& group) const {
    const int n = group.GetObjNum();
    // With base state OFF a group must be in the ON list and absent from the OFF list to show;
    // with any other base state it shows unless it is in the OFF list.
    const bool visible = baseState_ == QLatin1String("OFF") ? groupsOn_.contains(n) && !groupsOff_.contains(n)
                                                            : !groupsOff_.contains(n);
    // A view state in the group's usage has the last word. A group in the OFF list under base
    // state ON is still visible when its ViewState is ON. PeekUsage leaves the group unmodified.
    const int view = group.PeekUsage()->GetViewState();
    return view == 0 ? visible : view == 2;
}

namespace {
// Puts each group into one state list and takes it out of the other.
void MoveGroups(const QList<int>& numbers, QList<int>& into, QList<int>& outOf) {
    // Afterwards each given number stands exactly in the one list and not in the other, so the ON
    // and OFF lists do not contradict each other for it.
    for (int n : numbers) {
        if (!into.contains(n))
            into << n;
        outOf.removeAll(n);
    }
}
}  // namespace

void OptionalContentConfiguration::SetGroupsOn(const QList<int>& numbers) {
    modified_ = true;
    MoveGroups(numbers, groupsOn_, groupsOff_);
}

void OptionalContentConfiguration::SetGroupsOff(const QList<int>& numbers) {
    modified_ = true;
    MoveGroups(numbers, groupsOff_, groupsOn_);
}

// The whole tree is replaced without checks; the result is true in every case.
bool OptionalContentConfiguration::SetOrder(const QList<OptionalContentOrderItem>& items) {
    order_ = items;
    modified_ = true;
    return true;
}

void OptionalContentConfiguration::AddGroupToUsageApplication(int objNum, int categories, int event) {
    for (OptionalContentUsageApplication& application : applications_) {
        // Both the event and the complete category mask must match. An application for Print and
        // Export together is not used for a group that asks for Print alone; a new one is added
        // instead.
        if (application.GetCategories() == categories && application.GetEvent() == event) {
            application.AddGroup(objNum);
            return;
        }
    }
    OptionalContentUsageApplication application(event, categories);
    application.AddGroup(objNum);
    applications_ << application;
}

// Applies to applications of this event whatever their categories. One left without groups stays
// in the list, but Save does not write it.
void OptionalContentConfiguration::RemoveGroupFromUsageApplications(int objNum, int event) {
    for (OptionalContentUsageApplication& application : applications_)
        if (application.GetEvent() == event)
            application.RemoveGroup(objNum);
}

// Takes the number out of every place that refers to it, so that Save writes no reference to a
// removed group. Children of its order item go with it.
void OptionalContentConfiguration::RemoveGroup(int objNum) {
    modified_ = true;
    groupsOff_.removeAll(objNum);
    groupsOn_.removeAll(objNum);
    for (OptionalContentUsageApplication& application : applications_)
        application.RemoveGroup(objNum);
    RemoveOrderItems(order_, objNum);
}

bool OptionalContentConfiguration::Save(CPDF_Document* document) {
    if (!document)
        return false;
    // A configuration without a dictionary is written even when nothing was changed, so that it
    // has one afterwards.
    if (!IsModified() && dictionary_)
        return true;
    modified_ = false;
    if (!dictionary_) {
        dictionary_ = NewIndirectDictionary(document);
        if (!dictionary_)
            return false;
    }
    CPDF_Dictionary* d = dictionary_;
    // For most keys the old entry is removed first, so a field that was emptied leaves nothing
    // behind.
    d->RemoveAt("Name");
    if (!name_.isEmpty())
        d->SetAt("Name", TextString(name_));
    d->RemoveAt("Creator");
    if (!creator_.isEmpty())
        d->SetAtString("Creator", Utf8Bytes(creator_));
    if (!baseState_.isEmpty())
        d->SetAtName("BaseState", Utf8Bytes(baseState_));
    d->RemoveAt("ON");
    if (!groupsOn_.isEmpty())
        d->SetAt("ON", ReferenceArray(document, groupsOn_));
    d->RemoveAt("OFF");
    if (!groupsOff_.isEmpty())
        d->SetAt("OFF", ReferenceArray(document, groupsOff_));
    d->RemoveAt("Intent");
    if (intents_.size() == 1) {
        d->SetAtName("Intent", Utf8Bytes(intents_.first()));
    } else if (intents_.size() > 1) {
        auto array = std::make_unique<CPDF_Array>();
        for (const QString& intent : intents_)
            array->AddName(Utf8Bytes(intent));
        d->SetAt("Intent", std::move(array));
    }
    d->RemoveAt("AS");
    auto as = std::make_unique<CPDF_Array>();
    // An application without groups would have no effect and is left out. WriteTo also clears the
    // flag of each one it writes.
    for (OptionalContentUsageApplication& application : applications_)
        if (application.GetGroupCount() > 0)
            application.WriteTo(as.get(), document);
    if (as->GetCount() > 0)
        d->SetAt("AS", std::move(as));
    d->RemoveAt("Order");
    if (!order_.isEmpty()) {
        auto order = std::make_unique<CPDF_Array>();
        // The true marks the top level, where items not listed are dropped. If none is listed, an
        // empty Order array is written.
        WriteOrder(order.get(), order_, true, document);
        d->SetAt("Order", std::move(order));
    }
    d->RemoveAt("ListMode");
    if (!listMode_.isEmpty())
        d->SetAtName("ListMode", Utf8Bytes(listMode_));
    return true;
}

// ---- membership -------------------------------------------------------------------------------------

OptionalContentVisibilityExpression::OptionalContentVisibilityExpression(const CPDF_Array* array, int depth) {
    // Too deep or missing, the expression stays empty, without operator, groups or
    // sub-expressions.
    if (!array || depth > kMaxNesting)
        return;
    for (int i = 0; i < array->GetCount(); ++i) {
        const CPDF_Object* element = array->GetElement(i);
        if (!element)
            continue;
        // A name is taken as the operator at the first position only. For [/And 5 0 R [/Not 6 0
        // R]] the operator is And, the groups are {5}, and one sub-expression holds Not with {6}.
        if (i == 0 && element->IsName()) {
            operator_ = TextOf(element);
            continue;
        }
        if (element->IsDictionary() || element->IsReference()) {
            const CPDF_Object* direct = element->GetDirect();
            if (direct && direct->IsDictionary())
                groups_.insert(int(direct->GetObjNum()));
            continue;
        }
        if (const CPDF_Array* sub = element->AsArray())
            subExpressions_ << OptionalContentVisibilityExpression(sub, depth + 1);
    }
}

OptionalContentMembership::OptionalContentMembership(const CPDF_Dictionary* dictionary) {
    if (!dictionary)
        return;
    // OCGs may be one group or an array of them; both end up as a list of object numbers, and
    // array entries that are no dictionary are passed over.
    if (const CPDF_Dictionary* single = dictionary->GetDictBy("OCGs")) {
        groups_ << int(single->GetObjNum());
    } else if (const CPDF_Array* array = dictionary->GetArrayBy("OCGs")) {
        for (int i = 0; i < array->GetCount(); ++i)
            if (const CPDF_Dictionary* dict = array->GetDictAt(i))
                groups_ << int(dict->GetObjNum());
    }
    // Empty when the dictionary has no P entry; no default policy is filled in.
    policy_ = TextBy(dictionary, "P");
    if (const CPDF_Array* expression = dictionary->GetArrayBy("VE"))
        expression_ = OptionalContentVisibilityExpression(expression);
}

// ---- properties -------------------------------------------------------------------------------------

OptionalContentProperties::OptionalContentProperties() = default;

OptionalContentProperties::OptionalContentProperties(CPDF_Document* document) {
    Load(document);
}

OptionalContentProperties::OptionalContentProperties(CPDFXFA_Document* document) {
    CPDF_Document* pdf = document ? document->GetPDFDoc() : nullptr;
    // Without a root Load is not called, document_ stays unset and a later Save does nothing.
    if (pdf && pdf->GetRoot())
        Load(pdf);
}

// Unsaved changes are merely logged here, not written; whoever edits must call Save before the
// object goes.
OptionalContentProperties::~OptionalContentProperties() {
    const QString category = QStringLiteral("Optional content properties");
    if (std::any_of(groups_.begin(), groups_.end(), [](const OptionalContentGroup& g) { return g.IsModified(); }))
        Logger::Instance()->Log(category,
                                "Unsaved changes in Optional Content Groups at the moment of it's destruction");
    if (std::any_of(configurations_.begin(), configurations_.end(),
                    [](const OptionalContentConfiguration& c) { return c.IsModified(); }))
        Logger::Instance()->Log(
            category,
            "Unsaved changes in Additional Optional Content Configurations at the moment of it's destruction");
    if (defaultConfiguration_.IsModified())
        Logger::Instance()->Log(
            category, "Unsaved changes in Optional Content->Default Configuration at the moment of it's destruction");
}

void OptionalContentProperties::Load(CPDF_Document* document) {
    if (document_ && IsModified())
        Logger::Instance()->Log(QStringLiteral("OptionalContentProperties"),
                                "Loading new OCProperties over old one with modifications");
    // Set even if the document has no optional content yet, so that groups can be added and Save
    // can create the OCProperties entry.
    document_ = document;
    modified_ = false;
    groups_.clear();
    configurations_.clear();
    // The old configurations point into the former document's dictionaries, so they are dropped
    // before anything new is read.
    defaultConfiguration_ = OptionalContentConfiguration();
    CPDF_Dictionary* root = document ? document->GetRoot() : nullptr;
    CPDF_Dictionary* properties = root ? root->GetDictBy("OCProperties") : nullptr;
    if (!properties)
        return;
    if (const CPDF_Array* groups = properties->GetArrayBy("OCGs"))
        for (int i = 0; i < groups->GetCount(); ++i)
            if (CPDF_Dictionary* dict = groups->GetDictAt(i))
                groups_.emplace_back(dict);
    if (CPDF_Dictionary* d = properties->GetDictBy("D"))
        defaultConfiguration_ = OptionalContentConfiguration(d);
    if (const CPDF_Array* configs = properties->GetArrayBy("Configs"))
        for (int i = 0; i < configs->GetCount(); ++i)
            if (CPDF_Dictionary* dict = configs->GetDictAt(i))
                configurations_ << OptionalContentConfiguration(dict);
}

void OptionalContentProperties::Save() {
    if (!document_)
        return;
    modified_ = false;
    CPDF_Dictionary* root = document_->GetRoot();
    if (!root)
        return;
    // Without groups the whole entry goes. The configurations are reset with it, because their
    // dictionaries may stand inside the removed entry and their pointers would dangle.
    if (groups_.empty()) {
        root->RemoveAt("OCProperties");
        configurations_.clear();
        defaultConfiguration_ = OptionalContentConfiguration();
        return;
    }
    CPDF_Dictionary* properties = root->GetDictBy("OCProperties");
    if (!properties) {
        // Made as an indirect object and then referenced from the root.
        properties = NewIndirectDictionary(document_);
        if (!properties)
            return;
        root->SetAtReference("OCProperties", document_, properties->GetObjNum());
    }
    auto groups = std::make_unique<CPDF_Array>();
    for (OptionalContentGroup& group : groups_) {
        // Saved before its number is asked for: a group without a dictionary gets its object
        // number here.
        group.Save(document_);
        groups->AddReference(document_, FX_DWORD(group.GetObjNum()));
    }
    properties->SetAt("OCGs", std::move(groups));
    defaultConfiguration_.Save(document_);
    // A new default configuration is referenced under D; one that already stands there inline is
    // left in place.
    if (CPDF_Dictionary* d = defaultConfiguration_.GetDictionary())
        SetDictionaryAt(properties, "D", d, document_);
    // With no additional configurations a Configs entry in the file is left as it is.
    if (configurations_.isEmpty())
        return;
    // The old array has to stay alive until the new one is complete, since inline dictionaries are
    // moved out of it below.
    CPDF_Array* old = properties->GetArrayBy("Configs");
    auto configs = std::make_unique<CPDF_Array>();
    for (OptionalContentConfiguration& configuration : configurations_) {
        configuration.Save(document_);
        CPDF_Dictionary* dict = configuration.GetDictionary();
        if (!dict)
            continue;
        if (dict->GetObjNum() != 0) {
            configs->AddReference(document_, dict->GetObjNum());
            continue;
        }
        // An inline dictionary moves from the old array into the new one.
        for (int i = 0; old && i < old->GetCount(); ++i) {
            if (old->GetElement(i) == dict) {
                // The object itself is moved, not copied, so the configuration's pointer to it
                // stays valid when the old array is destroyed.
                configs->Add(old->TakeAt(i));
                break;
            }
        }
    }
    // This replaces, and thereby destroys, the old array, so it must come after the loop.
    properties->SetAt("Configs", std::move(configs));
}

bool OptionalContentProperties::IsModified() const {
    return modified_ ||
           std::any_of(groups_.begin(), groups_.end(), [](const OptionalContentGroup& g) { return g.IsModified(); }) ||
           std::any_of(configurations_.begin(), configurations_.end(),
                       [](const OptionalContentConfiguration& c) { return c.IsModified(); }) ||
           defaultConfiguration_.IsModified();
}

// Gives null for an unknown number. The pointer leads into groups_, so do not keep it across
// AddGroup, RemoveGroup or Load.
const OptionalContentGroup* OptionalContentProperties::FindGroup(int objNum) const {
    for (const OptionalContentGroup& group : groups_)
        if (group.GetObjNum() == objNum)
            return &group;
    return nullptr;
}

OptionalContentGroup* OptionalContentProperties::FindGroup(int objNum) {
    // Casting the const away is allowed because this overload runs on a non-const object.
    return const_cast<OptionalContentGroup*>(std::as_const(*this).FindGroup(objNum));
}

QList<int> OptionalContentProperties::GetGroupNumbers() const {
    QList<int> numbers;
    for (const OptionalContentGroup& group : groups_)
        numbers << group.GetObjNum();
    return numbers;
}

void OptionalContentProperties::AddGroup(OptionalContentGroup& group) {
    // Saved before it is stored, so that both the caller's group and the stored copy have the
    // dictionary and its object number.
    group.Save(document_);
    groups_.push_back(group);
    modified_ = true;
}

// The group leaves the list and all configurations, but its object is not deleted from the
// document. OCProperties itself changes at the next Save.
void OptionalContentProperties::RemoveGroup(int objNum) {
    groups_.erase(std::remove_if(groups_.begin(), groups_.end(),
                                 [objNum](const OptionalContentGroup& g) { return g.GetObjNum() == objNum; }),
                  groups_.end());
    for (OptionalContentConfiguration& configuration : configurations_)
        configuration.RemoveGroup(objNum);
    defaultConfiguration_.RemoveGroup(objNum);
    modified_ = true;
}

// Looks the number up in the document and not in groups_, so it also finds dictionaries of groups
// no longer listed. Null when the object is missing or no dictionary.
const CPDF_Dictionary* OptionalContentProperties::GroupDictionary(int objNum) const {
    if (!document_ || objNum <= 0)
        return nullptr;
    CPDF_Object* object = document_->GetIndirectObject(FX_DWORD(objNum));
    return object ? object->AsDictionary() : nullptr;
}

QMap<int, bool> OptionalContentProperties::GetStates(CPDF_OCContext* context) const {
    QMap<int, bool> states;
    for (const OptionalContentGroup& group : groups_) {
        const CPDF_Dictionary* dict = GroupDictionary(group.GetObjNum());
        // A group counts as visible when its dictionary cannot be found or there is no context to
        // ask.
        states.insert(group.GetObjNum(), !dict || !context || context->CheckOCGVisible(dict));
    }
    return states;
}

void OptionalContentProperties::ApplyStates(CPDF_OCContext* context, const QMap<int, bool>& states) const {
    if (!context)
        return;
    // Numbers that are not among the current groups are skipped, so states kept from elsewhere
    // cannot touch other objects.
    for (auto it = states.begin(); it != states.end(); ++it)
        if (const CPDF_Dictionary* dict = FindGroup(it.key()) ? GroupDictionary(it.key()) : nullptr)
            context->SetOCGState(dict, it.value());
}

bool OptionalContentProperties::IsVisibleOnOpening(const OptionalContentGroup& group, int preference) const {
    // Preference 0 leaves the choice to the default configuration, 1 shows every layer, any other
    // value hides every layer.
    if (preference != 0)
        return preference == 1;
    return defaultConfiguration_.IsGroupVisible(group);
}

QMap<int, bool> OptionalContentProperties::OpeningStates(int preference) const {
    QMap<int, bool> states;
    for (const OptionalContentGroup& group : groups_)
        states.insert(group.GetObjNum(), IsVisibleOnOpening(group, preference));
    return states;
}

// Checks whether stored states still belong to this document. Suppose 5 is a listed group and 9 is
// not. If object 9 is missing or still an OCG, 9 is dropped and 5 kept; if object 9 is now
// something else, the numbers have been given new meanings and the whole result is empty.
QMap<int, bool> OptionalContentProperties::StoredStatesThatFit(const QMap<int, bool>& stored) const {
    QMap<int, bool> states;
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        if (FindGroup(it.key())) {
            states.insert(it.key(), it.value());
            continue;
        }
        // A layer taken out of the document's list may still be in the file.
        CPDF_Object* object =
            document_ && it.key() > 0 ? document_->GetIndirectObject(FX_DWORD(it.key())) : nullptr;
        const CPDF_Dictionary* dict = object ? object->AsDictionary() : nullptr;
        if (object && !(dict && dict->GetStringBy("Type") == "OCG"))
            return {};
    }
    return states;
}

void OptionalContentProperties::ApplyUsageStates(CPDF_OCContext* context,
                                                 bool (OptionalContentGroup::*visibility)(bool) const) const {
    if (!context)
        return;
    // The current visibility is passed in as the fallback, so a group whose usage says nothing
    // keeps it. The member pointer selects the print or the export rule.
    for (const OptionalContentGroup& group : groups_)
        if (const CPDF_Dictionary* dict = GroupDictionary(group.GetObjNum()))
            context->SetOCGState(dict, (group.*visibility)(context->CheckOCGVisible(dict)));
}

void OptionalContentProperties::ApplyPrintStates(CPDF_OCContext* context) const {
    ApplyUsageStates(context, &OptionalContentGroup::GetPrintVisibility);
}

void OptionalContentProperties::ApplyExportStates(CPDF_OCContext* context) const {
    ApplyUsageStates(context, &OptionalContentGroup::GetExportVisibility);
}

// ---- the shared context ---------------------------------------------------------------------------

CPDF_OCContext* SharedOptionalContentContext(FPDF_FORMHANDLE formHandle) {
    // The form handle is the environment under an opaque type. A null handle, an environment no
    // longer alive or one without a document gives null.
    auto* env = reinterpret_cast<CPDFDoc_Environment*>(formHandle);
    CPDFSDK_Document* sdk = env && env->IsAlive() ? env->GetSDKDocument() : nullptr;
    return sdk ? sdk->GetOCContext() : nullptr;
}

bool IsGroupVisibleOnPage(CPDF_Page* page, FPDF_FORMHANDLE formHandle, int objNum) {
    CPDF_Document* document = page ? page->GetDocument() : nullptr;
    CPDF_OCContext* context = SharedOptionalContentContext(formHandle);
    // When the question cannot be answered, the content counts as visible and is not hidden by
    // mistake.
    if (!document || !context || objNum <= 0)
        return true;
    CPDF_Object* object = document->GetIndirectObject(FX_DWORD(objNum));
    const CPDF_Dictionary* dict = object ? object->GetDict() : nullptr;
    return !dict || context->CheckOCGVisible(dict);
}

ScopedLayerStates::ScopedLayerStates(CPDF_Document* document, CPDF_OCContext* context, int layerMode) {
    // Mode 1 applies the export states, mode 2 the print states. With any other value the object
    // does nothing, now or when destroyed.
    if (!document || !context || (layerMode != 1 && layerMode != 2))
        return;
    // Read afresh from the document's dictionaries, so edits held in another
    // OptionalContentProperties and not yet saved have no effect here.
    properties_ = std::make_unique<OptionalContentProperties>(document);
    if (properties_->GetGroups().empty())
        return;
    // Set only once there is something to restore: the destructor takes a null context_ as the
    // sign to leave everything alone.
    context_ = context;
    // The context's own set states, so that the view afterwards is exactly what it was.
    saved_ = context->GetStates();
    if (layerMode == 2)
        properties_->ApplyPrintStates(context);
    else
        properties_->ApplyExportStates(context);
}

ScopedLayerStates::~ScopedLayerStates() {
    if (!context_)
        return;
    // Clearing comes first because applying set a state for groups that had none before; writing
    // back the saved ones alone would leave those behind. The context and the saved dictionaries
    // must still exist at this point.
    context_->ClearOCGStates();
    for (const auto& [dict, visible] : saved_)
        context_->SetOCGState(dict, visible);
}
