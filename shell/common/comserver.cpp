/*
 * Supplies the common parts of a COM server library: its module handle, the count that decides
 * whether it may unload, the class factory and registry helpers for registration. Loading the
 * library stores the handle, which the path functions later use. Objects and server locks share a
 * single count, and unloading is allowed only at zero. Registry status codes are turned into
 * HRESULTs for the callers.
 */
#include "shell/common/comserver.h"

#include "platform/win/winshell.h"

namespace ShellServer {

namespace {
// Atomic because objects may be created and released on several threads at once.
std::atomic<LONG> g_objectCount{0};
HMODULE g_module = nullptr;

// The library's entry point runs when the loader maps the library, as a Windows loader calls
// the entry point with DLL_PROCESS_ATTACH.
__attribute__((constructor)) void AttachLibrary() {
    // The function's own address identifies the module, so the handle is this library's and not
    // the host program's.
    DllMain(WinModuleOf(reinterpret_cast<const void*>(&AttachLibrary)), DLL_PROCESS_ATTACH, nullptr);
}
}  // namespace

HMODULE ModuleHandle() {
    return g_module;
}

BOOL DllMain(HMODULE module, DWORD reason, void*) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = module;
        // Thread start and exit notices are turned off, as DllMain acts on process attach alone.
        DisableThreadLibraryCalls(module);
    }
    return TRUE;
}

LONG ObjectCount() {
    return g_objectCount.load();
}

void IncrementObjectCount() {
    ++g_objectCount;
}

void DecrementObjectCount() {
    --g_objectCount;
}

HRESULT CanUnloadNow() {
    return g_objectCount.load() == 0 ? S_OK : S_FALSE;
}

HRESULT CClassFactory::QueryInterface(REFIID riid, void** object) {
    const QITAB table[] = {{&IID_IClassFactory, static_cast<IClassFactory*>(this)}};
    return QISearch(table, riid, object);
}

// The result is cleared first, so it is null when aggregation is refused.
HRESULT CClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** object) {
    if (object)
        *object = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    return m_creator(riid, object);
}

// A lock counts like a live object, so each TRUE needs a matching FALSE before CanUnloadNow can
// return S_OK.
HRESULT CClassFactory::LockServer(BOOL lock) {
    if (lock)
        IncrementObjectCount();
    else
        DecrementObjectCount();
    return S_OK;
}

HRESULT GetClassObject(REFCLSID requested, REFCLSID served, IClassFactory* (*makeFactory)(), REFIID riid,
                       void** object) {
    if (!IsEqualGUID(requested, served))
        return CLASS_E_CLASSNOTAVAILABLE;
    IClassFactory* factory = makeFactory();
    if (!factory)
        return E_OUTOFMEMORY;
    const HRESULT hr = factory->QueryInterface(riid, object);
    // Drops the creation reference: after a successful query the caller's own reference keeps the
    // factory alive, after a failed one the factory goes away.
    factory->Release();
    return hr;
}

// Success (0) maps to S_OK; an error such as 2 becomes 0x80070002.
HRESULT StatusToHResult(LSTATUS status) {
    return HRESULT_FROM_WIN32(status);
}

// The output is assigned even when formatting fails, so check the result before using the path.
HRESULT FormatKeyPath(std::u16string* out, LPCWSTR pattern, const std::vector<std::u16string>& args) {
    WCHAR buffer[kPathBuffer];
    const HRESULT hr = StringCchPrintfW(buffer, kPathBuffer, pattern, args);
    *out = buffer;
    return hr;
}

std::u16string GuidText(const GUID& guid) {
    return GuidToString(guid);
}

// A null text creates or opens the key without setting a value.
HRESULT SetStringValue(HKEY root, const std::u16string& keyPath, LPCWSTR valueName, const std::u16string* text,
                       DWORD type, REGSAM access) {
    HKEY key = nullptr;
    LSTATUS status = RegCreateKeyExW(root, keyPath.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr,
                                     &key, nullptr);
    if (status != ERROR_SUCCESS)
        return StatusToHResult(status);
    if (text) {
        // The registry size is in bytes and includes the terminator: "abc" takes (3 + 1) * 2 = 8.
        const DWORD bytes = DWORD((text->size() + 1) * sizeof(WCHAR));
        status = RegSetValueExW(key, valueName, 0, type, reinterpret_cast<const BYTE*>(text->c_str()), bytes);
    }
    RegCloseKey(key);
    return StatusToHResult(status);
}

HRESULT ModulePath(std::u16string* path) {
    std::vector<WCHAR> buffer(kPathBuffer);
    for (;;) {
        const DWORD n = GetModuleFileNameW(ModuleHandle(), buffer.data(), DWORD(buffer.size()));
        if (n == 0)
            return HRESULT_FROM_WIN32(LSTATUS(GetLastError()));
        // A result that fills the buffer may be cut short; the error code tells, and one retry
        // with 65536 characters follows.
        if (n < buffer.size() || GetLastError() != DWORD(ERROR_INSUFFICIENT_BUFFER)) {
            *path = std::u16string(buffer.data(), n);
            return S_OK;
        }
        if (buffer.size() >= 65536)
            return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
        buffer.resize(65536);
    }
}

HRESULT ModuleDirectory(std::u16string* folder) {
    std::u16string path;
    const HRESULT hr = ModulePath(&path);
    if (FAILED(hr))
        return hr;
    // Cuts before the last slash: "/opt/a/b.so" gives "/opt/a". A path with no slash gives an
    // empty folder and still succeeds.
    const size_t slash = path.find_last_of(u'/');
    *folder = slash == std::u16string::npos ? std::u16string() : path.substr(0, slash);
    return S_OK;
}

// Removes the key with everything below it; a key that does not exist is reported as a failure.
HRESULT DeleteTree(HKEY root, const std::u16string& keyPath) {
    return StatusToHResult(RegDeleteTreeW(root, keyPath.c_str()));
}

}  // namespace ShellServer
