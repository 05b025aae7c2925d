#include "shell/previewhandler/previewblocks.h"

#include <cstring>
#include <memory>

#include <QFile>
#include <QSharedMemory>

#include "platform/system/tempfolder.h"

namespace PreviewBlocks {

QString ControlBlockName(qint64 processId) {
    return QStringLiteral("JXV_Preview") + QString::number(processId);
}

QString DocumentBlockName(qint64 processId) {
    return ControlBlockName(processId) + QStringLiteral("doc");
}

QString NativeKey(const QString& blockName) {
    const QString folder = PrivateRuntimeFolder();
    if (folder.isEmpty() || blockName.isEmpty() || blockName.contains(QLatin1Char('/')))
        return QString();
    return folder + QLatin1Char('/') + blockName;
}

void SetFlag(void* block, int offset) {
    __atomic_exchange_n(static_cast<uint8_t*>(block) + offset, uint8_t(1), __ATOMIC_SEQ_CST);
}

uint8_t ReadFlag(const void* block, int offset) {
    return __atomic_load_n(static_cast<const uint8_t*>(block) + offset, __ATOMIC_SEQ_CST);
}

// The blocks are little-endian, as this platform is.
void PutInt32(void* block, int offset, int32_t value) {
    std::memcpy(static_cast<uint8_t*>(block) + offset, &value, 4);
}

int32_t GetInt32(const void* block, int offset) {
    int32_t value;
    std::memcpy(&value, static_cast<const uint8_t*>(block) + offset, 4);
    return value;
}

void PutUInt64(void* block, int offset, uint64_t value) {
    std::memcpy(static_cast<uint8_t*>(block) + offset, &value, 8);
}

uint64_t GetUInt64(const void* block, int offset) {
    uint64_t value;
    std::memcpy(&value, static_cast<const uint8_t*>(block) + offset, 8);
    return value;
}

std::unique_ptr<QSharedMemory> CreateBlock(const QString& nativeKey, int size) {
    if (nativeKey.isEmpty())
        return nullptr;
    // Every try takes a new object: once a creation under a native key has failed, Qt's object
    // refuses to attach or create again.
    const auto tryCreate = [&](bool* taken) -> std::unique_ptr<QSharedMemory> {
        auto block = std::make_unique<QSharedMemory>();
        block->setNativeKey(nativeKey);
        if (block->create(size, QSharedMemory::ReadWrite))
            return block;
        *taken = block->error() == QSharedMemory::AlreadyExists;
        return nullptr;
    };
    QStringList parked;
    std::unique_ptr<QSharedMemory> made;
    for (int attempt = 0; attempt < 8 && !made; ++attempt) {
        bool taken = false;
        if ((made = tryCreate(&taken)) || !taken)
            break;
        // A block left under this key by a process that ended: attaching and detaching removes it
        // when nobody else is attached.
        {
            QSharedMemory left;
            left.setNativeKey(nativeKey);
            if (left.attach(QSharedMemory::ReadOnly))
                left.detach();
        }
        if ((made = tryCreate(&taken)) || !taken)
            break;
        // Someone still uses a block under this system key. Keys come from the key file's inode
        // number, so it may belong to another file altogether: set this file aside, keeping its
        // inode taken, and try again with a new file under the same name.
        const QString aside = nativeKey + QStringLiteral(".taken") + QString::number(attempt);
        if (!QFile::rename(nativeKey, aside))
            break;
        parked << aside;
    }
    for (const QString& aside : parked)
        QFile::remove(aside);
    // The key file is this block's alone; it never stays behind a block that was not made.
    if (!made)
        QFile::remove(nativeKey);
    return made;
}

}  // namespace PreviewBlocks
