/*
 * Serves the registry calls from a tree of nodes, one tree for each predefined root, all in a
 * single store shared by the process. A handle holds a root number and a path, not a node, so
 * calls look the path up again under the store's mutex, and a key deleted behind an open handle is
 * reported instead of leaving a dangling pointer. Successful changes go through Persist, which
 * writes the whole tree as JSON while the lock is still held. UseMemory and UseFile empty the
 * store and choose where it lives; before either is called it is empty and in memory.
 */
#include "platform/win/winregistry.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

// What an HKEY points to. The path keeps the caller's spelling and is folded at lookup. The access
// mask is the one asked for at opening, and the calls that change values test it.
struct WinRegKey {
    int root;
    QStringList path;
    REGSAM access;
    // True for the static root handles, which RegCloseKey must not delete.
    bool predefined;
};

namespace {

// The data are the raw bytes as they were set; for strings that means UTF-16 units, with or
// without a terminator.
struct Value {
    QString name;
    DWORD type = REG_NONE;
    QByteArray data;
};

struct Node {
    struct Child {
        // The spelling used when the key was created, kept for output, while the map key is the
        // folded form used for comparing.
        QString name;
        std::unique_ptr<Node> node;
    };
    std::map<QString, Child> children;  // by folded name
    std::map<QString, Value> values;    // by folded name; "" is the default value
};

// The position in this list is the root number used in handles, in Store::roots and in the saved
// file. Reordering would move the keys of existing files to another root.
const char* const kRootNames[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE"};
constexpr int kRootCount = 3;

struct Store {
    // Guards all the other members, the file name and the read-only flag included.
    std::mutex mutex;
    Node roots[kRootCount];
    QString file;
    bool readOnly = false;
};

Store& TheStore() {
    // Built on first use, which C++ makes thread-safe, so calls made during static initialisation
    // find it ready.
    static Store store;
    return store;
}

WinRegKey g_predefined[kRootCount] = {{0, {}, KEY_READ | KEY_WRITE, true},
                                      {1, {}, KEY_READ | KEY_WRITE, true},
                                      {2, {}, KEY_READ | KEY_WRITE, true}};

QString Fold(const QString& name) {
    return name.toCaseFolded();
}

// Null gives an empty string, which the callers then take as the default value or as the key
// itself.
QString FromWide(LPCWSTR text) {
    if (!text)
        return QString();
    size_t n = 0;
    while (text[n])
        ++n;
    return QString::fromUtf16(text, int(n));
}

QStringList SplitPath(const QString& path) {
    // Empty parts are dropped, so doubled or trailing backslashes do no harm, and an empty path
    // gives an empty list.
    QStringList parts = path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    return parts;
}

// Reads through the pointer, so the handle must still be open.
bool ValidKey(HKEY key) {
    return key && key->root >= 0 && key->root < kRootCount;
}

// The node at root/path; null when a part is missing (create makes missing parts).
Node* Find(Store& store, int root, const QStringList& path, bool create, bool* created = nullptr) {
    // The caller holds the lock. An empty path yields the root node, so that case never returns
    // null.
    Node* node = &store.roots[root];
    for (const QString& part : path) {
        auto it = node->children.find(Fold(part));
        if (it == node->children.end()) {
            if (!create)
                return nullptr;
            Node::Child child{part, std::make_unique<Node>()};
            it = node->children.emplace(Fold(part), std::move(child)).first;
            // Only ever set to true, so the caller has to start it at false.
            if (created)
                *created = true;
        }
        node = it->second.node.get();
    }
    return node;
}

QString TypeName(DWORD type) {
    switch (type) {
    case REG_SZ:
        return QStringLiteral("REG_SZ");
    case REG_EXPAND_SZ:
        return QStringLiteral("REG_EXPAND_SZ");
    case REG_DWORD:
        return QStringLiteral("REG_DWORD");
    case REG_BINARY:
        return QStringLiteral("REG_BINARY");
    default:
        // Other types appear as their number, so REG_NONE becomes "0".
        return QString::number(type);
    }
}

// Strings lose all their trailing zero units. Other types become hex of the stored bytes: a
// REG_DWORD of 1 stored low byte first reads "01000000".
QString ValueText(const Value& value) {
    if (value.type == REG_SZ || value.type == REG_EXPAND_SZ) {
        QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(value.data.constData()),
                                          value.data.size() / 2);
        while (text.endsWith(QChar(0)))
            text.chop(1);
        return text;
    }
    return QString::fromLatin1(value.data.toHex());
}

// Visits a node's values first and then its children, both in the order of their folded names. The
// caller passes the output it wants and null for the other.
void Walk(const Node& node, const QString& prefix, QStringList* lines, QJsonArray* json, int root) {
    // A key without values or children would leave no trace in the file, so it gets an entry with
    // no name. Parents need none, because loading Software\App creates Software on the way. Roots
    // are skipped since they always exist.
    if (json && node.values.empty() && node.children.empty() && !prefix.isEmpty()) {
        QJsonObject key;
        key[QStringLiteral("root")] = root;
        key[QStringLiteral("key")] = prefix;
        json->append(key);
    }
    for (const auto& entry : node.values) {
        const Value& value = entry.second;
        if (lines)
            lines->append(QString::fromLatin1(kRootNames[root]) + QLatin1Char('\\') + prefix + QLatin1Char('|') +
                          value.name + QLatin1Char('|') + TypeName(value.type) + QLatin1Char('|') +
                          ValueText(value));
        if (json) {
            QJsonObject item;
            item[QStringLiteral("root")] = root;
            item[QStringLiteral("key")] = prefix;
            item[QStringLiteral("name")] = value.name;
            item[QStringLiteral("type")] = int(value.type);
            // Base64 carries arbitrary bytes through JSON text unchanged.
            item[QStringLiteral("data")] = QString::fromLatin1(value.data.toBase64());
            json->append(item);
        }
    }
    for (const auto& entry : node.children) {
        const QString path = prefix.isEmpty() ? entry.second.name : prefix + QLatin1Char('\\') + entry.second.name;
        Walk(*entry.second.node, path, lines, json, root);
    }
}

// Rewrites the store's file after a change (the caller holds the lock).
void Persist(Store& store) {
    // A store in memory has no file name, so there is nothing to write.
    if (store.file.isEmpty())
        return;
    QJsonArray json;
    for (int root = 0; root < kRootCount; ++root)
        Walk(store.roots[root], QString(), nullptr, &json, root);
    QDir().mkpath(QFileInfo(store.file).absolutePath());
    // QSaveFile writes to a temporary file and replaces the target on commit, so an interrupted
    // write leaves the previous file whole.
    QSaveFile file(store.file);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(QJsonDocument(json).toJson(QJsonDocument::Indented));
    file.commit();
}

LSTATUS CheckWritable(const Store& store) {
    return store.readOnly ? ERROR_ACCESS_DENIED : ERROR_SUCCESS;
}

}  // namespace

HKEY const HKEY_CLASSES_ROOT = &g_predefined[0];
HKEY const HKEY_CURRENT_USER = &g_predefined[1];
HKEY const HKEY_LOCAL_MACHINE = &g_predefined[2];

// Opens the key, or creates it with every missing parent. The new handle belongs to the caller,
// who must pass it to RegCloseKey.
LSTATUS RegCreateKeyExW(HKEY root, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM access, void*, HKEY* result,
                        DWORD* disposition) {
    if (!ValidKey(root) || !result)
        return ERROR_INVALID_PARAMETER;
    Store& store = TheStore();
    std::lock_guard<std::mutex> lock(store.mutex);
    QStringList path = root->path + SplitPath(FromWide(subKey));
    bool created = false;
    // Looks without creating first, so a refusal changes nothing, and existing keys can still be
    // opened while the store is read-only.
    if (!Find(store, root->root, path, false)) {
        // ERROR_SUCCESS is zero, so the branch is taken on failure only.
        if (LSTATUS status = CheckWritable(store))
            return status;
        // Needed only when something has to be made. KEY_WRITE (0x20006) contains the bit 0x0004
        // and passes; KEY_READ (0x20019) does not.
        if (!(root->access & KEY_CREATE_SUB_KEY) && !root->predefined)
            return ERROR_ACCESS_DENIED;
        Find(store, root->root, path, true, &created);
        Persist(store);
    }
    if (disposition)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = new WinRegKey{root->root, path, access, false};
    return ERROR_SUCCESS;
}

// Never creates anything, and leaves the result untouched on failure. An empty subKey gives a
// second, independent handle to the same key.
LSTATUS RegOpenKeyExW(HKEY root, LPCWSTR subKey, DWORD, REGSAM access, HKEY* result) {
    if (!ValidKey(root) || !result)
        return ERROR_INVALID_PARAMETER;
    Store& store = TheStore();
    std::lock_guard<std::mutex> lock(store.mutex);
    QStringList path = root->path + SplitPath(FromWide(subKey));
    if (!Find(store, root->root, path, false))
        return ERROR_FILE_NOT_FOUND;
    *result = new WinRegKey{root->root, path, access, false};
    return ERROR_SUCCESS;
}

LSTATUS RegCloseKey(HKEY key) {
    if (!ValidKey(key))
        return ERROR_INVALID_HANDLE;
    // Closing a root succeeds without effect, as its handle lives in a static array.
    if (!key->predefined)
        delete key;
    return ERROR_SUCCESS;
}

LSTATUS RegSetValueExW(HKEY key, LPCWSTR name, DWORD, DWORD type, const BYTE* data, DWORD size) {
    // Null data is accepted with size 0, which stores an empty value.
    if (!ValidKey(key) || (!data && size))
        return ERROR_INVALID_PARAMETER;
    if (!(key->access & KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    Store& store = TheStore();
    std::lock_guard<std::mutex> lock(store.mutex);
    if (LSTATUS status = CheckWritable(store))
        return status;
    Node* node = Find(store, key->root, key->path, false);
    // The handle is still valid, but its path has been removed since it was opened.
    if (!node)
        return ERROR_KEY_DELETED;
    const QString valueName = FromWide(name);
    // The bytes are copied as given, with no check against the type and no terminator added;
    // RegGetValueW makes up for a missing one when reading.
    Value value{valueName, type, QByteArray(reinterpret_cast<const char*>(data), int(size))};
    // Replaces an existing value together with its type and the spelling of its name.
    node->values[Fold(valueName)] = value;
    Persist(store);
    return ERROR_SUCCESS;
}

// Callers usually ask twice: with null data to learn the size, then with a buffer. A string "ab"
// stored with its terminator needs 6 bytes, so a 4-byte buffer gets ERROR_MORE_DATA, size 6 and no
// data. The type is reported in that case too.
LSTATUS RegQueryValueExW(HKEY key, LPCWSTR name, DWORD*, DWORD* type, BYTE* data, DWORD* size) {
    if (!ValidKey(key) || (data && !size))
        return ERROR_INVALID_PARAMETER;
    Store& store = TheStore();
    std::lock_guard<std::mutex> lock(store.mutex);
    Node* node = Find(store, key->root, key->path, false);
    if (!node)
        return ERROR_KEY_DELETED;
    auto it = node->values.find(Fold(FromWide(name)));
    if (it == node->values.end())
        return ERROR_FILE_NOT_FOUND;
    const Value& value = it->second;
    if (type)
        *type = value.type;
    const DWORD need = DWORD(value.data.size());
    // Without a size pointer the call only tests that the value exists and reports its type.
    if (!size)
        return ERROR_SUCCESS;
    if (!data) {
        *size = need;
        return ERROR_SUCCESS;
    }
    if (*size < need) {
        *size = need;
        return ERROR_MORE_DATA;
    }
    std::memcpy(data, value.data.constData(), need);
    *size = need;
    return ERROR_SUCCESS;
}

LSTATUS RegGetValueW(HKEY root, LPCWSTR subKey, LPCWSTR valueName, DWORD flags, DWORD* type, void* data, DWORD* size) {
    if (!ValidKey(root) || (data && !size))
        return ERROR_INVALID_PARAMETER;
    Store& store = TheStore();
    std::lock_guard<std::mutex> lock(store.mutex);
    Node* node = Find(store, root->root, root->path + SplitPath(FromWide(subKey)), false);
    if (!node)
        return ERROR_FILE_NOT_FOUND;
    auto it = node->values.find(Fold(FromWide(valueName)));
    if (it == node->values.end())
        return ERROR_FILE_NOT_FOUND;
    const Value& value = it->second;
    // Only the two string types can pass, each by its own flag; other types are refused whatever
    // the flags say.
    const bool allowed = (value.type == REG_SZ && (flags & RRF_RT_REG_SZ)) ||
                         (value.type == REG_EXPAND_SZ && (flags & RRF_RT_REG_EXPAND_SZ));
    if (!allowed)
        return ERROR_UNSUPPORTED_TYPE;
    if (type)
        *type = value.type;
    QByteArray bytes = value.data;
    // Cuts an odd last byte, so that whole UTF-16 units remain: 5 bytes become 4.
    bytes.truncate(bytes.size() & ~1);
    // Adds a zero unit unless the data already end in one. The bytes 41 00 become 41 00 00 00 and
    // the needed size is 4, while an empty value needs 2. This works on a copy, so the stored
    // value does not change.
    if (bytes.size() < 2 || bytes.at(bytes.size() - 1) != 0 || bytes.at(bytes.size() - 2) != 0)
        bytes.append(2, '\0');
    const DWORD need = DWORD(bytes.size());
    if (!size)
        return ERROR_SUCCESS;
    if (!data || *size < need) {
        // A null buffer is a question about the size and succeeds; a buffer that is too short is
        // an error. Both report the need.
        const bool small = data != nullptr;
        *size = need;
        return small ? ERROR_MORE_DATA : ERROR_SUCCESS;
    }
    std::memcpy(data, bytes.constData(), need);
    *size = need;
    return ERROR_SUCCESS;
}

// With a subKey, that key goes together with everything below it. Without one, the key behind the
// handle is emptied but stays, so the handle remains usable.
LSTATUS RegDeleteTreeW(HKEY root, LPCWSTR subKey) {
    if (!ValidKey(root))
        return ERROR_INVALID_PARAMETER;
    Store& store = TheStore();
    std::lock_guard<std::mutex> lock(store.mutex);
    const QStringList path = root->path + SplitPath(FromWide(subKey));
    Node* node = Find(store, root->root, path, false);
    if (!node)
        return ERROR_FILE_NOT_FOUND;
    if (LSTATUS status = CheckWritable(store))
        return status;
    // A root has no parent to be erased from, so it is only emptied.
    if (path.isEmpty()) {
        node->children.clear();
        node->values.clear();
    } else if (path.size() == root->path.size()) {
        // The key itself stays; everything below it goes.
        node->children.clear();
        node->values.clear();
    } else {
        // The parent must exist, since the full path was just found. For Software\App it is
        // Software, and erasing the child frees its whole subtree.
        Node* parent = Find(store, root->root, path.mid(0, path.size() - 1), false);
        parent->children.erase(Fold(path.last()));
    }
    Persist(store);
    return ERROR_SUCCESS;
}

LSTATUS RegDeleteValueW(HKEY key, LPCWSTR name) {
    if (!ValidKey(key))
        return ERROR_INVALID_PARAMETER;
    if (!(key->access & KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    Store& store = TheStore();
    std::lock_guard<std::mutex> lock(store.mutex);
    Node* node = Find(store, key->root, key->path, false);
    if (!node)
        return ERROR_KEY_DELETED;
    // The lookup comes before the read-only test, so a missing value gives ERROR_FILE_NOT_FOUND
    // even in a read-only store.
    auto it = node->values.find(Fold(FromWide(name)));
    if (it == node->values.end())
        return ERROR_FILE_NOT_FOUND;
    if (LSTATUS status = CheckWritable(store))
        return status;
    node->values.erase(it);
    Persist(store);
    return ERROR_SUCCESS;
}

namespace WinRegistry {

void UseMemory() {
    Store& store = TheStore();
    std::lock_guard<std::mutex> lock(store.mutex);
    for (Node& root : store.roots) {
        root.children.clear();
        root.values.clear();
    }
    // An empty file name turns Persist off, so later changes no longer reach a file used before.
    store.file.clear();
    store.readOnly = false;
}

// Returns false when the file cannot be opened or is not a JSON array, and the store is then
// empty. The read-only flag is left as it was, unlike in UseMemory.
bool UseFile(const QString& path) {
    Store& store = TheStore();
    std::lock_guard<std::mutex> lock(store.mutex);
    for (Node& root : store.roots) {
        root.children.clear();
        root.values.clear();
    }
    // Set before the early returns, so a file that does not exist yet is created by the first
    // change.
    store.file = path;
    QFile file(path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    if (!doc.isArray())
        return false;
    for (const QJsonValue& entry : doc.array()) {
        const QJsonObject item = entry.toObject();
        // Entries that are not objects or lack a numeric root give -1 and are skipped.
        const int root = item.value(QStringLiteral("root")).toInt(-1);
        if (root < 0 || root >= kRootCount)
            continue;
        // Creates the key before looking for a name, which is how the nameless entries that Walk
        // writes for empty keys come back.
        Node* node = Find(store, root, SplitPath(item.value(QStringLiteral("key")).toString()), true);
        if (!item.contains(QStringLiteral("name")))
            continue;
        const QString name = item.value(QStringLiteral("name")).toString();
        node->values[Fold(name)] = Value{name, DWORD(item.value(QStringLiteral("type")).toInt()),
                                         QByteArray::fromBase64(item.value(QStringLiteral("data")).toString().toLatin1())};
    }
    return true;
}

void SetReadOnly(bool readOnly) {
    Store& store = TheStore();
    std::lock_guard<std::mutex> lock(store.mutex);
    store.readOnly = readOnly;
}

// Keys without values do not appear, unlike in the saved file. A line looks like
// HKEY_CURRENT_USER\Software\App|Name|REG_SZ|text.
QStringList Dump() {
    Store& store = TheStore();
    std::lock_guard<std::mutex> lock(store.mutex);
    QStringList lines;
    for (int root = 0; root < kRootCount; ++root)
        Walk(store.roots[root], QString(), &lines, nullptr, root);
    return lines;
}

namespace {
// Exact comparison: root names, unlike key names, must match in case.
int RootIndex(const QString& name) {
    for (int i = 0; i < kRootCount; ++i)
        if (name == QLatin1String(kRootNames[i]))
            return i;
    return -1;
}
}  // namespace

bool KeyExists(const QString& root, const QString& path) {
    const int index = RootIndex(root);
    if (index < 0)
        return false;
    Store& store = TheStore();
    std::lock_guard<std::mutex> lock(store.mutex);
    // An empty path names the root itself and so gives true.
    return Find(store, index, SplitPath(path), false) != nullptr;
}

QString StringValue(const QString& root, const QString& path, const QString& name) {
    const int index = RootIndex(root);
    if (index < 0)
        return QString();
    Store& store = TheStore();
    std::lock_guard<std::mutex> lock(store.mutex);
    Node* node = Find(store, index, SplitPath(path), false);
    if (!node)
        return QString();
    auto it = node->values.find(Fold(name));
    if (it == node->values.end())
        return QString();
    const QString text = ValueText(it->second);
    // An existing but empty value must not come back as null, since null tells the caller that the
    // value is missing.
    return text.isNull() ? QString(QLatin1String("")) : text;
}

}  // namespace WinRegistry
