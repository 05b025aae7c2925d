// COM interfaces the shell extensions serve or use, with their methods in the order of the
// Windows declarations (so a table of function pointers lines up with what a host expects) and
// their interface identifiers.
#pragma once

#include "platform/win/wintypes.h"

// Declared here and defined once in wincom.cpp. QISearch compares identifiers by content, so a
// caller's own copy of an IID matches as well as these objects do.
extern const IID IID_IUnknown;
extern const IID IID_IClassFactory;
extern const IID IID_ISequentialStream;
extern const IID IID_IStream;
extern const IID IID_IDataObject;
extern const IID IID_IInitializeWithStream;
extern const IID IID_IThumbnailProvider;
extern const IID IID_IShellExtInit;
extern const IID IID_IContextMenu;
extern const IID IID_IPreviewHandler;
extern const IID IID_IPreviewHandlerVisuals;
extern const IID IID_IPreviewHandlerFrame;
extern const IID IID_IOleWindow;
extern const IID IID_IObjectWithSite;

// These three methods take the first three slots of the function table of every interface below.
// Adding, removing or reordering a virtual method here would shift all the slots after it.
struct IUnknown {
    virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    // Protected, so deleting through an interface pointer does not compile and lifetime stays with
    // Release. It is not virtual either: a virtual destructor would take slots in the function
    // table and move the methods declared after it. The derived interfaces repeat the pattern for
    // the same reason.
    ~IUnknown() = default;
};

// In CreateInstance, outer is the controlling object when the new one is aggregated, and null
// otherwise. LockServer counts locks that keep the library loaded between creations.
struct IClassFactory : IUnknown {
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) = 0;
    virtual HRESULT LockServer(BOOL lock) = 0;

protected:
    ~IClassFactory() = default;
};

// Streams.
union LARGE_INTEGER {
    // Signed, because Seek may move backwards. Sizes and absolute positions use the unsigned
    // ULARGE_INTEGER instead.
    int64_t QuadPart;
};
union ULARGE_INTEGER {
    uint64_t QuadPart;
};
// The point a Seek move is counted from. In a stream of 1000 bytes, a move of -22 from
// STREAM_SEEK_END lands at 978.
constexpr DWORD STREAM_SEEK_SET = 0;
constexpr DWORD STREAM_SEEK_CUR = 1;
constexpr DWORD STREAM_SEEK_END = 2;
constexpr DWORD STATFLAG_DEFAULT = 0;
// Asks Stat to leave pwcsName out, which spares the caller freeing a string.
constexpr DWORD STATFLAG_NONAME = 1;
constexpr DWORD STGTY_STREAM = 2;
constexpr DWORD STGM_READ = 0;
// Filled by IStream::Stat. When a name is returned, it is allocated for the caller, who must free
// it. Each of the three times is one 64-bit integer, the size of a FILETIME.
struct STATSTG {
    LPWSTR pwcsName;
    DWORD type;
    ULARGE_INTEGER cbSize;
    uint64_t mtime;
    uint64_t ctime;
    uint64_t atime;
    DWORD grfMode;
    DWORD grfLocksSupported;
    CLSID clsid;
    DWORD grfStateBits;
    DWORD reserved;
};

struct ISequentialStream : IUnknown {
    // A read may deliver fewer bytes than asked for, above all at the end of the stream, so the
    // count in read decides how much of the buffer is valid.
    virtual HRESULT Read(void* buffer, ULONG size, ULONG* read) = 0;
    virtual HRESULT Write(const void* buffer, ULONG size, ULONG* written) = 0;

protected:
    ~ISequentialStream() = default;
};

// The stream methods follow the inherited ones in the table: three from IUnknown, then Read and
// Write, which puts Seek in the sixth slot.
struct IStream : ISequentialStream {
    virtual HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) = 0;
    virtual HRESULT SetSize(ULARGE_INTEGER newSize) = 0;
    virtual HRESULT CopyTo(IStream* target, ULARGE_INTEGER size, ULARGE_INTEGER* read, ULARGE_INTEGER* written) = 0;
    virtual HRESULT Commit(DWORD flags) = 0;
    virtual HRESULT Revert() = 0;
    virtual HRESULT LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER size, DWORD lockType) = 0;
    virtual HRESULT UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER size, DWORD lockType) = 0;
    virtual HRESULT Stat(STATSTG* stat, DWORD flag) = 0;
    virtual HRESULT Clone(IStream** copy) = 0;

protected:
    ~IStream() = default;
};

// Data objects: only the parts a context-menu extension reads (a drop list in global memory).
using CLIPFORMAT = WORD;
constexpr CLIPFORMAT CF_HDROP = 15;
constexpr DWORD DVASPECT_CONTENT = 1;
constexpr DWORD TYMED_HGLOBAL = 1;
using HGLOBAL = void*;
// Left incomplete, since only pointers to it are needed.
struct DVTARGETDEVICE;
// Describes the data wanted from an IDataObject. For a list of dropped files that is CF_HDROP, a
// null ptd, DVASPECT_CONTENT, an lindex of -1 (all of the data) and TYMED_HGLOBAL.
struct FORMATETC {
    CLIPFORMAT cfFormat;
    DVTARGETDEVICE* ptd;
    DWORD dwAspect;
    LONG lindex;
    DWORD tymed;
};
// The result of GetData. The hGlobal field has meaning only when tymed is TYMED_HGLOBAL. The
// receiver must release the medium; a pUnkForRelease that is not null says the release goes
// through that object.
struct STGMEDIUM {
    DWORD tymed;
    HGLOBAL hGlobal;
    IUnknown* pUnkForRelease;
};
struct IAdviseSink;
struct IEnumFORMATETC;
struct IEnumSTATDATA;

// The full method list is declared although few methods are used, because each one's position in
// the table counts. GetData hands back a medium it provides, while GetDataHere fills one the
// caller supplies.
struct IDataObject : IUnknown {
    virtual HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) = 0;
    virtual HRESULT GetDataHere(FORMATETC* format, STGMEDIUM* medium) = 0;
    virtual HRESULT QueryGetData(FORMATETC* format) = 0;
    virtual HRESULT GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) = 0;
    virtual HRESULT SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) = 0;
    virtual HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) = 0;
    virtual HRESULT DAdvise(FORMATETC* format, DWORD flags, IAdviseSink* sink, DWORD* connection) = 0;
    virtual HRESULT DUnadvise(DWORD connection) = 0;
    virtual HRESULT EnumDAdvise(IEnumSTATDATA** advises) = 0;

protected:
    ~IDataObject() = default;
};

// Shell extension interfaces.
struct IInitializeWithStream : IUnknown {
    // Comes before any request for a thumbnail or preview. An implementation that reads the stream
    // later must hold its own reference to it.
    virtual HRESULT Initialize(IStream* stream, DWORD mode) = 0;

protected:
    ~IInitializeWithStream() = default;
};

// Tells the host whether the bitmap's fourth channel is real transparency or should be ignored.
enum WTS_ALPHATYPE { WTSAT_UNKNOWN = 0, WTSAT_RGB = 1, WTSAT_ARGB = 2 };

struct IThumbnailProvider : IUnknown {
    // The bitmap should fit in a square of cx by cx pixels, and the caller becomes its owner.
    virtual HRESULT GetThumbnail(UINT cx, HBITMAP* bitmap, WTS_ALPHATYPE* alpha) = 0;

protected:
    ~IThumbnailProvider() = default;
};

struct ITEMIDLIST;
using PCIDLIST_ABSOLUTE = const ITEMIDLIST*;

struct IShellExtInit : IUnknown {
    // Runs before the menu is queried. The selected files arrive through data, so the extension
    // has to read or keep them here.
    virtual HRESULT Initialize(PCIDLIST_ABSOLUTE folder, IDataObject* data, HKEY programKey) = 0;

protected:
    ~IShellExtInit() = default;
};

constexpr UINT CMF_NORMAL = 0x0;
constexpr UINT CMF_DEFAULTONLY = 0x1;
// Each wide variant is the narrow one plus 4: GCS_HELPTEXTA is 1 and GCS_HELPTEXTW is 5.
// GetCommandString takes a CHAR buffer for both, so for the wide ones the buffer really holds wide
// characters.
constexpr UINT GCS_VERBA = 0x0;
constexpr UINT GCS_HELPTEXTA = 0x1;
constexpr UINT GCS_VALIDATEA = 0x2;
constexpr UINT GCS_VERBW = 0x4;
constexpr UINT GCS_HELPTEXTW = 0x5;
constexpr UINT GCS_VALIDATEW = 0x6;
constexpr DWORD CMIC_MASK_UNICODE = 0x4000;

struct CMINVOKECOMMANDINFO {
    DWORD cbSize;
    DWORD fMask;
    HWND hwnd;
    LPCSTR lpVerb;
    LPCSTR lpParameters;
    LPCSTR lpDirectory;
    int nShow;
    DWORD dwHotKey;
    HICON hIcon;
};
// Begins with the same fields in the same order as CMINVOKECOMMANDINFO, so InvokeCommand's
// argument can be read as this type. That holds only when cbSize covers the longer struct;
// CMIC_MASK_UNICODE in fMask then says that the wide strings count.
struct CMINVOKECOMMANDINFOEX {
    DWORD cbSize;
    DWORD fMask;
    HWND hwnd;
    LPCSTR lpVerb;
    LPCSTR lpParameters;
    LPCSTR lpDirectory;
    int nShow;
    DWORD dwHotKey;
    HICON hIcon;
    LPCSTR lpTitle;
    LPCWSTR lpVerbW;
    LPCWSTR lpParametersW;
    LPCWSTR lpDirectoryW;
    LPCWSTR lpTitleW;
    POINT ptInvoke;
};

// A verb pointer whose high bits are zero carries a command offset in its low word.
inline bool IsCommandOffset(const void* verb) {
    // Has to be tested before the verb is read as a string. The pointer value 2 shifts to 0 and is
    // an offset, and so is null, which stands for command 0.
    return (reinterpret_cast<uintptr_t>(verb) >> 16) == 0;
}
// Meaningful only after IsCommandOffset has said yes; for a real string pointer it would return a
// piece of the address.
inline UINT CommandOffset(const void* verb) {
    return static_cast<UINT>(reinterpret_cast<uintptr_t>(verb) & 0xFFFFu);
}

// Command identifiers lie between firstCommand and lastCommand, but InvokeCommand and
// GetCommandString receive offsets from firstCommand. QueryContextMenu reports success with the
// highest offset used plus one in the low word of its result.
struct IContextMenu : IUnknown {
    virtual HRESULT QueryContextMenu(HMENU menu, UINT index, UINT firstCommand, UINT lastCommand, UINT flags) = 0;
    virtual HRESULT InvokeCommand(CMINVOKECOMMANDINFO* info) = 0;
    virtual HRESULT GetCommandString(UINT_PTR command, UINT type, UINT* reserved, CHAR* name, UINT size) = 0;

protected:
    ~IContextMenu() = default;
};

struct LOGFONTW;

// The host gives the parent window and rectangle first, then calls DoPreview. Unload must let go
// of the content and the stream, as the same object may be initialised again.
struct IPreviewHandler : IUnknown {
    virtual HRESULT SetWindow(HWND parent, const RECT* rect) = 0;
    virtual HRESULT SetRect(const RECT* rect) = 0;
    virtual HRESULT DoPreview() = 0;
    virtual HRESULT Unload() = 0;
    virtual HRESULT SetFocus() = 0;
    virtual HRESULT QueryFocus(HWND* window) = 0;
    virtual HRESULT TranslateAccelerator(MSG* message) = 0;

protected:
    ~IPreviewHandler() = default;
};

struct IPreviewHandlerVisuals : IUnknown {
    virtual HRESULT SetBackgroundColor(COLORREF colour) = 0;
    virtual HRESULT SetFont(const LOGFONTW* font) = 0;
    virtual HRESULT SetTextColor(COLORREF colour) = 0;

protected:
    ~IPreviewHandlerVisuals() = default;
};

struct PREVIEWHANDLERFRAMEINFO {
    void* haccel;
    UINT cAccelEntries;
};

// A preview handler gets this from the site it was given through IObjectWithSite, and passes on
// the keys it does not handle itself.
struct IPreviewHandlerFrame : IUnknown {
    virtual HRESULT GetWindowContext(PREVIEWHANDLERFRAMEINFO* info) = 0;
    virtual HRESULT TranslateAccelerator(MSG* message) = 0;

protected:
    ~IPreviewHandlerFrame() = default;
};

struct IOleWindow : IUnknown {
    virtual HRESULT GetWindow(HWND* window) = 0;
    virtual HRESULT ContextSensitiveHelp(BOOL enterMode) = 0;

protected:
    ~IOleWindow() = default;
};

struct IObjectWithSite : IUnknown {
    // A new site replaces the old one, and null drops it. The object holds a reference to the site
    // for as long as it keeps it.
    virtual HRESULT SetSite(IUnknown* site) = 0;
    virtual HRESULT GetSite(REFIID riid, void** site) = 0;

protected:
    ~IObjectWithSite() = default;
};

// Table-driven QueryInterface: rows of (interface, this object's pointer for it). IUnknown is
// answered with the first row's pointer; a match is AddRef'ed; no match nulls the output and
// gives E_NOINTERFACE; a null output gives E_POINTER.
struct QITAB {
    const IID* piid;
    // Must be the object's pointer converted to the interface named by piid. A class with several
    // interfaces has a separate IUnknown part for each, and the wrong one would lead the caller
    // into another interface's function table.
    IUnknown* pointer;
};
HRESULT QISearch(const QITAB* table, size_t count, REFIID riid, void** result);
// Takes the row count from the array type, so it cannot drift from the table. It accepts real
// arrays only, not pointers.
template <size_t N>
HRESULT QISearch(const QITAB (&table)[N], REFIID riid, void** result) {
    return QISearch(table, N, riid, result);
}

// The exports every shell-extension library has, as a host resolves them.
using DllCanUnloadNowFn = HRESULT (*)();
using DllGetClassObjectFn = HRESULT (*)(REFCLSID clsid, REFIID riid, void** object);
using DllRegisterServerFn = HRESULT (*)();
using DllUnregisterServerFn = HRESULT (*)();
