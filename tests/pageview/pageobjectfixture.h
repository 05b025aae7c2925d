// A one-page file with one object of each kind the object tests need, opened in a controller
// whose pages are page views, and a mouse drag sent as real events.
#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include "document/qpdfdocument.h"
#include "engine/api/fpdfview.h"
#include "engine_ext/text/qtglyphoutliner.h"
#include "pageview/docpage.h"
#include "tests/document/controllerfixtures.h"
#include "tests/rendercompare.h"

// Page 612 x 792: the text "Keep SECRET words" at (36, 744), a blue rectangle path over
// 200..280 x 500..560, an image over 400..440 x 300..340 and a line comment from (355, 505) to
// (445, 555); the page turned by `rotate` degrees.
inline bool WriteObjectsPdf(const QString& path, int rotate = 0) {
    FixturePage page;
    page.text = "Keep SECRET words";
    page.rotate = rotate;
    page.extra = "/Annots [1000 0 R] /Resources << /Font << /F1 3 0 R >> /XObject << /Im1 1002 0 R >> >> "
                 "/Contents [11 0 R 1001 0 R]";
    const QByteArray drawing = "q 0 0 1 rg 200 500 80 60 re f Q q 40 0 0 40 400 300 cm /Im1 Do Q";
    return WriteFixturePdf(
        path, {page}, QByteArray(),
        {"<< /Type /Annot /Subtype /Line /Rect [350 500 450 560] /L [355 505 445 555] /C [1 0 0] /F 4 >>",
         "<< /Length " + QByteArray::number(drawing.size()) + " >>\nstream\n" + drawing + "\nendstream",
         "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 "
         "/Length 4 >>\nstream\n\x10\x80\x80\x10\nendstream"});
}

// The engine and the fixture for one test program.
inline bool StartObjectTests(const QString& fixture) {
    FPDF_InitLibrary();
    QtGlyphOutliner::Install();
    return WriteObjectsPdf(fixture);
}

// A controller in a scroll area at zoom 1 showing page views.
struct ObjectView {
    TestScrollArea area;
    QPDFDocument* doc;
    ObjectView() {
        area.resize(900, 1000);
        doc = NewControllerIn(&area);
        doc->SetPageWidgetFactory([](PageWidgetContext& c) { return new DocPage(c); });
        area.show();
    }
    DocPage* Open(const QString& file, int mode) {
        if (doc->LoadPDF(file, "") != 0)
            return nullptr;
        doc->SetZoomPercent(100);
        auto* page = qobject_cast<DocPage*>(doc->GetPageWidget(0));
        if (page) {
            page->LoadShapes();
            page->ViewSettings().SetMouseMoveTime(0);
            page->SetEditMode(mode, false);
            page->Model().EnsureObjects();
        }
        return page;
    }
};

inline void SendMouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons buttons,
                      Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QMouseEvent e(type, at, w->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                  mods);
    QApplication::sendEvent(w, &e);
}

// Press, move in a few steps, release.
inline void Drag(QWidget* w, QPoint from, QPoint to, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    SendMouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton, mods);
    for (int step = 1; step <= 4; ++step)
        SendMouse(w, QEvent::MouseMove, from + (to - from) * step / 4, Qt::LeftButton, mods);
    SendMouse(w, QEvent::MouseButtonRelease, to, Qt::NoButton, mods);
}

// An unrotated page and a page turned by 90 degrees, each with the text, as dir/page0.pdf and
// dir/page1.pdf; the engine is started first.
inline bool StartTurnedPageTests(const QString& dir, const QString& text, QString files[2]) {
    FPDF_InitLibrary();
    QtGlyphOutliner::Install();
    for (int quarter = 0; quarter < 2; ++quarter) {
        FixturePage p;
        p.text = text;
        p.rotate = quarter * 90;
        files[quarter] = dir + QStringLiteral("/page%1.pdf").arg(quarter);
        if (!WriteFixturePdf(files[quarter], {p}))
            return false;
    }
    return true;
}
