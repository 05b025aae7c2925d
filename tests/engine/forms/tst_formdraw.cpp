// Drawing form fields: the bitmap entry and the Qt device entry draw the same widgets, and a
// value typed into a field shows in the drawing.
#include <QPainter>
#include <QtTest>

#include "tests/engine/forms/corpuspath.h"

#include <cstring>
#include <memory>

#include "engine/api/fpdf_formfill.h"
#include "engine/api/fpdf_render.h"
#include "engine/page/cpdf_page.h"
#include "engine/parser/cpdf_document.h"
#include "engine_ext/render/qtdevice.h"

namespace {


QImage DrawWithBitmap(FPDF_FORMHANDLE form, FPDF_PAGE page, int w, int h) {
    FPDF_BITMAP bmp = FPDFBitmap_Create(w, h, 0);
    FPDFBitmap_FillRect(bmp, 0, 0, w, h, 0xFFFFFFFF);
    FPDF_RenderPageBitmap(bmp, page, 0, 0, w, h, 0, 0);
    FPDF_FFLDraw(form, bmp, page, 0, 0, w, h, 0, 0);
    QImage image(static_cast<const uchar*>(FPDFBitmap_GetBuffer(bmp)), w, h, FPDFBitmap_GetStride(bmp),
                 QImage::Format_RGB32);
    QImage copy = image.copy();
    FPDFBitmap_Destroy(bmp);
    return copy;
}

QImage DrawWithPainter(FPDF_FORMHANDLE form, FPDF_PAGE page, int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    RenderPageToQtDevice(nullptr, &painter, page, 0, 0, w, h, FX_RECT(0, 0, w, h), 0, 0, 0, 0);
    DrawFormFieldsToQtDevice(form, &painter, page, 0, 0, w, h, FX_RECT(0, 0, w, h), 0);
    painter.end();
    return image;
}

// Share of pixels whose channels differ by more than 64.
double Difference(const QImage& a, const QImage& b, const QRect& area) {
    int differ = 0, total = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            ++total;
            if (qAbs(qRed(p) - qRed(q)) > 64 || qAbs(qGreen(p) - qGreen(q)) > 64 || qAbs(qBlue(p) - qBlue(q)) > 64)
                ++differ;
        }
    }
    return total ? double(differ) / total : 0;
}

// The first page of a corpus file with its form-fill environment.
struct FormPage {
    FPDF_DOCUMENT doc = nullptr;
    std::unique_ptr<CPDF_Page> page;
    FPDF_FORMHANDLE form = nullptr;
    FPDF_FORMFILLINFO info;  // the environment keeps a pointer to it

    explicit FormPage(const char* file) {
        FPDF_InitLibrary();
        doc = FPDF_LoadDocument(Corpus(file).toUtf8().constData(), nullptr);
        if (!doc)
            return;
        CPDF_Document* pdf = CPDFDocumentFromFPDFDocument(doc);
        page = std::make_unique<CPDF_Page>(pdf, pdf->GetPage(0));
        page->ParseContent();
        memset(&info, 0, sizeof(info));
        info.version = 1;
        form = FPDFDOC_InitFormFillEnvironment(doc, &info);
    }
    ~FormPage() {
        if (form)
            FPDFDOC_ExitFormFillEnvironment(form);
        page.reset();
        if (doc)
            FPDF_CloseDocument(doc);
    }
    FPDF_PAGE Handle() const { return reinterpret_cast<FPDF_PAGE>(page.get()); }
};

}  // namespace

class TestFormDraw : public QObject {
    Q_OBJECT
private slots:
    void bitmapAndPainterAgreeAndValuesShow();
    void openDropDownShowsItsChoices();
};

void TestFormDraw::bitmapAndPainterAgreeAndValuesShow() {
    FormPage opened("samples/010-pdflatex-forms/pdflatex-forms.pdf");
    QVERIFY(opened.form);
    CPDF_Page& page = *opened.page;
    FPDF_PAGE handle = opened.Handle();
    FPDF_FORMHANDLE form = opened.form;
    const int w = int(page.GetPageWidth() * 2), h = int(page.GetPageHeight() * 2);
    QImage before = DrawWithBitmap(form, handle, w, h);
    QImage viaPainter = DrawWithPainter(form, handle, w, h);
    QVERIFY2(Difference(before, viaPainter, before.rect()) < 0.01,
             qPrintable(QString::number(Difference(before, viaPainter, before.rect()))));

    // Type into the Name field (left of the page's upper third): its drawing changes.
    FORM_OnAfterLoadPage(handle, form);
    // The Name field lies in the upper third of the page.
    bool hit = false;
    for (int y = 600; y < 760 && !hit; y += 2) {
        for (int x = 100; x < 300 && !hit; x += 4)
            hit = FORM_OnLButtonDown(form, handle, 0, x, y) && FORM_GetEditState(form, handle);
    }
    QVERIFY(hit);
    for (QChar c : QString("WWWWWW"))
        FORM_OnChar(form, handle, c.unicode(), 0);
    QVERIFY(FORM_ForceToKillFocus(form));
    QImage after = DrawWithBitmap(form, handle, w, h);
    QVERIFY2(Difference(before, after, before.rect()) > 0.0002,
             qPrintable(QString::number(Difference(before, after, before.rect()))));
}

// The open list of a drop-down shows the label of every choice, not just empty rows.
void TestFormDraw::openDropDownShowsItsChoices() {
    FormPage opened("samples/012-libreoffice-form/libreoffice-form.pdf");
    QVERIFY(opened.form);
    CPDF_Page& page = *opened.page;
    FPDF_PAGE handle = opened.Handle();
    FPDF_FORMHANDLE form = opened.form;
    FORM_OnAfterLoadPage(handle, form);
    // "Nationality" spans 59.4..224.4 across and 585.9..603.5 up, 11 points text, seven
    // choices: its list opens below it, rows 12.65 points high.
    QVERIFY(FORM_OnLButtonDown(form, handle, 0, 140, 594));
    FORM_OnLButtonUp(form, handle, 0, 140, 594);
    const int w = int(page.GetPageWidth() * 2), h = int(page.GetPageHeight() * 2);
    QImage image = DrawWithBitmap(form, handle, w, h);
    const double rowPoints = 11 * 1.15;
    for (int row = 0; row < 7; ++row) {
        const double top = 585.89 - 1 - row * rowPoints;
        QRect area(QPoint(2 * 62, int(2 * (page.GetPageHeight() - top)) + 2),
                   QPoint(2 * 222, int(2 * (page.GetPageHeight() - top + rowPoints)) - 2));
        int dark = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x)
                dark += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
        }
        QVERIFY2(dark > 20, qPrintable(QString("row %1: %2 dark pixels").arg(row).arg(dark)));
    }
}

QTEST_MAIN(TestFormDraw)
#include "tst_formdraw.moc"
