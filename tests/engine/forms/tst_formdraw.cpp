// Drawing form fields: the bitmap entry and the Qt device entry draw the same widgets, a value
// typed into a field shows in the drawing, and highlighting the fields keeps every value in its
// own box.
#include <QPainter>
#include <QtTest>

#include "tests/engine/forms/corpuspath.h"

#include <cstring>
#include <memory>

#include "engine/api/fpdf_formfill.h"
#include "engine/api/fpdf_render.h"
#include "engine/page/cpdf_page.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine_ext/render/qtdevice.h"
#include "tests/pdfbytes.h"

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

// Dark pixels (the values' ink) inside the area.
int Ink(const QImage& image, const QRect& area) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            count += qGray(image.pixel(x, y)) < 128;
    }
    return count;
}

// Pixels that differ by more than 64 in a channel, outside every one of the areas.
int DifferOutside(const QImage& a, const QImage& b, const QList<QRect>& areas) {
    int differ = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (qAbs(qRed(p) - qRed(q)) <= 64 && qAbs(qGreen(p) - qGreen(q)) <= 64 &&
                qAbs(qBlue(p) - qBlue(q)) <= 64)
                continue;
            bool inside = false;
            for (const QRect& r : areas)
                inside = inside || r.contains(x, y);
            differ += !inside;
        }
    }
    return differ;
}

// Page 1 of a corpus file with the form-fill environment on its document.
struct FormPage {
    FPDF_DOCUMENT doc = nullptr;
    std::unique_ptr<CPDF_Page> page;
    FPDF_FORMHANDLE form = nullptr;
    FPDF_PAGE handle = nullptr;
    FPDF_FORMFILLINFO info;  // the environment keeps it
    int width = 0, height = 0;  // the page at 2 pixels a point

    explicit FormPage(const char* file) {
        FPDF_InitLibrary();
        doc = FPDF_LoadDocument(Corpus(file).toUtf8().constData(), nullptr);
        if (!doc)
            return;
        CPDF_Document* pdf = CPDFDocumentFromFPDFDocument(doc);
        page = std::make_unique<CPDF_Page>(pdf, pdf->GetPage(0));
        page->ParseContent();
        handle = reinterpret_cast<FPDF_PAGE>(page.get());
        memset(&info, 0, sizeof(info));
        info.version = 1;
        form = FPDFDOC_InitFormFillEnvironment(doc, &info);
        width = int(page->GetPageWidth() * 2), height = int(page->GetPageHeight() * 2);
    }
    ~FormPage() {
        // In the order the engine expects: the environment, the document, then the page.
        if (form)
            FPDFDOC_ExitFormFillEnvironment(form);
        if (doc)
            FPDF_CloseDocument(doc);
        page.reset();
    }
};

}  // namespace

class TestFormDraw : public QObject {
    Q_OBJECT
private slots:
    void bitmapAndPainterAgreeAndValuesShow();
    void highlightKeepsValuesInTheirBoxes_data();
    void highlightKeepsValuesInTheirBoxes();
    void highlightShowsOnOpaqueFields_data();
    void highlightShowsOnOpaqueFields();
    void checkBoxWithEmptyStatesShows();
    void openDropDownShowsItsChoices();
};

void TestFormDraw::bitmapAndPainterAgreeAndValuesShow() {
    FormPage opened("samples/010-pdflatex-forms/pdflatex-forms.pdf");
    QVERIFY(opened.form);
    FPDF_FORMHANDLE form = opened.form;
    FPDF_PAGE handle = opened.handle;
    const int w = opened.width, h = opened.height;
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

void TestFormDraw::highlightKeepsValuesInTheirBoxes_data() {
    QTest::addColumn<bool>("painter");
    QTest::newRow("bitmap") << false;
    QTest::newRow("painter") << true;
}

// A form asking for new appearances, whose text fields hold 11 pt values in boxes lower than
// that (one of them multi-line): with the fields highlighted each value is drawn where it is
// drawn without, inside its box, and nothing changes outside the boxes.
void TestFormDraw::highlightKeepsValuesInTheirBoxes() {
    QFETCH(bool, painter);
    FormPage opened("samples/012-libreoffice-form/libreoffice-form.pdf");
    QVERIFY(opened.form);
    FPDF_FORMHANDLE form = opened.form;
    FPDF_PAGE handle = opened.handle;
    const CPDF_Page& page = *opened.page;
    const int w = opened.width, h = opened.height;
    auto draw = [&] { return painter ? DrawWithPainter(form, handle, w, h) : DrawWithBitmap(form, handle, w, h); };
    const QImage plain = draw();
    FPDF_SetFormFieldHighlightColor(form, 0, 0xFFE4DD);
    FPDF_SetFormFieldHighlightAlpha(form, 100);
    const QImage highlighted = draw();
    FPDF_RemoveFormFieldHighlight(form);
    const QImage plainAgain = draw();

    CFX_Matrix toDevice;
    page.GetDisplayMatrix(toDevice, 0, 0, w, h, 0);
    QList<QRect> boxes;
    QMap<QString, QRect> valueBoxes;
    const CPDF_Array* annots = page.GetPageDict()->GetArrayBy("Annots");
    QVERIFY(annots);
    for (int i = 0; i < annots->GetCount(); ++i) {
        const CPDF_Dictionary* widget = annots->GetDictAt(i);
        if (!widget)
            continue;
        const CFX_FloatRect r = toDevice.TransformRect(widget->GetRectBy("Rect"));
        const QRect box(QPoint(int(r.left) - 1, int(r.bottom) - 1), QPoint(int(r.right) + 1, int(r.top) + 1));
        boxes << box;
        const QString name = QString::fromUtf8(widget->GetStringBy("T").c_str());
        if (name == "First Name" || name == "First Name_2")
            valueBoxes[name] = box;
    }
    QCOMPARE(valueBoxes.size(), 2);
    for (auto it = valueBoxes.cbegin(); it != valueBoxes.cend(); ++it) {
        const int before = Ink(plain, it.value()), with = Ink(highlighted, it.value());
        QVERIFY2(before > 20, qPrintable(it.key()));
        QVERIFY2(with >= before * 9 / 10, qPrintable(QString("%1: %2 of %3").arg(it.key()).arg(with).arg(before)));
    }
    QCOMPARE(DifferOutside(plain, highlighted, boxes), 0);
    QCOMPARE(DifferOutside(plain, plainAgain, {}), 0);
}

void TestFormDraw::highlightShowsOnOpaqueFields_data() {
    highlightKeepsValuesInTheirBoxes_data();
}

// A text field whose appearance paints its white background (/MK /BG): the highlight colours
// that background and leaves the value's ink as dark as before.
void TestFormDraw::highlightShowsOnOpaqueFields() {
    QFETCH(bool, painter);
    const QByteArray ap = "1 g 0 0 160 30 re f /Tx BMC BT /Helv 14 Tf 0 g 4 9 Td (Value) Tj ET EMC";
    const QByteArray pdf = PdfFromObjects({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm 5 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Annots [4 0 R] >>",
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (Name) /V (Value) /F 4 /P 3 0 R /Rect [20 30 180 60] "
        "/MK << /BG [1 1 1] >> /DA (/Helv 14 Tf 0 g) /AP << /N 6 0 R >> >>",
        "<< /Fields [4 0 R] /DR << /Font << /Helv 7 0 R >> >> /DA (/Helv 14 Tf 0 g) >>",
        "<< /Type /XObject /Subtype /Form /BBox [0 0 160 30] /Resources << /Font << /Helv 7 0 R >> >> /Length " +
            QByteArray::number(ap.size()) + " >>\nstream\n" + ap + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    });
    FPDF_InitLibrary();
    FPDF_DOCUMENT doc = FPDF_LoadMemDocument(pdf.constData(), pdf.size(), nullptr);
    QVERIFY(doc);
    FPDF_PAGE handle = FPDF_LoadPage(doc, 0);
    QVERIFY(handle);
    FPDF_FORMFILLINFO info;
    memset(&info, 0, sizeof(info));
    info.version = 1;
    FPDF_FORMHANDLE form = FPDFDOC_InitFormFillEnvironment(doc, &info);
    QVERIFY(form);
    FORM_OnAfterLoadPage(handle, form);
    const int w = 400, h = 200;
    auto draw = [&] { return painter ? DrawWithPainter(form, handle, w, h) : DrawWithBitmap(form, handle, w, h); };
    const QImage plain = draw();
    FPDF_SetFormFieldHighlightColor(form, 0, 0xFFE4DD);
    FPDF_SetFormFieldHighlightAlpha(form, 100);
    const QImage highlighted = draw();
    FORM_OnBeforeClosePage(handle, form);
    FPDFDOC_ExitFormFillEnvironment(form);
    FPDF_ClosePage(handle);
    FPDF_CloseDocument(doc);

    // The field is [40, 80] to [360, 140] in pixels; its right part holds no text.
    const QPoint empty(330, 100);
    QCOMPARE(plain.pixel(empty), qRgb(255, 255, 255));
    const QRgb tinted = highlighted.pixel(empty);
    QVERIFY2(qBlue(tinted) - qRed(tinted) > 5, qPrintable(QString::number(tinted, 16)));
    const QRect value(44, 84, 120, 52);
    const int before = Ink(plain, value), with = Ink(highlighted, value);
    QVERIFY2(before > 50 && with >= before * 9 / 10, qPrintable(QString("%1 of %2").arg(with).arg(before)));
    QCOMPARE(DifferOutside(plain, highlighted, {QRect(38, 78, 325, 65)}), 0);
}

// The file's check box names its states without drawing any (its "Yes" is an empty dictionary):
// it is drawn as the program would have made it, with its border, and a click shows the tick.
void TestFormDraw::checkBoxWithEmptyStatesShows() {
    FormPage file("samples/010-pdflatex-forms/pdflatex-forms.pdf");
    QVERIFY(file.form);
    FORM_OnAfterLoadPage(file.handle, file.form);
    const double height = file.page->GetPageHeight();
    const int w = int(file.page->GetPageWidth() * 2), h = int(height * 2);
    // The box at [183.6 623.2 195.5 640.7], two pixels a point.
    const QRect box(QPoint(int(183.6 * 2), int((height - 640.7) * 2)), QPoint(int(195.5 * 2), int((height - 623.2) * 2)));
    QImage blank(w, h, QImage::Format_RGB32);
    blank.fill(Qt::white);
    const QImage off = DrawWithBitmap(file.form, file.handle, w, h);
    QVERIFY2(Difference(blank, off, box) > 0.05, qPrintable(QString::number(Difference(blank, off, box))));
    FORM_OnLButtonDown(file.form, file.handle, 0, 189.5, 632);
    FORM_OnLButtonUp(file.form, file.handle, 0, 189.5, 632);
    const QImage on = DrawWithBitmap(file.form, file.handle, w, h);
    QVERIFY2(Difference(off, on, box.adjusted(3, 3, -3, -3)) > 0.05,
             qPrintable(QString::number(Difference(off, on, box.adjusted(3, 3, -3, -3)))));
    FORM_OnBeforeClosePage(file.handle, file.form);
}

// The open list of a drop-down shows the label of every choice, not just empty rows.
void TestFormDraw::openDropDownShowsItsChoices() {
    FormPage opened("samples/012-libreoffice-form/libreoffice-form.pdf");
    QVERIFY(opened.form);
    CPDF_Page& page = *opened.page;
    FPDF_PAGE handle = opened.handle;
    FPDF_FORMHANDLE form = opened.form;
    FORM_OnAfterLoadPage(handle, form);
    // "Nationality" spans 59.4..224.4 across and 585.9..603.5 up, 11 points text, seven
    // choices: its list opens below it, rows 12.65 points high.
    QVERIFY(FORM_OnLButtonDown(form, handle, 0, 140, 594));
    FORM_OnLButtonUp(form, handle, 0, 140, 594);
    const int w = opened.width, h = opened.height;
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
    FORM_OnBeforeClosePage(handle, form);
}

QTEST_MAIN(TestFormDraw)
#include "tst_formdraw.moc"
