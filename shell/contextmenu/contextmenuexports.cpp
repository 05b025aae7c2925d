// The server exports of the context-menu library.
#include "shell/contextmenu/filecontextmenuext.h"

namespace {

using namespace ShellServer;

const char16_t kHandlerName[] = u"0JxvShellExtContextMenuHandler.FileContextMenuExt";

// The registry paths of one registration, built once by FormatKeys for both DllRegisterServer and
// DllUnregisterServer, so that removal targets the keys that were written. The paths may be used
// only while formatted holds a success code.
struct Keys {
    std::u16string classKey;
    std::u16string serverKey;
    std::u16string handlerKey;
    HRESULT formatted = S_OK;
};

Keys FormatKeys() {
    Keys keys;
    const std::u16string clsid = GuidText(CLSID_FileContextMenuExt);
    const HRESULT results[] = {
        FormatKeyPath(&keys.classKey, u"CLSID\\%s", {clsid}),
        FormatKeyPath(&keys.serverKey, u"CLSID\\%s\\InprocServer32", {clsid}),
        FormatKeyPath(&keys.handlerKey, u"%s\\shellex\\ContextMenuHandlers\\%s", {u"*", kHandlerName}),
    };
    // Keeps the first failure; a later one does not replace it.
    for (HRESULT hr : results)
        if (FAILED(hr) && SUCCEEDED(keys.formatted))
            keys.formatted = hr;
    return keys;
}

}  // namespace

PARDEEL_SHELL_EXPORT HRESULT DllCanUnloadNow() {
    return CanUnloadNow();
}

// The factory template is handed over as a function pointer, so a factory is created only once the
// requested CLSID has matched.
PARDEEL_SHELL_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
    return GetClassObject(clsid, CLSID_FileContextMenuExt, &MakeClassFactory<FileContextMenuExt>, riid, object);
}

PARDEEL_SHELL_EXPORT HRESULT DllRegisterServer() {
    std::u16string modulePath;
    HRESULT hr = ModulePath(&modulePath);
    if (FAILED(hr))
        return hr;
    const Keys keys = FormatKeys();
    if (FAILED(keys.formatted))
        return keys.formatted;
    const std::u16string name = u"0JxvShellExtContextMenuHandler.FileContextMenuExt Class";
    const std::u16string apartment = u"Apartment";
    const std::u16string clsid = GuidText(CLSID_FileContextMenuExt);
    struct Row {
        const std::u16string* key;
        LPCWSTR value;
        const std::u16string* data;
    };
    // A null value name writes the key's default value. The handler key comes last: Explorer finds
    // the extension through it, and by then the class and its server path are in place. It lies
    // under "*", meaning files of every type, which is why Initialize has to filter by extension.
    const Row rows[] = {{&keys.classKey, nullptr, &name},
                        {&keys.serverKey, nullptr, &modulePath},
                        {&keys.serverKey, u"ThreadingModel", &apartment},
                        {&keys.handlerKey, nullptr, &clsid}};
    for (const Row& row : rows) {
        hr = SetStringValue(HKEY_CLASSES_ROOT, *row.key, row.value, row.data, REG_SZ, KEY_WRITE);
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
    // Takes serverKey along, since InprocServer32 lies beneath the class key; only the handler key
    // needs a deletion of its own.
    hr = DeleteTree(HKEY_CLASSES_ROOT, keys.classKey);
    if (FAILED(hr))
        return hr;
    return DeleteTree(HKEY_CLASSES_ROOT, keys.handlerKey);
}
