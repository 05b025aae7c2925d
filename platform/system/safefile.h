#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <cstdint>
#include <memory>

class CFX_SafeFileWrite;

// Every file the program writes in place of another goes through here. The bytes go to a new
// temporary file beside the target; Commit() syncs it to the disk and renames it over the target
// in one step. The new file keeps the target's permissions (a new target gets those of any new
// file); a target that is a symbolic link keeps the link and the file it leads to is replaced. An
// existing target this process may not write is refused. A failure at any step (the folder does
// not take new files, the disk is full, the rename fails) leaves the target exactly as it was,
// and errorString() tells why. The engine's CFX_SafeFileWrite does the work, so the application
// and the engine follow one set of rules.
//
// Only WriteOnly opens are accepted. Destroying the file without Commit() drops what was written.
class SafeFile : public QIODevice {
public:
    explicit SafeFile(const QString& path);
    ~SafeFile() override;
    SafeFile(const SafeFile&) = delete;
    SafeFile& operator=(const SafeFile&) = delete;

    bool open(OpenMode mode) override;
    bool isSequential() const override { return true; }

    // The target as given.
    QString fileName() const { return m_Path; }
    // The temporary file Commit() puts in place, for writers that open a path themselves; they
    // write that file in place and must not replace it. Empty when not open.
    QString TemporaryPath() const;
    // Copies up to `size` bytes of the open file `fd` from `offset` inside the system and returns
    // how many were copied; the caller writes the rest.
    size_t CopyFromFile(int fd, uint64_t offset, size_t size);
    bool HasFailed() const;

    // Puts the file in place; false (with the reason in errorString()) when a write failed or
    // the file could not replace the target, which is then unchanged. Closes the device.
    bool Commit();
    // Drops what was written; the target stays as it was.
    void Cancel();

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    void SetReason(int error);

    QString m_Path;
    std::unique_ptr<CFX_SafeFileWrite> m_File;
};

// Writes `bytes` in place of the file at `path` through SafeFile. On failure the target is
// untouched and `error`, when given, holds the system's reason.
bool WriteFileSafely(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// Copies the file `source` in place of `target` through SafeFile (a backup copy); the same
// guarantees as WriteFileSafely.
bool CopyFileSafely(const QString& source, const QString& target, QString* error = nullptr);

// Gives the file `from` the name `to` in one step, replacing a file of that name; on failure both
// stay as they were and `error` holds the reason.
bool RenameFile(const QString& from, const QString& to, QString* error = nullptr);
