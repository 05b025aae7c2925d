// The two shared-memory blocks through which the preview handler feeds the outside viewer,
// laid out to the byte (little-endian), and the names both sides give them. Shared by the
// handler library and any viewer built here.
#pragma once

#include <cstdint>
#include <memory>

#include <QString>

class QSharedMemory;

namespace PreviewBlocks {

// Control block: 112 bytes.
constexpr int kControlSize = 112;
constexpr int kUpdateFlag = 0;     // 1 byte, set by atomic exchange after the rectangle
constexpr int kParentWindow = 8;   // 8 bytes
constexpr int kKeyLength = 20;     // int32: UTF-16 code units of the document key
constexpr int kLeft = 24;          // int32 each: left, top, width, height
constexpr int kTop = 28;
constexpr int kWidth = 32;
constexpr int kHeight = 36;
constexpr int kDocumentKey = 40;   // UTF-16, no terminator, at most 24 code units
constexpr int kMaxKeyUnits = 24;
constexpr int kViewerWindow = 104;  // 8 bytes, written by the viewer

// Document block: document size plus this many bytes.
constexpr int kDocumentOverhead = 1032;
constexpr int kReadyFlag = 0;     // 1 byte, set by atomic exchange after the copy
constexpr int kDocumentSize = 4;  // uint32
constexpr int kDocumentBytes = 64;

// The handler refuses documents above this size: the block must fit the size field and the
// memory of the host.
constexpr uint64_t kMaxDocumentBytes = uint64_t(1) << 30;

// "JXV_Preview<pid>" and "JXV_Preview<pid>doc": the names held inside the blocks.
QString ControlBlockName(qint64 processId);
QString DocumentBlockName(qint64 processId);
// The native key of a block: "<private runtime folder>/<name>", an absolute path; empty when
// the user has no private runtime folder.
QString NativeKey(const QString& blockName);

// Creates and attaches a block under a native key. Blocks are named after a new process id, so
// one already there was left by an ended process and is replaced; a block under the same system
// key that someone still uses is left alone and another key file is taken. Null when the block
// cannot be made; its key file is then removed.
std::unique_ptr<QSharedMemory> CreateBlock(const QString& nativeKey, int size);

// Flags are set with a full barrier after every field they guard.
void SetFlag(void* block, int offset);
uint8_t ReadFlag(const void* block, int offset);
void PutInt32(void* block, int offset, int32_t value);
int32_t GetInt32(const void* block, int offset);
void PutUInt64(void* block, int offset, uint64_t value);
uint64_t GetUInt64(const void* block, int offset);

}  // namespace PreviewBlocks
