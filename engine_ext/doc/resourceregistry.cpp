/*
 * Keeps, for each document, shared resources by key and the ids of the shapes that use them, and
 * follows slash-separated key paths through PDF objects. Adding a font owner creates the resource
 * on first use and then notes the shape under the same key. Resources and owners are separate
 * maps: removing the last owner leaves the resource in place, and deleting it from the file takes
 * a call to its Destroy. Destroy resolves the stored path anew, collects what the resource reaches
 * and deletes that list from the end.
 */
#include "engine_ext/doc/resourceregistry.h"

#include <QDebug>
#include <QSet>

#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_reference.h"
#include "engine/parser/cpdf_stream.h"

namespace {

const QString kFontPath = QStringLiteral("AcroForm/DR/Font/");

// Follows one reference, then takes the object's dictionary; for a stream that is the stream's own
// dictionary.
CPDF_Dictionary* DictionaryOf(CPDF_Object* obj, CPDF_Document* doc) {
    if (!obj)
        return nullptr;
    if (CPDF_Reference* ref = obj->AsReference()) {
        CPDF_Object* target = doc ? doc->GetIndirectObject(ref->GetRefObjNum()) : nullptr;
        return target ? target->GetDict() : nullptr;
    }
    return obj->GetDict();
}

// Each part of the path is a key in a dictionary or an index in an array, so "Pages/Kids/0"
// reaches the first entry of the page tree's Kids. Empty parts are dropped, and an empty path
// gives the dictionary of the starting object.
CPDF_Dictionary* WalkPath(const QString& path, CPDF_Document* doc, CPDF_Object* start, bool create) {
    if (!doc)
        return nullptr;
    CPDF_Object* current = start ? start : doc->GetRoot();
    const QStringList parts = path.split('/', Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        if (!current)
            return nullptr;
        CPDF_Object* direct = current->IsReference() ? DictionaryOf(current, doc) : current;
        if (direct && direct->IsArray()) {
            bool ok = false;
            const int index = part.toInt(&ok);
            CPDF_Array* array = direct->AsArray();
            // Array elements are not created even when `create` is set; an index out of range ends
            // the walk.
            if (!ok || index < 0 || index >= array->GetCount())
                return nullptr;
            current = array->GetDirectObjectAt(index);
            continue;
        }
        CPDF_Dictionary* dict = DictionaryOf(current, doc);
        if (!dict)
            return nullptr;
        const CFX_ByteString key(part.toUtf8().constData());
        CPDF_Object* next = dict->GetDirectObjectBy(key);
        // Only a missing key is filled in. An existing value of another type stays, and the walk
        // fails on it at the next step.
        if (!next) {
            if (!create)
                return nullptr;
            auto fresh = std::make_unique<CPDF_Dictionary>();
            next = fresh.get();
            dict->SetAt(key, std::move(fresh));
        }
        current = next;
    }
    return DictionaryOf(current, doc);
}

// One object found during the collection. For an object inside an array, `parent` is the
// dictionary holding the array and `key` the array's key, so several entries can share both.
struct Reached {
    CPDF_Dictionary* parent;
    CPDF_Object* object;
    CFX_ByteString key;
};

// Depth-first collection of what a dictionary reaches; a key whose values were already met is
// skipped entirely, which ends cycles.
void CollectReachable(CPDF_Dictionary* root, CPDF_Document* doc, QList<Reached>& out) {
    // Objects already in the list count as met, so a caller can put the starting resource in first
    // without getting it twice.
    QSet<CPDF_Object*> seen;
    for (const Reached& r : out)
        seen.insert(r.object);
    QList<CPDF_Dictionary*> stack{root};
    seen.insert(root);
    while (!stack.isEmpty()) {
        CPDF_Dictionary* dict = stack.takeLast();
        for (const CFX_ByteString& key : dict->GetKeys()) {
            QList<CPDF_Object*> gathered;
            CPDF_Object* value = dict->GetElement(key);
            auto gather = [&](CPDF_Object* v) {
                // References are replaced by their targets, and dictionaries and streams written
                // in place are taken as they are. Numbers, names and strings lead nowhere and are
                // left out.
                if (!v)
                    return;
                if (CPDF_Reference* ref = v->AsReference()) {
                    if (CPDF_Object* target = doc->GetIndirectObject(ref->GetRefObjNum()))
                        gathered.append(target);
                } else if (v->IsDictionary() || v->IsStream()) {
                    gathered.append(v);
                }
            };
            if (value && value->IsArray()) {
                CPDF_Array* array = value->AsArray();
                for (int i = 0; i < array->GetCount(); ++i)
                    gather(array->GetElement(i));
            } else {
                gather(value);
            }
            bool again = false;
            for (CPDF_Object* g : gathered)
                again = again || seen.contains(g);
            if (again)
                continue;
            for (CPDF_Object* g : gathered) {
                seen.insert(g);
                out.append({dict, g, key});
                if (CPDF_Dictionary* d = g->GetDict())
                    stack.append(d);
            }
        }
    }
}

// Zero means the object is written in place and cannot be deleted by number.
FX_DWORD ObjectNumber(CPDF_Object* obj) {
    if (!obj)
        return 0;
    if (obj->GetObjNum())
        return obj->GetObjNum();
    if (CPDF_Stream* stream = obj->AsStream())
        return stream->GetDict() ? stream->GetDict()->GetObjNum() : 0;
    return 0;
}

}  // namespace

CPDF_Dictionary* CPDFResourceWrapper::Resolve() const {
    return ResolvePDFPath(path_, doc_);
}

void GenericCPDFResource::Destroy() {
    if (!doc_)
        return;
    // A path that is just digits, such as "12", is an object number; anything else is a key path
    // from the catalog.
    bool number = false;
    const uint objnum = path_.toUInt(&number);
    if (number) {
        CPDF_Object* obj = doc_->GetIndirectObject(objnum);
        CPDF_Dictionary* dict = obj ? obj->AsDictionary() : nullptr;
        if (!dict)
            return;
        QList<Reached> collected;
        CollectReachable(dict, doc_, collected);
        for (int i = collected.size() - 1; i >= 0; --i)
            if (FX_DWORD n = ObjectNumber(collected[i].object))
                doc_->DeleteIndirectObject(n);
        return;
    }
    CPDF_Dictionary* resource = ResolvePDFPath(path_, doc_);
    // "AcroForm/DR/Font/F1" splits into the parent "AcroForm/DR/Font" and the key "F1". With a
    // single part the parent path is empty and resolves to the catalog.
    QStringList parts = path_.split('/', Qt::SkipEmptyParts);
    const QString last = parts.isEmpty() ? QString() : parts.takeLast();
    CPDF_Dictionary* parent = ResolvePDFPath(parts.join('/'), doc_);
    const CFX_ByteString key(last.toUtf8().constData());
    if (resource && parent) {
        // The resource itself is the first entry, so the backward loop deletes it last.
        QList<Reached> collected{{parent, resource, key}};
        CollectReachable(resource, doc_, collected);
        // A container enters the list before its contents. Going backwards keeps `r.parent` alive
        // while its entries are handled; going forwards would use dictionaries already deleted.
        for (int i = collected.size() - 1; i >= 0; --i) {
            const Reached& r = collected[i];
            if (FX_DWORD n = ObjectNumber(r.object)) {
                doc_->DeleteIndirectObject(n);
            } else if (CPDF_Object* raw = r.parent->GetElement(r.key)) {
                if (CPDF_Reference* ref = raw->AsReference())
                    doc_->DeleteIndirectObject(ref->GetRefObjNum());
            }
            // Objects from one array share a key, so an earlier round may have removed it.
            if (r.parent->KeyExist(r.key))
                r.parent->RemoveAt(r.key);
        }
    } else if (parent) {
        // Without a dictionary at the path there is nothing to collect, and just the key is
        // removed.
        parent->RemoveAt(key);
    } else {
        qDebug() << "Failed to destroy resource";
    }
}

// The registry is made on first use and not deleted, so its maps stay usable while other static
// objects are destroyed at exit.
CPDFResourceRegistry* CPDFResourceRegistry::Instance() {
    static CPDFResourceRegistry* registry = new CPDFResourceRegistry;
    return registry;
}

void CPDFResourceRegistry::RegisterDocument(CPDF_Document* doc, QPDFDocument* controller) {
    documents_[doc] = controller;
}

// Frees the resource records without calling Destroy, so the document's objects are not touched.
// The maps are keyed by the raw pointer, so this has to run before another document can get the
// same address.
void CPDFResourceRegistry::UnregisterDocument(CPDF_Document* doc) {
    owners_.remove(doc);
    resources_.remove(doc);
    documents_.remove(doc);
}

// When the key is taken the first resource stays and the new one is freed on return, so callers
// should get the stored one from FindResource and not go on using their pointer.
void CPDFResourceRegistry::AddResource(const QString& key, GenericCPDFResource* resource) {
    std::shared_ptr<GenericCPDFResource> owned(resource);
    if (!resource)
        return;
    auto& map = resources_[resource->Document()];
    if (!map.contains(key))
        map.insert(key, owned);
}

void CPDFResourceRegistry::AddFontOwner(const FontOwnerShape* shape) {
    if (!shape || !shape->IsFreeText())
        return;
    const QString font = shape->GetFontName();
    if (font.isEmpty())
        return;
    CPDF_Document* doc = shape->GetDocument();
    if (!resources_[doc].contains(font))
        AddResource(font, new GenericCPDFResource(kFontPath + font, doc));
    // The owner id is the object number as text. RemoveFontOwner builds it again from the shape,
    // so it has to run while the shape still has the number and font name it was added with.
    AddOwner(doc, QString::number(shape->GetObjNum()), font);
}

void CPDFResourceRegistry::RemoveFontOwner(const FontOwnerShape* shape) {
    if (!shape || !shape->IsFreeText())
        return;
    const QString font = shape->GetFontName();
    if (font.isEmpty())
        return;
    RemoveOwner(shape->GetDocument(), QString::number(shape->GetObjNum()), font);
}

// This is a set and not a count: adding the same owner twice still needs just one removal.
void CPDFResourceRegistry::AddOwner(CPDF_Document* doc, const QString& ownerId, const QString& key) {
    QStringList& list = owners_[doc][key];
    if (!list.contains(ownerId))
        list.append(ownerId);
}

void CPDFResourceRegistry::RemoveOwner(CPDF_Document* doc, const QString& ownerId, const QString& key) {
    QStringList& list = owners_[doc][key];
    if (!list.removeOne(ownerId))
        qDebug() << "unreferencing resource owner that didn't own the resource";
}

// The registry keeps ownership; the pointer is valid until the document is unregistered.
GenericCPDFResource* CPDFResourceRegistry::FindResource(CPDF_Document* doc, const QString& key) const {
    auto it = resources_.constFind(doc);
    return it == resources_.constEnd() ? nullptr : it->value(key).get();
}

QStringList CPDFResourceRegistry::Owners(CPDF_Document* doc, const QString& key) const {
    auto it = owners_.constFind(doc);
    return it == owners_.constEnd() ? QStringList() : it->value(key);
}

QStringList CPDFResourceRegistry::ResourceKeys(CPDF_Document* doc) const {
    auto it = resources_.constFind(doc);
    return it == resources_.constEnd() ? QStringList() : it->keys();
}

CPDF_Dictionary* ResolvePDFPath(const QString& path, CPDF_Document* doc, CPDF_Object* start) {
    return WalkPath(path, doc, start, false);
}

CPDF_Dictionary* EnsurePDFPath(const QString& path, CPDF_Document* doc, CPDF_Object* start) {
    return WalkPath(path, doc, start, true);
}

QStringList ListDictionaryKeys(const CPDF_Dictionary* dict) {
    QStringList keys;
    if (!dict)
        return keys;
    for (const auto& entry : *dict)
        keys.append(QString::fromUtf8(entry.first.c_str(), entry.first.GetLength()));
    return keys;
}
