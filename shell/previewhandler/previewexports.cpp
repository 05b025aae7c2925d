// The server exports of the preview library.
#include "shell/previewhandler/pdfpreviewhandler.h"

#include <vector>

namespace {

using namespace ShellServer;

// {F93645E1-E4FE-4A3B-AFA1-401A74C736DC}
const GUID kAppId = {0xF93645E1, 0xE4FE, 0x4A3B, {0xAF, 0xA1, 0x40, 0x1A, 0x74, 0xC7, 0x36, 0xDC}};
const char16_t kFileType[] = u".pdf";
const char16_t kPreviewHandlersKey[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\PreviewHandlers";

// The key of the file type: ".pdf", or the program identifier its default value redirects to.
std::u16string FileTypeKey() {
    std::u16string type = kFileType;
    if (type.empty() || type.front() != u'.')
        return type;
    HKEY key = nullptr;
    // Without a readable type key there is no redirection to follow, and ".pdf" itself serves as
    // the key.
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, kFileType, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return type;
    WCHAR value[260] = {0};
    // One character is held back from the size offered to the query and the array starts zeroed,
    // so a value stored without its terminator still ends inside the buffer. A value too long for
    // it makes the query fail, and the type name is used.
    DWORD bytes = sizeof(value) - sizeof(WCHAR);
    DWORD valueType = 0;
    const LSTATUS status =
        RegQueryValueExW(key, nullptr, nullptr, &valueType, reinterpret_cast<BYTE*>(value), &bytes);
    RegCloseKey(key);
    // An empty default value redirects nowhere, so it is treated like a missing one.
    if (status == ERROR_SUCCESS && (valueType == REG_SZ || valueType == REG_EXPAND_SZ) && value[0])
        return std::u16string(value);
    return type;
}

struct Keys {
    std::u16string classKey;
    std::u16string serverKey;
    std::u16string appIdKey;
    std::u16string shellexKey;
    HRESULT formatted = S_OK;
};

// Builds every path even after one has failed; callers must check formatted before using any of
// them. The shellex path depends on the redirection: a default value of "Some.Type" gives
// "Some.Type\shellex\{...}", no default value gives ".pdf\shellex\{...}".
Keys FormatKeys() {
    Keys keys;
    const std::u16string clsid = GuidText(CLSID_PDFPreviewHandler);
    const HRESULT results[] = {
        FormatKeyPath(&keys.classKey, u"CLSID\\%s", {clsid}),
        FormatKeyPath(&keys.serverKey, u"CLSID\\%s\\InprocServer32", {clsid}),
        FormatKeyPath(&keys.appIdKey, u"AppID\\%s", {GuidText(kAppId)}),
        FormatKeyPath(&keys.shellexKey, u"%s\\shellex\\{8895b1c6-b41f-4c1c-a562-0d564250836f}", {FileTypeKey()}),
    };
    // The first failure wins: if the second and fourth paths fail, the second one's code is
    // reported.
    for (HRESULT hr : results)
        if (FAILED(hr) && SUCCEEDED(keys.formatted))
            keys.formatted = hr;
    return keys;
}

}  // namespace

PARDEEL_SHELL_EXPORT HRESULT DllCanUnloadNow() {
    return CanUnloadNow();
}

PARDEEL_SHELL_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
    return GetClassObject(clsid, CLSID_PDFPreviewHandler, &MakeClassFactory<PDFPreviewHandler>, riid, object);
}

PARDEEL_SHELL_EXPORT HRESULT DllRegisterServer() {
    std::u16string modulePath;
    HRESULT hr = ModulePath(&modulePath);
    if (FAILED(hr))
        return hr;
    // Paths are settled before the first write, so a formatting failure leaves the registry
    // untouched.
    const Keys keys = FormatKeys();
    if (FAILED(keys.formatted))
        return keys.formatted;
    const std::u16string clsid = GuidText(CLSID_PDFPreviewHandler);
    const std::u16string name = u"JXVPreviewHandler.PDFPreviewHandler Class";
    const std::u16string appId = GuidText(kAppId);
    const std::u16string apartment = u"Apartment";
    const std::u16string surrogate = u"%SystemRoot%\\system32\\prevhost.exe";
    const std::u16string handlerName = u"PDFPreviewHandler";
    const std::u16string handlersKey = kPreviewHandlersKey;
    // Rows only point at their strings, so each string must be a named local that outlives the
    // loop below; a temporary would dangle.
    struct Row {
        HKEY root;
        const std::u16string* key;
        LPCWSTR value;
        DWORD type;
        const std::u16string* data;
    };
    // A null value name writes the key's default value. The surrogate row needs REG_EXPAND_SZ
    // because its data contains %SystemRoot%. The last row is the odd one: it goes to the user's
    // own list, with the class id as the value's name and the handler's name as its data.
    const Row rows[] = {
        {HKEY_CLASSES_ROOT, &keys.classKey, nullptr, REG_SZ, &name},
        {HKEY_CLASSES_ROOT, &keys.classKey, u"AppID", REG_SZ, &appId},
        {HKEY_CLASSES_ROOT, &keys.serverKey, nullptr, REG_SZ, &modulePath},
        {HKEY_CLASSES_ROOT, &keys.serverKey, u"ThreadingModel", REG_SZ, &apartment},
        {HKEY_CLASSES_ROOT, &keys.appIdKey, u"DllSurrogate", REG_EXPAND_SZ, &surrogate},
        {HKEY_CLASSES_ROOT, &keys.shellexKey, nullptr, REG_SZ, &clsid},
        {HKEY_CURRENT_USER, &handlersKey, clsid.c_str(), REG_SZ, &handlerName},
    };
    for (const Row& row : rows) {
        hr = SetStringValue(row.root, *row.key, row.value, row.data, row.type, KEY_WRITE);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

PARDEEL_SHELL_EXPORT HRESULT DllUnregisterServer() {
    std::u16string modulePath;
    HRESULT hr = ModulePath(&modulePath);
    if (FAILED(hr))
        return hr;
    const Keys keys = FormatKeys();
    if (FAILED(keys.formatted))
        return keys.formatted;
    // serverKey is not in the list because it lies below classKey and goes with that tree.
    for (const std::u16string* key : {&keys.classKey, &keys.appIdKey, &keys.shellexKey}) {
        hr = DeleteTree(HKEY_CLASSES_ROOT, *key);
        if (FAILED(hr))
            return hr;
    }
    HKEY handlers = nullptr;
    LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, kPreviewHandlersKey, 0, KEY_WRITE, &handlers);
    // With no list of preview handlers there is no entry to take out, which counts as success.
    if (status == ERROR_FILE_NOT_FOUND)
        return S_OK;
    if (status != ERROR_SUCCESS)
        return StatusToHResult(status);
    const std::u16string clsid = GuidText(CLSID_PDFPreviewHandler);
    // The list is shared with other preview handlers, so only this class's value is deleted, never
    // the key.
    status = RegDeleteValueW(handlers, clsid.c_str());
    // Closed before status is examined, so the handle is released on the failing path as well.
    RegCloseKey(handlers);
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
        return StatusToHResult(status);
    return S_OK;
}
