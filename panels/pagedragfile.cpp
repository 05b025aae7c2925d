#include "panels/pagedragfile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <cstdio>

#include "app/util/textformatting.h"
#include "model/copypagesmonitor.h"
#include "document/qpdfdocument.h"
#include "engine/api/fpdf_ppo.h"
#include "engine/api/fpdf_save.h"
#include "engine/api/fpdfview.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_parser.h"
#include "engine_ext/security/pdffilewriter.h"
#include "platform/system/tempfolder.h"
#include "engine/writer/cpdf_outputcheck.h"

namespace {

std::atomic<int> g_generation{0};
std::atomic<int> g_running{0};
// The generation of the copy started last; once a later generation exists (the drag ended
// without a drop, or another copy began) that copy is cancelled.
std::atomic<int> g_copyGeneration{0};

bool CopyCancelled() {
    return g_running.load() > 0 && g_copyGeneration.load() != g_generation.load();
}

}  // namespace

QString PageDragFilePath() {
    return PrivateTempFilePath(QStringLiteral("jxv_tmp_file.pdf"));
}

QThreadPool* PageCopyPool() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool(QCoreApplication::instance());
        p->setMaxThreadCount(1);
        p->setExpiryTimeout(30000);
        return p;
    }();
    return pool;
}

namespace {

// Imports the pages into a new document on the calling thread and writes it beside the page
// file, renamed into place when complete and still the latest copy: on the page-copy pool when
// `background` allows and the source is not encrypted, else at once.
bool CopyToPageFile(QPDFDocument* document, const QList<int>& pages, bool background) {
    const QString path = PageDragFilePath();
    CPDF_Document* source = document ? document->GetCPDFDocument() : nullptr;
    if (path.isEmpty() || !source || pages.isEmpty())
        return false;
    // The document's page loops ask the monitor whether the copy they serve was cancelled.
    static const bool monitored = [] {
        CopyPagesMonitor::SetCanceledQuery(&CopyCancelled);
        return true;
    }();
    Q_UNUSED(monitored);
    const int generation = ++g_generation;
    g_copyGeneration = generation;
    // Never leave the pages of an earlier drag for this one.
    QFile::remove(path);

    // The pages are prepared and imported here, on the document's thread, from the selection
    // as it is now: a later edit cannot change what the drag carries.
    document->PrepareToSave(nullptr, &pages);
    FPDF_DOCUMENT target = FPDF_CreateNewDocument();
    const QByteArray range = FormatPageList(pages).toLatin1();
    if (range.isEmpty() || !FPDF_ImportPages(target, FPDFDocumentFromCPDFDocument(source), range.constData(), 0)) {
        FPDF_CloseDocument(target);
        return false;
    }
    // Streams of an encrypted source keep using its decryption state, which lives only as long
    // as the open document: those are written here.
    background = background && !(source->GetParser() && source->GetParser()->GetCryptoHandler());
    // The write guard: the copied pages as they stand in the source.
    auto guard = std::make_shared<CPDF_OutputCheck>();
    guard->AddPages(source, std::vector<int>(pages.begin(), pages.end()), CPDF_OutputCheck::kSameContent);
    auto write = [target, path, generation, guard]() -> bool {
        if (generation != g_generation.load()) {
            // Cancelled while waiting for the pool: nothing is written.
            FPDF_CloseDocument(target);
            --g_running;
            return false;
        }
        PDFFileWriter writer;
        // When a later drag started meanwhile, the file is its own: this copy is dropped.
        writer.SetReplaceCondition([generation] { return generation == g_generation.load(); });
        writer.SetGuard(guard, CFX_ByteString());
        bool ok = writer.Open(path);
        ok = ok && SaveDocumentCopy(CPDFDocumentFromFPDFDocument(target), &writer, 0, 0, true);
        ok = writer.Finish(ok) && ok;
        FPDF_CloseDocument(target);
        --g_running;
        return ok;
    };
    ++g_running;
    if (background) {
        PageCopyPool()->start([write] { write(); });
        return true;
    }
    return write();
}

}  // namespace

bool StartPageDragCopy(QPDFDocument* document, const QList<int>& pages) {
    return CopyToPageFile(document, pages, true);
}

bool WritePageFile(QPDFDocument* document, const QList<int>& pages) {
    return CopyToPageFile(document, pages, false);
}

int PageFileGeneration() {
    return g_generation.load();
}

void DropPageDragFile(int generation) {
    if (generation >= 0 && !g_generation.compare_exchange_strong(generation, generation + 1))
        return;
    if (generation < 0)
        ++g_generation;
    const QString path = PageDragFilePath();
    if (!path.isEmpty())
        QFile::remove(path);
}

bool PageDragCopyRunning() {
    return g_running.load() > 0;
}

bool WaitForPageDragFile(int timeoutMs) {
    const QString path = PageDragFilePath();
    if (path.isEmpty())
        return false;
    QElapsedTimer clock;
    clock.start();
    // The copy imports its pages on the document's thread: keep the events flowing.
    while ((PageDragCopyRunning() || !QFileInfo(path).isFile()) && clock.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
        QThread::msleep(5);
    }
    return !PageDragCopyRunning() && QFileInfo(path).isFile();
}
