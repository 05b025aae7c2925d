// Scalar types shared by the whole engine and the program's signal signatures.
#pragma once

#include <cstddef>
#include <cstdint>

typedef uint32_t FX_DWORD;
typedef int FX_BOOL;
typedef int FPDF_BOOL;
typedef unsigned int FX_UINT;
typedef uint16_t FX_WORD;
typedef uint8_t FX_BYTE;
typedef const char* FX_LPCSTR;
typedef const wchar_t* FX_LPCWSTR;
typedef int64_t FX_FILESIZE;
typedef int FX_STRSIZE;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// Registers the engine's scalar typedefs and value types (CFX_FloatRect, …) with Qt's
// meta-type system so that they can travel through queued signal connections. Idempotent.
void FX_RegisterMetaTypes();
