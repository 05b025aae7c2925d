/*
 * Serves document reads by forwarding each range that lies within the stated file length to the
 * caller's block callback.
 */
#include "engine/parser/cpdf_customaccess.h"

#include <cstring>

CPDF_CustomAccess::CPDF_CustomAccess(const FPDF_FILEACCESS* access) {
    // A null record leaves everything zero, so the size is 0 and every read fails on the missing
    // callback.
    memset(&m_Access, 0, sizeof(m_Access));
    if (access)
        m_Access = *access;
}

FX_FILESIZE CPDF_CustomAccess::GetSize() {
    return static_cast<FX_FILESIZE>(m_Access.m_FileLen);
}

bool CPDF_CustomAccess::ReadBlock(void* buffer, FX_FILESIZE offset, size_t size) {
    if (!m_Access.m_GetBlock || offset < 0)
        return false;
    uint64_t end = static_cast<uint64_t>(offset) + size;
    if (end > m_Access.m_FileLen)
        return false;
    if (size == 0)
        return true;
    return m_Access.m_GetBlock(m_Access.m_Param, static_cast<unsigned long>(offset),
                               static_cast<unsigned char*>(buffer), static_cast<unsigned long>(size)) != 0;
}
