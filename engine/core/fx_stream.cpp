/*
 * Reads bytes from a descriptor or from caller memory through one interface, and keeps a spare
 * descriptor on a source file. Both readers take an absolute offset with each call and hold no
 * position, so calls may come in any order. FX_CreateFileRead passes its descriptor to FileRead,
 * which closes it, while CFX_SourceFile works on a duplicate and compares fstat results both when
 * attaching and when handing it out.
 */
#include "engine/core/fx_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

class FileRead final : public IFX_FileRead {
public:
    explicit FileRead(int fd) : m_Fd(fd) {}
    ~FileRead() override { close(m_Fd); }
    FX_FILESIZE GetSize() override {
        struct stat st;
        return fstat(m_Fd, &st) == 0 ? static_cast<FX_FILESIZE>(st.st_size) : 0;
    }
    int GetNativeHandle() const override { return m_Fd; }
    bool ReadBlock(void* buffer, FX_FILESIZE offset, size_t size) override {
        if (offset < 0)
            return false;
        uint8_t* out = static_cast<uint8_t*>(buffer);
        while (size > 0) {
            // pread may return fewer bytes than asked: for 4096 wanted and 1000 read, the loop
            // asks for 3096 more at offset + 1000.
            ssize_t n = pread(m_Fd, out, size, offset);
            if (n < 0 && errno == EINTR)
                continue;
            // Zero means end of file, so a range reaching past it fails, perhaps after part of the
            // buffer was filled.
            if (n <= 0)
                return false;
            out += n;
            offset += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }

private:
    int m_Fd;
};

class MemoryRead final : public IFX_FileRead {
public:
    MemoryRead(const void* data, size_t size) : m_pData(static_cast<const uint8_t*>(data)), m_Size(size) {}
    FX_FILESIZE GetSize() override { return static_cast<FX_FILESIZE>(m_Size); }
    bool ReadBlock(void* buffer, FX_FILESIZE offset, size_t size) override {
        // Compared with the space left, as offset + size could wrap. For 10 bytes, offset 8 with
        // size 3 fails (3 > 2), and offset 10 with size 0 succeeds.
        if (offset < 0 || static_cast<size_t>(offset) > m_Size || size > m_Size - static_cast<size_t>(offset))
            return false;
        if (size)
            memcpy(buffer, m_pData + offset, size);
        return true;
    }

private:
    const uint8_t* m_pData;
    size_t m_Size;
};

}  // namespace

bool CFX_SourceFile::Identity::operator==(const Identity& o) const {
    return dev == o.dev && ino == o.ino && size == o.size && mtimeSec == o.mtimeSec && mtimeNsec == o.mtimeNsec &&
           ctimeSec == o.ctimeSec && ctimeNsec == o.ctimeNsec;
}

CFX_SourceFile::~CFX_SourceFile() {
    if (m_Fd >= 0)
        close(m_Fd);
}

bool CFX_SourceFile::ReadIdentity(int fd, Identity* out) {
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    out->dev = static_cast<uint64_t>(st.st_dev);
    out->ino = static_cast<uint64_t>(st.st_ino);
    out->size = static_cast<uint64_t>(st.st_size);
    out->mtimeSec = st.st_mtim.tv_sec;
    out->mtimeNsec = st.st_mtim.tv_nsec;
    out->ctimeSec = st.st_ctim.tv_sec;
    out->ctimeNsec = st.st_ctim.tv_nsec;
    return true;
}

void CFX_SourceFile::Attach(int fd, const Identity& before, uint64_t size) {
    // The old handle goes first, so a refused Attach leaves none.
    if (m_Fd >= 0) {
        close(m_Fd);
        m_Fd = -1;
    }
    Identity now;
    if (!ReadIdentity(fd, &now) || !(now == before) || now.size != size)
        return;
    // The caller's fd stays its own to close. If duplication fails, m_Fd is -1, which means no
    // handle.
    m_Fd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    m_Identity = now;
}

int CFX_SourceFile::UnchangedHandle() const {
    Identity now;
    return m_Fd >= 0 && ReadIdentity(m_Fd, &now) && now == m_Identity ? m_Fd : -1;
}

std::unique_ptr<IFX_FileRead> FX_CreateFileRead(const char* utf8Path) {
    if (!utf8Path || !*utf8Path)
        return nullptr;
    int fd = open(utf8Path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st;
    // Opening a directory read-only succeeds, so the file type needs its own check.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return nullptr;
    }
    return std::make_unique<FileRead>(fd);
}

std::unique_ptr<IFX_FileRead> FX_CreateMemoryRead(const void* data, size_t size) {
    if (!data && size)
        return nullptr;
    return std::make_unique<MemoryRead>(data, size);
}
