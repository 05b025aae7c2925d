// Small PDF documents with annotations, opened through a form-fill environment so that the
// annotations come from the SDK page view as the page view gets them, and their shapes.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstring>
#include <memory>
#include <vector>

#include "tests/pdfbytes.h"
#include "engine/api/fpdf_formfill.h"
#include "engine/api/fpdf_save.h"
#include "engine/api/fpdfview.h"
#include "engine/forms/cpdfdoc_environment.h"
#include "engine/forms/cpdfsdk_annot.h"
#include "engine/forms/cpdfsdk_document.h"
#include "engine/forms/cpdfsdk_pageview.h"
#include "engine/page/cpdf_page.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_objects.h"
#include "engine_ext/security/pdffilewriter.h"
#include "shapes/annotshape.h"

namespace annotfixture {

// A one-page document (200 x 200 points unless mediaBox says otherwise). Objects 1 to 3 are the
// catalog, the page tree and the page; annotation i is object 4 + i (or, written with the prefix
// "direct:", a dictionary inside "Annots"); the extra objects follow the annotations.
inline QByteArray MakePdf(const QList<QByteArray>& annots,
                          const QByteArray& acroForm = QByteArray(),
                          const QList<QByteArray>& extra = {},
                          int rotate = 0,
                          const QByteArray& catalogExtra = QByteArray()) {
    QList<QByteArray> objects;
    objects << "<< /Type /Catalog /Pages 2 0 R" + (acroForm.isEmpty() ? QByteArray() : " /AcroForm " + acroForm) +
                   " " + catalogExtra + " >>";
    objects << "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    QByteArray refs;
    QList<QByteArray> annotObjects;
    for (int i = 0; i < annots.size(); ++i) {
        if (annots[i].startsWith("direct:")) {
            refs += annots[i].mid(7) + " ";
            annotObjects << "null";
        } else {
            refs += QByteArray::number(4 + i) + " 0 R ";
            annotObjects << annots[i];
        }
    }
    objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Rotate " + QByteArray::number(rotate) +
                   " /Annots [" + refs + "] >>";
    objects << annotObjects << extra;
    return PdfFromObjects(objects);
}

// An open document with its form-fill environment, the first page's SDK view and one shape per
// annotation that answers nothing; replies hang under the shapes they answer.
class Doc {
public:
    explicit Doc(const QByteArray& pdf, double zoom = 1.0, int rotation = 0) : data_(pdf) {
        FPDF_InitLibrary();
        handle_ = FPDF_LoadMemDocument(data_.constData(), data_.size(), nullptr);
        Open(zoom, rotation);
    }
    // A file of the corpus or a saved one.
    explicit Doc(const QString& path, double zoom = 1.0, int rotation = 0, int pageIndex = 0) {
        FPDF_InitLibrary();
        handle_ = FPDF_LoadDocument(QFile::encodeName(path).constData(), nullptr);
        pageIndex_ = pageIndex;
        Open(zoom, rotation);
    }
    ~Doc() {
        qDeleteAll(shapes);
        shapes.clear();
        if (form_)
            FPDFDOC_ExitFormFillEnvironment(form_);
        page_.reset();
        if (handle_)
            FPDF_CloseDocument(handle_);
    }
    Doc(const Doc&) = delete;
    Doc& operator=(const Doc&) = delete;

    bool IsOpen() const { return view != nullptr; }
    CPDF_Document* pdf = nullptr;
    CPDFSDK_PageView* view = nullptr;
    QList<AnnotShape*> shapes;

    CPDF_Page* Page() const { return page_.get(); }
    AnnotShape* Shape(int i) const { return i < shapes.size() ? shapes[i] : nullptr; }
    CPDF_Dictionary* Dict(int i) const { return Shape(i) ? Shape(i)->GetAnnotDict() : nullptr; }

    bool Save(const QString& path, bool incremental) {
        PDFFileWriter writer;
        if (!writer.Open(path))
            return false;
        return SaveDocumentAs(pdf, &writer, incremental ? 1 : 0, 0, false) && writer.Finish(true);
    }

private:
    void Open(double zoom, int rotation) {
        if (!handle_)
            return;
        pdf = CPDFDocumentFromFPDFDocument(handle_);
        if (!pdf || pageIndex_ >= pdf->GetPageCount())
            return;
        page_ = std::make_unique<CPDF_Page>(pdf, pdf->GetPage(pageIndex_));
        page_->ParseContent();
        std::memset(&info_, 0, sizeof(info_));
        info_.version = 1;
        form_ = FPDFDOC_InitFormFillEnvironment(handle_, &info_);
        auto* env = reinterpret_cast<CPDFDoc_Environment*>(form_);
        CPDFSDK_Document* sdk = env ? env->GetSDKDocument() : nullptr;
        view = sdk ? sdk->GetPageView(page_.get(), true) : nullptr;
        if (!view)
            return;
        const CFX_FloatRect box = page_->GetPageBBox();
        QList<CPDFSDK_Annot*> answers;
        for (int i = 0; i < view->CountAnnots(); ++i) {
            CPDFSDK_Annot* annot = view->GetAnnot(i);
            CPDF_Dictionary* dict = annot->GetAnnotDict();
            if (annot->GetSubType() == "Popup")
                continue;
            if (dict->GetDictBy("IRT") && dict->GetNameBy("RT") != "Group") {
                answers << annot;
                continue;
            }
            shapes << CreateAnnotShape(&box, 0, zoom, rotation, annot);
        }
        // Each answer is offered to each shape; a reply to a reply needs its parent in place,
        // so offers repeat while they hang more in.
        for (int round = 0; round < 4; ++round) {
            for (CPDFSDK_Annot* annot : answers) {
                for (AnnotShape* shape : shapes)
                    shape->AdoptReply(annot);
            }
        }
    }

    QByteArray data_;
    FPDF_DOCUMENT handle_ = nullptr;
    FPDF_FORMHANDLE form_ = nullptr;
    FPDF_FORMFILLINFO info_;
    std::unique_ptr<CPDF_Page> page_;
    int pageIndex_ = 0;
};

// Output of an outside tool run to its end; empty when it cannot be started.
inline QString RunTool(const QString& program, const QStringList& args, int* exitCode = nullptr) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    if (!process.waitForStarted(10000)) {
        if (exitCode)
            *exitCode = -1;
        return QString();
    }
    process.waitForFinished(120000);
    if (exitCode)
        *exitCode = process.exitCode();
    return QString::fromLocal8Bit(process.readAll());
}

inline QString Corpus(const QString& relative) {
    return QString::fromUtf8(PARDEEL_CORPUS_DIR) + "/" + relative;
}

}  // namespace annotfixture
