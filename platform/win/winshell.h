// Small stand-ins for what the shell extensions take from Windows: menus, drop lists in data
// objects, streams, bitmaps, module paths, process start and end, window moves, the shell's
// change notification and the interface language. Each keeps just enough state for a test to
// see what a host would have seen, and the ones that reach the system (processes, module
// paths) do the real thing here.
//
// This layer is one shared library, so a test and the libraries it loads share its state.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>

#include "platform/win/cominterfaces.h"

// ---- Bounded string functions (the semantics of StringCchCopyW and StringCchPrintfW) ----

// Copies source into a buffer of size characters. S_OK; STRSAFE_E_INSUFFICIENT_BUFFER with the
// text cut to size - 1 characters and terminated; E_INVALIDARG for a size of 0 (nothing written).
HRESULT StringCchCopyW(WCHAR* buffer, size_t size, LPCWSTR source);
// Formats a pattern whose only conversions are "%s" (the arguments in order) and "%%".
HRESULT StringCchPrintfW(WCHAR* buffer, size_t size, LPCWSTR pattern, const std::vector<std::u16string>& args);
size_t WideLength(LPCWSTR text);

// ---- Menus ----

constexpr UINT MIIM_STATE = 0x1;
constexpr UINT MIIM_ID = 0x2;
constexpr UINT MIIM_TYPE = 0x10;
constexpr UINT MIIM_STRING = 0x40;
constexpr UINT MIIM_BITMAP = 0x80;
constexpr UINT MIIM_FTYPE = 0x100;
constexpr UINT MFT_STRING = 0x0;
constexpr UINT MFT_SEPARATOR = 0x800;
constexpr UINT MFS_ENABLED = 0x0;

struct MENUITEMINFOW {
    UINT cbSize;
    UINT fMask;
    UINT fType;
    UINT fState;
    UINT wID;
    HMENU hSubMenu;
    HBITMAP hbmpChecked;
    HBITMAP hbmpUnchecked;
    uintptr_t dwItemData;
    LPWSTR dwTypeData;
    UINT cch;
    HBITMAP hbmpItem;
};

// A menu records every insertion; failAtInsertion makes that insertion (counted from 0) fail
// with failError as the last error.
struct WinMenu {
    struct Item {
        UINT mask = 0;
        UINT type = 0;
        UINT state = 0;
        UINT id = 0;
        std::u16string text;
        HBITMAP bitmap = nullptr;
    };
    std::vector<Item> items;
    int insertions = 0;
    int failAtInsertion = -1;
    DWORD failError = ERROR_NOT_ENOUGH_MEMORY;
};
BOOL InsertMenuItemW(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOW* info);

// ---- Bitmaps ----

// 32 bits per pixel, bytes blue, green, red, alpha; rows top to bottom.
struct WinBitmap {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};
HBITMAP WinCreateBitmap(int width, int height, const uint32_t* pixels, int stride);
// Frees a bitmap made here; false for null.
BOOL DeleteObject(HBITMAP bitmap);
// Bitmaps made and not yet deleted, across the process.
int WinLiveBitmapCount();
// A bitmap from an image resource of the calling library (a Qt resource path); null when it
// cannot be loaded.
HBITMAP WinLoadBitmapResource(const QString& resourcePath);

// ---- Drop lists and data objects ----

// The global memory behind CF_HDROP: the paths of the selection.
struct WinDropFiles {
    std::vector<std::u16string> paths;
    int locks = 0;
    bool failLock = false;
};
// Locks return the memory (null when locking fails); unlocks return whether it is still locked.
void* GlobalLock(HGLOBAL memory);
BOOL GlobalUnlock(HGLOBAL memory);
// index 0xFFFFFFFF gives the count; otherwise the path copied into buffer (size characters,
// cut to fit) and its length, 0 for an index out of range.
UINT DragQueryFileW(HGLOBAL drop, UINT index, WCHAR* buffer, UINT size);
void ReleaseStgMedium(STGMEDIUM* medium);

// A data object that hands out a copy of its path list as CF_HDROP, or fails GetData.
class WinDropDataObject final : public IDataObject {
public:
    explicit WinDropDataObject(std::vector<std::u16string> paths) : m_paths(std::move(paths)) {}
    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override;
    HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT QueryGetData(FORMATETC*) override { return E_NOTIMPL; }
    HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    HRESULT SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
    HRESULT DUnadvise(DWORD) override { return E_NOTIMPL; }
    HRESULT EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }

    bool failGetData = false;
    bool failLock = false;
    int mediaReleased() const { return m_released; }

private:
    friend void ReleaseStgMedium(STGMEDIUM* medium);
    std::atomic<ULONG> m_refs{1};
    std::vector<std::u16string> m_paths;
    int m_released = 0;
};

// ---- Streams ----

// A stream over bytes in memory or a file, with injectable failures: Stat, Seek or Read can
// fail, Read can fail from a given position on, and Stat can claim another size. Counts its
// references so tests see what was released.
class WinTestStream final : public IStream {
public:
    static WinTestStream* FromBytes(std::string bytes);
    // Null when the file cannot be read.
    static WinTestStream* FromFile(const QString& path);

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT Read(void* buffer, ULONG size, ULONG* read) override;
    HRESULT Write(const void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override;
    HRESULT SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT Commit(DWORD) override { return E_NOTIMPL; }
    HRESULT Revert() override { return E_NOTIMPL; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT Stat(STATSTG* stat, DWORD flag) override;
    HRESULT Clone(IStream**) override { return E_NOTIMPL; }

    ULONG references() const { return m_refs.load(); }

    bool failStat = false;
    bool failSeek = false;
    bool failRead = false;
    // Reads that start at or beyond this position fail (-1: never).
    int64_t failReadFrom = -1;
    // Reads hand out at most this many bytes each (0: all asked for), as streams over pipes do.
    ULONG readChunk = 0;
    // The size Stat reports instead of the real one (-1: the real one).
    int64_t claimedSize = -1;

private:
    explicit WinTestStream(std::string bytes) : m_bytes(std::move(bytes)) {}
    std::atomic<ULONG> m_refs{1};
    std::string m_bytes;
    uint64_t m_position = 0;
    std::mutex m_mutex;
};

// ---- Module paths and entry points ----

constexpr DWORD DLL_PROCESS_ATTACH = 1;
constexpr DWORD DLL_PROCESS_DETACH = 0;
// The handle of the library holding address (its load address).
HMODULE WinModuleOf(const void* address);
// The module's file path in UTF-16 into a buffer of size characters: the length written, or
// size with the path cut and terminated and ERROR_INSUFFICIENT_BUFFER as the last error; 0
// when the module is unknown (or WinFailModulePath is on).
DWORD GetModuleFileNameW(HMODULE module, WCHAR* buffer, DWORD size);
void WinFailModulePath(bool fail);
BOOL DisableThreadLibraryCalls(HMODULE module);

// ---- Processes ----

// Starts a program with an argument list (no shell); the process id, 0 when it did not start.
using WinProcessLauncher = std::function<int64_t(const QString& program, const QStringList& arguments)>;
// The launcher in use (by default: a detached process with the caller's environment and
// folder); an empty one restores the default.
void WinSetProcessLauncher(WinProcessLauncher launcher);
int64_t WinStartProcess(const QString& program, const QStringList& arguments);
// Ends a process started through WinStartProcess and waits (bounded) until it is gone.
BOOL WinTerminateProcess(int64_t processId, DWORD exitCode);

// ---- Windows, focus and shell notifications ----

constexpr UINT SWP_NOACTIVATE = 0x0010;
struct WinWindowMove {
    HWND window;
    HWND insertAfter;
    int x, y, width, height;
    UINT flags;
};
// Moves are recorded here; there is no window system behind these handles.
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);
std::vector<WinWindowMove> WinWindowMoves();
void WinClearWindowMoves();
HWND GetFocus();
void WinSetFocusWindow(HWND window);

constexpr LONG SHCNE_ASSOCCHANGED = 0x08000000;
constexpr UINT SHCNF_IDLIST = 0x0000;
void SHChangeNotify(LONG event, UINT flags, const void* item1, const void* item2);
// Association-change notifications sent so far.
int WinShellNotificationCount();

// ---- Interface language ----

// The two-letter code of the user's interface language: the first entry of LANGUAGE, else
// the system locale; "en" when neither gives one.
QString WinUserInterfaceLanguage();
