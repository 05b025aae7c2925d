// Random-access readers of file bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/fx_system.h"

class IFX_FileRead {
public:
    virtual ~IFX_FileRead() = default;
    virtual FX_FILESIZE GetSize() = 0;
    // Reads exactly `size` bytes at `offset`; false on any failure or short read.
    virtual bool ReadBlock(void* buffer, FX_FILESIZE offset, size_t size) = 0;
};

// A reader over a file opened by path (UTF-8 on Linux); null when it cannot be opened.
std::unique_ptr<IFX_FileRead> FX_CreateFileRead(const char* utf8Path);
// A reader over bytes the caller keeps alive.
std::unique_ptr<IFX_FileRead> FX_CreateMemoryRead(const void* data, size_t size);
