// A stand-in for the outside preview viewer, started by the preview handler from the handler
// library's folder. It plays the viewer's side of the blocks: waits for the control block named
// after its own process id, publishes a window handle at offset 104, reads the document block
// once it is flagged ready, and records every rectangle update, until it is terminated.
//
// What it sees goes to "<private runtime folder>/stubviewer-<pid>.log", a line at a time.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include <QByteArray>
#include <QFile>
#include <QSharedMemory>

#include "platform/system/tempfolder.h"
#include "shell/previewhandler/previewblocks.h"

using namespace PreviewBlocks;

namespace {

QFile g_log;

void Record(const QByteArray& line) {
    g_log.write(line + '\n');
    g_log.flush();
}

void Pause() {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

}  // namespace

int main() {
    const qint64 pid = getpid();
    g_log.setFileName(PrivateRuntimeFolder() + QStringLiteral("/stubviewer-%1.log").arg(pid));
    if (!g_log.open(QIODevice::WriteOnly | QIODevice::Append))
        return 1;
    Record("started " + QByteArray::number(pid));

    QSharedMemory control;
    control.setNativeKey(NativeKey(ControlBlockName(pid)));
    // Nobody feeds a viewer that waits longer than this.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (!control.attach(QSharedMemory::ReadWrite)) {
        if (std::chrono::steady_clock::now() > deadline)
            return 2;
        Pause();
    }
    void* block = control.data();
    const uint64_t window = 0x5A000000u + uint64_t(pid & 0xFFFF);
    PutUInt64(block, kViewerWindow, window);
    Record("window " + QByteArray::number(qulonglong(window)));
    Record("parent " + QByteArray::number(qulonglong(GetUInt64(block, kParentWindow))));

    const int keyLength = GetInt32(block, kKeyLength);
    QString key;
    if (keyLength > 0 && keyLength <= kMaxKeyUnits)
        key = QString::fromUtf16(reinterpret_cast<const char16_t*>(static_cast<const uint8_t*>(block) + kDocumentKey),
                                 keyLength);
    Record("key " + key.toUtf8());

    QSharedMemory document;
    document.setNativeKey(NativeKey(key));
    bool documentSeen = false;
    QByteArray lastRect;
    for (;;) {
        if (ReadFlag(block, kUpdateFlag)) {
            const QByteArray rect = QByteArray::number(GetInt32(block, kLeft)) + ' ' +
                                    QByteArray::number(GetInt32(block, kTop)) + ' ' +
                                    QByteArray::number(GetInt32(block, kWidth)) + ' ' +
                                    QByteArray::number(GetInt32(block, kHeight));
            if (rect != lastRect) {
                Record("rect " + rect);
                lastRect = rect;
            }
        }
        if (!documentSeen && (document.isAttached() || document.attach(QSharedMemory::ReadOnly)) &&
            ReadFlag(document.constData(), kReadyFlag)) {
            const uint32_t size = uint32_t(GetInt32(document.constData(), kDocumentSize));
            Record("document " + QByteArray::number(document.size()) + ' ' + QByteArray::number(size));
            documentSeen = true;
        }
        Pause();
    }
}
