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
    // The system's handle of the file read, or -1 for readers not backed by an open file.
    virtual int GetNativeHandle() const { return -1; }
};

// A handle kept on the file that loaded bytes were read from, with the file's identity at that
// time (device, inode, size, modification and change times), so that a writer can copy those
// bytes from file to file instead of from memory. The handle is offered only while the file
// still looks exactly as it did: any write, truncation or time reset changes the change time.
class CFX_SourceFile {
public:
    struct Identity {
        uint64_t dev = 0, ino = 0, size = 0;
        int64_t mtimeSec = 0, mtimeNsec = 0, ctimeSec = 0, ctimeNsec = 0;
        bool operator==(const Identity& o) const;
    };

    CFX_SourceFile() = default;
    ~CFX_SourceFile();
    CFX_SourceFile(const CFX_SourceFile&) = delete;
    CFX_SourceFile& operator=(const CFX_SourceFile&) = delete;

    // The identity of an open regular file; false when it cannot be read.
    static bool ReadIdentity(int fd, Identity* out);
    // Keeps a duplicate of `fd` when the file is still as `before` describes and holds `size`
    // bytes; otherwise keeps nothing.
    void Attach(int fd, const Identity& before, uint64_t size);
    // The kept handle when its file is unchanged since Attach, else -1.
    int UnchangedHandle() const;

private:
    int m_Fd = -1;
    Identity m_Identity;
};

// A reader over a file opened by path (UTF-8 on Linux); null when it cannot be opened.
std::unique_ptr<IFX_FileRead> FX_CreateFileRead(const char* utf8Path);
// A reader over bytes the caller keeps alive.
std::unique_ptr<IFX_FileRead> FX_CreateMemoryRead(const void* data, size_t size);
