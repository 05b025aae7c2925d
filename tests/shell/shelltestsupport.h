// Loading a shell-extension library the way its host does: dlopen (kept mapped after the last
// close, so reports of the sanitizers can name its code), the four exports by name,
// a factory from DllGetClassObject and an object from its CreateInstance.
#pragma once

#include <dlfcn.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include "platform/win/cominterfaces.h"

inline QString ShellModulePath(const char* name) {
    return (QString::fromUtf8(PARDEEL_BINARY_DIR) + QStringLiteral("/lib/")) + QLatin1String(name) + QStringLiteral(".so");
}

class ShellLibrary {
public:
    ShellLibrary() = default;
    explicit ShellLibrary(const QString& path) { Load(path); }
    ~ShellLibrary() {
        if (m_handle)
            dlclose(m_handle);
    }
    ShellLibrary(const ShellLibrary&) = delete;
    ShellLibrary& operator=(const ShellLibrary&) = delete;

    bool Load(const QString& path) {
        m_handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (!m_handle) {
            m_error = QString::fromLocal8Bit(dlerror());
            return false;
        }
        CanUnloadNow = reinterpret_cast<DllCanUnloadNowFn>(dlsym(m_handle, "DllCanUnloadNow"));
        GetClassObject = reinterpret_cast<DllGetClassObjectFn>(dlsym(m_handle, "DllGetClassObject"));
        RegisterServer = reinterpret_cast<DllRegisterServerFn>(dlsym(m_handle, "DllRegisterServer"));
        UnregisterServer = reinterpret_cast<DllUnregisterServerFn>(dlsym(m_handle, "DllUnregisterServer"));
        return IsLoaded();
    }
    bool IsLoaded() const { return m_handle && CanUnloadNow && GetClassObject && RegisterServer && UnregisterServer; }
    QString Error() const { return m_error; }

    // The factory for clsid, or null.
    IClassFactory* Factory(const CLSID& clsid) {
        void* factory = nullptr;
        if (FAILED(GetClassObject(clsid, IID_IClassFactory, &factory)))
            return nullptr;
        return static_cast<IClassFactory*>(factory);
    }
    // A new object asked for iid, or null; the factory is released again.
    template <class Interface>
    Interface* Create(const CLSID& clsid, const IID& iid) {
        IClassFactory* factory = Factory(clsid);
        if (!factory)
            return nullptr;
        void* object = nullptr;
        const HRESULT hr = factory->CreateInstance(nullptr, iid, &object);
        factory->Release();
        return SUCCEEDED(hr) ? static_cast<Interface*>(object) : nullptr;
    }

    DllCanUnloadNowFn CanUnloadNow = nullptr;
    DllGetClassObjectFn GetClassObject = nullptr;
    DllRegisterServerFn RegisterServer = nullptr;
    DllUnregisterServerFn UnregisterServer = nullptr;

private:
    void* m_handle = nullptr;
    QString m_error;
};

// Releases a COM pointer at the end of a scope.
template <class Interface>
class ComPtr {
public:
    explicit ComPtr(Interface* pointer = nullptr) : m_pointer(pointer) {}
    ~ComPtr() {
        if (m_pointer)
            m_pointer->Release();
    }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    Interface* operator->() const { return m_pointer; }
    Interface* get() const { return m_pointer; }
    explicit operator bool() const { return m_pointer != nullptr; }

private:
    Interface* m_pointer;
};

inline QString WideToQString(const std::u16string& text) {
    return QString::fromStdU16String(text);
}
