#include "shell/previewhandler/previewblocks.h"

#include <cstring>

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

}  // namespace PreviewBlocks
