/*
 * Wraps the engine's CFX_SafeFileWrite in a write-only QIODevice and adds helpers that write a
 * byte array or copy a file through it. The order of calls is open, then write or CopyFromFile,
 * then Commit or Cancel; m_File is set only between open and that end. Errors of the engine's
 * writer arrive as errno values and become the device's error string. RenameFile stands apart: it
 * is a plain rename call with no temporary file.
 */
#include "platform/system/safefile.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <QFile>

#include "engine/writer/fx_filewrite.h"

namespace {

QString Reason(int error) {
    // An error of 0 is reported as EIO, so that a failure never reads as "Success".
    return QString::fromLocal8Bit(strerror(error ? error : EIO));
}

void Tell(QString* out, const QString& reason) {
    if (out)
        *out = reason;
}

// Puts the file in place when it was written completely, else drops it; the reason of a failure
// (`reason`, or the file's own) goes to `error`.
bool Conclude(SafeFile& file, bool written, const QString& reason, QString* error) {
    if (written && file.Commit())
        return true;
    Tell(error, reason.isEmpty() ? file.errorString() : reason);
    file.Cancel();
    return false;
}

}  // namespace

SafeFile::SafeFile(const QString& path) : m_Path(path) {}

SafeFile::~SafeFile() {
    Cancel();
}

bool SafeFile::open(OpenMode mode) {
    // ReadWrite is refused as well, because it contains the ReadOnly bit.
    if (isOpen() || (mode & ReadOnly) || !(mode & WriteOnly) || (mode & (Append | NewOnly | ExistingOnly))) {
        setErrorString(QStringLiteral("a file written in place of another is only opened for writing"));
        return false;
    }
    if (m_Path.isEmpty()) {
        SetReason(ENOENT);
        return false;
    }
    auto file = std::make_unique<CFX_SafeFileWrite>(std::string(QFile::encodeName(m_Path).constData()));
    if (!file->IsOpen()) {
        SetReason(file->LastErrno());
        return false;
    }
    // Handed over only once the temporary file is open, so a failed open leaves m_File null.
    m_File = std::move(file);
    return QIODevice::open(mode | Unbuffered);
}

QString SafeFile::TemporaryPath() const {
    return m_File ? QFile::decodeName(m_File->TemporaryPath().c_str()) : QString();
}

size_t SafeFile::CopyFromFile(int fd, uint64_t offset, size_t size) {
    if (!m_File)
        return 0;
    const size_t copied = m_File->CopyFromFile(fd, offset, size);
    if (m_File->HasFailed())
        SetReason(m_File->LastErrno());
    return copied;
}

bool SafeFile::HasFailed() const {
    // Also true when nothing is open, hence after a successful Commit too; ask before committing.
    return !m_File || m_File->HasFailed();
}

bool SafeFile::Commit() {
    if (!m_File) {
        // A reason left by a failed open is kept; EBADF is set only where none was recorded.
        if (errorString().isEmpty() || errorString() == QLatin1String("Unknown error"))
            SetReason(EBADF);
        return false;
    }
    const bool ok = m_File->Commit();
    if (!ok)
        SetReason(m_File->LastErrno());
    // The writer goes whether or not the commit worked, so a second Commit returns false and
    // cannot retry.
    m_File.reset();
    QIODevice::close();
    return ok;
}

// Does nothing after Commit or an earlier Cancel, which lets the destructor call it in each case.
void SafeFile::Cancel() {
    if (m_File) {
        m_File->Abort();
        m_File.reset();
    }
    if (isOpen())
        QIODevice::close();
}

qint64 SafeFile::readData(char*, qint64) {
    return -1;
}

// All or nothing: returns the full size or -1, so callers compare the result with the length they
// passed.
qint64 SafeFile::writeData(const char* data, qint64 size) {
    if (!m_File)
        return -1;
    if (!m_File->WriteBlock(data, static_cast<size_t>(size))) {
        SetReason(m_File->LastErrno());
        return -1;
    }
    return size;
}

void SafeFile::SetReason(int error) {
    setErrorString(Reason(error));
}

bool WriteFileSafely(const QString& path, const QByteArray& bytes, QString* error) {
    SafeFile file(path);
    const bool written = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    return Conclude(file, written, QString(), error);
}

bool CopyFileSafely(const QString& source, const QString& target, QString* error) {
    // Opened before the target, so a missing source fails before a temporary file is made.
    const int fd = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        Tell(error, Reason(errno));
        return false;
    }
    SafeFile file(target);
    bool ok = file.open(QIODevice::WriteOnly);
    QString readFailure;
    uint64_t offset = 0;
    char buffer[1 << 16];
    // Each round offers the system up to 1 GiB; if nothing was copied, up to 64 KiB go through the
    // buffer. Zero copied may mean the end or an unsupported copy, so only a pread of 0 ends the
    // loop as complete. With no system copy and full reads, 150,000 bytes pass as 65,536, 65,536
    // and 18,928.
    while (ok) {
        // The system copies what it can; what it cannot goes through this process.
        const size_t copied = file.CopyFromFile(fd, offset, size_t(1) << 30);
        offset += copied;
        if (file.HasFailed()) {
            ok = false;
            break;
        }
        if (copied > 0)
            continue;
        const ssize_t n = ::pread(fd, buffer, sizeof(buffer), static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // Kept apart because the target's own error string knows nothing of a failed read.
            readFailure = Reason(errno);
            ok = false;
            break;
        }
        if (n == 0)
            break;
        ok = file.write(buffer, n) == n;
        offset += static_cast<uint64_t>(n);
    }
    ::close(fd);
    return Conclude(file, ok, readFailure, error);
}

bool RenameFile(const QString& from, const QString& to, QString* error) {
    // Both names must lie on one file system; otherwise rename fails with EXDEV.
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        Tell(error, Reason(errno));
        return false;
    }
    return true;
}
