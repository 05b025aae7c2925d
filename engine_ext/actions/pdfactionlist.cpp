// Action chains copied into a list, edited by position and written back.
#include "engine_ext/actions/pdfactionlist.h"

#include <QTextCodec>
#include <algorithm>
#include <map>
#include <set>

#include "engine/doc/cpdf_nametree.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_boolean.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_name.h"
#include "engine/parser/cpdf_null.h"
#include "engine/parser/cpdf_number.h"
#include "engine/parser/cpdf_reference.h"
#include "engine/parser/cpdf_stream.h"
#include "engine/parser/cpdf_streamacc.h"
#include "engine/parser/cpdf_string.h"

namespace {

// The index of a name is its type code, used as a bare number throughout the class (1 for GoTo, 4
// for Launch, 14 for JavaScript) and as the bit number in kCopiedTypes. Moving a name would change
// the meaning of those numbers, so new ones belong at the end.
const char* const kTypeNames[] = {"Unknown",   "GoTo",       "GoToR",      "GoToE",      "Launch",
                                  "Thread",    "URI",        "Sound",      "Movie",      "Hide",
                                  "Named",     "SubmitForm", "ResetForm",  "ImportData", "JavaScript",
                                  "SetOCGState", "Rendition", "Trans",     "GoTo3DView"};
constexpr int kTypeCount = int(sizeof(kTypeNames) / sizeof(kTypeNames[0]));
// Types copied into the list: GoTo, Launch, URI, Hide, Named, SubmitForm, ResetForm, JavaScript.
constexpr unsigned kCopiedTypes = 0x5E52;
// The index is the fit mode taken by SetDestinationOf and by the switch in MakeGoToAction, so the
// order is fixed: 0 is XYZ, 4 is FitR, 7 is FitBV.
const char* const kFitNames[] = {"XYZ", "Fit", "FitH", "FitV", "FitR", "FitB", "FitBH", "FitBV"};
// Longest chain that is followed, and deepest "Next" nesting.
constexpr size_t kMaxActions = 10000;
// Depth grows by one with each Next link, so a straight chain is followed for 257 actions (depth 0
// to 256). kMaxActions matters when Next arrays branch and the walk yields more copies than that.
constexpr int kMaxDepth = 256;

// A name outside the table gives 0, so MakeGoToAction copies the same three numbers for it as for
// XYZ.
int FitModeOf(const CFX_ByteString& name) {
    for (int i = 0; i < 8; ++i) {
        if (name == kFitNames[i])
            return i;
    }
    return 0;
}

// A name's bytes are read directly as UTF-8, while other objects are decoded through
// GetUnicodeText first. Null gives an empty QString, so getters can pass a failed lookup straight
// in.
QString Text(const CPDF_Object* object) {
    if (!object)
        return QString();
    if (object->IsName()) {
        const CFX_ByteString bytes = object->GetString();
        return QString::fromUtf8(bytes.c_str(), bytes.GetLength());
    }
    const CFX_ByteString utf8 = object->GetUnicodeText().UTF8Encode();
    return QString::fromUtf8(utf8.c_str(), utf8.GetLength());
}

CFX_WideString Wide(const QByteArray& utf8) {
    return CFX_WideString::FromUTF8(utf8.constData(), utf8.size());
}

// The "Next" entries of an action in order.
std::vector<CPDF_Dictionary*> NextActions(const CPDF_Dictionary* action) {
    // Next may hold one dictionary or an array of them. Array entries that are not dictionaries
    // are skipped, and a value of another kind gives an empty result. The pointers are borrowed,
    // not owned by the caller.
    std::vector<CPDF_Dictionary*> next;
    CPDF_Object* entry = action->GetElementValue("Next");
    if (!entry)
        return next;
    if (entry->IsDictionary()) {
        next.push_back(entry->AsDictionary());
    } else if (CPDF_Array* array = entry->AsArray()) {
        for (int i = 0; i < array->GetCount(); ++i) {
            if (CPDF_Dictionary* d = array->GetDictAt(i))
                next.push_back(d);
        }
    }
    return next;
}

}  // namespace

// The source chain is copied, so edits by position work on the copies. sourceAction is looked at
// only when sourceObjNum is 0 or less. Without a document the list starts empty and Save returns
// 0.
PDFActionList::PDFActionList(int sourceObjNum, CPDF_Dictionary* sourceAction, CPDF_Array* destination, CPDF_Document* doc)
    : sourceObjNum_(sourceObjNum), doc_(doc), destination_(destination) {
    if (!doc_)
        return;
    if (sourceObjNum_ > 0) {
        // A number without an object, or one whose object is not a dictionary, leaves source_
        // null: nothing is copied, and Save has no old chain to delete.
        CPDF_Object* object = doc_->GetIndirectObject(FX_DWORD(sourceObjNum_));
        source_ = object ? object->AsDictionary() : nullptr;
    } else {
        source_ = sourceAction;
    }
    if (source_) {
        std::vector<const CPDF_Dictionary*> path;
        CopyAction(source_, 0, path);
    }
    if (destination_ && sourceObjNum_ <= 0) {
        // actions_ holds plain pointers, so the dictionary goes into owned_ first. The action
        // passed in is not null, so a null result can only mean that destination is not an array,
        // and the unused dictionary is dropped again.
        owned_.push_back(std::make_unique<CPDF_Dictionary>());
        if (MakeGoToAction(owned_.back().get(), destination_, doc_))
            actions_.push_back(owned_.back().get());
        else
            owned_.pop_back();
    }
}

PDFActionList::~PDFActionList() = default;

// Null gives 0. GetDest, GetFilePath and GetURI rely on this: for a position out of range they see
// type 0 and return before they touch the action.
int PDFActionList::ActionTypeOf(const CPDF_Dictionary* action) {
    if (!action)
        return 0;
    const CFX_ByteString s = action->GetStringBy("S");
    for (int i = 1; i < kTypeCount; ++i) {
        if (s == kTypeNames[i])
            return i;
    }
    return 0;
}

// An explicit destination is returned as it stands, and a name or string is looked up among the
// document's named destinations. The array stays owned by whatever holds it, so callers must not
// delete it.
CPDF_Array* PDFActionList::ResolveDest(const CPDF_Dictionary* action, CPDF_Document* doc) {
    if (!action)
        return nullptr;
    CPDF_Object* d = action->GetElementValue("D");
    if (!d)
        return nullptr;
    if (CPDF_Array* array = d->AsArray())
        return array;
    if ((d->IsName() || d->IsString()) && doc)
        return CPDF_NameTree::LookupNamedDest(doc, d->GetString());
    return nullptr;
}

// Walks the chain depth first, copying an action before its successors. path holds only the
// ancestors of the current action: that breaks loops, yet an action reached by two branches is
// copied twice. If A leads to B and C, and both lead to D, the list is A, B, D, C, D.
void PDFActionList::CopyAction(CPDF_Dictionary* action, int depth, std::vector<const CPDF_Dictionary*>& path) {
    if (!action || depth > kMaxDepth || actions_.size() >= kMaxActions ||
        std::find(path.begin(), path.end(), action) != path.end())
        return;
    const int type = ActionTypeOf(action);
    // The type is a bit number in the mask. For URI (6), 0x5E52 >> 6 is 0x179, which is odd, so it
    // is copied; for Thread (5) the result is 0x2F2, which is even, so it is not. An action that
    // is not copied still has its successors visited below.
    if (type > 0 && (kCopiedTypes >> type) & 1) {
        std::unique_ptr<CPDF_Object> copy = action->CloneDirectObject();
        CPDF_Dictionary* dict = copy ? copy->AsDictionary() : nullptr;
        if (dict) {
            // dict already points at the clone, so release() hands the same object to owned_ and
            // the plain pointer stays valid for actions_.
            owned_.emplace_back(static_cast<CPDF_Dictionary*>(copy.release()));
            actions_.push_back(dict);
            if (type == 1) {
                dict->SetAtName("Type", "Action");
                dict->SetAtName("S", "GoTo");
                // A named destination becomes an explicit one here. It is resolved from the
                // original action, so replacing D in the copy cannot free the array being read. If
                // it cannot be resolved, the copy keeps the D it was cloned with.
                if (CPDF_Array* dest = ResolveDest(action, doc_))
                    MakeGoToAction(dict, dest, doc_);
            } else if (type == 14) {
                // The copy gets a script stream of its own, because SetJavaScript rewrites a
                // stream in place and would otherwise change the original script too. The new
                // stream joins the document here, before any call of Save.
                if (CPDF_Stream* js = action->GetStreamBy("JS")) {
                    std::unique_ptr<CPDF_Object> jsCopy = js->CloneDirectObject();
                    if (jsCopy) {
                        const FX_DWORD num = doc_->AddIndirectObject(std::move(jsCopy));
                        dict->SetAtReference("JS", doc_, num);
                    }
                }
            }
        }
    }
    // Pushed for copied and uncopied types alike, and popped after the successors, so that path
    // describes just the route from the start to the current action.
    path.push_back(action);
    for (CPDF_Dictionary* next : NextActions(action))
        CopyAction(next, depth + 1, path);
    path.pop_back();
}

// Writes only Type and S; the caller fills in the rest through the setters, using the returned
// position. The subtype is not checked, so a name missing from kTypeNames is stored but reads back
// as type 0.
int PDFActionList::AddAction(const QByteArray& subtype) {
    owned_.push_back(std::make_unique<CPDF_Dictionary>());
    CPDF_Dictionary* dict = owned_.back().get();
    dict->SetAtName("Type", "Action");
    dict->SetAtName("S", CFX_ByteString(subtype.constData(), subtype.size()));
    actions_.push_back(dict);
    return Count() - 1;
}

// Builds a new array rather than sharing the one given. In a document of five pages, [2 /FitH 700]
// becomes a reference to the page at index 2, then /FitH and 700.
CPDF_Dictionary* PDFActionList::MakeGoToAction(CPDF_Dictionary* action, CPDF_Array* destination, CPDF_Document* doc) {
    if (!destination || !destination->IsArray())
        return nullptr;
    // The caller owns a dictionary made here. It is created after the check of destination, so a
    // null return leaves none behind.
    if (!action)
        action = new CPDF_Dictionary;
    action->SetAtName("Type", "Action");
    action->SetAtName("S", "GoTo");
    auto array = std::make_unique<CPDF_Array>();
    CPDF_Object* page = destination->GetElementValue(0);
    FX_DWORD pageNum = 0;
    if (page && page->IsDictionary() && page->GetObjNum()) {
        pageNum = page->GetObjNum();
    } else if (page && page->IsNumber() && doc) {
        const int index = page->GetInteger();
        if (index >= 0 && index < doc->GetPageCount() && doc->GetPage(index))
            pageNum = doc->GetPage(index)->GetObjNum();
    }
    // 0 means that no page object was found. The integer then goes in unchanged, so index 9 in a
    // document of five pages stays 9, and a missing page entry becomes 0.
    if (pageNum)
        array->AddReference(doc, pageNum);
    else
        array->AddInteger(page ? page->GetInteger() : 0);
    CPDF_Object* fit = destination->GetElementValue(1);
    const CFX_ByteString fitName = fit ? fit->GetString() : CFX_ByteString();
    array->AddName(fitName);
    // A missing or non-numeric value is written as null instead of being left out, so the values
    // after it keep their places.
    auto copyNumber = [&](int i) {
        CPDF_Object* v = destination->GetElementValue(i);
        if (v && v->IsNumber())
            array->AddNumber(v->GetNumber());
        else
            array->AddNull();
    };
    // Decides how many numbers follow the fit name: three for XYZ, four for FitR, one for the FitH
    // and FitV kinds, none for Fit and FitB. Surplus entries of the source are dropped.
    switch (FitModeOf(fitName)) {
        case 0:
            copyNumber(2), copyNumber(3), copyNumber(4);
            break;
        case 2:
        case 3:
        case 6:
        case 7:
            copyNumber(2);
            break;
        case 4:
            copyNumber(2), copyNumber(3), copyNumber(4), copyNumber(5);
            break;
        default:
            break;
    }
    // Set last, because destination may be the D array of this same action and must stay alive
    // until everything has been read from it.
    action->SetAt("D", std::move(array));
    return action;
}

// Writes an explicit destination over any earlier D but leaves Type and S alone. A fitMode outside
// 0 to 7 produces an array with just the page reference.
void PDFActionList::SetDestinationOf(CPDF_Dictionary* action,
                                     CPDF_Document* doc,
                                     int pageObjNum,
                                     int left,
                                     int top,
                                     float zoom,
                                     int fitMode) {
    if (!action)
        return;
    action->RemoveAt("D");
    auto array = std::make_unique<CPDF_Array>();
    array->AddReference(doc, FX_DWORD(pageObjNum));
    if (fitMode >= 0 && fitMode < 8) {
        array->AddName(kFitNames[fitMode]);
        switch (fitMode) {
            case 0:
                array->AddNumber(float(left));
                // A top of 0 or less is stored as null, meaning no change of that coordinate. Left
                // 50, top 0, zoom 1.5 gives /XYZ 50 null 1.5.
                if (top <= 0)
                    array->AddNull();
                else
                    array->AddNumber(float(top));
                array->AddNumber(zoom);
                break;
            case 2:
            case 6:
                array->AddNumber(float(top));
                break;
            case 3:
            case 7:
                array->AddNumber(float(left));
                break;
            case 4: {
                // A rectangle is required: the page's box.
                CPDF_Object* page = doc ? doc->GetIndirectObject(FX_DWORD(pageObjNum)) : nullptr;
                CPDF_Dictionary* pageDict = page ? page->AsDictionary() : nullptr;
                CFX_FloatRect box;
                // MediaBox can be inherited, so the search climbs through Parent from the page.
                // The limit of 64 levels ends it when the Parent links form a loop.
                for (int depth = 0; pageDict && depth < 64; ++depth, pageDict = pageDict->GetDictBy("Parent")) {
                    if (pageDict->GetArrayBy("MediaBox")) {
                        box = pageDict->GetRectBy("MediaBox");
                        break;
                    }
                }
                box.Normalize();
                array->AddNumber(box.left);
                array->AddNumber(box.bottom);
                array->AddNumber(box.right);
                array->AddNumber(box.top);
                break;
            }
            default:
                break;
        }
    }
    action->SetAt("D", std::move(array));
}

// With reuse, the GoTo action nearest the end of the list is changed in place, along with Type and
// S. Without reuse, or when there is no such action, a new one is appended. Fractions of left and
// top are cut off by the casts to int.
void PDFActionList::SetGoToDestination(const dest_t& dest, bool reuse) {
    CPDF_Dictionary* target = nullptr;
    if (reuse) {
        for (auto it = actions_.rbegin(); it != actions_.rend(); ++it) {
            if (ActionTypeOf(*it) == 1) {
                target = *it;
                break;
            }
        }
    }
    if (!target) {
        owned_.push_back(std::make_unique<CPDF_Dictionary>());
        target = owned_.back().get();
        actions_.push_back(target);
    }
    target->SetAtName("Type", "Action");
    target->SetAtName("S", "GoTo");
    SetDestinationOf(target, doc_, dest.pageId, int(dest.left), int(dest.top), float(dest.zoom), dest.fitMode);
}

// Changes only D, not S, so the position should already hold a GoTo action. A position out of
// range is ignored, as in the other setters.
void PDFActionList::SetDestination(int pageObjNum, int left, int top, float zoom, int fitMode, int position) {
    if (CPDF_Dictionary* action = GetAction(position))
        SetDestinationOf(action, doc_, pageObjNum, left, top, zoom, fitMode);
}

// An action has one of two owners. Before Save it sits in owned_ and has no object number;
// afterwards the document owns it and it must be deleted by number. Next entries of the neighbours
// are not adjusted here, because Save rewrites them.
void PDFActionList::RemoveAction(int position) {
    CPDF_Dictionary* action = GetAction(position);
    if (!action)
        return;
    actions_.erase(actions_.begin() + position);
    if (action->GetObjNum() && doc_) {
        doc_->DeleteIndirectObject(action->GetObjNum());
        return;
    }
    for (auto it = owned_.begin(); it != owned_.end(); ++it) {
        if (it->get() == action) {
            owned_.erase(it);
            break;
        }
    }
}

void PDFActionList::RemoveGoToActions() {
    // The index moves on only when nothing was erased, since the next action slides into the freed
    // place. With types 1, 1, 6 both GoTo actions go. Unsaved dictionaries stay in owned_ until
    // the list is destroyed, and Save passes over them.
    for (int i = 0; i < Count();) {
        if (ActionTypeOf(actions_[size_t(i)]) == 1)
            actions_.erase(actions_.begin() + i);
        else
            ++i;
    }
}

// The single range check behind the getters and setters that take a position. The list keeps
// ownership of an unsaved action, so the pointer ends with RemoveAction or with the list itself.
CPDF_Dictionary* PDFActionList::GetAction(int position) const {
    return position >= 0 && position < Count() ? actions_[size_t(position)] : nullptr;
}

int PDFActionList::GetActionType(int position) const {
    return ActionTypeOf(GetAction(position));
}

CPDF_Array* PDFActionList::GetDest(int position) const {
    CPDF_Dictionary* action = GetAction(position);
    const int type = ActionTypeOf(action);
    return type == 1 || type == 2 ? ResolveDest(action, doc_) : nullptr;
}

// Page numbers are one-based here, and 0 means no usable page. A destination that starts with the
// number 4 gives 5, provided the document has at least five pages.
int PDFActionList::GetDestPageNumber(int position) const {
    CPDF_Array* dest = GetDest(position);
    CPDF_Object* page = dest ? dest->GetElementValue(0) : nullptr;
    if (!page || !doc_)
        return 0;
    if (page->IsDictionary()) {
        const int index = doc_->GetPageIndex(page->GetObjNum());
        return index >= 0 ? index + 1 : 0;
    }
    if (page->IsNumber()) {
        const int index = page->GetInteger();
        return index >= 0 && index < doc_->GetPageCount() ? index + 1 : 0;
    }
    return 0;
}

QString PDFActionList::GetFilePath(int position) const {
    CPDF_Dictionary* action = GetAction(position);
    const int type = ActionTypeOf(action);
    // Only GoToR, Launch, SubmitForm and ImportData are read for a file. F may be a plain string
    // or a file specification dictionary, where UF is preferred to F; Launch can also keep its
    // file under Win.
    if (type != 2 && type != 4 && type != 11 && type != 13)
        return QString();
    CPDF_Object* f = action->GetElementValue("F");
    if (!f && type == 4) {
        if (CPDF_Dictionary* win = action->GetDictBy("Win"))
            f = win->GetElementValue("F");
    }
    if (!f)
        return QString();
    if (CPDF_Dictionary* spec = f->AsDictionary()) {
        if (spec->KeyExist("UF"))
            return Text(spec->GetElementValue("UF"));
        return Text(spec->GetElementValue("F"));
    }
    return Text(f);
}

QString PDFActionList::GetURI(int position) const {
    CPDF_Dictionary* action = GetAction(position);
    if (ActionTypeOf(action) != 6)
        return QString();
    const CFX_ByteString uriBytes = action->GetStringBy("URI");
    QString uri = QString::fromUtf8(uriBytes.c_str(), uriBytes.GetLength());
    CPDF_Dictionary* root = doc_ ? doc_->GetRoot() : nullptr;
    CPDF_Dictionary* uriDict = root ? root->GetDictBy("URI") : nullptr;
    // A colon after the first character is taken as the end of a scheme, and such a URI is left
    // alone. Otherwise Base is put in front as plain text, with no path resolution: "dir/" and
    // "a.html" give "dir/a.html".
    if (uriDict && uriDict->KeyExist("Base") && uri.indexOf(QLatin1Char(':'), 1) < 0) {
        const CFX_ByteString base = uriDict->GetStringBy("Base");
        uri = QString::fromUtf8(base.c_str(), base.GetLength()) + uri;
    }
    return uri;
}

QString PDFActionList::GetJavaScript(int position) const {
    CPDF_Dictionary* action = GetAction(position);
    CPDF_Object* js = action ? action->GetElementValue("JS") : nullptr;
    if (!js)
        return QString();
    if (CPDF_Stream* stream = js->AsStream()) {
        CPDF_StreamAcc acc;
        acc.LoadAllData(stream);
        // Wrapping the stream's bytes in a string object sends them through the same decoding as a
        // script stored directly as a string.
        CPDF_String text(CFX_ByteString(reinterpret_cast<const char*>(acc.GetData()), FX_STRSIZE(acc.GetSize())));
        return Text(&text);
    }
    return Text(js);
}

QString PDFActionList::GetNamedAction(int position) const {
    CPDF_Dictionary* action = GetAction(position);
    return action ? Text(action->GetElementValue("N")) : QString();
}

int PDFActionList::GetFlags(int position) const {
    CPDF_Dictionary* action = GetAction(position);
    return action ? action->GetIntegerBy("Flags") : 0;
}

bool PDFActionList::GetHideState(int position) const {
    CPDF_Dictionary* action = GetAction(position);
    if (!action)
        return false;
    CPDF_Object* h = action->GetElementValue("H");
    // A missing or non-boolean H counts as true, so an action hides unless it says otherwise; only
    // a position out of range gives false by default.
    return h && h->IsBoolean() ? action->GetBooleanBy("H", true) : true;
}

int PDFActionList::GetFieldCount(int position) const {
    CPDF_Dictionary* action = GetAction(position);
    if (!action)
        return 0;
    // Hide keeps its targets in T, as a single object or an array, while other types use the
    // Fields array. A T holding one string counts as 1.
    if (ActionTypeOf(action) == 9) {
        CPDF_Object* t = action->GetElementValue("T");
        if (!t)
            return 0;
        if (CPDF_Array* array = t->AsArray())
            return array->GetCount();
        return 1;
    }
    CPDF_Array* fields = action->GetArrayBy("Fields");
    return fields ? fields->GetCount() : 0;
}

QString PDFActionList::GetFieldName(int position, int index) const {
    CPDF_Dictionary* action = GetAction(position);
    // The check against GetFieldCount also proves that T or Fields exists, which is why neither is
    // tested for null below. Entries that are not strings or names give an empty result, so an
    // empty name does not mark the end.
    if (!action || index < 0 || index >= GetFieldCount(position))
        return QString();
    CPDF_Object* entry = nullptr;
    if (ActionTypeOf(action) == 9) {
        CPDF_Object* t = action->GetElementValue("T");
        entry = t->AsArray() ? t->AsArray()->GetElementValue(index) : t;
    } else {
        entry = action->GetArrayBy("Fields")->GetElementValue(index);
    }
    return entry && (entry->IsString() || entry->IsName()) ? Text(entry) : QString();
}

void PDFActionList::SetFilePath(const QByteArray& path, int position) {
    CPDF_Dictionary* action = GetAction(position);
    if (!action)
        return;
    const QString text = QString::fromUtf8(path);
    QTextCodec* codec = QTextCodec::codecForLocale();
    // F carries the path in the locale's encoding and UF carries it as Unicode. GetFilePath reads
    // UF first, so characters that the locale cannot express survive a round trip.
    const QByteArray local = codec ? codec->fromUnicode(text) : text.toLocal8Bit();
    auto spec = std::make_unique<CPDF_Dictionary>();
    spec->SetAtName("Type", "Filespec");
    spec->SetAtString("F", CFX_ByteString(local.constData(), local.size()));
    spec->SetAtString("UF", Wide(path));
    action->SetAt("F", std::move(spec));
}

void PDFActionList::SetURI(const QByteArray& uri, int position) {
    if (CPDF_Dictionary* action = GetAction(position))
        action->SetAtString("URI", CFX_ByteString(uri.constData(), uri.size()));
}

void PDFActionList::SetNamedAction(const QByteArray& name, int position) {
    if (CPDF_Dictionary* action = GetAction(position))
        action->SetAtName("N", CFX_ByteString(name.constData(), name.size()));
}

void PDFActionList::SetJavaScript(int position, const QByteArray& script) {
    CPDF_Dictionary* action = GetAction(position);
    if (!action)
        return;
    const CFX_WideString text = Wide(script);
    CPDF_Object* js = action->GetElementValue("JS");
    // Keeps the storage form the action already has: a stream gets new data and keeps its object
    // number, anything else is replaced by a string. Encoding through CPDF_String matches the way
    // GetJavaScript decodes.
    if (CPDF_Stream* stream = js ? js->AsStream() : nullptr) {
        const CPDF_String encoded(text);
        const CFX_ByteString bytes = encoded.GetString();
        stream->SetData(reinterpret_cast<const uint8_t*>(bytes.c_str()), size_t(bytes.GetLength()));
        return;
    }
    action->SetAtString("JS", text);
}

void PDFActionList::SetFlags(int position, int flags) {
    if (CPDF_Dictionary* action = GetAction(position))
        action->SetAtInteger("Flags", flags);
}

void PDFActionList::SetHideState(bool hide, int position) {
    if (CPDF_Dictionary* action = GetAction(position))
        action->SetAtBoolean("H", hide);
}

// Replaces the whole T entry, so an earlier array of targets shrinks to this one name.
void PDFActionList::SetHideTarget(int position, const QByteArray& name) {
    if (CPDF_Dictionary* action = GetAction(position))
        action->SetAtString("T", Wide(name));
}

void PDFActionList::SetFields(int position, const QStringList& names) {
    CPDF_Dictionary* action = GetAction(position);
    if (!action)
        return;
    // An empty list removes the key instead of storing an empty array, and GetFieldCount then
    // returns 0.
    action->RemoveAt("Fields");
    if (names.isEmpty())
        return;
    auto array = std::make_unique<CPDF_Array>();
    for (const QString& n : names)
        array->Add(std::make_unique<CPDF_String>(Wide(n.toUtf8())));
    action->SetAt("Fields", std::move(array));
}

namespace {

// The objects of a chain that are indirect objects, by number.
void CollectChain(CPDF_Dictionary* action, int depth, std::set<FX_DWORD>& numbers) {
    // The set doubles as the record of visited objects, which ends loops and repeats. Direct
    // dictionaries have no number to record, so only the depth limit bounds them.
    if (!action || depth > kMaxDepth || (action->GetObjNum() && numbers.count(action->GetObjNum())))
        return;
    if (action->GetObjNum())
        numbers.insert(action->GetObjNum());
    for (CPDF_Dictionary* next : NextActions(action))
        CollectChain(next, depth + 1, numbers);
}

// Counts the references to the chosen numbers held anywhere in an object.
void CountReferences(const CPDF_Object* object, int depth, std::map<FX_DWORD, int>& counts) {
    if (!object || depth > 64)
        return;
    // References are counted but not followed. DeleteChain visits the objects one by one, so
    // following them would count the same reference several times.
    if (object->IsReference()) {
        auto it = counts.find(static_cast<const CPDF_Reference*>(object)->GetRefObjNum());
        if (it != counts.end())
            ++it->second;
        return;
    }
    if (const CPDF_Dictionary* dict = object->IsStream() ? object->GetDict() : object->AsDictionary()) {
        for (const auto& entry : *dict)
            CountReferences(entry.second.get(), depth + 1, counts);
    } else if (const CPDF_Array* array = object->AsArray()) {
        for (int i = 0; i < array->GetCount(); ++i)
            CountReferences(array->GetElement(i), depth + 1, counts);
    }
}

}  // namespace

void PDFActionList::DeleteChain(CPDF_Dictionary* action, int depth, std::vector<const CPDF_Dictionary*>& path) {
    if (!action || depth > kMaxDepth)
        return;
    // An old action goes only when nothing outside the old chain refers to it: another trigger,
    // bookmark or link may share it. The chain's first action keeps one reference, the entry
    // that the caller is about to point at the new chain.
    std::set<FX_DWORD> chain;
    CollectChain(action, depth, chain);
    // Here path means the actions to keep, not ancestors as in CopyAction. Kept entries without a
    // number erase 0, which CollectChain never inserts.
    for (const CPDF_Dictionary* kept : path)
        chain.erase(kept->GetObjNum());
    std::map<FX_DWORD, int> counts;
    for (FX_DWORD number : chain)
        counts[number] = 0;
    if (counts.empty())
        return;
    for (FX_DWORD number = 1; number <= doc_->GetLastObjNum(); ++number) {
        // Members of the chain are not searched, so references among themselves, loops included,
        // do not keep them alive. The scan covers the whole document, so its cost grows with the
        // document's size.
        if (chain.count(number) || !doc_->IsRegistered(number))
            continue;
        CountReferences(doc_->GetIndirectObject(number), 0, counts);
    }
    // References from the trailer (the catalog's own entry is in the catalog object).
    CountReferences(doc_->GetTrailer(), 0, counts);
    // With a chain of 12 and 13, where one trigger refers to 12 and a link elsewhere refers to 13,
    // object 12 goes (1 is allowed) and 13 stays (none is allowed).
    for (const auto& [number, references] : counts) {
        const int allowed = number == action->GetObjNum() ? 1 : 0;
        if (references <= allowed && doc_->IsRegistered(number))
            doc_->DeleteIndirectObject(number);
    }
}

// Works in a fixed order: delete the old chain, give each action an object number, then link the
// actions. The caller must store the returned number in its own entry. An empty list still deletes
// the old chain, and 0 tells the caller that there is nothing to point at.
int PDFActionList::Save() {
    if (!doc_)
        return 0;
    // Only a source given by object number is deleted. source_ is cleared afterwards, so a second
    // Save does not touch the old chain again.
    if (sourceObjNum_ > 0 && source_) {
        // Entries of the list that are themselves objects of the old chain stay.
        std::vector<const CPDF_Dictionary*> path;
        for (CPDF_Dictionary* kept : actions_)
            path.push_back(kept);
        DeleteChain(source_, 0, path);
        source_ = nullptr;
    }
    if (actions_.empty())
        return 0;
    for (CPDF_Dictionary* action : actions_) {
        if (action->GetObjNum())
            continue;
        for (auto it = owned_.begin(); it != owned_.end(); ++it) {
            if (it->get() == action) {
                // Ownership passes to the document in the call below, so owned_ has to let go of
                // the pointer first; otherwise the dictionary would be freed twice.
                it->release();
                owned_.erase(it);
                break;
            }
        }
        doc_->AddIndirectObject(action);
    }
    // Needs a second pass, because a Next reference requires the object number of the following
    // action. Numbers 21, 22, 23 give 21 to 22 and 22 to 23, and the last action loses any Next it
    // was cloned with.
    for (size_t i = 0; i < actions_.size(); ++i) {
        if (i + 1 < actions_.size())
            actions_[i]->SetAtReference("Next", doc_, actions_[i + 1]->GetObjNum());
        else
            actions_[i]->RemoveAt("Next");
    }
    return int(actions_.front()->GetObjNum());
}
