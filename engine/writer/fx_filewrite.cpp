#include "engine/writer/fx_filewrite.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

bool CFX_IFileWrite::WriteBlock(const void* data, size_t size) {
    if (!m_pRecord || !m_pRecord->WriteBlock)
        return false;
    const char* p = static_cast<const char*>(data);
    // The record takes an unsigned long; split anything larger into pieces it can hold.
    while (size > 0) {
        unsigned long chunk = static_cast<unsigned long>(size > (1u << 30) ? (1u << 30) : size);
        if (m_pRecord->WriteBlock(m_pRecord, p, chunk) == 0)
            return false;
        p += chunk;
        size -= chunk;
    }
    return true;
}

size_t CFX_IFileWrite::CopyFromFile(int fd, uint64_t offset, size_t size) {
    if (!m_pRecord || !m_pRecord->CopyFromFile)
        return 0;
    const unsigned long long copied = m_pRecord->CopyFromFile(m_pRecord, fd, offset, size);
    return copied > size ? size : static_cast<size_t>(copied);
}

bool CFX_MemoryFileWrite::WriteBlock(const void* data, size_t size) {
    m_Data.append(static_cast<const char*>(data), size);
    return true;
}

namespace {

// The path a chain of symbolic links leads to (the path itself when it is no link). A link to a
// file that does not exist yet leads to where that file would be.
std::string FollowLinks(const std::string& path) {
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current;
        std::vector<char> buf(4096);
        ssize_t n = readlink(current.c_str(), buf.data(), buf.size() - 1);
        if (n <= 0)
            return current;
        std::string next(buf.data(), static_cast<size_t>(n));
        if (next[0] != '/') {
            size_t slash = current.rfind('/');
            next = (slash == std::string::npos ? std::string() : current.substr(0, slash + 1)) + next;
        }
        current = next;
    }
    return current;
}

// Makes a rename in the folder of `path` durable. A folder that cannot be opened or synced
// (some file systems refuse) leaves the rename as the system keeps it.
void SyncFolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

CFX_SafeFileWrite::CFX_SafeFileWrite(const std::string& targetPath) : m_Target(FollowLinks(targetPath)) {
    if (m_Target.empty()) {
        m_Errno = ENOENT;
        return;
    }
    // A file the user protected against writing is not replaced behind that protection.
    if (::access(m_Target.c_str(), F_OK) == 0 && ::access(m_Target.c_str(), W_OK) != 0) {
        m_Errno = errno;
        return;
    }
    std::string tmpl = m_Target + ".XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    m_Fd = mkstemp(name.data());
    if (m_Fd < 0)
        m_Errno = errno;
    if (m_Fd >= 0) {
        m_TempPath.assign(name.data());
        // Keep the permissions a new file would get, instead of mkstemp's private 0600.
        mode_t mask = umask(0);
        umask(mask);
        struct stat st;
        if (stat(m_Target.c_str(), &st) == 0)
            fchmod(m_Fd, st.st_mode & 07777);
        else
            fchmod(m_Fd, 0666 & ~mask);
    }
}

CFX_SafeFileWrite::~CFX_SafeFileWrite() {
    Abort();
}

bool CFX_SafeFileWrite::WriteBlock(const void* data, size_t size) {
    if (m_Fd < 0 || m_bFailed)
        return false;
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(m_Fd, p, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            m_Errno = errno;
            m_bFailed = true;
            return false;
        }
        if (n == 0) {
            m_Errno = ENOSPC;
            m_bFailed = true;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

size_t CFX_SafeFileWrite::CopyFromFile(int fd, uint64_t offset, size_t size) {
    if (m_Fd < 0 || m_bFailed || fd < 0)
        return 0;
    loff_t from = static_cast<loff_t>(offset);
    size_t copied = 0;
    while (copied < size) {
        const size_t chunk = std::min<size_t>(size - copied, size_t(1) << 30);
        const ssize_t n = ::copy_file_range(fd, &from, m_Fd, nullptr, chunk, 0);
        if (n > 0) {
            copied += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // The end of the source, or a pair of files the system cannot copy between: the
        // caller writes the rest.
        if (n == 0 || errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
            errno == EBADF || errno == EPERM)
            break;
        m_Errno = errno;
        m_bFailed = true;
        break;
    }
    return copied;
}

bool CFX_SafeFileWrite::Commit() {
    if (m_Fd < 0)
        return false;
    bool ok = !m_bFailed && ::fsync(m_Fd) == 0;
    if (!ok && !m_Errno)
        m_Errno = errno;
    if (::close(m_Fd) != 0 && ok) {
        m_Errno = errno;
        ok = false;
    }
    m_Fd = -1;
    if (ok && ::rename(m_TempPath.c_str(), m_Target.c_str()) != 0) {
        m_Errno = errno;
        ok = false;
    }
    if (!ok)
        ::unlink(m_TempPath.c_str());
    m_TempPath.clear();
    if (ok)
        SyncFolderOf(m_Target);
    return ok;
}

void CFX_SafeFileWrite::Abort() {
    if (m_Fd >= 0) {
        ::close(m_Fd);
        m_Fd = -1;
    }
    if (!m_TempPath.empty()) {
        ::unlink(m_TempPath.c_str());
        m_TempPath.clear();
    }
}
