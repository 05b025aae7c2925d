// The file appender, the combine dialog and the page roads of a document tab, on generated files,
// with the outside readers as judges.
#include <QCheckBox>
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QMimeData>
#include <QProcess>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "../document/controllerfixtures.h"
#include "../document/layersfixtures.h"
#include "app/settings/globalsettings.h"
#include "engine/api/fpdfview.h"
#include "app/util/textformatting.h"
#include "convert/tiff/tifftopdf.h"
#include "pages/combine/addopenfilesdialog.h"
#include "pages/combine/combinefilesdlg.h"
#include "model/fileappender.h"
#include "pages/page_dialogs/dialogmessages.h"
#include "pages/pageorganisation.h"
#include "pageview/docpage.h"
#include "panels/documentpanels.h"
#include "tabs/qtabpage.h"

// Drives page operations (combining, inserting, replacing, extracting, moving, scaling and
// optimizing) and judges the saved files with pdfinfo, qpdf, pdftotext, pdfimages and pdfprobe, so
// the code that wrote a file is not its own witness. initTestCase starts the engine, redirects
// dialog messages into messages_ and writes the common input files into dir_, where later tests
// find them by name. The tests depend on those inputs staying as written: report.final.pdf has 3
// pages, Second.PDF 5 and one.pdf 1, and these counts reappear in the expected values. Outputs go
// into the same folder, so a test that runs once per data row removes its old output first. init
// resets what would otherwise leak from one test into the next, the messages and the remembered
// column settings.
class TestPageRoads : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    // Texts the code under test wanted to show, in order, filled by the shower installed in
    // initTestCase. Tests clear it just before the step they examine, so that a size of 1 means
    // one message from that step.
    QStringList messages_;

    // Joins the name to the temporary folder without creating anything, so it also serves for
    // files that are meant to be absent, such as gone.pdf.
    QString Path(const QString& name) const { return dir_.filePath(name); }

    static QString Probe() { return (QString::fromUtf8(PARDEEL_BINARY_DIR) + QStringLiteral("/bin/pdfprobe")); }
    // Gives -1 when pdfinfo prints no page count, for instance for a missing or unreadable file,
    // so that the failure cannot be taken for a real number of pages.
    static int Pages(const QString& path) {
        const QString info = RunTool("pdfinfo", {path});
        const QRegularExpressionMatch m = QRegularExpression("Pages:\\s+(\\d+)").match(info);
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    }
    // qpdf --check exits with 0 only when it found neither errors nor warnings, so a file that
    // qpdf could repair with a warning counts as not clean too.
    static bool QpdfClean(const QString& path) {
        int code = 0;
        RunTool("qpdf", {"--check", path}, &code);
        return code == 0;
    }
    // One page holding the text field A.NOM (a parent A without a widget) showing `value`, in a
    // form that asks for new appearances and has default resources.
    static bool WriteFormPdf(const QString& path, const QByteArray& value) {
        // The value goes unescaped into a PDF string in parentheses, here and in /V below, so it
        // must not hold a backslash or an unbalanced parenthesis. The appearance draws the same
        // words as /V, which lets pdftotext and pdfprobe be compared on one value.
        const QByteArray stream = "/Tx BMC BT /Helv 10 Tf 2 10 Td (" + value + ") Tj ET EMC";
        // The objects of the last argument are numbered from 1000 in list order: the parent A is
        // 1000, the widget 1001 and its appearance 1002. Inserting an object in between shifts the
        // references in /Fields, /Kids, /Annots and /AP. The widget also counts on the page being
        // object 10 and the font object 3.
        return WriteFixturePdf(
            path, {{QSizeF(612, 792), "Form page", 0, "/Annots [1001 0 R]"}},
            "/AcroForm << /Fields [1000 0 R] /NeedAppearances true /DA (/Helv 10 Tf 0 g) /DR << /Font << /Helv 3 0 R "
            ">> >> >>",
            {"<< /T (A) /Kids [1001 0 R] >>",
             "<< /Type /Annot /Subtype /Widget /Parent 1000 0 R /T (NOM) /FT /Tx /V (" + value +
                 ") /Rect [36 600 300 630] /F 4 /P 10 0 R /AP << /N 1002 0 R >> >>",
             "<< /Type /XObject /Subtype /Form /BBox [0 0 264 30] /Resources << /Font << /Helv 3 0 R >> >> /Length " +
                 QByteArray::number(stream.size()) + " >>\nstream\n" + stream + "\nendstream"});
    }
    // The full names of the file's fields with their values, as pdfprobe fields lists them.
    static QStringList FieldsOf(const QString& path) {
        // Entries read "A.NOM=Alpha Value", in the order pdfprobe gives them. Output that is not a
        // JSON array leaves the list empty, so a comparison with expected fields then fails.
        QStringList names;
        const QJsonDocument json = QJsonDocument::fromJson(RunTool(Probe(), {"fields", path}).toUtf8());
        for (const QJsonValue& v : json.array())
            names << v.toObject()["name"].toString() + "=" + v.toObject()["value"].toString();
        return names;
    }
    // The dash sends the text to standard output. simplified() turns line breaks and the form
    // feeds between pages into single spaces, so the words of several pages can be compared as one
    // string.
    static QString Words(const QString& path) { return RunTool("pdftotext", {path, "-"}).simplified(); }
    // Returns nothing because QVERIFY leaves the enclosing function with a plain return, which a
    // function with a result could not compile. The file format follows from the suffix of the
    // path.
    void WriteImage(const QString& path, QSize size, int dotsPerMetre) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::white);
        image.setDotsPerMeterX(dotsPerMetre);
        image.setDotsPerMeterY(dotsPerMetre);
        QVERIFY(image.save(path));
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        // The engine library has to be initialised before the tests open or build documents with
        // it.
        FPDF_InitLibrary();
        InstallDocPageFactory();
        // With the shower replaced, a message is recorded and not put on screen, so the run does
        // not wait for somebody to close a box.
        PageDialogMessages::SetShower([this](const QString& text) { messages_ << text; });
        // Bookmarks sit on page indexes 0 and 2 and come out as R1 and R3. The name has two dots
        // on purpose of the outline test, which expects the file's bookmark to be titled "report",
        // the part before the first dot.
        QVERIFY(WriteFixturePdf(Path("report.final.pdf"), NumberedPages(3), "/Outlines 1000 0 R",
                                FixtureOutline("R", {0, 2})));
        // The capital suffix makes this file check that suffixes are compared without regard to
        // case, and the capital S matters for the case-sensitive sorting in combineDialogList. Its
        // single bookmark, S2, is on page index 1.
        QVERIFY(WriteFixturePdf(Path("Second.PDF"), NumberedPages(5), "/Outlines 1000 0 R", FixtureOutline("S", {1})));
        QVERIFY(WriteFixturePdf(Path("one.pdf"), NumberedPages(1)));
        int code = 0;
        // Makes a copy that needs a password to open. Tests use it as an input that exists and is
        // a PDF but has to be refused.
        RunTool("qpdf", {"--encrypt", "user", "owner", "256", "--", Path("report.final.pdf"), Path("locked.pdf")},
                &code);
        QCOMPARE(code, 0);
        // 11811 dots per metre times 0.0254 is 300 dots per inch, so this is an A4 scan: 2480 /
        // 300 * 72 = 595.2 points wide.
        WriteImage(Path("scan.png"), QSize(2480, 3508), 11811);
        WriteImage(Path("photo.jpeg"), QSize(100, 50), 0);
        // A PNG without a pHYs chunk: no stated resolution.
        WriteImage(Path("plain.png"), QSize(100, 50), 3780);
        QFile plain(Path("plain.png"));
        QVERIFY(plain.open(QIODevice::ReadWrite));
        QByteArray bytes = plain.readAll();
        // Finds the type field of the chunk, which is preceded by a 4-byte length. The check below
        // also catches -1, the result when the chunk is absent.
        const int phys = bytes.indexOf("pHYs");
        QVERIFY(phys > 4);
        // A PNG chunk is length (4), type (4), data and checksum (4). The data of pHYs is 9 bytes,
        // so 21 bytes go, starting at the length field. The checksum covers just its own chunk, so
        // the rest of the file stays valid.
        bytes.remove(phys - 4, 21);
        // Truncating to 0 also brings the file position back from the end, so the shortened bytes
        // are written from the start of the file.
        plain.resize(0);
        plain.write(bytes);
        plain.close();
        // Text without any image or PDF structure, used as an input that can be named and listed
        // but not converted. The file is flushed when the local QFile goes out of scope.
        QFile text(Path("notes.txt"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("plain text");
    }
    // Qt Test runs this before each test function and before each data row of one.
    void init() {
        messages_.clear();
        // A dialog stores its column choices beyond its own lifetime, and
        // combineDialogTargetListAndColumns hides a column. Without the removal that choice would
        // reach later dialogs and later runs, where the first check that the column is shown would
        // fail.
        for (const char* key : {"showPageRange", "showTotalPages", "showSize", "showCreationDate",
                                "showModificationDate"})
            GlobalSettings::Instance()->Remove(QStringLiteral("CombineFilesDlg/") + QLatin1String(key));
    }

    // Inputs chosen by suffix, image page sizes from their resolution, and ranges.
    void appenderInputs() {
        // The kinds are 0 for PDF, 1 for TIFF and 2 for anything else. A text file therefore
        // counts as an image here and is turned down only when reading it as one fails, as the
        // append of notes.txt below shows.
        QCOMPARE(FileAppender::InputKind("Report.PDF"), 0);
        QCOMPARE(FileAppender::InputKind("scan.TIFF"), 1);
        QCOMPARE(FileAppender::InputKind("a.tif"), 1);
        QCOMPARE(FileAppender::InputKind("photo.jpeg"), 2);
        QCOMPARE(FileAppender::InputKind("notes.txt"), 2);
        // A last argument of 0 means that the image's own resolution decides: 11811 dots per metre
        // is 300 per inch, giving 2480 / 300 * 72 = 595.2 by 3508 / 300 * 72 = 841.92 points.
        const QSizeF at300 = FileAppender::ImagePageSize(QSize(2480, 3508), 11811, 0);
        QVERIFY(qAbs(at300.width() - 595.2) < 0.05 && qAbs(at300.height() - 841.9) < 0.05);
        // A given resolution wins over the one in the image: at 200 dots per inch the width is
        // 2480 * 72 / 200 = 892.8 points and the height 3508 * 72 / 200 = 1262.88.
        const QSizeF at200 = FileAppender::ImagePageSize(QSize(2480, 3508), 11811, 200);
        QVERIFY(qAbs(at200.width() - 892.8) < 0.01 && qAbs(at200.height() - 1262.88) < 0.01);
        // Without a stated resolution a pixel becomes a point.
        QCOMPARE(FileAppender::ImagePageSize(QSize(100, 50), 0, 0), QSizeF(100, 50));
        // 30 dots per metre is about 0.76 per inch and is treated as no resolution. Taken
        // literally it would make the 100 pixels more than 9000 points wide.
        QCOMPARE(FileAppender::ImagePageSize(QSize(100, 50), 30, 0), QSizeF(100, 50));

        FileAppender appender;
        const QString out = Path("inputs.pdf");
        QVERIFY(appender.Begin(out));
        // Begin succeeds without leaving a file at the output path; the file is there after Save.
        QVERIFY(!QFileInfo::exists(out));
        QCOMPARE(appender.AppendFile(Path("Second.PDF"), "2-3", 2, false, false), 2);
        // A range past the last of the 5 pages adds nothing at all; it is not cut down to 1-5.
        QCOMPARE(appender.AppendFile(Path("Second.PDF"), "1-9", 9, false, false), 0);
        // An empty range with a count of 0 takes no pages, while the same empty range with -1,
        // used in the tests below, takes the whole file.
        QCOMPARE(appender.AppendFile(Path("Second.PDF"), "", 0, false, false), 0);
        QCOMPARE(appender.AppendFile(Path("locked.pdf"), "1-3", 3, true, true), 0);
        QCOMPARE(appender.AppendFile(Path("notes.txt"), "1", 1, true, true), 0);
        QCOMPARE(appender.AppendFile(Path("plain.png"), "1", 1, true, true), 1);
        QCOMPARE(appender.AppendFile(Path("scan.png"), "1", 1, true, true), 1);
        QVERIFY(appender.Save());
        // The 2 pages of Second.PDF plus one for each of the two PNG files. The refused inputs in
        // between leave no pages and do not stop the later ones.
        QCOMPARE(Pages(out), 4);
        QVERIFY(QpdfClean(out));
        const QString info = RunTool("pdfinfo", {"-f", "1", "-l", "4", out});
        QVERIFY(info.contains(QRegularExpression("PDF version:\\s+1.7")));
        QVERIFY(info.contains("Creator:         Pardeel"));
        if (!info.contains("Page    3 size:  100 x 50 pts"))
            qWarning("%s", qPrintable(info));
        QVERIFY(info.contains("Page    3 size:  100 x 50 pts"));
        QVERIFY(info.contains("Page    4 size:  595.2"));
        // No file bookmark for inputs that copied nothing.
        QVERIFY(!RunTool(Probe(), {"outline", out}).contains("locked"));
    }

    // Inputs holding the same image and font (one file twice, and a copy of it under another
    // name) give one image and one font object in the combined file, read on every page.
    void appenderSharesIdenticalObjects() {
        // Keys are the object numbers, so the references inside the dictionaries must match them.
        QMap<int, QByteArray> objects;
        objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
        objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
        objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << /F1 5 0 R >> "
                     "/XObject << /Im1 6 0 R >> >> /Contents 4 0 R >>";
        objects[4] = StreamObject("BT /F1 12 Tf 20 150 Td (Shared copy) Tj ET q 64 0 0 64 20 20 cm /Im1 Do Q");
        objects[5] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
        QByteArray pixels;
        // One grey byte per pixel, 64 * 64 = 4096 in all, which is the /Length stated below. The
        // stream is left uncompressed.
        for (int i = 0; i < 64 * 64; ++i)
            pixels += char((i * 7) & 0xFF);
        objects[6] = "<< /Type /XObject /Subtype /Image /Width 64 /Height 64 /ColorSpace /DeviceGray "
                     "/BitsPerComponent 8 /Length 4096 >>\nstream\n" + pixels + "\nendstream";
        QVERIFY(WriteObjectsPdf(Path("shared-a.pdf"), objects));
        // The copy has the same bytes under another name, so sharing cannot rest on recognising
        // the path; the objects themselves have to be found equal.
        QVERIFY(QFile::copy(Path("shared-a.pdf"), Path("shared-b.pdf")));
        FileAppender appender;
        const QString out = Path("shared.pdf");
        QVERIFY(appender.Begin(out));
        QCOMPARE(appender.AppendFile(Path("shared-a.pdf"), "", -1, false, false), 1);
        QCOMPARE(appender.AppendFile(Path("shared-a.pdf"), "", -1, false, false), 1);
        QCOMPARE(appender.AppendFile(Path("shared-b.pdf"), "", -1, false, false), 1);
        QVERIFY(appender.Save());
        QVERIFY(QpdfClean(out));
        QCOMPARE(Pages(out), 3);
        // pdfimages names the object each page's image is: the same one on all three.
        const QStringList images = RunTool("pdfimages", {"-list", out}).split('\n', Qt::SkipEmptyParts).mid(2);
        // Three rows, one for each page's use of the image, after the two heading lines are
        // dropped. Sharing shows in the object number and not in the number of rows.
        QCOMPARE(images.size(), 3);
        QSet<QString> imageObjects;
        // Counting columns from 0, number 10 of pdfimages -list is the object number. simplified()
        // first reduces the padding to single spaces so that section() can count columns.
        for (const QString& row : images)
            imageObjects.insert(row.simplified().section(' ', 10, 10));
        QCOMPARE(imageObjects.size(), 1);
        const QStringList fonts = RunTool("pdffonts", {out}).split('\n', Qt::SkipEmptyParts).mid(2);
        // pdffonts lists a font object once however many pages use it, so a copied font would
        // appear as a second row.
        QCOMPARE(fonts.size(), 1);
        // One copy of the pixels, not three.
        QVERIFY2(QFileInfo(out).size() < QFileInfo(Path("shared-a.pdf")).size() + 2 * 1024,
                 qPrintable(QString::number(QFileInfo(out).size())));
        // Reads the pages one at a time, because a page whose shared font or content got lost
        // would not show in the totals above. trimmed() removes the form feed that ends a page.
        for (int page = 1; page <= 3; ++page)
            QCOMPARE(RunTool("pdftotext", {"-f", QString::number(page), "-l", QString::number(page), out, "-"})
                         .trimmed(),
                     QStringLiteral("Shared copy"));
    }

    // The combined file keeps the first file's page labels (the pages after them numbered by
    // their place), its language and its metadata, information dictionary and XMP packet.
    void appenderKeepsFirstFileProperties() {
        const QByteArray xmp = "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
                               "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
                               "rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title><rdf:Alt><rdf:li "
                               "xml:lang=\"x-default\">Kept title</rdf:li></rdf:Alt></dc:title></rdf:Description>"
                               "</rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
        // Three pages with two label ranges: lower-case roman from index 0 and decimal with the
        // prefix A- from index 2, so they read i, ii, A-1.
        QMap<int, QByteArray> objects;
        objects[1] = "<< /Type /Catalog /Pages 2 0 R /Lang (de-CH) /Metadata 8 0 R /PageLabels << /Nums [0 << /S /r >> "
                     "2 << /S /D /P (A-) >>] >> >>";
        objects[2] = "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>";
        for (int i = 3; i <= 5; ++i)
            objects[i] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 6 0 R >>";
        objects[6] = StreamObject("0 0 1 rg 10 10 50 50 re f");
        objects[8] = "<< /Type /Metadata /Subtype /XML /Length " + QByteArray::number(xmp.size()) + " >>\nstream\n" +
                     xmp + "\nendstream";
        objects[9] = "<< /Title (Kept title) /Author (First Author) /Subject (Labels) /Keywords (one two) "
                     "/Creator (Another program) >>";
        QVERIFY(WriteObjectsPdf(Path("labelled.pdf"), objects));
        {
            // The block closes the file at its end, so the changed trailer is on disk before the
            // appender reads it.
            QFile file(Path("labelled.pdf"));
            QVERIFY(file.open(QIODevice::ReadWrite));
            QByteArray bytes = file.readAll();
            // Links object 9 as the information dictionary, which the trailer did not name before.
            // If the searched text did not occur, nothing would be replaced and the Title check
            // further down would fail.
            bytes.replace("/Root 1 0 R >>", "/Root 1 0 R /Info 9 0 R >>");
            file.resize(0);
            file.write(bytes);
        }
        FileAppender appender;
        const QString out = Path("labelled-combined.pdf");
        QVERIFY(appender.Begin(out));
        QCOMPARE(appender.AppendFile(Path("labelled.pdf"), "", -1, false, false), 3);
        QCOMPARE(appender.AppendFile(Path("Second.PDF"), "1-2", 2, false, false), 2);
        QVERIFY(appender.Save());
        QVERIFY(QpdfClean(out));
        const QString info = RunTool("pdfinfo", {out});
        QVERIFY2(info.contains(QRegularExpression("Title:\\s+Kept title\n")), qPrintable(info));
        QVERIFY(info.contains(QRegularExpression("Author:\\s+First Author\n")));
        QVERIFY(info.contains(QRegularExpression("Subject:\\s+Labels\n")));
        QVERIFY(info.contains(QRegularExpression("Keywords:\\s+one two\n")));
        // Creator is the exception among the kept properties: the input says "Another program",
        // and the combined file names the program that made it.
        QVERIFY(info.contains(QRegularExpression("Creator:\\s+Pardeel")));
        QVERIFY(RunTool("pdfinfo", {"-meta", out}).contains("Kept title</rdf:li>"));
        const QJsonObject json = QJsonDocument::fromJson(RunTool("qpdf", {"--json", out}).toUtf8()).object();
        QStringList labels;
        // An entry's index is the page, counted from 0, where a label range begins. The text form
        // used here is index, colon, style, prefix and start number; the prefix loses the u: that
        // qpdf puts before strings.
        for (const QJsonValue& entry : json.value("pagelabels").toArray()) {
            const QJsonObject label = entry.toObject().value("label").toObject();
            labels << QString::number(entry.toObject().value("index").toInt()) + ":" +
                          label.value("/S").toString() + label.value("/P").toString().remove("u:") +
                          QString::number(label.value("/St").toInt());
        }
        // The first two ranges come from labelled.pdf. The third begins at index 3, the first page
        // of Second.PDF, with plain decimals from 4, so the appended pages are labelled 4 and 5,
        // their places in the file.
        QCOMPARE(labels, (QStringList{"0:/r1", "2:/DA-1", "3:/D4"}));
        // The qdf form without object streams writes the catalog as plain text, so that a simple
        // search can find the language entry.
        QVERIFY(RunTool("qpdf", {"--qdf", "--object-streams=disable", out, "-"}).contains("/Lang (de-CH)"));
        // Pages of the first file taken out of order keep no labels, which would misname them.
        FileAppender reordered;
        const QString shuffled = Path("labelled-reordered.pdf");
        QVERIFY(reordered.Begin(shuffled));
        // With pages 2-3 alone, the label range of index 0 would fall on the old page 2 and call
        // it i where it was ii.
        QCOMPARE(reordered.AppendFile(Path("labelled.pdf"), "2-3", 2, false, false), 2);
        QVERIFY(reordered.Save());
        QVERIFY(QpdfClean(shuffled));
        QVERIFY(QJsonDocument::fromJson(RunTool("qpdf", {"--json", shuffled}).toUtf8())
                    .object().value("pagelabels").toArray().isEmpty());
        // The information dictionary is still taken from the first file even though its labels are
        // dropped.
        QVERIFY(RunTool("pdfinfo", {shuffled}).contains("First Author"));
    }

    // One bookmark per file titled by its base name, each file's own bookmarks after it, no
    // page marks left, a flat page tree.
    void appenderOutline() {
        FileAppender appender;
        const QString out = Path("outline.pdf");
        QVERIFY(appender.Begin(out));
        QCOMPARE(appender.AppendFile(Path("report.final.pdf"), "", -1, true, true), 3);
        QCOMPARE(appender.AppendFile(Path("Second.PDF"), "", -1, true, true), 5);
        QVERIFY(appender.Save());
        const QString outline = RunTool(Probe(), {"outline", out});
        // Keeps the bookmark lines and drops whatever else the probe prints.
        const QStringList lines = outline.split('\n', Qt::SkipEmptyParts).filter("\tpage ");
        // The first file fills pages 1 to 3, so Second begins at page 4 and its bookmark on page
        // index 1 moves to page 5. Bookmarks inside a file shift by the number of pages before it.
        QCOMPARE(lines, (QStringList{"report\tpage 1", "R1\tpage 1", "R3\tpage 3", "Second\tpage 4", "S2\tpage 5"}));
        const QString json = RunTool("qpdf", {"--json", out});
        QVERIFY(!json.contains("PageObjNum"));
        QVERIFY(QpdfClean(out));
        // A file the user already has is neither changed nor removed by the probe.
        QFile keep(Path("keep.pdf"));
        QVERIFY(keep.open(QIODevice::WriteOnly));
        keep.write("keep");
        keep.close();
        FileAppender probe;
        // Begin must find out whether the output can be written without emptying a file that is
        // already there; the 4 bytes of "keep" are checked afterwards.
        QVERIFY(probe.Begin(Path("keep.pdf")));
        QCOMPARE(QFileInfo(Path("keep.pdf")).size(), 4);
        FileAppender refused;
        // No folder can be created under /proc, not even by root, so this path fails whichever
        // user runs the test.
        QVERIFY(!refused.Begin("/proc/no-such-folder/x.pdf"));
    }

    // The combine dialog: what is listed, sorting, moving and removing rows, Escape and output
    // checks.
    void combineDialogList() {
        // Of the three flags, these tests set the first for combining into a new file, the second
        // for inserting pages and the third for the target list.
        CombineFilesDlg dialog(nullptr, true, false, false);
        QTableWidget* table = dialog.Table();
        // A file that cannot be opened gets no row; the user sees one message naming it.
        dialog.AddFile(Path("locked.pdf"), false, -1);
        QCOMPARE(table->rowCount(), 0);
        QCOMPARE(messages_.size(), 1);
        QVERIFY(messages_.first().contains("locked.pdf"));
        dialog.AddFile(Path("Second.PDF"), false, -1);
        dialog.AddFile(Path("scan.png"), false, -1);
        dialog.AddFile(Path("report.final.pdf"), false, -1);
        QCOMPARE(table->rowCount(), 3);
        QString range;
        // Listed in the order added until the user sorts; sorting by name is case-sensitive.
        QStringList added;
        // GetFileAt returns the path and writes the row's page range into its second argument.
        // After the loop, range belongs to the last row, report.final.pdf, hence the 1-3 checked
        // below.
        for (int row = 0; row < dialog.GetFileCount(); ++row)
            added << QFileInfo(dialog.GetFileAt(row, range)).fileName();
        QCOMPARE(added, (QStringList{"Second.PDF", "scan.png", "report.final.pdf"}));
        QCOMPARE(range, QString("1-3"));
        // -1 stands for no sorted column. An active sort would move rows as they are added and
        // undo the order just checked.
        QCOMPARE(table->horizontalHeader()->sortIndicatorSection(), -1);
        // Capital letters come before small ones in a case-sensitive order, so Second.PDF moves
        // ahead of report.final.pdf and scan.png. Its range, 1-5, has to travel with the row.
        table->sortItems(0, Qt::AscendingOrder);
        QCOMPARE(QFileInfo(dialog.GetFileAt(0, range)).fileName(), QString("Second.PDF"));
        QCOMPARE(range, QString("1-5"));
        // Sizes by bytes.
        table->sortItems(3, Qt::AscendingOrder);
        QCOMPARE(QFileInfo(dialog.GetFileAt(2, range)).fileName(), QString("scan.png"));
        table->sortItems(5, Qt::AscendingOrder);
        // Up with rows 1-2 selected keeps them together and selected.
        const QString row1 = dialog.GetFileAt(1, range), row2 = dialog.GetFileAt(2, range);
        table->clearSelection();
        table->selectRow(1);
        // selectRow selects row 1, and this adds row 2 to it without clearing the first selection.
        table->item(2, 0)->setSelected(true);
        dialog.pushButton_up();
        QCOMPARE(dialog.GetFileAt(0, range), row1);
        QCOMPARE(dialog.GetFileAt(1, range), row2);
        QVERIFY(table->item(0, 0)->isSelected() && table->item(1, 0)->isSelected());
        // With a selected row at the top there is nowhere to move up to, so the button turns
        // itself off.
        QVERIFY(!dialog.findChild<QPushButton*>("pushButton_up")->isEnabled());
        // Delete of rows 3-4 of five selects index 2.
        dialog.AddFile(Path("photo.jpeg"), false, -1);
        // scan.png is listed already. This mode accepts a file twice, in contrast to the target
        // list, where the second one is refused.
        dialog.AddFile(Path("scan.png"), false, -1);
        QCOMPARE(table->rowCount(), 5);
        table->clearSelection();
        table->item(3, 0)->setSelected(true);
        table->item(4, 0)->setSelected(true);
        // The key event is handed straight to the handler, so the result does not depend on focus
        // or on a visible window.
        QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        dialog.keyPressEvent(&del);
        QCOMPARE(table->rowCount(), 3);
        QVERIFY(table->item(2, 0)->isSelected());
        // Escape with rows keeps the dialog.
        dialog.show();
        // A plain QDialog closes on Escape. This one stays open while files are listed, so that a
        // stray key press does not throw the list away.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        dialog.keyPressEvent(&escape);
        QVERIFY(dialog.isVisible());
        // An existing output is refused.
        dialog.findChild<QLineEdit*>("lineEdit_fileName")->setText(Path("Second.PDF"));
        messages_.clear();
        dialog.buttonBox_save();
        QVERIFY(dialog.isVisible());
        QVERIFY(messages_.value(0).startsWith("The file already exists.\n"));
        dialog.reject();
    }

    // A dropped folder: subfolders first, notes.txt skipped; the combine names inputs that added
    // nothing and still writes the file.
    void combineDialogFolderAndCombine() {
        const QString folder = Path("drop");
        QDir().mkpath(folder + "/scans");
        QFile::copy(Path("report.final.pdf"), folder + "/report.pdf");
        QFile::copy(Path("scan.png"), folder + "/scans/a.png");
        QFile::copy(Path("photo.jpeg"), folder + "/scans/b.jpeg");
        QFile::copy(Path("notes.txt"), folder + "/notes.txt");
        CombineFilesDlg dialog(nullptr, true, false, false);
        // Turns sorting off, so that the rows show the order in which AddPaths walks the folder.
        dialog.Table()->sortItems(-1);
        dialog.Table()->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
        // notes.txt is reached in two ways. Inside the folder it is passed over because its suffix
        // is not a supported one; named directly by the user it is listed, and its failure comes
        // at the combine.
        dialog.AddPaths({folder, Path("notes.txt")});
        QString range;
        QStringList names;
        for (int row = 0; row < dialog.GetFileCount(); ++row)
            names << QFileInfo(dialog.GetFileAt(row, range)).fileName();
        QCOMPARE(names, (QStringList{"a.png", "b.jpeg", "report.pdf", "notes.txt"}));
        const QString out = Path("combined.pdf");
        dialog.findChild<QLineEdit*>("lineEdit_fileName")->setText(out);
        dialog.findChild<QCheckBox*>("checkBox_docStartBookmark")->setChecked(true);
        // An input that adds nothing stops the combine with its reason; nothing is written.
        messages_.clear();
        QVERIFY(!dialog.CombineToNewFile());
        QVERIFY(!QFileInfo::exists(out));
        QCOMPARE(messages_.size(), 1);
        QVERIFY(messages_.first().contains("nothing was written"));
        QVERIFY(messages_.first().contains("notes.txt: the image cannot be read"));
        // Row 3 is notes.txt, the last of the four. The same dialog can then combine, so the
        // refused attempt left it usable.
        dialog.Table()->removeRow(3);
        messages_.clear();
        QVERIFY(dialog.CombineToNewFile());
        // One page for each of the two images and three for report.pdf.
        QCOMPARE(Pages(out), 5);
        QVERIFY(QpdfClean(out));
        QVERIFY(messages_.isEmpty());
    }

    // Inputs the combine cannot take whole are refused with the reason, on the command line and
    // in the dialog (both modes), and nothing is written or added.
    void combineRefusesWhatItCannotTake_data() {
        // An empty range takes the whole file. A reason begins with the bare file name, so the
        // test can put the folder in front for the command line and "listed-" in front for the
        // dialog.
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("range");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing file") << "gone.pdf" << "" << "gone.pdf: the file does not exist.";
        QTest::newRow("not a PDF") << "broken.pdf" << "" << "broken.pdf: the file is not a PDF document that can be opened.";
        QTest::newRow("password") << "locked.pdf" << "" << "locked.pdf: the file is protected by a password.";
        QTest::newRow("range past the last page")
            << "one.pdf" << "1-2" << "one.pdf: page range 1-2: number 2 out of range (the file has 1 page(s)).";
        QTest::newRow("range starting past the end")
            << "Second.PDF" << "7" << "Second.PDF: page range 7: number 7 out of range (the file has 5 page(s)).";
    }
    // The same unusable input goes through three places: the command line, a combine to a new file
    // in the dialog, and appending to a document.
    void combineRefusesWhatItCannotTake() {
        QFETCH(QString, input);
        QFETCH(QString, range);
        QFETCH(QString, reason);
        // The folder is shared by the rows, so the broken file is made by the first row and found
        // by the others. QFile::copy would fail on an existing target.
        if (!QFileInfo::exists(Path("broken.pdf")))
            QVERIFY(QFile::copy(Path("notes.txt"), Path("broken.pdf")));
        const QString out = Path("refused.pdf");
        QFile::remove(out);
        const QString named = Path(input) + (range.isEmpty() ? QString() : ":" + range);
        QProcess probe;
        // A good file comes first, which shows that its pages do not end up in an output once the
        // second input is refused. A range follows the path after a colon.
        probe.start(Probe(), {"combine", out, Path("Second.PDF"), named});
        QVERIFY(probe.waitForFinished(60000));
        const QString err = QString::fromLocal8Bit(probe.readAllStandardError());
        QCOMPARE(probe.exitCode(), 1);
        QVERIFY2(err.contains(dir_.path() + "/" + reason), qPrintable(err));
        QVERIFY(!QFileInfo::exists(out));

        // The dialog: a good file listed, then gone, replaced or given a range it lacks.
        CombineFilesDlg dialog(nullptr, true, false, false);
        dialog.AddFile(Path("Second.PDF"), false, -1);
        const QString listed = Path("listed-") + input;
        QFile::remove(listed);
        // The dialog refuses unusable files when they are added, so a good file is listed first
        // and spoiled afterwards. Second.PDF stands for itself because its row needs the 5 pages;
        // the other rows begin with one.pdf.
        QVERIFY(QFile::copy(Path(input == "Second.PDF" ? input : "one.pdf"), listed));
        dialog.AddFile(listed, false, -1);
        QCOMPARE(dialog.GetFileCount(), 2);
        QVERIFY(QFile::remove(listed));
        // Puts the unusable file in place of the listed one. gone.pdf has no source to copy, so
        // that row leaves the path empty, which is the case it tests.
        if (QFileInfo::exists(Path(input)))
            QVERIFY(QFile::copy(Path(input), listed));
        // Rows without a range skip the loop through its condition. The row is found by path, so
        // the test does not assume where the dialog placed it; column 1 holds the page range.
        for (int row = 0; row < dialog.GetFileCount() && !range.isEmpty(); ++row) {
            QString ignored;
            if (dialog.GetFileAt(row, ignored) == listed)
                dialog.Table()->item(row, 1)->setText(range);
        }
        dialog.findChild<QLineEdit*>("lineEdit_fileName")->setText(out);
        messages_.clear();
        QVERIFY(!dialog.CombineToNewFile());
        QVERIFY(!QFileInfo::exists(out));
        QCOMPARE(messages_.size(), 1);
        QVERIFY2(messages_.first().contains("listed-" + reason), qPrintable(messages_.first()));
        // Appending to the open document: the dialog stays open and the document is unchanged.
        messages_.clear();
        // Enabled by hand so that append can be chosen without a document behind the dialog.
        dialog.findChild<QRadioButton*>("radioButton_append")->setEnabled(true);
        dialog.findChild<QRadioButton*>("radioButton_append")->setChecked(true);
        dialog.buttonBox_save();
        // Rejected is also the result of a dialog that has not been closed yet, so this shows that
        // saving did not accept it.
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(messages_.size(), 1);
        QVERIFY(messages_.first().contains("the document is unchanged"));
        QFile::remove(listed);
    }

    // pdfprobe pages runs with nobody to answer a message box: where the window warns or asks,
    // the command stops with the window's words, exit code 1 and no output file, and never waits
    // for an answer (a command still running after two minutes counts as hung).
    void probePagesStopsWhereTheWindowAsks_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("range");
        QTest::addColumn<QString>("reason");
        QTest::newRow("every page of a one-page file") << "one.pdf" << "1" << "All pages of a document cannot be deleted.";
        // The range names six pages, 5, 1, 2, 3, 4 and 3, but five different ones. Comparing the
        // plain number of entries with the page count would miss that nothing would be left.
        QTest::newRow("every page, some twice") << "Second.PDF" << "5,1-4,3" << "All pages of a document cannot be deleted.";
        QTest::newRow("a page of a signed document")
            << "signed-pages.pdf" << "2" << "the signature \"Approval\" will no longer be valid.";
    }
    void probePagesStopsWhereTheWindowAsks() {
        QFETCH(QString, input);
        QFETCH(QString, range);
        QFETCH(QString, reason);
        // A signature field whose /V is filled counts as signed, and its /T, Approval, is the name
        // the message has to quote.
        if (!QFileInfo::exists(Path("signed-pages.pdf")))
            QVERIFY(WriteFixturePdf(Path("signed-pages.pdf"), NumberedPages(3), "/AcroForm << /Fields [1000 0 R] /SigFlags 3 >>",
                                    {"<< /FT /Sig /T (Approval) /V 1001 0 R /Type /Annot /Subtype /Widget /Rect [0 0 0 0] >>",
                                     "<< /Type /Sig /Filter /Adobe.PPKLite /Contents <3082AB> >>"}));
        const QString out = Path("not-deleted.pdf");
        QFile::remove(out);
        QProcess probe;
        probe.start(Probe(), {"pages", Path(input), out, "--delete", range});
        // A process that is still waiting after the limit is killed and waited for, so that its
        // error output can be read into the failure text and it does not outlive the test.
        if (!probe.waitForFinished(120000)) {
            probe.kill();
            probe.waitForFinished();
            QFAIL(qPrintable("pdfprobe pages --delete " + range + " did not end: " +
                             QString::fromLocal8Bit(probe.readAllStandardError())));
        }
        const QString err = QString::fromLocal8Bit(probe.readAllStandardError());
        // Comes before the exit code because the code means nothing after a crash.
        QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
        QCOMPARE(probe.exitCode(), 1);
        QVERIFY2(err.contains(reason), qPrintable(err));
        // Qt's offscreen platform prints a line with this word when a window is shown without a
        // screen. Its absence tells that the command opened no message box.
        QVERIFY2(!err.contains("propagateSizeHints"), qPrintable(err));
        QVERIFY(!QFileInfo::exists(out));
        // The input must still have all its pages, since a refused deletion may not touch the
        // source either.
        QCOMPARE(Pages(Path(input)), input == "one.pdf" ? 1 : input == "Second.PDF" ? 5 : 3);
    }

    // The combine keeps the inputs' forms: every field under its parent, a name two inputs share
    // made unique, the form's defaults kept, and other readers find every word of the inputs.
    void combineKeepsForms() {
        QVERIFY(WriteFormPdf(Path("form-a.pdf"), "Alpha Value"));
        QVERIFY(WriteFormPdf(Path("form-b.pdf"), "Beta Value"));
        const QString out = Path("forms-combined.pdf");
        QFile::remove(out);
        int code = -1;
        // form-a is given twice, so the name clash occurs between different files and also between
        // two uses of one file.
        RunTool(Probe(), {"combine", out, Path("form-a.pdf"), Path("form-b.pdf"), Path("form-a.pdf")}, &code);
        QCOMPARE(code, 0);
        QVERIFY(QpdfClean(out));
        // Uniqueness is reached at the top of the field tree: the parent A becomes A_2 and A_3,
        // and the child keeps the name NOM.
        QCOMPARE(FieldsOf(out), (QStringList{"A.NOM=Alpha Value", "A_2.NOM=Beta Value", "A_3.NOM=Alpha Value"}));
        const QString qdf = RunTool("qpdf", {"--qdf", "--object-streams=disable", out, "-"});
        QVERIFY(qdf.contains("/NeedAppearances true"));
        QVERIFY(qdf.contains("/DA (/Helv 10 Tf 0 g)"));
        QVERIFY(qdf.contains(QRegularExpression("/DR <<\\s*/Font <<\\s*/Helv \\d+ 0 R")));
        // The words come from the appearance streams, so their order also shows that the pages
        // follow the order of the inputs.
        QCOMPARE(Words(out), QString("Form page Alpha Value Form page Beta Value Form page Alpha Value"));
    }

    // Real form files combined with themselves: the combined file holds every word of the input
    // twice, as pdftotext reads them, fields included.
    void combineKeepsCorpusForms_data() {
        QTest::addColumn<QString>("file");
        for (const char* name : {"samples/012-libreoffice-form/libreoffice-form.pdf",
                                 "pdfjs/annotation-text-widget.pdf", "pdfjs/annotation-choice-widget.pdf",
                                 "pdfjs/resetform.pdf"})
            QTest::newRow(name) << CorpusDir() + "/" + name;
    }
    void combineKeepsCorpusForms() {
        QFETCH(QString, file);
        // A missing input fails the row and does not skip it, so an absent corpus cannot look like
        // a pass.
        if (!QFileInfo::exists(file))
            QFAIL(qPrintable("no corpus file " + file));
        const QString out = Path("corpus-form-twice.pdf");
        QFile::remove(out);
        int code = -1;
        RunTool(Probe(), {"combine", out, file, file}, &code);
        QCOMPARE(code, 0);
        QVERIFY(QpdfClean(out));
        const QStringList before = Words(file).split(' ', Qt::SkipEmptyParts);
        const QStringList after = Words(out).split(' ', Qt::SkipEmptyParts);
        // Without this check a file that yields no words would pass, because twice nothing is
        // nothing.
        QVERIFY(!before.isEmpty());
        QCOMPARE(after.size(), 2 * before.size());
        QCOMPARE(FieldsOf(out).size(), 2 * FieldsOf(file).size());
    }

    // Pages brought into an open document keep their fields, merged into its form: Replace
    // Pages, inserting from files, and a new document made from files.
    void pagesBroughtInKeepTheirFields() {
        QVERIFY(WriteFormPdf(Path("form-a.pdf"), "Alpha Value"));
        QVERIFY(WriteFormPdf(Path("form-b.pdf"), "Beta Value"));
        const QString target = Path("replace-target.pdf");
        QVERIFY(WriteFixturePdf(target, NumberedPages(2)));
        QTabPage tab(nullptr, false, false, 72);
        QCOMPARE(tab.OpenFile(target, QString()), 0);
        ReplacePagesRequest request;
        request.source = Path("form-a.pdf");
        // pages holds the pages to replace, counted from 0, so this is the second page of the
        // target. range is the text for the source file and counts from 1.
        request.pages = {1};
        request.range = "1";
        QCOMPARE(tab.ReplacePages(request, QString()), int(QTabPage::ReplaceDone));
        QCOMPARE(tab.Document()->PageCount(), 2);
        auto* panels = new DocumentPanels(&tab, true);
        panels->Reload();
        // Position 3 of InsertFiles puts the pages at the end. The result lists the files that
        // added nothing, so an empty list means success.
        const QStringList empty = PageOrganisation::InsertFiles(&tab, 3, {{Path("form-b.pdf"), "1"}}, false, false);
        QVERIFY(empty.isEmpty());
        const QString saved = Path("replace-saved.pdf");
        QVERIFY(tab.Save(saved, nullptr, false));
        QVERIFY(QpdfClean(saved));
        // The replaced page came in first and keeps A. The inserted form finds that name taken and
        // becomes A_2.
        QCOMPARE(FieldsOf(saved), (QStringList{"A.NOM=Alpha Value", "A_2.NOM=Beta Value"}));
        QCOMPARE(Words(saved), QString("Page 1 alpha Form page Alpha Value Form page Beta Value"));
        // Extracted pages take their fields along.
        PageOrganisation::ExtractRequest request2;
        request2.path = Path("form-extracted.pdf");
        // Third page first: the order of the list is the order in the new file, which the field
        // order below confirms. The fields keep their names from the open document, so A_2 is not
        // turned back into A.
        request2.pages = {2, 1};
        request2.range = "3,2";
        QString failed;
        QVERIFY(PageOrganisation::RunExtract(&tab, request2, &failed));
        QVERIFY(QpdfClean(request2.path));
        QCOMPARE(FieldsOf(request2.path), (QStringList{"A_2.NOM=Beta Value", "A.NOM=Alpha Value"}));
    }

    // A form page replaced by another version of it: the replaced page's fields leave the form,
    // so the new page's fields keep their names; a replacement that fails leaves the form whole.
    void replacedFormPageGivesUpItsFields() {
        QVERIFY(WriteFormPdf(Path("form-a.pdf"), "Alpha Value"));
        QVERIFY(WriteFormPdf(Path("form-b.pdf"), "Beta Value"));
        const QString target = Path("form-target.pdf");
        QFile::remove(target);
        QVERIFY(QFile::copy(Path("form-a.pdf"), target));
        QTabPage tab(nullptr, false, false, 72);
        QCOMPARE(tab.OpenFile(target, QString()), 0);
        ReplacePagesRequest request;
        // The first of two requests that must fail without effect. If the old page's fields were
        // taken out before the source is opened and the range checked, the copy saved after both
        // failures would lack A.NOM.
        request.source = Path("no-such-file.pdf");
        request.pages = {0};
        QCOMPARE(tab.ReplacePages(request, QString()), int(QTabPage::ReplaceSourceFailed));
        request.source = Path("form-b.pdf");
        // The source has one page, so 1-3 cannot be filled.
        request.range = "1-3";
        QCOMPARE(tab.ReplacePages(request, QString()), int(QTabPage::ReplaceBadRange));
        const QString kept = Path("form-kept.pdf");
        QVERIFY(tab.Save(kept, nullptr, false));
        QCOMPARE(FieldsOf(kept), QStringList{"A.NOM=Alpha Value"});
        request.range = "1";
        QCOMPARE(tab.ReplacePages(request, QString()), int(QTabPage::ReplaceDone));
        const QString saved = Path("form-replaced.pdf");
        QVERIFY(tab.Save(saved, nullptr, false));
        QVERIFY(QpdfClean(saved));
        // The name is A.NOM and not A_2.NOM: the old page's fields were gone before the new ones
        // were matched against the form.
        QCOMPARE(FieldsOf(saved), QStringList{"A.NOM=Beta Value"});
        QCOMPARE(Words(saved), QString("Form page Beta Value"));
    }

    // Target-list mode warns about duplicates; column visibility is remembered.
    void combineDialogTargetListAndColumns() {
        {
            CombineFilesDlg dialog(nullptr, false, false, true);
            dialog.AddFile(Path("Second.PDF"), false, -1);
            dialog.AddFile(Path("Second.PDF"), false, -1);
            // The second add of the same path is refused with a message and leaves the list at one
            // row.
            QCOMPARE(dialog.GetFileCount(), 1);
            QVERIFY(messages_.last().contains("is already added"));
            QMenu* menu = dialog.findChild<QToolButton*>("toolButtonShow")->menu();
            // The second entry of the menu belongs to table column 2. Triggering it unchecks the
            // entry and hides the column at once.
            QAction* totals = menu->actions().at(1);
            QVERIFY(totals->isChecked());
            totals->trigger();
            QVERIFY(!totals->isChecked());
            QVERIFY(dialog.Table()->isColumnHidden(2));
        }
        // A new dialog, in a different mode, finds column 2 hidden, so the choice is shared
        // between the modes. Column 1, which was not touched, stays visible.
        CombineFilesDlg again(nullptr, true, false, false);
        QVERIFY(again.Table()->isColumnHidden(2));
        QVERIFY(!again.Table()->isColumnHidden(1));
    }

    // Add Open Files: unlisted documents preselected, listed ones refused once each, a document
    // chosen twice added once.
    void addOpenFiles() {
        const QStringList open = {Path("Second.PDF"), Path("report.final.pdf"), Path("gone.pdf")};
        AddOpenFilesDialog dialog(nullptr, open, {Path("report.final.pdf")});
        // gone.pdf does not exist on disk and is offered all the same, since the list comes from
        // the open documents; its size is shown as 0. report.final.pdf is the one already in the
        // list.
        QCOMPARE(dialog.GetSelectedFiles(), (QStringList{Path("Second.PDF"), Path("gone.pdf")}));
        QCOMPARE(dialog.Table()->item(2, 1)->text(), HumanReadableSize(0));
        CombineFilesDlg combine(nullptr, false, false, true);
        // The counts belong to the paths by position: 5 pages for Second.PDF, 3 for
        // report.final.pdf and -1 for gone.pdf.
        combine.SetOpenFiles(open, {5, 3, -1});
        combine.AddFile(Path("report.final.pdf"), false, -1);
        messages_.clear();
        // Three requests, two messages: report.final.pdf is in the list, the first Second.PDF is
        // added, the second one meets the first. The two refusals are worded differently.
        combine.AddOpenFiles({Path("report.final.pdf"), Path("Second.PDF"), Path("Second.PDF")});
        QCOMPARE(combine.GetFileCount(), 2);
        QCOMPARE(messages_.size(), 2);
        QVERIFY(messages_.at(0).contains("has already been added to the list"));
        QVERIFY(messages_.at(1).contains("is already added"));
    }

    // The tab's roads: blank pages, rotation, moving, extracting with bookmarks and deleting after,
    // and the text export's files.
    void tabRoads() {
        const QString source = Path("roads.pdf");
        QVERIFY(WriteFixturePdf(source, NumberedPages(6), "/Outlines 1000 0 R", FixtureOutline("T", {0, 2, 4})));
        QTabPage tab(nullptr, false, false, 72);
        QCOMPARE(tab.OpenFile(source, QString()), 0);
        auto* panels = new DocumentPanels(&tab, true);
        panels->Reload();
        QPDFDocument* doc = tab.Document();
        // Two A5 pages go in at index 6, behind the six existing ones, and so take indexes 6 and
        // 7.
        PageOrganisation::InsertBlankPageRun(&tab, 6, 2, 419.6f, 595.3f, CFX_FloatRect(0, 0, 419.6f, 595.3f));
        QCOMPARE(doc->PageCount(), 8);
        // The turn is counted in quarter turns, so 2 is 180 degrees.
        PageOrganisation::RotatePageList(&tab, {0}, 2);
        // The last blank page becomes the first page, which pushes the turned page from index 0 to
        // 1. The saved file is checked for the same order: A5, the page turned by 180 degrees,
        // then "Page 2 alpha".
        QVERIFY(PageOrganisation::MovePageList(&tab, {7}, 1, false));
        QCOMPARE(doc->GetPageRotation(1), 2);
        PageOrganisation::ExtractRequest request;
        request.path = Path("extracted.pdf");
        // Indexes 1 and 2 now hold the original pages 1 and 2, so the bookmark T1 has its target
        // in the extract and goes along.
        request.pages = {1, 2};
        request.range = "2-3";
        QString failed;
        QVERIFY(PageOrganisation::RunExtract(&tab, request, &failed));
        QCOMPARE(Pages(request.path), 2);
        QVERIFY(RunTool(Probe(), {"outline", request.path}).contains("T1"));
        const QString saved = Path("roads-saved.pdf");
        QVERIFY(tab.Save(saved, nullptr, false));
        QVERIFY(QpdfClean(saved));
        const QString box = RunTool("pdfinfo", {"-f", "1", "-l", "8", "-box", saved});
        if (!box.contains("Page    1 size:  420 x 595 pts (A5)"))
            qWarning("%s", qPrintable(box));
        QVERIFY(box.contains("Page    1 size:  420 x 595 pts (A5)"));
        QVERIFY(box.contains("Page    2 rot:   180"));
        QCOMPARE(RunTool("pdftotext", {"-f", "3", "-l", "3", saved, "-"}).trimmed(), QString("Page 2 alpha"));
        // Deleting after extracting: 3, 1, 3 deletes pages 3 and 1, each once.
        request.path = Path("extracted2.pdf");
        // Index 2 is extracted twice but can be deleted once, so the document goes from 8 to 6
        // pages. Deleting by list entry would remove a third page.
        request.pages = {2, 0, 2};
        request.range = "3,1,3";
        request.deleteAfter = true;
        QVERIFY(PageOrganisation::RunExtract(&tab, request, &failed));
        QCOMPARE(doc->PageCount(), 6);
        // A file that cannot be written: nothing deleted, the path reported.
        request.path = "/proc/no-such-folder/x.pdf";
        failed.clear();
        // deleteAfter is still set from the previous request, so this shows that deletion depends
        // on the file having been written.
        QVERIFY(!PageOrganisation::RunExtract(&tab, request, &failed));
        QCOMPARE(failed, request.path);
        QCOMPARE(doc->PageCount(), 6);
        // Text export per page counts from 0.
        QVERIFY(PageOrganisation::WritePageTexts(doc, Path("notes.txt"), {0, 2}, false, &failed));
        // With the flag false there is a file per page, named after the given path with the page
        // index before the suffix: indexes 0 and 2 give notes_0.txt and notes_2.txt.
        QVERIFY(QFileInfo::exists(Path("notes_0.txt")) && QFileInfo::exists(Path("notes_2.txt")));
        failed.clear();
        QVERIFY(!PageOrganisation::WritePageTexts(doc, "/proc/no-such-folder/t.txt", {0}, true, &failed));
        QCOMPARE(failed, QString("/proc/no-such-folder/t.txt"));
        // Delete across pages with nothing selected opens no dialog and says so in the status bar.
        QSignalSpy status(&tab, &QTabPage::showStatusBarMessage);
        PageOrganisation::DeleteAcrossPages(&tab);
        QCOMPARE(status.count(), 1);
        // The arguments are choice, current index and page count. Choice 1 is before the current
        // page, 2 after it (3 + 1 = 4), 3 the start and 4 the end. These numbers differ from the
        // positions InsertFiles takes, where 3 is the end.
        QCOMPARE(PageOrganisation::InsertIndex(1, 3, 6), 3);
        QCOMPARE(PageOrganisation::InsertIndex(2, 3, 6), 4);
        QCOMPARE(PageOrganisation::InsertIndex(3, 3, 6), 0);
        QCOMPARE(PageOrganisation::InsertIndex(4, 3, 6), 6);
    }

    // Page layout with "Scale contents": the content follows the page box's change (the
    // smaller factor both ways when proportional), without it the content stays put; the
    // scaling is one undo step.
    void scaleContents_data() {
        QTest::addColumn<bool>("scale");
        QTest::addColumn<bool>("keepAspect");
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("sx");
        QTest::addColumn<double>("sy");
        // The new width is 1224 in all rows, twice the old 612. Height 1584 is twice 792 and 1188
        // is 1.5 times it. The free scaling thus has factors 2 and 1.5, and the proportional one
        // uses the smaller, 1.5, for both.
        QTest::newRow("not scaled") << false << false << 1584.0 << 1.0 << 1.0;
        QTest::newRow("scaled") << true << false << 1188.0 << 2.0 << 1.5;
        QTest::newRow("scaled proportionally") << true << true << 1188.0 << 1.5 << 1.5;
    }
    void scaleContents() {
        QFETCH(bool, scale);
        QFETCH(bool, keepAspect);
        QFETCH(double, height);
        QFETCH(double, sx);
        QFETCH(double, sy);
        // The first word's box as a reader measures it, from the top left of the page.
        auto firstWord = [](const QString& path) {
            const QString out = RunTool("pdftotext", {"-bbox", "-f", "1", "-l", "1", path, "-"});
            const QRegularExpressionMatch m = QRegularExpression(
                "xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">Page<").match(out);
            // A null rectangle means that the word was not found; the callers check for it before
            // they compare positions.
            return m.hasMatch() ? QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                         QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()))
                                : QRectF();
        };
        const QString source = Path("scale.pdf");
        QVERIFY(WriteFixturePdf(source, NumberedPages(2)));
        const QRectF before = firstWord(source);
        QVERIFY(!before.isNull());
        QTabPage tab(nullptr, false, false, 72);
        QCOMPARE(tab.OpenFile(source, QString()), 0);
        auto* panels = new DocumentPanels(&tab, true);
        panels->Reload();
        const CFX_FloatRect box(0, 0, 1224, float(height));
        // The target list counts from 0 and holds the first page alone. The same rectangle is
        // passed for both boxes.
        PageOrganisation::ApplyPageBoxes(&tab, {0}, box, box, scale, keepAspect);
        const QString saved = Path("scale-saved.pdf");
        QVERIFY(tab.Save(saved, nullptr, false));
        QVERIFY(QpdfClean(saved));
        const QRectF after = firstWord(saved);
        QVERIFY(!after.isNull());
        // A point d below the old top lies (792 - d) * sy above the new bottom.
        QVERIFY2(qAbs(after.left() - before.left() * sx) < 1.0, qPrintable(QString::number(after.left())));
        QVERIFY2(qAbs(after.right() - before.right() * sx) < 1.5, qPrintable(QString::number(after.right())));
        // pdftotext measures down from the top, while the content is scaled from the bottom left
        // corner. For a word bottom 100 points below the old top and sy 1.5: 792 - 100 = 692 above
        // the bottom, scaled 1038, and 1188 - 1038 = 150 below the new top.
        QVERIFY2(qAbs(after.bottom() - (height - (792 - before.bottom()) * sy)) < 1.5,
                 qPrintable(QString::number(after.bottom())));
        // Page 2 is not among the targets.
        QVERIFY(RunTool("pdfinfo", {"-f", "2", "-l", "2", saved}).contains("612 x 792"));
        if (!scale)
            return;
        // Undo gives the page its old size and the content its old place; Redo both again.
        QVERIFY(tab.Document()->CanUndo());
        // One call has to take back the page size and the scaling together. If they were two
        // steps, the size or the word's position checked below would still be the changed one.
        tab.Document()->Undo();
        const QString undone = Path("scale-undone.pdf");
        QVERIFY(tab.Save(undone, nullptr, false));
        QVERIFY(RunTool("pdfinfo", {"-f", "1", "-l", "1", undone}).contains("612 x 792"));
        const QRectF back = firstWord(undone);
        QVERIFY2(qAbs(back.left() - before.left()) < 1.0, qPrintable(QString::number(back.left())));
        QVERIFY2(qAbs(back.bottom() - before.bottom()) < 1.0, qPrintable(QString::number(back.bottom())));
        tab.Document()->Redo();
        const QString redone = Path("scale-redone.pdf");
        QVERIFY(tab.Save(redone, nullptr, false));
        // QString::number writes 1188.0 as 1188, the form in which pdfinfo prints a whole size.
        QVERIFY(RunTool("pdfinfo", {"-f", "1", "-l", "1", redone}).contains("1224 x " + QString::number(height)));
        QVERIFY2(qAbs(firstWord(redone).left() - before.left() * sx) < 1.0,
                 qPrintable(QString::number(firstWord(redone).left())));
    }

    // Save Optimized packs the streams: an uncompressed content stream gets Flate, a poorly
    // compressed one is recompressed smaller, the metadata stays readable as it is; the file is
    // clean and reads the same.
    void optimizedSavePacksStreams() {
        // The packet repeats one element twenty times, so it would compress well. That it stays
        // uncompressed is then a rule for metadata and not a lack of gain.
        QByteArray xml = "<?xpacket begin=\"\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\">";
        for (int i = 0; i < 20; ++i)
            xml += "<rdf:Description rdf:about=\"\"/>";
        xml += "</x:xmpmeta><?xpacket end=\"w\"?>";
        // 200 equal lines of 18 bytes make 3600 bytes, repetitive enough that real compression
        // must bring them far below a quarter, the limit checked at the end.
        QByteArray drawing;
        for (int i = 0; i < 200; ++i)
            drawing += "0 0 m 100 100 l S\n";
        // Flate without compression (stored blocks): qCompress's zlib data after its length prefix.
        const QByteArray stored = qCompress(drawing, 0).mid(4);
        const QString source = Path("unpacked.pdf");
        QVector<FixturePage> pages = NumberedPages(2);
        pages[0].text = QString("Packed words ").repeated(6).trimmed();
        // Both added streams hang from the catalog, 1000 as its metadata and 1001 through
        // /PieceInfo, so they belong to the document and are not loose objects.
        QVERIFY(WriteFixturePdf(source, pages, "/Metadata 1000 0 R /PieceInfo << /Drawing 1001 0 R >>",
                                {"<< /Type /Metadata /Subtype /XML /Length " + QByteArray::number(xml.size()) +
                                     " >>\nstream\n" + xml + "\nendstream",
                                 "<< /Filter /FlateDecode /Length " + QByteArray::number(stored.size()) +
                                     " >>\nstream\n" + stored + "\nendstream"}));
        const QString out = Path("packed.pdf");
        int code = -1;
        RunTool(Probe(), {"optimize", source, out}, &code);
        QCOMPARE(code, 0);
        QVERIFY(QpdfClean(out));
        QCOMPARE(RunTool("pdftotext", {out, "-"}), RunTool("pdftotext", {source, "-"}));
        // In this JSON form the qpdf value is an array: element 0 describes the file and element 1
        // maps names such as "obj:11 0 R" to the objects.
        const QJsonObject objects = QJsonDocument::fromJson(RunTool("qpdf", {"--json", "--json-key=qpdf", out}).toUtf8())
                                        .object()
                                        .value("qpdf")
                                        .toArray()
                                        .at(1)
                                        .toObject();
        // An absent object or key gives an empty dictionary and no error. The test for a missing
        // /Filter would therefore also pass without object 1000, and the /Length comparison after
        // it rules that out. The numbers hold only while optimizing does not renumber objects.
        auto dict = [&](int num) {
            return objects.value(QString("obj:%1 0 R").arg(num)).toObject().value("stream").toObject().value("dict").toObject();
        };
        QCOMPARE(dict(11).value("/Filter").toString(), QString("/FlateDecode"));
        QVERIFY(!dict(1000).contains("/Filter"));
        QCOMPARE(dict(1000).value("/Length").toInt(), xml.size());
        QVERIFY(dict(1001).value("/Length").toInt() < stored.size() / 4);
        QVERIFY(QFileInfo(out).size() < QFileInfo(source).size());
    }

    // Inserting files into the open document, with a bookmark per file.
    void insertFiles() {
        const QString source = Path("insert-target.pdf");
        QVERIFY(WriteFixturePdf(source, NumberedPages(2)));
        QTabPage tab(nullptr, false, false, 72);
        QCOMPARE(tab.OpenFile(source, QString()), 0);
        auto* panels = new DocumentPanels(&tab, true);
        panels->Reload();
        const QStringList empty = PageOrganisation::InsertFiles(
            &tab, 3, {{Path("Second.PDF"), "2-3"}, {Path("notes.txt"), "1"}, {Path("photo.jpeg"), "1"}}, true, true);
        // The file that cannot be read is reported back, and the files after it are still
        // inserted. Combining differs: there one such file stops everything.
        QCOMPARE(empty, QStringList{Path("notes.txt")});
        // The 2 original pages, 2 from Second.PDF and 1 for the photo.
        QCOMPARE(tab.Document()->PageCount(), 5);
        const QString saved = Path("insert-saved.pdf");
        QVERIFY(tab.Save(saved, nullptr, false));
        QVERIFY(QpdfClean(saved));
        // The insertion follows the two existing pages, so the bookmark for Second.PDF points to
        // page 3.
        QVERIFY(RunTool(Probe(), {"outline", saved}).contains("Second\tpage 3"));
        // After a page the user names: page 5 of Second.PDF goes in as the new page 2.
        QVERIFY(PageOrganisation::InsertFiles(&tab, 4, {{Path("Second.PDF"), "5"}}, false, false, 1).isEmpty());
        QCOMPARE(tab.Document()->PageCount(), 6);
        QVERIFY(tab.Save(saved, nullptr, false));
        // Page 5 follows Page 1 because it was inserted after page 1. The first "Page 2 alpha" is
        // the document's own second page, the next one and "Page 3 alpha" are pages 2-3 of
        // Second.PDF from the first insertion.
        QVERIFY(Words(saved).startsWith("Page 1 alpha Page 5 alpha Page 2 alpha Page 2 alpha Page 3 alpha"));
    }

    // An image file made a page by Combine or by Insert Pages keeps its pixels: a JPEG file byte
    // for byte, PNG, BMP and TIFF losslessly with their transparency as a soft mask, as pdfimages
    // lists them.
    void imagePagesStayAsTheyWere_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<bool>("softMask");
        QTest::newRow("translucent PNG") << "translucent.png" << "image" << true;
        QTest::newRow("grey PNG") << "grey.png" << "image" << false;
        QTest::newRow("BMP") << "colours.bmp" << "image" << false;
        QTest::newRow("TIFF") << "colours.tif" << "image" << false;
        QTest::newRow("JPEG") << "colours.jpg" << "jpeg" << false;
    }
    void imagePagesStayAsTheyWere() {
        QFETCH(QString, name);
        QFETCH(QString, encoding);
        QFETCH(bool, softMask);
        const QString file = Path(name);
        // Only the translucent image gets a format with an alpha channel; the others must not gain
        // a soft mask.
        QImage image(64, 48, name.startsWith("translucent") ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        image.fill(QColor(250, 250, 250, name.startsWith("translucent") ? 0 : 255));
        // A colour gradient inside a plain border, so that lossy recompression or swapped channels
        // would alter pixels. The alpha runs from 40 + 4 * 3 = 52 to 40 + 59 * 3 = 217, with a
        // fully transparent border around it.
        for (int y = 8; y < 40; ++y)
            for (int x = 4; x < 60; ++x)
                image.setPixelColor(x, y, QColor(x * 4, 200 - y * 3, 90, name.startsWith("translucent") ? 40 + x * 3 : 255));
        if (name.startsWith("grey"))
            image = image.convertToFormat(QImage::Format_Grayscale8);
        QVERIFY(image.save(file));
        // The appender reaches the TIFF conversion through these two function hooks. They are
        // static, so they apply to all appenders, including the one behind Insert Pages, and are
        // taken out again once both files are written.
        FileAppender::SetTiffConverter([](const QString& pdf, const QString& tiff) { return ConvertTiffToPdf(pdf, tiff); });
        FileAppender::SetTiffPageCounter([](const QString& tiff) { return CountTiffPages(tiff); });
        // Combine, then Insert Pages into a document of one page.
        const QString combined = Path("image-combined.pdf");
        {
            FileAppender appender;
            QVERIFY(appender.Begin(combined));
            QCOMPARE(appender.AppendFile(file, "1", 1, false, false), 1);
            QVERIFY(appender.Save());
        }
        const QString target = Path("image-target.pdf");
        QVERIFY(WriteFixturePdf(target, NumberedPages(1)));
        const QString inserted = Path("image-inserted.pdf");
        {
            QTabPage tab(nullptr, false, false, 72);
            QCOMPARE(tab.OpenFile(target, QString()), 0);
            QVERIFY(PageOrganisation::InsertFiles(&tab, 1, {{file, "1"}}, false, false).isEmpty());
            QCOMPARE(tab.Document()->PageCount(), 2);
            QVERIFY(tab.Save(inserted, nullptr, false));
        }
        FileAppender::SetTiffConverter(nullptr);
        FileAppender::SetTiffPageCounter(nullptr);
        for (const QString& pdf : {combined, inserted}) {
            QVERIFY(QpdfClean(pdf));
            // page num type width height color comp bpc enc ...
            QStringList rows;
            // Columns 2 to 8 run from the type to the encoding. The page, the image number and the
            // object number are left out because they may differ between the combined and the
            // inserted file.
            for (const QString& line : RunTool("pdfimages", {"-list", pdf}).split('\n', Qt::SkipEmptyParts).mid(2))
                rows << line.simplified().section(' ', 2, 8);
            const QString colour = name.startsWith("grey") ? "gray 1 8 " : "rgb 3 8 ";
            // The list has to match as a whole, so an extra image on a page, or a soft mask where
            // none is expected, fails as well.
            QStringList expected{"image 64 48 " + colour + encoding};
            if (softMask)
                expected << "smask 64 48 gray 1 8 image";
            QVERIFY2(rows == expected, qPrintable(pdf + ": " + rows.join(" | ")));
            if (encoding == "jpeg") {
                const QString prefix = Path("extracted");
                // With -j pdfimages writes a JPEG stream out as it is stored, so equal bytes mean
                // that the file was not decoded and encoded again. The image number 000 is added
                // to the prefix.
                RunTool("pdfimages", {"-j", pdf, prefix});
                QFile original(file), extracted(prefix + "-000.jpg");
                QVERIFY(original.open(QIODevice::ReadOnly) && extracted.open(QIODevice::ReadOnly));
                QVERIFY2(original.readAll() == extracted.readAll(), "the JPEG file goes in byte for byte");
            }
        }
    }

    // Insert Pages offers "After page" with the document's page count as its range.
    void insertDialogAfterPage() {
        CombineFilesDlg dialog(nullptr, false, true, false);
        // Gives the dialog the page count that limits the "After page" box.
        dialog.SetPageCount(7);
        auto* after = dialog.findChild<QRadioButton*>("radioButton_after_page");
        auto* page = dialog.findChild<QSpinBox*>("spinBox_after_page");
        // The number box is off until its radio button is chosen.
        QVERIFY(after && page && after->isEnabled() && !page->isEnabled());
        after->setChecked(true);
        QVERIFY(page->isEnabled());
        // 12 is beyond the 7 pages, so the box holds it at 7.
        page->setValue(12);
        QCOMPARE(page->value(), 7);
        page->setValue(3);
        // Both start as true so that the false written by GetInsertPosition can be told from a
        // value left alone.
        bool newDocument = true, bookmarks = true;
        // 4 is the position InsertFiles takes together with a page number. That number counts from
        // 1, as the user sees it: 1 in the insertFiles test put the new page right after page 1.
        QCOMPARE(dialog.GetInsertPosition(newDocument, bookmarks), 4);
        QCOMPARE(dialog.GetAfterPage(), 3);
        QVERIFY(!newDocument);
    }
};

// Supplies main() with the application object the dialogs and tabs need. The class with Q_OBJECT
// is declared in this source file, so its generated moc code has to be included below.
QTEST_MAIN(TestPageRoads)
#include "tst_pageroads.moc"
