/*
 * Turns a PDF stream into an opaque bitmap of its first page. The class factory calls
 * CreateInstance, the host passes the stream once through Initialize, and GetThumbnail then does
 * all the work in one call. The engine pulls the bytes it needs through ReadStreamBlock, which
 * reads the stream the provider holds. Document, page and picture are gone when GetThumbnail
 * returns; only the finished bitmap passes to the caller.
 */
#include "shell/thumbnail/provider/pdfthumbprovider.h"

#include "engine/render/cpdf_renderoptions.h"
#include "platform/win/winshell.h"
#include "shell/thumbnail/draw/thumbnaildraw.h"

const CLSID CLSID_PDFThumbProvider = {0xD579908A, 0xB7C5, 0x45E3, {0x81, 0x5C, 0x7A, 0x3A, 0xE5, 0x38, 0xF6, 0xE7}};

namespace {

// A page drawn at one pixel per point larger than this is drawn straight at the thumbnail's
// size instead, so a huge page never asks for a huge bitmap.
constexpr int64_t kMaxPointPixels = int64_t(16) * 1024 * 1024;

// The result is announced as WTSAT_ARGB, so alpha counts: each pixel's top byte is forced to 255,
// turning 0x00FFFFFF into 0xFFFFFFFF.
HBITMAP OpaqueBitmap(const QImage& image) {
    QImage opaque = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < opaque.height(); ++y) {
        auto* row = reinterpret_cast<uint32_t*>(opaque.scanLine(y));
        for (int x = 0; x < opaque.width(); ++x)
            row[x] |= 0xFF000000u;
    }
    return WinCreateBitmap(opaque.width(), opaque.height(), reinterpret_cast<const uint32_t*>(opaque.constBits()),
                           opaque.bytesPerLine());
}

}  // namespace

int ReadStreamBlock(void* param, unsigned long position, unsigned char* buffer, unsigned long size) {
    auto* record = static_cast<StreamFileAccess*>(param);
    // Where unsigned long has 64 bits, a larger size would be cut by the cast to ULONG and the
    // wrong amount read.
    if (!record || !record->stream || size > 0xFFFFFFFFul)
        return 0;
    LARGE_INTEGER move;
    // Going through uint32_t keeps offsets from 2 GB up positive: 0x80000000 seeks to 2147483648.
    move.QuadPart = int64_t(uint32_t(position));
    if (record->stream->Seek(move, STREAM_SEEK_SET, nullptr) != S_OK)
        return 0;
    // A short read reported as S_FALSE counts as failure, because the engine asked for the whole
    // block.
    return record->stream->Read(buffer, ULONG(size), nullptr) == S_OK ? 1 : 0;
}

HRESULT PDFThumbProvider::CreateInstance(REFIID riid, void** object) {
    PDFThumbProvider* provider = new (std::nothrow) PDFThumbProvider();
    if (!provider)
        return E_OUTOFMEMORY;
    // Once per process: providers are created on several threads, and the engine's set-up is
    // not something to repeat while another provider renders.
    InitThumbnailEngine(ShellServer::ModuleHandle());
    const HRESULT hr = provider->QueryInterface(riid, object);
    // Gives up the creator's own reference: after a successful query the caller's reference keeps
    // the object alive, after a failed one nothing does.
    provider->Release();
    return hr;
}

PDFThumbProvider::~PDFThumbProvider() {
    if (m_stream)
        m_stream->Release();
}

HRESULT PDFThumbProvider::QueryInterface(REFIID riid, void** object) {
    const QITAB table[] = {{&IID_IInitializeWithStream, static_cast<IInitializeWithStream*>(this)},
                           {&IID_IThumbnailProvider, static_cast<IThumbnailProvider*>(this)}};
    return QISearch(table, riid, object);
}

HRESULT PDFThumbProvider::Initialize(IStream* stream, DWORD) {
    // A second stream would overwrite the pointer and lose the reference held on the first.
    if (m_stream)
        return E_UNEXPECTED;
    if (!stream)
        return E_INVALIDARG;
    // The query adds the reference that the destructor releases.
    return stream->QueryInterface(IID_IStream, reinterpret_cast<void**>(&m_stream));
}

HRESULT PDFThumbProvider::GetThumbnail(UINT cx, HBITMAP* bitmap, WTS_ALPHATYPE* alpha) {
    if (!bitmap || !alpha)
        return E_POINTER;
    if (!m_stream)
        return E_UNEXPECTED;
    STATSTG stat;
    if (m_stream->Stat(&stat, STATFLAG_NONAME) != S_OK)
        return E_FAIL;
    // The record holds its own address as the callback parameter, so it must not be copied or
    // moved. Declared before the document, it is also destroyed after it.
    StreamFileAccess record;
    record.access.m_FileLen = static_cast<uint32_t>(stat.cbSize.QuadPart);
    record.access.m_GetBlock = &ReadStreamBlock;
    record.access.m_Param = &record;
    record.stream = m_stream;

    // Everything the engine makes lives only inside this call; nothing drawn is a failure, so
    // the caller never takes an untouched output for a bitmap.
    std::unique_ptr<ThumbnailDocument> document = ThumbnailDocument::Load(&record.access, nullptr);
    if (!document)
        return E_FAIL;
    const int width = ThumbnailPoints(document->PageWidth());
    const int height = ThumbnailPoints(document->PageHeight());
    if (width <= 0 || height <= 0)
        return E_FAIL;
    const ThumbnailSize target = ProviderThumbnailSize(width, height, cx);
    // A very thin page can truncate to a side of 0, which cannot be drawn.
    if (target.width <= 0 || target.height <= 0)
        return E_FAIL;
    QImage image;
    // The product is taken in 64 bits because sides may reach 1e9. A 612 x 792 page has 484704
    // pixels and is drawn at that size, then scaled; 5000 x 5000 exceeds the limit and is drawn
    // directly at the target size. If the target exceeds it too, as with 256 x 100000 at cx 256,
    // which keeps its size, the image stays null and the call fails.
    if (int64_t(width) * int64_t(height) <= kMaxPointPixels) {
        image = document->Render(width, height, FPDF_LCD_TEXT, true);
        if (!image.isNull() && (image.width() != target.width || image.height() != target.height))
            image = image.scaled(target.width, target.height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    } else if (int64_t(target.width) * int64_t(target.height) <= kMaxPointPixels) {
        image = document->Render(target.width, target.height, FPDF_LCD_TEXT, true);
    }
    if (image.isNull())
        return E_FAIL;
    HBITMAP made = OpaqueBitmap(image);
    if (!made)
        return E_FAIL;
    *bitmap = made;
    *alpha = WTSAT_ARGB;
    return S_OK;
}
