// Destinations of the writer's output: the block-write record handed in by callers, memory, and
// a file that replaces its target only after a complete write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The caller's block writer. WriteBlock returns non-zero when every byte was written.
// Complete, when set, is called once by the save entries after the last block with the save's
// result (non-zero on success), so that a writer can keep or drop what it wrote; its zero result
// fails the save (the output could not be put in place).
struct FPDF_FILEWRITE_ {
    int version;
    int (*WriteBlock)(struct FPDF_FILEWRITE_* self, const void* data, unsigned long size);
    int (*Complete)(struct FPDF_FILEWRITE_* self, int success) = nullptr;
    // CopyFromFile, when set, copies up to `size` bytes of the open file `fd` from `offset` to
    // the output and returns how many it copied; fewer (0 included) leaves the rest to
    // WriteBlock. A write failure fails the writer as a failed WriteBlock would.
    unsigned long long (*CopyFromFile)(struct FPDF_FILEWRITE_* self, int fd, unsigned long long offset,
                                       unsigned long long size) = nullptr;
};

// Sink of the writer. WriteBlock returns false on any failure, including a short write.
class IFX_FileWrite {
public:
    virtual ~IFX_FileWrite() = default;
    virtual bool WriteBlock(const void* data, size_t size) = 0;
    // Copies up to `size` bytes of the open file `fd` from `offset` into the output, file to
    // file, and returns how many were copied; the caller writes the rest with WriteBlock. Sinks
    // that cannot copy files copy nothing.
    virtual size_t CopyFromFile(int fd, uint64_t offset, size_t size) { return 0; }
};

// Passes blocks to a caller's record. A zero result of the callback fails the save.
class CFX_IFileWrite : public IFX_FileWrite {
public:
    explicit CFX_IFileWrite(FPDF_FILEWRITE_* record) : m_pRecord(record) {}
    bool WriteBlock(const void* data, size_t size) override;
    size_t CopyFromFile(int fd, uint64_t offset, size_t size) override;

private:
    FPDF_FILEWRITE_* m_pRecord;
};

// Collects the output in memory (tests, in-memory copies).
class CFX_MemoryFileWrite : public IFX_FileWrite {
public:
    bool WriteBlock(const void* data, size_t size) override;
    const std::string& GetData() const { return m_Data; }
    std::string TakeData() { return std::move(m_Data); }

private:
    std::string m_Data;
};

// Writes into a new temporary file beside the target (created exclusively; it gets the target's
// permissions, or those of a new file) and renames it over the target in Commit(), after the
// file's data reached the disk. Without a successful Commit the temporary file is removed and the
// target stays untouched. A target that is a symbolic link is followed: the file it points to is
// replaced and the link stays. An existing target this process may not write is refused (EACCES),
// as is a folder where no file can be created. The application's own writer (SafeFile in
// platform/system/safefile.h) is built on this one, so both keep the same rules.
class CFX_SafeFileWrite : public IFX_FileWrite {
public:
    explicit CFX_SafeFileWrite(const std::string& targetPath);
    ~CFX_SafeFileWrite() override;
    CFX_SafeFileWrite(const CFX_SafeFileWrite&) = delete;
    CFX_SafeFileWrite& operator=(const CFX_SafeFileWrite&) = delete;

    bool IsOpen() const { return m_Fd >= 0; }
    // The system's reason (errno) of the last failure: creating, writing or renaming; 0 if none.
    int LastErrno() const { return m_Errno; }
    // The file that Commit() replaces: the target, or the file a symbolic link target leads to.
    const std::string& ResolvedTarget() const { return m_Target; }
    // The temporary file Commit() puts in place, for writers that must open a path themselves
    // (they write it in place: replacing it would lose the permissions and the sync). Empty when
    // not open.
    const std::string& TemporaryPath() const { return m_TempPath; }
    bool WriteBlock(const void* data, size_t size) override;
    // Copies inside the kernel (no pass through this process); stops early, without failing,
    // where the system cannot copy between these files.
    size_t CopyFromFile(int fd, uint64_t offset, size_t size) override;
    bool HasFailed() const { return m_bFailed; }
    // Flushes, closes and renames the temporary file over the target. False when any write
    // failed or the rename did not succeed; the target is then unchanged.
    bool Commit();
    void Abort();

private:
    std::string m_Target;
    std::string m_TempPath;
    int m_Fd = -1;
    int m_Errno = 0;
    bool m_bFailed = false;
};
