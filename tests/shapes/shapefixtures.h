// Small PDF files written in the tests, loading them through the engine, saving edited pages
// with the content writer and asking outside tools about the result.
#pragma once

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

#include "tests/pdfbytes.h"
#include "tests/rendercompare.h"
#include "engine/api/fpdf_render.h"
#include "engine/api/fpdfview.h"
#include "engine/page/cpdf_page.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/writer/cpdf_creator.h"
#include "engine/writer/fx_filewrite.h"
#include "engine_ext/writer/pagecontentwriter.h"
#include "tests/support/testfiles.h"

namespace shapetest {

// A PDF file from numbered object bodies (object 1 is the catalog).
inline QByteArray MakePdf(const QList<QByteArray>& objects) {
    return PdfFromObjects(objects);
}

inline QByteArray Stream(const QByteArray& dict, const QByteArray& data) {
    return "<< " + dict + " /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// One page (objects 1-4: catalog, pages, page, content) plus extra objects from number 5 on.
inline QByteArray OnePage(const QByteArray& content,
                          const QByteArray& resources,
                          const QList<QByteArray>& extra = {},
                          const QByteArray& pageExtra = QByteArray()) {
    QList<QByteArray> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                 "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources " + resources +
                                     " /Contents 4 0 R " + pageExtra + ">>",
                                 Stream("", content)};
    return MakePdf(objects + extra);
}

struct LoadedDoc {
    QByteArray bytes;
    FPDF_DOCUMENT handle = nullptr;
    std::unique_ptr<CPDF_Page> page;

    explicit LoadedDoc(const QByteArray& data) : bytes(data) {
        handle = FPDF_LoadMemDocument(bytes.constData(), bytes.size(), nullptr);
    }
    ~LoadedDoc() {
        page.reset();
        if (handle)
            FPDF_CloseDocument(handle);
    }
    CPDF_Document* doc() const { return CPDFDocumentFromFPDFDocument(handle); }
    // Parses page `index` (separate form objects) and keeps it.
    CPDF_Page* LoadPage(int index = 0) {
        CPDF_Dictionary* dict = doc() ? doc()->GetPage(index) : nullptr;
        if (!dict)
            return nullptr;
        page = std::make_unique<CPDF_Page>(doc(), dict);
        page->ParseContent();
        return page.get();
    }
    // First parsed object of a type on the loaded page.
    CPDF_PageObject* FirstOf(int type) const {
        for (int i = 0; page && i < page->CountObjects(); ++i)
            if (page->GetObjectAt(i)->GetType() == type)
                return page->GetObjectAt(i);
        return nullptr;
    }
    // Writes the loaded page's objects back into its content and saves the document.
    bool SavePage(const QString& path) {
        if (page) {
            PageContentWriter writer(page.get(), nullptr);
            writer.GenerateContent();
        }
        CFX_SafeFileWrite sink(path.toStdString());
        CPDF_Creator creator(doc());
        return creator.Create(&sink, 0) && sink.Commit();
    }
};

// Our render of a parsed page at the given resolution (white background).
inline QImage RenderPage(CPDF_Page* page, double dpi) {
    const double w = page->GetPageWidth() * dpi / 72, h = page->GetPageHeight() * dpi / 72;
    FPDF_BITMAP bitmap = FPDFBitmap_Create(int(w), int(h), 0);
    if (!bitmap)
        return QImage();
    FPDFBitmap_FillRect(bitmap, 0, 0, int(w), int(h), 0xFFFFFFFF);
    FPDF_RenderPageBitmap(bitmap, reinterpret_cast<FPDF_PAGE>(page), 0, 0, int(w), int(h), 0, 0);
    QImage image(static_cast<const uchar*>(FPDFBitmap_GetBuffer(bitmap)), int(w), int(h),
                 FPDFBitmap_GetStride(bitmap), QImage::Format_RGB32);
    QImage copy = image.copy();
    FPDFBitmap_Destroy(bitmap);
    return copy;
}

// Our render of page `index` of a file, parsed the way the viewer parses it.
inline QImage RenderFilePage(const QString& path, int index, double dpi) {
    FPDF_DOCUMENT doc = FPDF_LoadDocument(path.toUtf8().constData(), nullptr);
    if (!doc)
        return QImage();
    QImage image;
    if (FPDF_PAGE page = FPDF_LoadPage(doc, index)) {
        image = RenderPage(reinterpret_cast<CPDF_Page*>(page), dpi);
        FPDF_ClosePage(page);
    }
    FPDF_CloseDocument(doc);
    return image;
}

inline QString Run(const QString& program, const QStringList& args, int* exitCode = nullptr) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(120000))
        return QString();
    if (exitCode)
        *exitCode = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

// qpdf --check passes (exit 0, or 3 for warnings only).
inline bool QpdfClean(const QString& path, QString* output = nullptr) {
    int code = -1;
    const QString out = Run("qpdf", {"--check", path}, &code);
    if (output)
        *output = out;
    return code == 0;
}

inline QString PdfToText(const QString& path, int page = 0) {
    QStringList args = {"-layout"};
    if (page > 0)
        args << "-f" << QString::number(page) << "-l" << QString::number(page);
    return Run("pdftotext", args << path << "-");
}

// Words of a text, blanks of any kind ignored.
inline QStringList Words(const QString& text) {
    return text.simplified().split(' ', Qt::SkipEmptyParts);
}

}  // namespace shapetest
