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
    bool ReadBlock(void* buffer, FX_FILESIZE offset, size_t size) override {
        if (offset < 0)
            return false;
        uint8_t* out = static_cast<uint8_t*>(buffer);
        while (size > 0) {
            ssize_t n = pread(m_Fd, out, size, offset);
            if (n < 0 && errno == EINTR)
                continue;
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

std::unique_ptr<IFX_FileRead> FX_CreateFileRead(const char* utf8Path) {
    if (!utf8Path || !*utf8Path)
        return nullptr;
    int fd = open(utf8Path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st;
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
