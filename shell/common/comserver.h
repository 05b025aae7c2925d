// The frame every shell-extension library shares: its module handle, its object count, the
// class factories, the four server exports and the registry routines of self-registration.
// This code is linked into each library with hidden symbols, so every library keeps its own
// count and handle even when several are loaded into one process.
#pragma once

#include <atomic>
#include <new>
#include <string>
#include <vector>

#include "platform/win/cominterfaces.h"
#include "platform/win/winregistry.h"

#define PARDEEL_SHELL_EXPORT extern "C" __attribute__((visibility("default")))

namespace ShellServer {

// The library's handle, stored when it is attached to the process.
HMODULE ModuleHandle();
// The library's entry point: stores the handle on attach; TRUE for every reason.
BOOL DllMain(HMODULE module, DWORD reason, void* reserved);

// The process-wide count of factories, served objects and server locks of this library.
LONG ObjectCount();
void IncrementObjectCount();
void DecrementObjectCount();

// DllCanUnloadNow: S_OK when the count is 0, S_FALSE otherwise.
HRESULT CanUnloadNow();

// Counts an object's references; at 0 it deletes the object. Served objects derive from it
// (next to their interfaces) and hold the library's object count from construction to
// destruction.
class ServedObject {
public:
    ServedObject() { IncrementObjectCount(); }
    virtual ~ServedObject() { DecrementObjectCount(); }
    ServedObject(const ServedObject&) = delete;
    ServedObject& operator=(const ServedObject&) = delete;

protected:
    ULONG AddReference() { return ++m_references; }
    ULONG ReleaseReference() {
        const ULONG left = --m_references;
        if (left == 0)
            delete this;
        return left;
    }

private:
    std::atomic<ULONG> m_references{1};
};

// The factory of the context-menu and preview libraries: creates Served directly.
template <class Served>
class ClassFactory final : public ServedObject, public IClassFactory {
public:
    HRESULT QueryInterface(REFIID riid, void** object) override {
        const QITAB table[] = {{&IID_IClassFactory, static_cast<IClassFactory*>(this)}};
        return QISearch(table, riid, object);
    }
    ULONG AddRef() override { return AddReference(); }
    ULONG Release() override { return ReleaseReference(); }
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
        if (object)
            *object = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        Served* served = new (std::nothrow) Served();
        if (!served)
            return E_OUTOFMEMORY;
        const HRESULT hr = served->QueryInterface(riid, object);
        served->Release();
        return hr;
    }
    HRESULT LockServer(BOOL lock) override {
        if (lock)
            IncrementObjectCount();
        else
            DecrementObjectCount();
        return S_OK;
    }
};

// The thumbnail library's factory: creates through a stored creator.
using ObjectCreator = HRESULT (*)(REFIID riid, void** object);
class CClassFactory final : public ServedObject, public IClassFactory {
public:
    explicit CClassFactory(ObjectCreator creator) : m_creator(creator) {}
    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override { return AddReference(); }
    ULONG Release() override { return ReleaseReference(); }
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override;
    HRESULT LockServer(BOOL lock) override;

private:
    ObjectCreator m_creator;
};

// DllGetClassObject for a library serving one class: another CLSID gives
// CLASS_E_CLASSNOTAVAILABLE; otherwise a new factory is asked for the interface and released.
HRESULT GetClassObject(REFCLSID requested, REFCLSID served, IClassFactory* (*makeFactory)(), REFIID riid,
                       void** object);
template <class Served>
IClassFactory* MakeClassFactory() {
    return new (std::nothrow) ClassFactory<Served>();
}

// ---- Registry routines ----

constexpr size_t kPathBuffer = 260;

// A Win32 status as an HRESULT (positive values get the Win32 facility).
HRESULT StatusToHResult(LSTATUS status);
// Formats into a 260-character buffer: S_OK, or STRSAFE_E_INSUFFICIENT_BUFFER with the text
// cut to 259 characters.
HRESULT FormatKeyPath(std::u16string* out, LPCWSTR pattern, const std::vector<std::u16string>& args);
// The CLSID or AppID string of a GUID.
std::u16string GuidText(const GUID& guid);
// Creates the key with the access asked and, when text is given, stores it as a string value
// (REG_SZ or REG_EXPAND_SZ), its size counting the terminating null. The key is closed in every
// case; the first failure is returned.
HRESULT SetStringValue(HKEY root, const std::u16string& keyPath, LPCWSTR valueName, const std::u16string* text,
                       DWORD type, REGSAM access);
// The library's own file path; HRESULT_FROM_WIN32 of the error when it cannot be had. A path
// longer than the first buffer is read again into a larger one, never registered cut.
HRESULT ModulePath(std::u16string* path);
// The library's folder (its path without the file name and without a trailing separator).
HRESULT ModuleDirectory(std::u16string* folder);
// RegDeleteTreeW as an HRESULT.
HRESULT DeleteTree(HKEY root, const std::u16string& keyPath);

}  // namespace ShellServer
