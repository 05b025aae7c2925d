// The object the thumbnail library serves: draws the first page of a PDF, given as a stream,
// as a bitmap for the file manager.
#pragma once

#include "engine/parser/cpdf_customaccess.h"
#include "shell/common/comserver.h"

// {D579908A-B7C5-45E3-815C-7A3AE538F6E7}
extern const CLSID CLSID_PDFThumbProvider;

// The engine's file-access record over the provider's stream, for one GetThumbnail call.
struct StreamFileAccess {
    FPDF_FILEACCESS access;
    IStream* stream;  // borrowed from the provider
};
// Positions the stream and reads size bytes: 1 when both calls return S_OK, else 0.
int ReadStreamBlock(void* param, unsigned long position, unsigned char* buffer, unsigned long size);

class PDFThumbProvider final : public ShellServer::ServedObject, public IInitializeWithStream, public IThumbnailProvider {
public:
    // The creator the class factory holds.
    static HRESULT CreateInstance(REFIID riid, void** object);

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override { return AddReference(); }
    ULONG Release() override { return ReleaseReference(); }
    HRESULT Initialize(IStream* stream, DWORD mode) override;
    HRESULT GetThumbnail(UINT cx, HBITMAP* bitmap, WTS_ALPHATYPE* alpha) override;

    ~PDFThumbProvider() override;

private:
    PDFThumbProvider() = default;
    IStream* m_stream = nullptr;
};
