// Every kind the writers make, on pages turned by 0, 90, 180 and 270 degrees, saved and read
// back by other PDF readers: qpdf checks the file, pdfdetach returns the attachment, and the
// renders of mutool and pdftoppm are compared with our own.
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "app/settings/globalsettings.h"
#include "engine/api/fpdf_save.h"
#include "engine/page/cpdf_image.h"
#include "engine/page/cpdf_page.h"
#include "engine/page/cpdf_pageobject.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_stream.h"
#include "engine/writer/cpdf_pagetree.h"
#include "engine_ext/annotwriter/annotwriter.h"
#include "engine_ext/security/pdffilewriter.h"
#include "engine_ext/writer/pagecontentwriter.h"

namespace {

// Pages are square, so a quarter turn leaves the width and height as they are and one layout fits
// all four rotations. At 72 dpi a point is one pixel, which makes each render 300 by 300.
constexpr float kSize = 300;

// Returns an empty string when the program is not on the PATH; the test slot uses that to skip
// instead of failing.
QString Tool(const QString& name) {
    return QStandardPaths::findExecutable(name);
}

// Blocks until the program ends or five minutes have passed, then returns whatever it printed.
QByteArray Run(const QString& program, const QStringList& args, int* exitCode = nullptr) {
    QProcess p;
    // Standard error is folded into the returned bytes, so a warning printed there is found by a
    // search of the result.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    p.waitForFinished(300000);
    // A crashed program gives -1, which no caller's comparison with 0 accepts.
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return p.readAll();
}

// The rectangle arguments (x1, x2, y1, y2) of a page-space box as a page turned by r quarter
// turns hands them over: (x1, y1) is the image of the on-screen top-left corner.
void Corners(const CFX_FloatRect& box, int r, float& x1, float& x2, float& y1, float& y2) {
    // For a box with left 20, bottom 40, right 70 and top 120, no turn gives (x1, y1) = (20, 120),
    // one turn (20, 40), two (70, 40) and three (70, 120). (x2, y2) is the opposite corner each
    // time, so x1 may exceed x2 and y1 may be above or below y2.
    switch (r) {
        case 1:
            x1 = box.left, x2 = box.right, y1 = box.bottom, y2 = box.top;
            break;
        case 2:
            x1 = box.right, x2 = box.left, y1 = box.bottom, y2 = box.top;
            break;
        case 3:
            x1 = box.right, x2 = box.left, y1 = box.top, y2 = box.bottom;
            break;
        default:
            x1 = box.left, x2 = box.right, y1 = box.top, y2 = box.bottom;
            break;
    }
}

// Holds the document under construction together with what the later checks need. Entry i of kinds
// describes page i + 1 of the saved file, so pages may only be added through NewPage; otherwise
// the names and the page numbers drift apart.
struct Fixture {
    CPDF_Document doc;
    QStringList kinds;  // group name of each page
    // Removes itself and its contents when the fixture is destroyed, unless the test turns that
    // off.
    QTemporaryDir dir;
    QByteArray attached;

    // Appends a page at the end of the document, gives it the rotation and the grey frame, and
    // records its name. The returned dictionary is what Attach expects.
    CPDF_Dictionary* NewPage(const QString& kind, int r) {
        CPDF_Dictionary* page = PDF_CreateNewPage(&doc, doc.GetPageCount(), kSize, kSize);
        page->SetAtInteger("Rotate", r * 90);
        // A light frame so that every page has some content of its own.
        const char* content = "0.8 g 5 5 290 290 re f\n";
        auto* stream = new CPDF_Stream(reinterpret_cast<const uint8_t*>(content), strlen(content),
                                       std::make_unique<CPDF_Dictionary>());
        // The content stream becomes an object of the document first, because the page can refer
        // to it only by its object number.
        page->SetAtReference("Contents", &doc, doc.AddIndirectObject(stream));
        // Gives names such as "drawn-r1"; the checks cut at the hyphen to get the kind back.
        kinds << QStringLiteral("%1-r%2").arg(kind).arg(r);
        return page;
    }
    // Adds an annotation to the page's list. A null annotation records a test failure and leaves
    // the page as it was.
    void Attach(CPDF_Dictionary* page, CPDF_Dictionary* annot) {
        QVERIFY(annot);
        // Some annotations arrive with an object number and some without. Only the latter are
        // added to the document here, so none is registered twice, and each has a number by the
        // time it is referenced below.
        if (!annot->GetObjNum())
            doc.AddIndirectObject(annot);
        // A new page has no list, so the first annotation creates it and later ones are appended
        // to it.
        CPDF_Array* annots = page->GetArrayBy("Annots");
        if (!annots) {
            annots = new CPDF_Array;
            page->SetAt("Annots", annots);
        }
        annots->AddReference(&doc, annot->GetObjNum());
    }
};

// Builds a path from page-space points. The first point gets flag 6 and the others 2, except that
// the last gets 3 when close is set. A closed shape must repeat its first point at the end: the
// triangle below is passed as four points, flagged 6, 2, 2, 3. The caller owns the result.
CPDF_PathObject* Stroke(std::vector<std::pair<float, float>> points, bool close) {
    auto* path = new CPDF_PathObject;
    path->DefaultStates();
    for (size_t i = 0; i < points.size(); ++i)
        path->m_Path.AppendPoint(points[i].first, points[i].second, i == 0 ? 6 : (close && i + 1 == points.size() ? 3 : 2));
    return path;
}

}  // namespace

// Qt Test runs the private slot. Everything is one test because all checks share a single saved
// document; a failed check in the slot itself ends it, so later stages can rely on earlier ones
// having passed.
class TestAnnotWriterReaders : public QObject {
    Q_OBJECT

private slots:
    void everyKindInOtherReaders() {
        if (Tool("qpdf").isEmpty() || Tool("pdftoppm").isEmpty() || Tool("mutool").isEmpty())
            QSKIP("qpdf, pdftoppm or mutool is missing");
        const QString probe = (QString::fromUtf8(PARDEEL_BINARY_DIR) + QStringLiteral("/bin/pdfprobe"));
        if (!QFile::exists(probe))
            QSKIP("pdfprobe is not built");
        GlobalSettings* s = GlobalSettings::Instance();
        GlobalSettings::SetUserName(s, QStringLiteral("Reader Test"));
        GlobalSettings::SetDrawingCommentsLineWidth(s, 2);
        GlobalSettings::SetHighlightOpacity(s, 60);

        Fixture f;
        f.doc.CreateNewDoc();
        // With this variable set the folder outlives the run, and its path is printed so that the
        // PDF and the renders can be looked at.
        if (qEnvironmentVariableIsSet("PARDEEL_KEEP_TEST_FILES")) {
            f.dir.setAutoRemove(false);
            qInfo("files in %s", qPrintable(f.dir.path()));
        }
        // The length is given because the data contains a zero byte: without it the array would
        // stop after the 14 characters before that byte. 14 characters, 3 binary bytes and " end"
        // make 21.
        f.attached = QByteArray("attached bytes\x00\xff\x10 end", 21);
        const QString attachment = f.dir.filePath("notes.bin");
        {
            // The block closes the file, and so flushes it, before its path is handed to the
            // attachment writer.
            QFile file(attachment);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(f.attached);
        }
        QByteArray jpegBytes;
        // The upper-case suffix gives the import a name that a case-sensitive test for a JPEG
        // suffix would not recognise. The format is therefore passed explicitly when saving.
        const QString jpegPath = f.dir.filePath("photo.JPG");
        {
            QImage photo(40, 30, QImage::Format_RGB32);
            photo.fill(QColor(30, 120, 200));
            QVERIFY(photo.save(jpegPath, "JPEG", 90));
            QFile file(jpegPath);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // The encoded bytes are kept so that the image stream in the document can be compared
            // with the file itself rather than with decoded pixels.
            jpegBytes = file.readAll();
        }
        QImage picture(24, 16, QImage::Format_ARGB32);
        picture.fill(QColor(200, 40, 40));
        for (const char* type : {"png", "bmp", "tiff"})
            QVERIFY(picture.save(f.dir.filePath(QStringLiteral("picture.%1").arg(type)), type));

        // A stamp appearance: a form XObject that is already an object of the document.
        auto formDict = std::make_unique<CPDF_Dictionary>();
        formDict->SetAtName("Type", "XObject");
        formDict->SetAtName("Subtype", "Form");
        auto bbox = std::make_unique<CPDF_Array>();
        // The box does not start at the origin, so a stamp is placed correctly only if the offset
        // of (40, 120) is taken into account, not just the size of 160 by 60.
        for (float v : {40.f, 120.f, 200.f, 180.f})
            bbox->AddNumber(v);
        formDict->SetAt("BBox", std::move(bbox));
        // The 4-point line reaches 2 points to each side of the rectangle, covering 42 to 198
        // across and 122 to 178 up, so the box does not clip it.
        const char* stampContent = "0 0.5 0 RG 4 w 44 124 152 52 re S\n";
        auto* stampStream = new CPDF_Stream(reinterpret_cast<const uint8_t*>(stampContent), strlen(stampContent),
                                            std::move(formDict));
        f.doc.AddIndirectObject(stampStream);
        CPDF_FormObject stampForm;
        stampForm.m_pForm = std::make_shared<CPDF_Form>(&f.doc, nullptr, stampStream);

        // Keeps the drawn paths alive to the end of the test; the annotation writer is only given
        // plain pointers to them.
        std::vector<std::unique_ptr<CPDF_PathObject>> paths;
        FX_DWORD attachmentSpec = 0;
        // Each pass adds the same eight pages in the same order, 32 in all. Page numbers follow
        // from that: "drawn-r0" is page 1 and "drawn-r1" page 9.
        for (int r = 0; r < 4; ++r) {
            float x1, x2, y1, y2;
            // Drawn comments.
            CPDF_Dictionary* page = f.NewPage("drawn", r);
            const int drawn[] = {23, 24, 25, 26, 27, 29, 37, 38};
            for (int i = 0; i < 8; ++i) {
                // Lays the comments out in two rows of four. For i = 5 the left edge is 20 + 70 =
                // 90 and the bottom 40 + 130 = 170, so the box ends at (140, 250), still on the
                // page.
                const float left = 20 + (i % 4) * 70, bottom = 40 + (i / 4) * 130;
                Corners(CFX_FloatRect(left, bottom, left + 50, bottom + 80), r, x1, x2, y1, y2);
                // Stays null for the kinds that are described by their corners or points alone.
                CPDF_PathObject* path = nullptr;
                if (drawn[i] == 27 || drawn[i] == 29)
                    path = Stroke({{left, bottom}, {left + 20, bottom + 60}, {left + 50, bottom + 10}}, false);
                if (drawn[i] == 38)
                    path = Stroke({{left, bottom}, {left + 50, bottom}, {left + 25, bottom + 80}, {left, bottom}}, true);
                if (path)
                    paths.emplace_back(path);
                // Kinds 37 and 38 get the three corners of a triangle, the others two opposite
                // corners of the box. These points stay in page space whatever the rotation; only
                // the rectangle arguments from Corners depend on it.
                const QList<QPointF> pts = drawn[i] == 37 || drawn[i] == 38
                                               ? QList<QPointF>{QPointF(left, bottom), QPointF(left + 50, bottom),
                                                                QPointF(left + 25, bottom + 80)}
                                               : QList<QPointF>{QPointF(left, bottom), QPointF(left + 50, bottom + 80)};
                f.Attach(page, CreateDrawnCommentAnnot(&f.doc, path, x1, x2, y1, y2, drawn[i], pts, r));
            }
            // Measurements.
            page = f.NewPage("measure", r);
            for (int i = 0; i < 3; ++i) {
                const float bottom = 40 + i * 80;
                // The first measurement has two points, the other two have three.
                const QList<QPointF> pts = i == 0 ? QList<QPointF>{QPointF(40, bottom), QPointF(250, bottom + 30)}
                                                  : QList<QPointF>{QPointF(40, bottom), QPointF(150, bottom + 50),
                                                                   QPointF(250, bottom)};
                Corners(CFX_FloatRect(40, bottom, 250, bottom + 50), r, x1, x2, y1, y2);
                f.Attach(page, CreateMeasurementAnnot(&f.doc, QStringLiteral("1.5 in"), x1, x2, y1, y2, 20 + i, pts, r));
            }
            // Text markup and a redaction mark.
            page = f.NewPage("markup", r);
            for (int kind = 0; kind < 3; ++kind) {
                const float top = 260 - kind * 60;
                QList<MarkupRect> rects;
                // Three word boxes per row, 50 wide with gaps of 10: 30 to 80, 90 to 140 and 150
                // to 200. Together they span the 30 to 200 passed as the outer box, which is given
                // unturned while the word boxes go through Corners.
                for (int w = 0; w < 3; ++w) {
                    Corners(CFX_FloatRect(30 + w * 60, top - 14, 80 + w * 60, top), r, x1, x2, y1, y2);
                    rects << MarkupRect{x1, x2, y1, y2};
                }
                f.Attach(page, CreateTextMarkupAnnot(&f.doc, 30, 200, top - 14, top, kind, rects, r));
            }
            Corners(CFX_FloatRect(30, 40, 200, 70), r, x1, x2, y1, y2);
            f.Attach(page, CreateRedactAnnot(&f.doc, 30, 200, 40, 70, {MarkupRect{x1, x2, y1, y2}}, r));
            // A stamp, a free text, an attachment and a link.
            page = f.NewPage("stamp", r);
            // The annotation arrives in a smart pointer and is released because Attach leaves it
            // with the document. The one stamp form serves all four stamp pages.
            f.Attach(page, CreateStampAnnot(&f.doc, &stampForm, QStringLiteral("Approved")).release());
            CPDF_Dictionary* file = CreateFileAttachmentAnnot(&f.doc, 20, 280, attachment);
            f.Attach(page, file);
            attachmentSpec = file->GetDictBy("FS")->GetObjNum();
            // The rotation is passed in degrees here, while the comment, measurement and markup
            // writers take the number of quarter turns.
            f.Attach(page, CreateFieldAnnotDict(&f.doc, 20, 120, 20, 40, 9, int(page->GetObjNum()), r * 90, CFX_WideString()));
            // A free text is only the start of one: it has no appearance until its text is
            // written, so the references draw a border of their own making and we draw nothing.
            page = f.NewPage("freetext", r);
            // The flag is true for 90 and 270 degrees, where the page's width and height trade
            // places on screen.
            f.Attach(page, CreateFreeTextAnnot(&f.doc, 200, 40, r % 2 == 1));
            // Notes with every icon.
            page = f.NewPage("notes", r);
            for (int icon = 0; icon < 19; ++icon) {
                // The icon is not an argument of CreateNoteAnnot, so it has to be chosen through
                // the global setting before each call.
                GlobalSettings::SetNoteType(s, icon);
                f.Attach(page, CreateNoteAnnot(&f.doc, 20 + (icon % 5) * 55, 280 - (icon / 5) * 60, nullptr));
            }
            // Form-field widgets: the appearance comes from the form layer, so these pages are
            // checked by qpdf and listed, not matched.
            page = f.NewPage("widgets", r);
            for (int kind = 1; kind <= 7; ++kind) {
                const float bottom = 20 + (kind - 1) * 38;
                CPDF_Dictionary* w = CreateFieldAnnotDict(&f.doc, 40, 200, bottom, bottom + 24, kind,
                                                          int(page->GetObjNum()), r * 90, CFX_WideString());
                // Must come before the field is listed below: this is what guarantees the widget
                // an object number to refer to.
                f.Attach(page, w);
                // Relies on the form dictionary being in the document catalog once a widget has
                // been created.
                CPDF_Dictionary* acro = f.doc.GetRoot()->GetDictBy("AcroForm");
                if (!acro->GetArrayBy("Fields"))
                    acro->SetAt("Fields", new CPDF_Array);
                // The same object is listed both on its page and in the form, so one dictionary
                // serves as widget and field. The list is shared by the widgets of all four pages.
                acro->GetArrayBy("Fields")->AddReference(&f.doc, w->GetObjNum());
            }
            // Image objects from every QImage format and every file type.
            page = f.NewPage("images", r);
            {
                CPDF_Page enginePage;
                enginePage.Load(&f.doc, page);
                // Parsing first puts the grey frame into the page's object list, so the images
                // appended later lie on top of it.
                enginePage.ParseContent(nullptr);
                int slot = 0;
                // Moves an image to the next slot of an eight-column grid and gives it to the
                // page. Slot 9, for example, is in the second column of the second row, at x = 45
                // and y = 250.
                auto place = [&](std::unique_ptr<CPDF_ImageObject> object) {
                    QVERIFY(object);
                    const float x = 10 + (slot % 8) * 35, y = 290 - (slot / 8) * 40;
                    // Shifts the image so that its left edge lands on x and its top edge on y. The
                    // matrix offset is the lower-left corner, so the height d is subtracted as
                    // well: for y = 290 and d = 16 the new offset is 274.
                    object->Transform(CFX_Matrix(1, 0, 0, 1, x - object->m_Matrix.e,
                                                 y - object->m_Matrix.f - object->m_Matrix.d));
                    enginePage.GetPageObjectList()->Append(std::move(object));
                    ++slot;
                };
                for (int format = QImage::Format_Mono; format < QImage::NImageFormats; ++format) {
                    if (format == QImage::Format_Indexed8 || format == QImage::Format_Alpha8)
                        continue;
                    QImage image = picture.convertToFormat(QImage::Format(format));
                    // A format that cannot be converted to is passed over before it takes a slot,
                    // so the grid has no gap. How many formats there are depends on the Qt in use.
                    if (image.isNull())
                        continue;
                    place(CreateImageObject(image, &f.doc, QRectF(0, 0, 0, 0)));
                }
                double dpi = 0;
                for (const char* type : {"png", "bmp", "tiff"})
                    place(CreateImageObjectFromFile(f.dir.filePath(QStringLiteral("picture.%1").arg(type)), &f.doc,
                                                    QRectF(), &dpi));
                std::unique_ptr<CPDF_ImageObject> jpeg = CreateImageObjectFromFile(jpegPath, &f.doc, QRectF(), &dpi);
                QVERIFY(jpeg);
                CPDF_Stream* raw = jpeg->m_pImage->GetStream();
                // The stream must hold the file's own bytes, which shows that the JPEG was
                // embedded without being encoded again. This has to be checked before the object
                // is moved into the page.
                QCOMPARE(QByteArray(reinterpret_cast<const char*>(raw->GetRawData()), int(raw->GetRawSize())), jpegBytes);
                place(std::move(jpeg));
                PageContentWriter writer(&enginePage, nullptr);
                // Runs once, after the last image has been placed and while the loaded page still
                // exists, to turn the object list into page content.
                writer.GenerateContent();
            }
        }

        const QString pdf = f.dir.filePath("kinds.pdf");
        {
            // The block ends the writer's life before any other program opens the file.
            PDFFileWriter writer;
            QVERIFY(writer.Open(pdf));
            QVERIFY(SaveDocumentAs(&f.doc, &writer, 0, 0, false));
        }

        int code = 0;
        const QByteArray check = Run("qpdf", {"--check", pdf}, &code);
        // A clean exit code alone is not enough; the output, which includes standard error, must
        // not mention a warning either.
        QVERIFY2(code == 0 && !check.contains("WARNING"), check.constData());
        const QByteArray text = Run("pdftotext", {pdf, "-"}, &code);
        QCOMPARE(code, 0);

        // Our own reader lists what was written, each comment with its appearance.
        const QMap<QString, int> counts{{"drawn", 8}, {"measure", 3}, {"markup", 4}, {"stamp", 3},
                                        {"freetext", 1}, {"notes", 19}, {"widgets", 7}, {"images", 0}};
        for (int i = 0; i < f.kinds.size(); ++i) {
            const QString kind = f.kinds[i].section('-', 0, 0);
            const QByteArray listed = Run(probe, {"annots", pdf, "--page", QString::number(i + 1)}, &code);
            QCOMPARE(code, 0);
            QVERIFY2(listed.startsWith("Annotations: " + QByteArray::number(counts.value(kind))), listed.constData());
            if (kind != "widgets" && kind != "freetext" && kind != "images") {
                // The first line holds the count and is dropped. Each remaining line must end with
                // the appearance marker, except that of the link, which needs none.
                for (const QByteArray& line : listed.split('\n').mid(1))
                    QVERIFY2(line.isEmpty() || line.contains("Link") || line.endsWith("AP"), line.constData());
            }
        }

        // The attachment comes back unchanged.
        Q_UNUSED(attachmentSpec);
        QDir().mkpath(f.dir.filePath("detach"));
        const QByteArray list = Run("pdfdetach", {"-list", pdf}, &code);
        QVERIFY2(list.contains("notes.bin"), list.constData());
        Run("pdfdetach", {"-saveall", "-o", f.dir.filePath("detach"), pdf}, &code);
        QFile back(f.dir.filePath("detach/notes.bin"));
        QVERIFY(back.open(QIODevice::ReadOnly));
        // Compares the zero and high bytes too, so a text conversion or a cut at the zero byte
        // would show.
        QCOMPARE(back.readAll(), f.attached);

        // Renders of every page: ours against each reference.
        const QString ours = f.dir.filePath("ours"), mu = f.dir.filePath("mutool"), pp = f.dir.filePath("pdftoppm");
        for (const QString& d : {ours, mu, pp})
            QDir().mkpath(d);
        // All three renderers work at 72 dpi and end up with the file names kinds-1.png,
        // kinds-2.png and so on, since the comparison pairs the folders by name.
        Run(probe, {"render", pdf, "--dpi", "72", "--out", ours}, &code);
        QCOMPARE(code, 0);
        Run("mutool", {"draw", "-q", "-r", "72", "-o", mu + "/kinds-%d.png", pdf}, &code);
        Run("pdftoppm", {"-cropbox", "-r", "72", "-png", pdf, pp + "/raw"}, &code);
        for (const QString& name : QDir(pp).entryList({"raw-*.png"})) {
            // pdftoppm pads its page numbers with zeros. For "raw-01.png" the 10 characters less 8
            // leave "01", which becomes 1, and the file is renamed to kinds-1.png.
            const int page = name.mid(4, name.size() - 8).toInt();
            QFile::rename(pp + "/" + name, pp + QStringLiteral("/kinds-%1.png").arg(page));
        }
        const QString compare =
            qEnvironmentVariable("PARDEEL_SHARED_DIR", (QString::fromUtf8(PARDEEL_CORPUS_DIR) + QStringLiteral("/.."))) + "/tools/compare-renders.py";
        // Returns the numbers of the pages on which our render and the one in the given folder
        // disagree.
        auto differing = [&](const QString& ref) {
            QSet<int> pages;
            const QByteArray out = Run("/usr/bin/python3", {compare, "--max-diff", "0.002", ref, ours});
            for (const QByteArray& line : out.split('\n')) {
                // The page number is the text between the first hyphen and the colon: "DIFF
                // kinds-12: ..." gives 12. Without a colon the length is -1, which takes the rest
                // of the line.
                if (line.startsWith("DIFF kinds-") || line.startsWith("MISSING kinds-"))
                    pages << line.mid(line.indexOf('-') + 1, line.indexOf(':') > 0 ? line.indexOf(':') - line.indexOf('-') - 1 : -1).toInt();
            }
            return pages;
        };
        const QSet<int> muDiff = differing(mu), ppDiff = differing(pp);
        // Every page but the widgets' shows what was written: marks beyond the grey frame.
        for (int i = 0; i < f.kinds.size(); ++i) {
            const QImage page(ours + QStringLiteral("/kinds-%1.png").arg(i + 1));
            QVERIFY(!page.isNull());
            int marks = 0;
            for (int y = 0; y < page.height(); ++y)
                for (int x = 0; x < page.width(); ++x) {
                    const int g = qGray(page.pixel(x, y));
                    // The frame's 0.8 grey renders as about 204 and bare paper as 255. Both fall
                    // outside the two ranges, so only darker marks and light tints are counted.
                    marks += g < 190 || (g > 215 && g < 245);
                }
            // Widgets and free texts are exempt because nothing is drawn for them here. For the
            // rest, 400 of the 90000 pixels must differ from frame and paper.
            if (!f.kinds[i].startsWith("widgets") && !f.kinds[i].startsWith("freetext"))
                QVERIFY2(marks > 400, qPrintable(f.kinds[i] + QStringLiteral(": %1 marked pixels").arg(marks)));
        }
        QMap<QString, QVector<int>> figures;  // kind: pages, matching mutool, matching pdftoppm, either
        QStringList neither;
        for (int i = 0; i < f.kinds.size(); ++i) {
            const QString kind = f.kinds[i].section('-', 0, 0);
            QVector<int>& v = figures[kind];
            // The first use of a kind fills the four counters with zeros; later calls leave the
            // size and the counts alone.
            v.resize(4);
            // A page matches a reference when the comparison did not name it.
            const bool m = !muDiff.contains(i + 1), p = !ppDiff.contains(i + 1);
            v[0]++, v[1] += m, v[2] += p, v[3] += (m || p);
            if (!m && !p)
                neither << f.kinds[i];
        }
        for (auto it = figures.begin(); it != figures.end(); ++it)
            qInfo("%s: %d pages, mutool %d, pdftoppm %d, either %d", qPrintable(it.key()), it.value()[0],
                  it.value()[1], it.value()[2], it.value()[3]);
        qInfo("pages matching neither: %s", qPrintable(neither.join(", ")));
        // Agreement with one reference is enough, as the two may also differ from each other. Only
        // a page that matches neither fails, and widgets and free texts may do even that.
        for (const QString& page : neither)
            QVERIFY2(page.startsWith("widgets") || page.startsWith("freetext"), qPrintable(page + " matches neither reference renderer"));
    }
};

// The class is declared in a .cpp file, so its generated meta-object code has to be included
// below.
QTEST_MAIN(TestAnnotWriterReaders)
#include "tst_annotwriter_readers.moc"
