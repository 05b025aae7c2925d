/*
 * Shows a document by running a separate viewer process and passing it data through two shared
 * memory blocks named after its process id. The control block carries the parent window, the
 * rectangle and the key of the document block, which holds a full copy of the stream. Initialize
 * and SetWindow supply the stream and the window before DoPreview, which has to start the viewer
 * first because the block names need its id. SetRect later updates the running preview, and Unload
 * ends the viewer and drops both blocks.
 */
#include "shell/previewhandler/pdfpreviewhandler.h"

#include <algorithm>
#include <cstring>

#include <QFileInfo>

#include "platform/win/winshell.h"
#include "shell/previewhandler/previewblocks.h"

const CLSID CLSID_PDFPreviewHandler = {0x80B21314, 0xB900, 0x4C0A, {0xB7, 0xAA, 0xB2, 0xF1, 0xE3, 0x53, 0x7C, 0xDB}};

using namespace PreviewBlocks;

namespace {

const char kViewerName[] = "Solvik";

// A lock held for a scope; a block that cannot be locked is written without it (the flag,
// set last, still guards the fields).
class BlockLock {
public:
    explicit BlockLock(QSharedMemory* block) : m_block(block), m_locked(block->lock()) {}
    ~BlockLock() {
        if (m_locked)
            m_block->unlock();
    }

private:
    QSharedMemory* m_block;
    bool m_locked;
};

}  // namespace

PDFPreviewHandler::~PDFPreviewHandler() {
    if (m_site)
        m_site->Release();
    if (m_stream)
        m_stream->Release();
}

HRESULT PDFPreviewHandler::QueryInterface(REFIID riid, void** object) {
    const QITAB table[] = {{&IID_IPreviewHandler, static_cast<IPreviewHandler*>(this)},
                           {&IID_IInitializeWithStream, static_cast<IInitializeWithStream*>(this)},
                           {&IID_IPreviewHandlerVisuals, static_cast<IPreviewHandlerVisuals*>(this)},
                           {&IID_IOleWindow, static_cast<IOleWindow*>(this)},
                           {&IID_IObjectWithSite, static_cast<IObjectWithSite*>(this)}};
    return QISearch(table, riid, object);
}

// Holds its own reference on the stream until the copy is complete, a new stream replaces it, or
// Unload or the destructor runs.
HRESULT PDFPreviewHandler::Initialize(IStream* stream, DWORD) {
    if (!stream)
        return E_INVALIDARG;
    if (m_stream)
        m_stream->Release();
    m_stream = stream;
    m_stream->AddRef();
    return S_OK;
}

// A null window or rectangle leaves the earlier pair unchanged and still gives S_OK.
HRESULT PDFPreviewHandler::SetWindow(HWND parent, const RECT* rect) {
    if (parent && rect) {
        m_parent = parent;
        m_rect = *rect;
    }
    return S_OK;
}

// Turns edges into a position and a size: left 10, top 20, right 110, bottom 220 is stored as 10,
// 20, 100, 200.
void PDFPreviewHandler::WriteRectangle(void* control) const {
    PutInt32(control, kLeft, m_rect.left);
    PutInt32(control, kTop, m_rect.top);
    PutInt32(control, kWidth, m_rect.right - m_rect.left);
    PutInt32(control, kHeight, m_rect.bottom - m_rect.top);
    SetFlag(control, kUpdateFlag);
}

// Before the viewer runs, the rectangle is only remembered, and DoPreview passes it on. Afterwards
// the viewer's window is moved directly and the control block is updated too; a block that cannot
// be attached or is too small still gives S_OK.
HRESULT PDFPreviewHandler::SetRect(const RECT* rect) {
    if (!rect)
        return E_INVALIDARG;
    m_rect = *rect;
    if (!m_viewerStarted)
        return S_OK;
    QSharedMemory control;
    control.setNativeKey(NativeKey(ControlBlockName(m_viewerProcessId)));
    if (!control.attach(QSharedMemory::ReadWrite) || control.size() < kControlSize)
        return S_OK;
    const HWND viewerWindow = reinterpret_cast<HWND>(uintptr_t(GetUInt64(control.constData(), kViewerWindow)));
    SetWindowPos(viewerWindow, nullptr, m_rect.left, m_rect.top, m_rect.right - m_rect.left,
                 m_rect.bottom - m_rect.top, SWP_NOACTIVATE);
    WriteRectangle(control.data());
    control.detach();
    return S_OK;
}

HRESULT PDFPreviewHandler::DoPreview() {
    // A preview asked for again replaces the running one; its viewer is never left behind.
    if (m_viewerStarted) {
        // Unload is not called here because it would also release m_stream, which the new preview
        // is about to copy.
        WinTerminateProcess(m_viewerProcessId, 0);
        m_viewerStarted = false;
        m_viewerProcessId = 0;
        m_controlBlock.reset();
        m_documentBlock.reset();
    }
    std::u16string folder;
    if (FAILED(ShellServer::ModuleDirectory(&folder)))
        return E_ABORT;
    const QString viewer = QString::fromStdU16String(folder) + QLatin1Char('/') + QLatin1String(kViewerName);
    const QFileInfo viewerInfo(viewer);
    const qint64 processId = viewerInfo.isFile() && viewerInfo.isExecutable()
                                 ? WinStartProcess(viewer, {QString(QLatin1String(""))})
                                 : 0;
    // Zero or less means that no viewer was started. The upper bound keeps the id within 32 bits.
    if (processId <= 0 || processId > 0xFFFFFFFFll) {
        Unload();
        return E_ABORT;
    }
    m_viewerStarted = true;
    m_viewerProcessId = processId;

    const QString controlKey = NativeKey(ControlBlockName(processId));
    const QString documentName = DocumentBlockName(processId);
    // The name is copied into a field of the control block below, so a name over the limit must
    // not get that far; without a block the preview ends in E_ABORT.
    if (documentName.size() <= kMaxKeyUnits)
        m_controlBlock = CreateBlock(controlKey, kControlSize);
    if (!m_controlBlock)
        return E_ABORT;
    {
        BlockLock lock(m_controlBlock.get());
        void* control = m_controlBlock->data();
        PutUInt64(control, kParentWindow, uint64_t(reinterpret_cast<uintptr_t>(m_parent)));
        const std::u16string key = documentName.toStdU16String();
        // Copies UTF-16 units of two bytes each without a terminating null, which is why the
        // length is stored beside them: 20 units take 40 bytes.
        std::memcpy(static_cast<uint8_t*>(control) + kDocumentKey, key.data(), key.size() * 2);
        PutInt32(control, kKeyLength, int32_t(key.size()));
        if (!RectangleEmpty())
            WriteRectangle(control);
    }

    // Runs after the control block's lock has been released, so that lock is not held during the
    // copy.
    const HRESULT hr = FillDocumentBlock(NativeKey(documentName));
    if (FAILED(hr))
        Unload();
    return hr;
}

// On failure the ready flag stays unset and DoPreview unloads everything. An empty stream skips
// the loop and is flagged ready with size 0.
HRESULT PDFPreviewHandler::FillDocumentBlock(const QString& key) {
    if (!m_stream)
        return E_FAIL;
    STATSTG stat;
    if (m_stream->Stat(&stat, STATFLAG_NONAME) != S_OK)
        return E_FAIL;
    // Sized in 64 bits and bounded before anything is made for it.
    const uint64_t size = stat.cbSize.QuadPart;
    if (size > kMaxDocumentBytes)
        return E_FAIL;
    m_documentBlock = CreateBlock(key, int(size + kDocumentOverhead));
    if (!m_documentBlock)
        return E_ABORT;
    // Every return below lets go of this lock before DoPreview can call Unload, which destroys the
    // block that the lock points to.
    BlockLock lock(m_documentBlock.get());
    auto* block = static_cast<uint8_t*>(m_documentBlock->data());
    PutInt32(block, kDocumentSize, int32_t(uint32_t(size)));
    uint64_t copied = 0;
    while (copied < size) {
        LARGE_INTEGER position;
        position.QuadPart = int64_t(copied);
        // Seeks to an absolute position on each pass, so the copy does not depend on where the
        // stream stood before.
        if (m_stream->Seek(position, STREAM_SEEK_SET, nullptr) != S_OK)
            return E_FAIL;
        ULONG read = 0;
        // Asks for at most 0x40000000 bytes (1 GiB) at a time, which fits a ULONG.
        const ULONG want = ULONG(std::min<uint64_t>(size - copied, 0x40000000u));
        // A short read (S_FALSE) means the stream ended before its stated size.
        if (m_stream->Read(block + kDocumentBytes + copied, want, &read) != S_OK || read == 0 || read > want)
            return E_FAIL;
        copied += read;
    }
    // Only a complete copy is flagged ready.
    SetFlag(block, kReadyFlag);
    // The block now holds all the bytes, so the stream is let go; another DoPreview needs a new
    // Initialize first.
    m_stream->Release();
    m_stream = nullptr;
    return S_OK;
}

// Can be called with nothing running, as DoPreview does when no viewer starts. The window,
// rectangle and site are kept for a later preview.
HRESULT PDFPreviewHandler::Unload() {
    if (m_viewerProcessId)
        WinTerminateProcess(m_viewerProcessId, 0);
    m_viewerStarted = false;
    m_viewerProcessId = 0;
    if (m_stream) {
        m_stream->Release();
        m_stream = nullptr;
    }
    m_controlBlock.reset();
    m_documentBlock.reset();
    return S_OK;
}

HRESULT PDFPreviewHandler::SetFocus() {
    return S_FALSE;
}

HRESULT PDFPreviewHandler::QueryFocus(HWND* window) {
    if (!window)
        return E_INVALIDARG;
    *window = GetFocus();
    return *window ? S_OK : HRESULT_FROM_WIN32(LSTATUS(GetLastError()));
}

// Asks the site for its frame on each call and releases it again, so no reference to the frame
// outlives the call. Without a site or frame, S_FALSE says the key was not handled.
HRESULT PDFPreviewHandler::TranslateAccelerator(MSG* message) {
    if (!m_site)
        return S_FALSE;
    IPreviewHandlerFrame* frame = nullptr;
    if (FAILED(m_site->QueryInterface(IID_IPreviewHandlerFrame, reinterpret_cast<void**>(&frame))) || !frame)
        return S_FALSE;
    const HRESULT hr = frame->TranslateAccelerator(message);
    frame->Release();
    return hr;
}

HRESULT PDFPreviewHandler::GetWindow(HWND* window) {
    if (!window)
        return E_INVALIDARG;
    *window = m_parent;
    return S_OK;
}

HRESULT PDFPreviewHandler::SetSite(IUnknown* site) {
    if (m_site) {
        m_site->Release();
        m_site = nullptr;
    }
    if (!site)
        return S_OK;
    // The query stores a counted reference in m_site, which the next SetSite or the destructor
    // releases.
    return site->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&m_site));
}

HRESULT PDFPreviewHandler::GetSite(REFIID riid, void** site) {
    if (!site)
        return E_POINTER;
    *site = nullptr;
    if (!m_site)
        return E_FAIL;
    return m_site->QueryInterface(riid, site);
}
