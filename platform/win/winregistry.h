// A registry in place of the Windows one, with its calls and Win32 status codes: predefined
// roots, keys whose names compare without regard to case, typed values. The store lives in
// memory (tests) or in a file of our own that every change rewrites (an "installed" view).
#pragma once

#include <QString>
#include <QStringList>

#include "platform/win/wintypes.h"

extern HKEY const HKEY_CLASSES_ROOT;
extern HKEY const HKEY_CURRENT_USER;
extern HKEY const HKEY_LOCAL_MACHINE;

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;
constexpr DWORD RRF_RT_REG_SZ = 0x00000002;
constexpr DWORD RRF_RT_REG_EXPAND_SZ = 0x00000004;

LSTATUS RegCreateKeyExW(HKEY root, LPCWSTR subKey, DWORD reserved, LPWSTR className, DWORD options, REGSAM access,
                        void* security, HKEY* result, DWORD* disposition);
LSTATUS RegOpenKeyExW(HKEY root, LPCWSTR subKey, DWORD options, REGSAM access, HKEY* result);
LSTATUS RegCloseKey(HKEY key);
// name null or empty: the default value. size in bytes.
LSTATUS RegSetValueExW(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
// Copies the value; ERROR_MORE_DATA (size set to the need) when the buffer is too small.
LSTATUS RegQueryValueExW(HKEY key, LPCWSTR name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size);
// RegGetValueW restricted by flags to string types; strings come back terminated.
LSTATUS RegGetValueW(HKEY root, LPCWSTR subKey, LPCWSTR value, DWORD flags, DWORD* type, void* data, DWORD* size);
LSTATUS RegDeleteTreeW(HKEY root, LPCWSTR subKey);
LSTATUS RegDeleteValueW(HKEY key, LPCWSTR name);

// The store behind the calls.
namespace WinRegistry {
// An empty store in memory (tests).
void UseMemory();
// The store kept in this file: read now (a missing file is an empty store), rewritten on
// every change.
bool UseFile(const QString& path);
// Calls that change the store fail with ERROR_ACCESS_DENIED while this is on.
void SetReadOnly(bool readOnly);
// Every value as "ROOT\key\path|name|type|data" lines in key order, for tests and the file.
QStringList Dump();
// Whether the key exists (root names "HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE").
bool KeyExists(const QString& root, const QString& path);
// A string value, or a null string when missing.
QString StringValue(const QString& root, const QString& path, const QString& name);
}  // namespace WinRegistry
