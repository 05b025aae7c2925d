// The object the preview library serves: starts the outside viewer "Solvik" from the library's
// folder and hands it the preview pane's window, its rectangle and the document's bytes through
// two shared-memory blocks (shell/previewhandler/previewblocks.h).
#pragma once

#include <memory>

#include <QSharedMemory>

#include "shell/common/comserver.h"

// {80B21314-B900-4C0A-B7AA-B2F1E3537CDB}
extern const CLSID CLSID_PDFPreviewHandler;

// Five COM interfaces sit on one object, so the QueryInterface, AddRef and Release declared here
// override the versions inherited through every one of them. Whichever interface pointer a host
// holds, it therefore counts the same references.
class PDFPreviewHandler final : public ShellServer::ServedObject,
                                public IInitializeWithStream,
                                public IPreviewHandler,
                                public IPreviewHandlerVisuals,
                                public IOleWindow,
                                public IObjectWithSite {
public:
    PDFPreviewHandler() = default;
    ~PDFPreviewHandler() override;

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override { return AddReference(); }
    ULONG Release() override { return ReleaseReference(); }

    HRESULT Initialize(IStream* stream, DWORD mode) override;

    HRESULT SetWindow(HWND parent, const RECT* rect) override;
    HRESULT SetRect(const RECT* rect) override;
    HRESULT DoPreview() override;
    HRESULT Unload() override;
    HRESULT SetFocus() override;
    HRESULT QueryFocus(HWND* window) override;
    HRESULT TranslateAccelerator(MSG* message) override;

    // Colours and font are accepted and dropped: S_OK spares a host that sets them an error, and
    // nothing is stored.
    HRESULT SetBackgroundColor(COLORREF) override { return S_OK; }
    HRESULT SetFont(const LOGFONTW*) override { return S_OK; }
    HRESULT SetTextColor(COLORREF) override { return S_OK; }

    HRESULT GetWindow(HWND* window) override;
    HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

    HRESULT SetSite(IUnknown* site) override;
    HRESULT GetSite(REFIID riid, void** site) override;

private:
    // Zero width or zero height is enough: {10, 10, 10, 50} is empty because left equals right.
    // The initial all-zero m_rect is empty too.
    bool RectangleEmpty() const { return m_rect.right == m_rect.left || m_rect.bottom == m_rect.top; }
    // m_rect holds edges while the control block has fields for left, top, width and height: {10,
    // 20, 110, 220} corresponds to 10, 20, 100, 200.
    void WriteRectangle(void* control) const;
    HRESULT FillDocumentBlock(const QString& key);

    IStream* m_stream = nullptr;
    HWND m_parent = nullptr;
    RECT m_rect = {0, 0, 0, 0};
    IUnknown* m_site = nullptr;
    bool m_viewerStarted = false;
    qint64 m_viewerProcessId = 0;
    // Destroying a QSharedMemory detaches it, and the memory goes with the last attached process,
    // so each block must be held until the viewer has attached.
    std::unique_ptr<QSharedMemory> m_controlBlock;
    std::unique_ptr<QSharedMemory> m_documentBlock;
};
