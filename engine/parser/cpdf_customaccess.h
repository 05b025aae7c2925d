// Reading a document through a caller-supplied block reader.
#pragma once

#include "engine/core/fx_stream.h"

#ifndef PARDEEL_FPDF_FILEACCESS_DEFINED
#define PARDEEL_FPDF_FILEACCESS_DEFINED
// The file-access record of the C API: the file length and a block reader returning 1 on
// success and 0 on failure.
typedef struct FPDF_FILEACCESS_ {
    unsigned long m_FileLen;
    int (*m_GetBlock)(void* param, unsigned long position, unsigned char* pBuf, unsigned long size);
    void* m_Param;
} FPDF_FILEACCESS;
#endif

class CPDF_CustomAccess final : public IFX_FileRead {
public:
    // The record is copied; the caller keeps m_Param valid while the reader lives.
    explicit CPDF_CustomAccess(const FPDF_FILEACCESS* access);
    FX_FILESIZE GetSize() override;
    bool ReadBlock(void* buffer, FX_FILESIZE offset, size_t size) override;

private:
    FPDF_FILEACCESS m_Access;
};
