// The server exports of the thumbnail library.
#include "shell/thumbnail/provider/pdfthumbprovider.h"

#include "platform/win/winshell.h"

namespace {

using namespace ShellServer;

// The classes this library serves, with the creator of each.
struct ClassEntry {
    // Held by address, so the table does not depend on when the other source file's constant gets
    // its value.
    const CLSID* clsid;
    ObjectCreator creator;
};
// DllGetClassObject serves whatever is listed here, but registration writes keys for the thumbnail
// provider alone; a further class needs its own rows there.
const ClassEntry kClasses[] = {{&CLSID_PDFThumbProvider, &PDFThumbProvider::CreateInstance}};

// The thumbnail-handler category of ".pdf" files.
const char16_t kThumbnailHandlerKey[] = u"Software\\Classes\\.pdf\\ShellEx\\{e357fccd-a995-4576-b01f-234630154e96}";

// Registration and removal both take the path from here, so they address the same key.
std::u16string ClassKey() {
    return u"Software\\Classes\\CLSID\\" + GuidText(CLSID_PDFThumbProvider);
}

}  // namespace

PARDEEL_SHELL_EXPORT HRESULT DllCanUnloadNow() {
    return CanUnloadNow();
}

PARDEEL_SHELL_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // The output is already null at this point, so an unknown class or a failed allocation leaves
    // no stale pointer with the caller.
    for (const ClassEntry& entry : kClasses) {
        if (!IsEqualGUID(clsid, *entry.clsid))
            continue;
        CClassFactory* factory = new (std::nothrow) CClassFactory(entry.creator);
        if (!factory)
            return E_OUTOFMEMORY;
        const HRESULT hr = factory->QueryInterface(riid, object);
        // Drops the local reference; if the query succeeded, the caller's own keeps the factory
        // alive.
        factory->Release();
        return hr;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

PARDEEL_SHELL_EXPORT HRESULT DllRegisterServer() {
    std::u16string modulePath;
    HRESULT hr = ModulePath(&modulePath);
    if (FAILED(hr))
        return hr;
    const std::u16string classKey = ClassKey();
    const std::u16string serverKey = classKey + u"\\InProcServer32";
    const std::u16string name = u"JXV PDF Thumbnail Handler";
    const std::u16string apartment = u"Apartment";
    const std::u16string clsidText = GuidText(CLSID_PDFThumbProvider);
    // Holds pointers only, so the strings must stay alive until the loop ends.
    struct Row {
        const std::u16string* key;
        LPCWSTR value;
        const std::u16string* data;
    };
    const std::u16string handlerKey = kThumbnailHandlerKey;
    // A null value name stands for the key's default value. The last row ties ".pdf" to the class
    // and comes after the rows describing that class, so the link is not written if one of those
    // fails.
    const Row rows[] = {{&classKey, nullptr, &name},
                        {&serverKey, nullptr, &modulePath},
                        {&serverKey, u"ThreadingModel", &apartment},
                        {&handlerKey, nullptr, &clsidText}};
    for (const Row& row : rows) {
        hr = SetStringValue(HKEY_CURRENT_USER, *row.key, row.value, row.data, REG_SZ, KEY_SET_VALUE);
        if (FAILED(hr))
            return hr;
    }
    // Sent once every row is in place, so the shell rereads its associations when they are
    // complete.
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
    return S_OK;
}

PARDEEL_SHELL_EXPORT HRESULT DllUnregisterServer() {
    // A key that is already gone counts as removed, so unregistering also succeeds after a partial
    // registration or a second time.
    const HRESULT missing = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    // Takes the server subkey along, as it lies below the class key.
    HRESULT hr = DeleteTree(HKEY_CURRENT_USER, ClassKey());
    if (FAILED(hr) && hr != missing)
        return hr;
    hr = DeleteTree(HKEY_CURRENT_USER, kThumbnailHandlerKey);
    if (FAILED(hr) && hr != missing)
        return hr;
    return S_OK;
}
