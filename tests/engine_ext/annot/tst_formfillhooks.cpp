// The form-fill layer through the engine extensions' hooks: an annotation without an
// appearance gets one when the page view draws it (read-only ones are not drawn), and a push
// button's icon form is made from an image file.
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include "engine/api/fpdf_formfill.h"
#include "engine/api/fpdfview.h"
#include "engine/forms/cpdfdoc_environment.h"
#include "engine/forms/cpdfsdk_annot.h"
#include "engine/forms/cpdfsdk_document.h"
#include "engine/forms/cpdfsdk_pageview.h"
#include "engine/page/cpdf_page.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_stream.h"
#include "engine/page/cfx_dibitmap.h"
#include "engine/render/cfx_fxgedevice.h"
#include "engine_ext/annot/formfillhooks.h"

namespace {

// A 200 × 200 page with a yellow highlight over (20 20 100 60) and a read-only red square
// annotation over (120 120 180 180), both without /AP.
QByteArray PageWithAnnotations() {
    QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R 5 0 R] >>",
        "<< /Type /Annot /Subtype /Highlight /Rect [20 20 100 60] /C [1 1 0] >>",
        "<< /Type /Annot /Subtype /Highlight /Rect [120 120 180 180] /C [1 0 0] /F 64 >>",
    };
    QByteArray pdf = "%PDF-1.7\n";
    QList<int> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const int xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (int offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

QRgb Pixel(const CFX_DIBitmap& bitmap, int x, int y) {
    return reinterpret_cast<const QRgb*>(bitmap.GetBuffer() + y * bitmap.GetPitch())[x];
}

}  // namespace

class TestFormFillHooks : public QObject {
    Q_OBJECT

private:
    QByteArray m_Pdf;
    FPDF_DOCUMENT m_Doc = nullptr;
    FPDF_FORMHANDLE m_Form = nullptr;
    FPDF_FORMFILLINFO m_Info;
    std::unique_ptr<CPDF_Page> m_Page;
    CPDFSDK_PageView* m_View = nullptr;

private slots:
    void init() {
        FPDF_InitLibrary();
        m_Pdf = PageWithAnnotations();
        m_Doc = FPDF_LoadMemDocument(m_Pdf.constData(), m_Pdf.size(), nullptr);
        QVERIFY(m_Doc);
        memset(&m_Info, 0, sizeof(m_Info));
        m_Info.version = 1;
        m_Form = FPDFDOC_InitFormFillEnvironment(m_Doc, &m_Info);
        QVERIFY(m_Form);
        CPDF_Document* doc = CPDFDocumentFromFPDFDocument(m_Doc);
        m_Page = std::make_unique<CPDF_Page>(doc, doc->GetPage(0));
        m_Page->ParseContent();
        m_View = reinterpret_cast<CPDFDoc_Environment*>(m_Form)->GetSDKDocument()->GetPageView(m_Page.get());
        QVERIFY(m_View);
        QCOMPARE(m_View->CountAnnots(), 2);
    }
    void cleanup() {
        m_View = nullptr;
        if (m_Form)
            FPDFDOC_ExitFormFillEnvironment(m_Form);
        m_Page.reset();
        if (m_Doc)
            FPDF_CloseDocument(m_Doc);
        m_Form = nullptr;
        m_Doc = nullptr;
        CPDFSDK_Annot::SetMarkupAppearanceGenerator(nullptr);
        CPDFSDK_PageView::SetImageFormMaker(nullptr);
    }

    // Without the hooks nothing is written or made; with them the page view's drawing writes
    // the highlight's appearance and draws it, and leaves the read-only annotation undrawn.
    void drawingGeneratesMissingAppearances() {
        CPDFSDK_Annot* highlight = m_View->GetAnnot(0);
        CPDFSDK_Annot* readOnly = m_View->GetAnnot(1);
        highlight->GenerateMarkupAppearance();
        QVERIFY(!highlight->GetAnnotDict()->KeyExist("AP"));

        InstallFormFillHooks();
        CFX_DIBitmap bitmap;
        QVERIFY(bitmap.Create(200, 200, FXDIB_Argb));
        bitmap.Clear(0xFFFFFFFF);
        CFX_FxgeDevice device;
        QVERIFY(device.Attach(&bitmap));
        // Page space to a top-down device of the same size.
        m_View->PageView_OnDraw(&device, CFX_Matrix(1, 0, 0, -1, 0, 200), false, FX_RECT(0, 0, 200, 200), false);
        QVERIFY(highlight->GetAnnotDict()->GetDictBy("AP"));
        QVERIFY(!readOnly->GetAnnotDict()->KeyExist("AP"));
        // Yellow multiplied on white inside the highlight; white outside and under the
        // read-only annotation.
        const QRgb inside = Pixel(bitmap, 60, 160);
        QVERIFY2(qRed(inside) > 200 && qGreen(inside) > 200 && qBlue(inside) < 160,
                 qPrintable(QString::number(inside, 16)));
        QCOMPARE(Pixel(bitmap, 10, 10) & 0xFFFFFF, 0xFFFFFFu);
        QCOMPARE(Pixel(bitmap, 150, 50) & 0xFFFFFF, 0xFFFFFFu);
    }

    // The icon form of a 101 × 51 image is centred on its origin; a file that is neither an
    // image nor a PDF gives nothing, and so does a page view without the maker.
    void imageFormForButtonIcons() {
        QTemporaryDir dir;
        const QString png = dir.filePath("icon.png");
        QImage image(101, 51, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QVERIFY(image.save(png));
        const CFX_WideString path = CFX_WideString::FromUTF8(png.toUtf8().constData());
        QVERIFY(!m_View->AddImageFormXObject(path));

        InstallFormFillHooks();
        CPDF_Stream* form = m_View->AddImageFormXObject(path);
        QVERIFY(form);
        QVERIFY(form->GetObjNum() != 0);
        const CPDF_Dictionary* dict = form->GetDict();
        QCOMPARE(QByteArray(dict->GetNameBy("Subtype").c_str()), QByteArray("Form"));
        const CFX_FloatRect bbox = dict->GetRectBy("BBox");
        QCOMPARE(bbox.right, 101.0f);
        QCOMPARE(bbox.top, 51.0f);
        const CFX_Matrix m = dict->GetMatrixBy("Matrix");
        QCOMPARE(m.e, -50.0f);
        QCOMPARE(m.f, -25.0f);

        QFile junk(dir.filePath("junk.png"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("not an image and not a PDF");
        junk.close();
        QVERIFY(!m_View->AddImageFormXObject(CFX_WideString::FromUTF8(junk.fileName().toUtf8().constData())));
    }
};

QTEST_MAIN(TestFormFillHooks)
#include "tst_formfillhooks.moc"
