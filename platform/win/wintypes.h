// The Windows types, status codes and GUIDs that the shell extensions are written against.
// Values are those of the Windows headers, so code and tests speak the same numbers as the
// hosts that load such libraries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

using HRESULT = int32_t;
using LSTATUS = int32_t;
using LONG = int32_t;
using ULONG = uint32_t;
using DWORD = uint32_t;
using UINT = unsigned int;
using BOOL = int;
using BYTE = uint8_t;
using WORD = uint16_t;
using UINT_PTR = uintptr_t;
using CHAR = char;
// Wide text is UTF-16, as on Windows: char16_t, not the 32-bit wchar_t of this platform.
using WCHAR = char16_t;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using LPSTR = char*;
using LPCSTR = const char*;
using COLORREF = DWORD;
using REGSAM = DWORD;

// Opaque handles. Windows and modules are plain addresses; menus and bitmaps point at the
// stand-ins of platform/win/winshell.h.
using HWND = void*;
using HMODULE = void*;
using HINSTANCE = void*;
using HICON = void*;
struct WinMenu;
struct WinBitmap;
using HMENU = WinMenu*;
using HBITMAP = WinBitmap*;
struct WinRegKey;
using HKEY = WinRegKey*;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#define PARDEEL_HR(x) static_cast<HRESULT>(static_cast<uint32_t>(x))
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = PARDEEL_HR(0x80004001u);
constexpr HRESULT E_NOINTERFACE = PARDEEL_HR(0x80004002u);
constexpr HRESULT E_POINTER = PARDEEL_HR(0x80004003u);
constexpr HRESULT E_ABORT = PARDEEL_HR(0x80004004u);
constexpr HRESULT E_FAIL = PARDEEL_HR(0x80004005u);
constexpr HRESULT E_UNEXPECTED = PARDEEL_HR(0x8000FFFFu);
constexpr HRESULT E_OUTOFMEMORY = PARDEEL_HR(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = PARDEEL_HR(0x80070057u);
constexpr HRESULT CLASS_E_NOAGGREGATION = PARDEEL_HR(0x80040110u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = PARDEEL_HR(0x80040111u);
constexpr HRESULT STRSAFE_E_INSUFFICIENT_BUFFER = PARDEEL_HR(0x8007007Au);

// Win32 status codes.
constexpr LSTATUS ERROR_SUCCESS = 0;
constexpr LSTATUS ERROR_FILE_NOT_FOUND = 2;
constexpr LSTATUS ERROR_ACCESS_DENIED = 5;
constexpr LSTATUS ERROR_INVALID_HANDLE = 6;
constexpr LSTATUS ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr LSTATUS ERROR_INVALID_PARAMETER = 87;
constexpr LSTATUS ERROR_INSUFFICIENT_BUFFER = 122;
constexpr LSTATUS ERROR_MORE_DATA = 234;
constexpr LSTATUS ERROR_KEY_DELETED = 1018;
constexpr LSTATUS ERROR_UNSUPPORTED_TYPE = 1630;

constexpr bool SUCCEEDED(HRESULT hr) {
    return hr >= 0;
}
constexpr bool FAILED(HRESULT hr) {
    return hr < 0;
}
// A positive Win32 status becomes an error HRESULT of the Win32 facility; 0 and negative
// values (already HRESULTs) pass unchanged.
constexpr HRESULT HRESULT_FROM_WIN32(LSTATUS status) {
    return status <= 0 ? status : PARDEEL_HR((static_cast<uint32_t>(status) & 0xFFFFu) | (7u << 16) | 0x80000000u);
}
constexpr HRESULT MAKE_HRESULT(uint32_t severity, uint32_t facility, uint32_t code) {
    return PARDEEL_HR((severity << 31) | (facility << 16) | code);
}
constexpr uint32_t SEVERITY_SUCCESS = 0;

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFIID = const GUID&;
using REFCLSID = const GUID&;

// All 16 bytes compared.
bool IsEqualGUID(const GUID& a, const GUID& b);
inline bool operator==(const GUID& a, const GUID& b) {
    return IsEqualGUID(a, b);
}
inline bool operator!=(const GUID& a, const GUID& b) {
    return !IsEqualGUID(a, b);
}
// The registry form: braces, upper-case hexadecimal, 38 characters.
std::u16string GuidToString(const GUID& guid);
// Reads the registry form (either case); false for anything else.
bool GuidFromString(const std::u16string& text, GUID* guid);

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
struct POINT {
    LONG x;
    LONG y;
};
struct MSG {
    HWND hwnd;
    UINT message;
    uintptr_t wParam;
    intptr_t lParam;
    DWORD time;
    POINT pt;
};

// The last-error value of the calling thread, as GetLastError keeps it.
DWORD GetLastError();
void SetLastError(DWORD error);
