// The status bar's page and object information, Save Optimized As and Replace Pages of the real
// window on small documents: what the status bar says for each kind of object, what an optimised
// save writes (judged by qpdf and pdfinfo), and that a failed replacement or reopen leaves the
// user's documents as they were.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

#include "../document/controllerfixtures.h"
#include "app/settings/globalsettings.h"
#include "document/editmode.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/mainwindowform.h"
#include "pageview/docpage.h"
#include "pageview/docpagebase.h"
#include "shapes/pdfshape.h"
#include "tabs/qdoctab.h"
#include "tabs/qtabpage.h"
#include "tests/support/modalhelpers.h"

namespace {

// Answers the rename question with `name`, an overwrite question with `overwrite`, and closes
// any other box; keeps the texts of the boxes.
class RenameAnswerer : public QObject {
public:
    // The timer's ticks are delivered inside the nested event loop of a modal box, so the answers
    // arrive while the call that opened the box is still blocked. The name and the overwrite
    // choice are captured by value because the ticks come long after the constructor's arguments
    // are gone.
    RenameAnswerer(const QString& name, bool overwrite) {
        connect(&timer_, &QTimer::timeout, this, [this, name, overwrite] {
            QWidget* modal = QApplication::activeModalWidget();
            // With no modal widget open the pointer is null; both casts then give null and the
            // tick does nothing.
            if (auto* input = qobject_cast<QInputDialog*>(modal)) {
                input->setTextValue(name);
                input->accept();
            } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                seen << box->text();
                // A box that offers a Yes button is taken to be the overwrite question; a box
                // without one only reports something and is closed.
                if (box->standardButtons() & QMessageBox::Yes)
                    box->button(overwrite ? QMessageBox::Yes : QMessageBox::No)->click();
                else
                    box->close();
            }
        });
        timer_.start(20);
    }
    // Texts in the order the boxes were answered, the overwrite question included; renameFile
    // filters that question out before it compares.
    QStringList seen;

private:
    QTimer timer_;
};

// A file that cannot be opened gives the same empty array as an empty file. A comparison of two
// results therefore also holds when the file was absent both times, which renameFile uses for a
// target that was never created.
QByteArray Contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A 40 x 30 gray image drawn at 80 x 60 points, a text, three squares and a link, a text field
// and a layer.
bool WriteRich(const QString& path) {
    // The objects in the last argument are referred to by number from 1000 in list order: 1000
    // image, 1001 drawing, 1002 link, 1003 text field, 1004 layer. Inserting or reordering entries
    // means changing the references in the page, in the catalog entries and in this list together.
    FixturePage page;
    // Five letters, which is the character count that the "text" row of statusBarInformation
    // expects.
    page.text = "Words";
    page.extra =
        "/Resources << /Font << /F1 3 0 R >> /XObject << /Im1 1000 0 R >> >> "
        "/Contents [11 0 R 1001 0 R] /Annots [1002 0 R 1003 0 R]";
    QByteArray pixels;
    // Each sample becomes exactly two hex digits: i = 1 gives 7 and is padded to "07", i = 37
    // gives 259 % 256 = 3 and is padded to "03". Without the padding the decoder would pair up
    // digits of neighbouring samples.
    for (int i = 0; i < 40 * 30; ++i)
        pixels += QByteArray::number((i * 7) % 256, 16).rightJustified(2, '0');
    // The end-of-data mark of ASCIIHexDecode. It counts towards the stream's length: 1200 samples
    // make 2400 digits, and with the mark 2401 bytes.
    pixels += '>';
    // The cm matrix stretches the unit square of the image to 80 x 60 points at (100, 100). Each
    // square is painted by its own f operator, so the page gets three separate path objects and
    // not one path with three parts.
    const QByteArray drawing =
        "q 80 0 0 60 100 100 cm /Im1 Do Q 0 0 1 rg 300 600 50 50 re f "
        "400 600 50 50 re f 500 600 50 50 re f";
    // The catalog entries for the form and the layer are what the save tests look for afterwards:
    // /AcroForm has to go when fields are flattened, /OCProperties when layers are merged.
    return WriteFixturePdf(
        path, {page},
        "/AcroForm << /Fields [1003 0 R] /DA (/Helv 0 Tf 0 g) >> "
        "/OCProperties << /OCGs [1004 0 R] /D << /ON [1004 0 R] >> >>",
        {"<< /Type /XObject /Subtype /Image /Width 40 /Height 30 /ColorSpace /DeviceGray /BitsPerComponent 8 "
         "/Filter /ASCIIHexDecode /Length " +
             QByteArray::number(pixels.size()) + " >>\nstream\n" + pixels + "\nendstream",
         "<< /Length " + QByteArray::number(drawing.size()) + " >>\nstream\n" + drawing + "\nendstream",
         "<< /Type /Annot /Subtype /Link /Rect [100 300 200 330] /Border [0 0 0] "
         "/A << /S /URI /URI (https://example.com/) >> >>",
         "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (hello) /Rect [100 400 300 420] /P 10 0 R "
         "/F 4 /DA (/Helv 12 Tf 0 g) >>",
         "<< /Type /OCG /Name (Layer) >>"});
}

// Numbers the pages from 1, so "Source" with a count of 3 gives the texts "Source 1", "Source 2"
// and "Source 3". The replace tests tell by these texts which page ended up where.
bool WritePages(const QString& path, const QString& word, int count) {
    QVector<FixturePage> pages;
    for (int i = 0; i < count; ++i)
        pages.append({QSizeF(612, 792), QString("%1 %2").arg(word).arg(i + 1)});
    return WriteFixturePdf(path, pages);
}

// The window with the save name and the reopen of an optimised save under the test's control.
class TestWindow : public MainWindow {
public:
    TestWindow()
        : MainWindow(nullptr, QStringLiteral("/opt/pardeel/"), QString(), 0, false, false, false, false) {}
    // Returned as the answer of the save dialog. An empty name stands for a cancelled dialog, as
    // saveOptimizedKeepsDocument uses it.
    QString saveName;
    // Counts calls over the whole life of the window, which the tests share, so a test that checks
    // it or uses breakAtReopen sets it back to 0 first.
    int reopens = 0;
    int breakAtReopen = 0;  // the reopen that finds the file damaged; 0 none
    QString ChooseSaveFileName(const QString&) override { return saveName; }
    // Spoils the file at the chosen call and then runs the real reopen on it, so the failure goes
    // through the window's own error handling and not through a faked return value.
    bool ReopenSavedDocument(const QString& path, const QString& password) override {
        // The count is raised before it is compared, so the first reopen is number 1 and a
        // breakAtReopen of 0 can never match.
        if (++reopens == breakAtReopen) {
            // The file object lives only in this block; its destructor flushes and closes the file
            // before the base class opens the same path.
            QFile f(path);
            f.open(QIODevice::WriteOnly | QIODevice::Truncate);
            f.write("not a PDF");
        }
        return MainWindow::ReopenSavedDocument(path, password);
    }
};

}  // namespace

// One window serves all tests, and init() empties it before each data row. Dialogs are replaced by
// static prompt hooks, which a test sets before it triggers the action; settings, hooks and the
// window's counters outlive a test, so each test has to set those it depends on.
class TestMainWindowPageOps : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    // Declared after dir_ and so destroyed before it: the window lets go of its documents while
    // their folder still exists.
    std::unique_ptr<TestWindow> window_;

    Ui_MainWindow* Ui() { return window_->Form(); }
    // Writes a file afresh in the shared folder and returns its path, or an empty string if
    // writing failed. The old file is removed first, because rows reuse names such as "rich.pdf"
    // and must not see what an earlier row left.
    QString Fixture(const QString& name, const std::function<bool(const QString&)>& write) {
        const QString path = dir_.filePath(name);
        QFile::remove(path);
        return write(path) ? path : QString();
    }
    // Opens a file and expects exactly one more tab. A failed QCOMPARE returns only from this
    // helper: the failure is recorded, but the calling test runs on.
    void Open(const QString& path) {
        const int before = window_->DocTab()->count();
        window_->OpenFile(path);
        QCOMPARE(window_->DocTab()->count(), before + 1);
    }
    // Gives the first page of the current document with its shapes loaded, or null if its widget
    // is not a DocPageBase. The loading is done here because statusBarInformation walks the
    // model's shapes straight after the call.
    DocPageBase* Page() {
        auto* page = dynamic_cast<DocPageBase*>(window_->CurrentDocument()->GetPageWidget(0));
        if (page) {
            page->LoadShapes();
            page->Model().EnsureObjects();
        }
        return page;
    }
    // simplified() trims the ends and turns runs of white space and line breaks into single
    // spaces, so a page can be compared with a plain string such as "Page 1".
    QStringList PageTexts() {
        QStringList texts;
        QPDFDocument* doc = window_->CurrentDocument();
        for (int i = 0; i < doc->PageCount(); ++i)
            texts << doc->GetPageText(i).simplified();
        return texts;
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        // The factory is installed before the window exists and before a document is opened, so no
        // page is created without it.
        InstallDocPageFactory();
        GlobalSettings::SetCreateBackupFile(GlobalSettings::Instance(), false);
        window_ = std::make_unique<TestWindow>();
        window_->resize(1000, 900);
        window_->show();
        // The window finishes its start-up while events are processed. The macro keeps the event
        // loop running until then, for at most a minute.
        QTRY_VERIFY_WITH_TIMEOUT(window_->IsInitializationFinished(), 60000);
    }

    void init() {
        // Closing tab 0 moves the next tab into its place, so the index stays 0 until no tab is
        // left.
        while (window_->DocTab()->count() > 0)
            window_->CloseRequested(0, false);
        // The units are application-wide settings. Without this reset the millimetre and inch rows
        // of statusBarInformation would carry over into the tests after them.
        GlobalSettings::SetUnits(GlobalSettings::Instance(), QStringLiteral("Points"));
        GlobalSettings::SetObjectInspectorUnits(GlobalSettings::Instance(), QStringLiteral("Points"));
    }

    // The left status-bar label for the page and for each kind of selected object.
    void statusBarInformation_data() {
        QTest::addColumn<int>("mode");
        // Names of object kinds, of which the test selects the first match each: "text", "path"
        // and "image"; another word is taken as a link annotation.
        QTest::addColumn<QStringList>("selection");
        QTest::addColumn<QString>("units");
        QTest::addColumn<QString>("text");
        const QString letter = "Page 1/1 Format: Letter";
        QTest::newRow("hand tool") << int(EditHand) << QStringList() << "Points" << letter;
        // In text selection the page number stands alone, without the format that the hand tool
        // shows.
        QTest::newRow("select text") << int(EditSelectText) << QStringList() << "Points"
                                     << "Page 1/1";
        // The seven objects are one text, one image, three squares, the link and the text field.
        // The layer is not an object on the page and does not count.
        QTest::newRow("nothing selected")
            << int(EditAllObjects) << QStringList() << "Points" << letter + " Objects: 7";
        QTest::newRow("text") << int(EditAllObjects) << QStringList{"text"} << "Points"
                              << "Text | Characters: 5 | Font type: Type1 | Font Not Embedded";
        QTest::newRow("path") << int(EditAllObjects) << QStringList{"path"} << "Points"
                              << "Path";
        // The size is the image's 40 x 30 samples counted as points, not the 80 x 60 points at
        // which it is drawn.
        QTest::newRow("image") << int(EditAllObjects) << QStringList{"image"} << "Points"
                               << "Image | Width: 40 pt Height: 30 pt Filter: ASCIIHexDecode";
        // 40 / 72 * 25.4 = 14.11 and 30 / 72 * 25.4 = 10.58, rounded to two decimals.
        QTest::newRow("image in millimetres")
            << int(EditAllObjects) << QStringList{"image"} << "Millimeters"
            << "Image | Width: 14.11 mm Height: 10.58 mm Filter: ASCIIHexDecode";
        // 40 / 72 = 0.5556 and 30 / 72 = 0.4167, shown as 0.56 and 0.42.
        QTest::newRow("image in inches") << int(EditAllObjects) << QStringList{"image"} << "Inches"
                                         << "Image | Width: 0.56 in Height: 0.42 in Filter: ASCIIHexDecode";
        QTest::newRow("link") << int(EditForms) << QStringList{"annotation"} << "Points"
                              << "Link";
        // The label describes the shape that was chosen last, here the square, and adds the number
        // of selected objects. With the two kinds swapped the last one would be the image.
        QTest::newRow("image and square") << int(EditAllObjects) << QStringList{"image", "path"} << "Points"
                                          << "Path | Selected Objects: 2";
    }
    void statusBarInformation() {
        QFETCH(int, mode);
        QFETCH(QStringList, selection);
        QFETCH(QString, units);
        QFETCH(QString, text);
        GlobalSettings::SetObjectInspectorUnits(GlobalSettings::Instance(), units);
        Open(Fixture("rich.pdf", WriteRich));
        QPDFDocument* doc = window_->CurrentDocument();
        doc->SetEditMode(mode);
        DocPageBase* page = Page();
        QVERIFY(page);
        QList<int> chosen;
        // Takes at most one shape for each kind, the first in page order, so "path" means the
        // first of the three squares although all of them match.
        for (const QString& kind : selection) {
            for (int i = 0; i < page->Model().PageObjects().shapes.size(); ++i) {
                PDFShape* shape = page->Model().PageObjects().shapes[i];
                // The last branch catches whatever is not text, path or image, so "annotation"
                // picks the link and passes over the text field.
                const bool match = kind == "text"    ? shape->IsText()
                                   : kind == "path"  ? shape->IsPath()
                                   : kind == "image" ? shape->IsImage()
                                                     : shape->IsAnnotation() && shape->IsLink();
                if (match) {
                    chosen << i;
                    break;
                }
            }
        }
        // Stops here if a kind was not found; otherwise the label would be compared for a smaller
        // selection than the row describes.
        QCOMPARE(chosen.size(), selection.size());
        if (!chosen.isEmpty())
            page->SelectShapes(chosen, chosen.last());
        // Called directly, so the label is up to date for the next line without waiting for the
        // event loop.
        window_->changeShapes();
        QCOMPARE(window_->StatusLabel()->text(), text);
        // Clearing the selection brings the page information back.
        if (!chosen.isEmpty()) {
            page->ClearSelection();
            window_->changeShapes();
            QVERIFY(window_->StatusLabel()->text().startsWith("Page 1/1"));
        }
    }

    // Page sizes without a standard name are given in the unit of the settings.
    void pageSizeText_data() {
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<QString>("units");
        QTest::addColumn<QString>("text");
        // A4 is 595.28 x 841.89 points; the name has to be found for the rounded whole numbers
        // too.
        QTest::newRow("A4") << QSizeF(595, 842) << "Points"
                            << " Format: A4";
        QTest::newRow("points") << QSizeF(500, 400) << "Points"
                                << " | Width: 500 pt Height: 400 pt";
        // 500 / 72 = 6.94444 and 400 / 72 = 5.55556. Page sizes carry six significant digits,
        // while the object sizes above are cut to two decimals.
        QTest::newRow("inches") << QSizeF(500, 400) << "Inches"
                                << " | Width: 6.94444 in Height: 5.55556 in";
        // 500 / 72 * 25.4 = 176.389 and 400 / 72 * 25.4 = 141.111.
        QTest::newRow("millimetres") << QSizeF(500, 400) << "Millimeters"
                                     << " | Width: 176.389 mm Height: 141.111 mm";
    }
    void pageSizeText() {
        QFETCH(QSizeF, size);
        QFETCH(QString, units);
        QFETCH(QString, text);
        // The function is static and gets the unit as an argument, so this test needs neither an
        // open document nor a change of the settings.
        QCOMPARE(MainWindow::PageSizeStatusText(size.width(), size.height(), units), text);
    }

    // An optimised save writes a clean file with the chosen clean-ups and shows it again in its
    // tab, unmodified, under the new name.
    void saveOptimized_data() {
        QTest::addColumn<bool>("flatten");
        QTest::addColumn<bool>("mergeLayers");
        QTest::addColumn<bool>("pdfA");
        QTest::addColumn<bool>("images");
        QTest::newRow("nothing chosen") << false << false << false << false;
        QTest::newRow("flatten, PDF/A") << true << false << true << false;
        QTest::newRow("merge layers") << false << true << false << false;
        // The only row with two reopens: the file with the optimised images is opened again before
        // its fields are flattened, and the flattened result is opened once more at the end.
        QTest::newRow("images, then flatten after a reopen") << true << false << false << true;
    }
    void saveOptimized() {
        QFETCH(bool, flatten);
        QFETCH(bool, mergeLayers);
        QFETCH(bool, pdfA);
        QFETCH(bool, images);
        // Starts as false and is written only inside the prompt, so the later check proves both
        // that the options were asked for and that the fixture's layer was noticed.
        bool sawLayers = false;
        // Stands in for the options dialog: it fills in the choice and returns true for an
        // accepted dialog. Choices that it does not touch keep their defaults.
        MainWindow::SetSaveOptimizedPrompt(
            [&](QWidget*, bool hasLayers, MainWindow::SaveOptimizedChoice& choice) {
                sawLayers = hasLayers;
                choice.flattenFields = flatten;
                choice.mergeLayers = mergeLayers;
                choice.pdfA = pdfA;
                choice.images.optimiseColour = images;
                return true;
            });
        const QString source = Fixture("rich.pdf", WriteRich);
        const QByteArray before = Contents(source);
        Open(source);
        window_->saveName = dir_.filePath("optimized.pdf");
        window_->reopens = 0;
        window_->breakAtReopen = 0;
        // A file left by the previous row must not pass for the result of this one.
        QFile::remove(window_->saveName);
        // trigger() does nothing on a disabled action, so this check separates a disabled action
        // from a save that went wrong.
        QVERIFY(Ui()->actionSave_Optimized_As->isEnabled());
        Ui()->actionSave_Optimized_As->trigger();
        QVERIFY(sawLayers);
        QCOMPARE(window_->reopens, flatten && images ? 2 : 1);
        QCOMPARE(window_->DocTab()->count(), 1);
        // The saved file takes over the tab of its source: there is still one tab, now with the
        // new path.
        QCOMPARE(window_->DocTab()->GetTabFilePath(0), window_->saveName);
        QVERIFY(!window_->DocTab()->IsCurrentDocumentModified());
        QCOMPARE(Contents(source), before);

        // Starting at -1 keeps a code that was never filled in from passing as the 0 of success.
        int code = -1;
        const QString check = RunTool("qpdf", {"--check", window_->saveName}, &code);
        QVERIFY2(code == 0, qPrintable(check));
        const QString info = RunTool("pdfinfo", {window_->saveName}, &code);
        // The line break in the pattern matters: without it "Pages: 1" would also match a file of
        // 10 pages.
        QVERIFY2(code == 0 && info.contains(QRegularExpression("Pages:\\s+1\\n")), qPrintable(info));
        // QDF mode unpacks the streams and writes no object streams, so names and metadata that
        // are compressed in the saved file can be found by a plain byte search.
        const QByteArray qdf = dir_.filePath("optimized.qdf").toLocal8Bit();
        RunTool("qpdf", {"--qdf", "--object-streams=disable", window_->saveName, QString(qdf)});
        const QByteArray written = Contents(QString(qdf));
        // Compared as equalities, so these lines check both ways: the form must be gone when it
        // was flattened and must still be there when it was not.
        QCOMPARE(written.contains("/AcroForm"), !flatten);
        QCOMPARE(written.contains("/OCProperties"), !mergeLayers);
        // "PDF/A Compatible" writes a PDF/A-2b file: the identification, an output intent and the
        // page's standard font embedded.
        QCOMPARE(written.contains("<pdfaid:part>2</pdfaid:part>"), pdfA);
        QCOMPARE(written.contains("/GTS_PDFA1"), pdfA);
        // The search also finds /FontFile2 and /FontFile3, so the kind of embedded font program
        // does not matter.
        QCOMPARE(written.contains("/FontFile"), pdfA);
    }

    // Black-and-white images with JBIG2 chosen are written as JBIG2 streams that decode to the
    // source bitmap bit for bit.
    void saveOptimizedJbig2() {
        // Format 3 is the choice for which this test expects JBIG2. The resolution is set well
        // above that of the image, and the result is expected to keep its 96 x 64 samples.
        MainWindow::SetSaveOptimizedPrompt([](QWidget*, bool, MainWindow::SaveOptimizedChoice& choice) {
            choice.removeUnused = false;
            choice.images.optimiseMono = true;
            choice.images.monoFormat = 3;
            choice.images.monoDpi = 300;
            return true;
        });
        // 96 is a multiple of 8, so a row is exactly 12 bytes without padding bits and the bitmap
        // has 64 * 12 = 768 bytes.
        const int w = 96, h = 64, stride = w / 8;
        QByteArray bits;
        // A pattern that changes along both axes, so shifted or swapped rows and columns show up.
        // Byte 0 of row 0 is 0x0F as (0 + 0) % 3 is 0, byte 1 is 0xFF as row 0 is a multiple of 5,
        // and byte 1 of row 1 is 0xA5.
        for (int y = 0; y < h; ++y)
            for (int b = 0; b < stride; ++b)
                bits += char(((y / 8 + b) % 3 == 0) ? 0x0F : (y % 5 == 0 ? 0xFF : 0xA5));
        const QString source = Fixture("scan.pdf", [&](const QString& path) {
            FixturePage page;
            page.extra = "/Resources << /XObject << /Im1 1000 0 R >> >> /Contents 1001 0 R";
            // 230.4 points are 3.2 inches, so 96 samples across make 30 dpi; the height gives the
            // same, 64 samples over 153.6 points.
            const QByteArray drawing = "q 230.4 0 0 153.6 100 100 cm /Im1 Do Q";
            return WriteFixturePdf(
                path, {page}, QByteArray(),
                {"<< /Type /XObject /Subtype /Image /Width 96 /Height 64 /ColorSpace /DeviceGray "
                 "/BitsPerComponent 1 /Length " + QByteArray::number(bits.size()) + " >>\nstream\n" + bits +
                     "\nendstream",
                 "<< /Length " + QByteArray::number(drawing.size()) + " >>\nstream\n" + drawing + "\nendstream"});
        });
        Open(source);
        window_->saveName = dir_.filePath("scan-optimized.pdf");
        QFile::remove(window_->saveName);
        window_->reopens = 0;
        window_->breakAtReopen = 0;
        QVERIFY(window_->SaveOptimizedAs());
        // The window's optimised save is written packed (its cross-reference rows predicted).
        QVERIFY(Contents(window_->saveName).contains("/Predictor 12>>"));
        int code = -1;
        const QString list = RunTool("pdfimages", {"-list", window_->saveName}, &code);
        // Checks the encoding on its own first; the comparison of the pixels further down would
        // not tell which filter was used.
        QVERIFY2(list.contains("jbig2"), qPrintable(list));
        const QString prefix = dir_.filePath("scanimg");
        // With -all, pdfimages writes a JBIG2 image as its raw stream with the ending .jb2e and
        // numbers the files from 000, which gives the name used next.
        RunTool("pdfimages", {"-all", window_->saveName, prefix});
        const QString stream = prefix + "-000.jb2e";
        QVERIFY(QFile::exists(stream));
        // -e tells the decoder that the data is an embedded stream, as PDF stores it, without the
        // header of a JBIG2 file of its own.
        RunTool("jbig2dec", {"-q", "-e", "-t", "pbm", "-o", prefix + ".pbm", stream}, &code);
        QCOMPARE(code, 0);
        QByteArray decoded = Contents(prefix + ".pbm");
        // The header of a binary PBM with its width and height. The rows that follow are packed
        // eight pixels to a byte like the source, so the bytes can be compared directly.
        const QByteArray header = "P4\n96 64\n";
        QVERIFY(decoded.startsWith(header));
        // PBM and JBIG2 paint 1 black; the source's DeviceGray samples paint 0 black.
        QByteArray expected = bits;
        // Every bit is flipped, so 0xA5 becomes 0x5A and 0x0F becomes 0xF0. The operator works on
        // int, hence the cast back to char.
        for (char& c : expected)
            c = char(~c);
        // Compares all that follows the header, so extra or lacking bytes fail as well as wrong
        // ones.
        QCOMPARE(decoded.mid(header.size()), expected);
    }

    // Unused elements go only from the saved copy: a Save As cancelled after the options leaves
    // the open document and its file as they were; a PDF/A file keeps its identification and
    // output intents.
    void saveOptimizedKeepsDocument() {
        MainWindow::SetSaveOptimizedPrompt([](QWidget*, bool, MainWindow::SaveOptimizedChoice& choice) {
            choice.removeUnused = true;
            choice.pdfA = true;
            return true;
        });
        const QByteArray xmp = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/"
                               "02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://"
                               "www.aiim.org/pdfa/ns/id/\"><pdfaid:part>2</pdfaid:part><pdfaid:conformance>B"
                               "</pdfaid:conformance></rdf:Description></rdf:RDF></x:xmpmeta>";
        const QString source = Fixture("archive.pdf", [&](const QString& path) {
            return WriteFixturePdf(path, NumberedPages(1),
                                   "/Metadata 1000 0 R /OutputIntents [1001 0 R] /MarkInfo << /Marked true >>",
                                   {"<< /Type /Metadata /Subtype /XML /Length " + QByteArray::number(xmp.size()) +
                                        " >>\nstream\n" + xmp + "\nendstream",
                                    "<< /Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier (sRGB) >>"});
        });
        const QByteArray before = Contents(source);
        Open(source);
        // The options are accepted but the save dialog is cancelled. This is the moment at which
        // clean-ups made too early would show in the open document.
        window_->saveName.clear();
        QVERIFY(!window_->SaveOptimizedAs());
        QVERIFY(!window_->DocTab()->IsCurrentDocumentModified());
        // Looks into the document in memory, because the unchanged file on disk would not show
        // that entries had been taken out of the open one.
        CPDF_Dictionary* root = window_->CurrentDocument()->GetCPDFDocument()->GetRoot();
        QVERIFY(root->KeyExist("OutputIntents") && root->KeyExist("Metadata"));
        QCOMPARE(Contents(source), before);
        window_->saveName = dir_.filePath("archive-optimized.pdf");
        QFile::remove(window_->saveName);
        window_->reopens = 0;
        window_->breakAtReopen = 0;
        // The second run uses the same open document, so it also shows that the cancelled run left
        // it fit for saving.
        QVERIFY(window_->SaveOptimizedAs());
        const QByteArray qdf = dir_.filePath("archive.qdf").toLocal8Bit();
        RunTool("qpdf", {"--qdf", "--object-streams=disable", window_->saveName, QString(qdf)});
        const QByteArray written = Contents(QString(qdf));
        QVERIFY(written.contains("<pdfaid:part>2</pdfaid:part>"));
        QVERIFY(written.contains("/OutputIntents"));
        QCOMPARE(Contents(source), before);
    }

    // Cancelling the options writes nothing and leaves the document as it was.
    void saveOptimizedCancelled() {
        // Returning false is the cancelled options dialog; the save name set below must then never
        // be used.
        MainWindow::SetSaveOptimizedPrompt(
            [](QWidget*, bool, MainWindow::SaveOptimizedChoice&) { return false; });
        Open(Fixture("rich.pdf", WriteRich));
        window_->saveName = dir_.filePath("never.pdf");
        QFile::remove(window_->saveName);
        Ui()->actionSave_Optimized_As->trigger();
        QVERIFY(!QFile::exists(window_->saveName));
        QVERIFY(!window_->DocTab()->IsCurrentDocumentModified());
    }

    // A reopen that fails stops the road with the open-error message: no other tab is
    // flattened or written in its place.
    void saveOptimizedReopenFails_data() {
        QTest::addColumn<bool>("images");
        // The number of the reopen that fails. Fields are flattened in all rows, but only with
        // images chosen is there a reopen before the flattening, so only then does a second one
        // exist.
        QTest::addColumn<int>("breakAt");
        QTest::newRow("final reopen") << false << 1;
        QTest::newRow("reopen before flattening") << true << 1;
        QTest::newRow("final reopen after flattening") << true << 2;
    }
    void saveOptimizedReopenFails() {
        QFETCH(bool, images);
        QFETCH(int, breakAt);
        MainWindow::SetSaveOptimizedPrompt([&](QWidget*, bool, MainWindow::SaveOptimizedChoice& choice) {
            choice.flattenFields = true;
            choice.images.optimiseColour = images;
            return true;
        });
        // The neighbour has a form of its own, so flattening the wrong tab by mistake would change
        // something that the test can see.
        const QString other = Fixture("other form.pdf", WriteRich);
        const QByteArray otherBytes = Contents(other);
        // Opened first, so it holds tab 0 and the document to be saved is the current one.
        Open(other);
        Open(Fixture("rich.pdf", WriteRich));
        window_->saveName = dir_.filePath("optimized.pdf");
        window_->reopens = 0;
        window_->breakAtReopen = breakAt;
        QFile::remove(window_->saveName);
        BoxAnswerer answer;
        QVERIFY(!window_->SaveOptimizedAs());
        // The message may come after the call has returned, so the test waits for it with the
        // event loop running.
        QTRY_COMPARE_WITH_TIMEOUT(answer.seen.size(), 1, 60000);
        QVERIFY(answer.seen.first().startsWith("There was an error opening the document!"));
        QVERIFY(answer.seen.first().contains(window_->saveName));
        // The failed reopen has to be the last one: nothing may go on to a further step after it.
        QCOMPARE(window_->reopens, breakAt);
        // The tab whose file could not be opened again is gone, and only the neighbour is left.
        QCOMPARE(window_->DocTab()->count(), 1);
        QCOMPARE(window_->DocTab()->GetTabFilePath(0), other);
        QVERIFY(!window_->DocTab()->IsCurrentDocumentModified());
        QCOMPARE(Contents(other), otherBytes);
        // The neighbour's form is still there in memory, so it was not flattened either.
        QVERIFY(window_->CurrentDocument()->GetCPDFDocument()->GetRoot()->GetDictBy("AcroForm"));
    }

    // A save after pages were removed reopens the file just written, with its view, and saves
    // it once more; a save without removed pages keeps its tab; a reopen that fails writes no
    // other tab.
    void reopenAfterRemovedPages_data() {
        QTest::addColumn<bool>("removePage");
        QTest::addColumn<bool>("saveAs");
        QTest::addColumn<int>("breakAt");
        QTest::newRow("save after a removed page") << true << false << 0;
        QTest::newRow("save as after a removed page") << true << true << 0;
        QTest::newRow("save without removed pages") << false << false << 0;
        QTest::newRow("reopen fails") << true << false << 1;
    }
    void reopenAfterRemovedPages() {
        QFETCH(bool, removePage);
        QFETCH(bool, saveAs);
        QFETCH(int, breakAt);
        const QString other = Fixture("untouched.pdf", [](const QString& path) { return WriteFixturePdf(path, NumberedPages(1)); });
        const QByteArray otherBytes = Contents(other);
        Open(other);
        const QString path = Fixture("removed.pdf", [](const QString& p) { return WriteFixturePdf(p, NumberedPages(4)); });
        Open(path);
        QPDFDocument* doc = window_->CurrentDocument();
        QVERIFY(!doc->IsOptimizeSizeFlag());
        if (removePage) {
            // Called with a position alone, it takes out the page at index 1, the second one, and
            // leaves three pages. This sets the flag that makes the next save reopen the file.
            doc->ReplacePages(1);
            QVERIFY(doc->IsOptimizeSizeFlag());
            QVERIFY(window_->DocTab()->NeedsOptimizeSize());
        } else {
            // Modified without a removed page: the document is saved, but there is no reason to
            // reopen it.
            doc->SetModified(true);
        }
        doc->SetZoomPercent(175);
        // Index 2 exists with three pages as well as with four, so the page can be restored in
        // both cases.
        doc->GoToPage(2, false);
        // Lets pending changes of the view take effect, so that the zoom read next is the one the
        // reopened document has to match.
        QCoreApplication::processEvents();
        const double zoom = doc->GetZoom();
        // A QPointer turns null when its object is deleted. That shows later whether the tab was
        // built anew, as after a removed page, or kept.
        const QPointer<QTabPage> before = window_->DocTab()->CurrentPage();
        window_->reopens = 0;
        window_->breakAtReopen = breakAt;
        // A plain save goes to the document's own path; should it ask for a name all the same, the
        // empty one would act as a cancelled dialog.
        window_->saveName = saveAs ? dir_.filePath("removed-as.pdf") : QString();
        const QString target = saveAs ? window_->saveName : path;
        QFile::remove(dir_.filePath("removed-as.pdf"));
        BoxAnswerer answer;
        (saveAs ? Ui()->actionSave_As : Ui()->actionSave)->trigger();
        QCOMPARE(window_->reopens, removePage ? 1 : 0);
        QCOMPARE(Contents(other), otherBytes);
        // After a failed reopen only the untouched neighbour remains, so the checks of the view
        // and of the written file below do not apply.
        if (breakAt) {
            QTRY_COMPARE_WITH_TIMEOUT(answer.seen.size(), 1, 60000);
            QVERIFY(answer.seen.first().startsWith("There was an error opening the document!"));
            QCOMPARE(window_->DocTab()->count(), 1);
            QCOMPARE(window_->DocTab()->GetTabFilePath(0), other);
            QVERIFY(!window_->DocTab()->IsCurrentDocumentModified());
            return;
        }
        QVERIFY(answer.seen.isEmpty());
        // The reopened document returns to its old place at index 1 and is the current tab again.
        QCOMPARE(window_->DocTab()->count(), 2);
        QCOMPARE(window_->DocTab()->GetTabFilePath(1), target);
        QCOMPARE(window_->DocTab()->currentIndex(), 1);
        QCOMPARE(before.isNull(), removePage);
        doc = window_->CurrentDocument();
        QCOMPARE(doc->PageCount(), removePage ? 3 : 4);
        QVERIFY(!doc->IsOptimizeSizeFlag());
        QVERIFY(!window_->DocTab()->IsCurrentDocumentModified());
        QCOMPARE(doc->GetZoom(), zoom);
        QCOMPARE(doc->CurrentPage(), 2);
        QCOMPARE(RunTool("pdfinfo", {target}).contains(removePage ? "Pages:           3" : "Pages:           4"), true);
        int code = -1;
        RunTool("qpdf", {"--check", target}, &code);
        QCOMPARE(code, 0);
        // The text of the removed page must be gone from the written file. The second half lets
        // the row without a removal pass, since its page 2 is still there.
        QVERIFY(!RunTool("pdftotext", {target, "-"}).contains("Page 2 alpha") || !removePage);
    }

    // Replacing a run of pages by pages of another file, in place, as one modification.
    void replacePages_data() {
        // The pages to replace are indexes from 0 in the open document, while the range is text
        // that counts from 1 in the source. {1, 2} with "1-3" thus swaps pages 2 and 3 for three
        // pages: 5 - 2 + 3 = 6.
        QTest::addColumn<QList<int>>("pages");
        QTest::addColumn<QString>("range");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("middle run by all three")
            << QList<int>{1, 2} << "1-3"
            << QStringList{"Page 1", "Source 1", "Source 2", "Source 3", "Page 4", "Page 5"};
        QTest::newRow("last page by one")
            << QList<int>{4} << "2" << QStringList{"Page 1", "Page 2", "Page 3", "Page 4", "Source 2"};
        QTest::newRow("first page, empty range takes all")
            << QList<int>{0} << ""
            << QStringList{"Source 1", "Source 2", "Source 3", "Page 2", "Page 3", "Page 4", "Page 5"};
        // The order of the list is kept, so "3,1" puts source page 3 first; and a document may
        // lose all of its own pages in one step.
        QTest::newRow("whole document by a list")
            << QList<int>{0, 1, 2, 3, 4} << "3,1" << QStringList{"Source 3", "Source 1"};
    }
    void replacePages() {
        QFETCH(QList<int>, pages);
        QFETCH(QString, range);
        QFETCH(QStringList, texts);
        const QString source =
            Fixture("source.pdf", [](const QString& p) { return WritePages(p, "Source", 3); });
        // Stands in for the dialog and hands over the file, the source range and the pages to
        // replace.
        QTabPage::SetReplacePagesPrompt(
            [&](QWidget*, QPDFDocument*, const QStringList&, int, ReplacePagesRequest& request) {
                request = {source, range, pages};
                return true;
            });
        Open(Fixture("target.pdf", [](const QString& p) { return WritePages(p, "Page", 5); }));
        QVERIFY(Ui()->actionReplace_Pages->isEnabled());
        Ui()->actionReplace_Pages->trigger();
        QCOMPARE(PageTexts(), texts);
        QVERIFY(window_->DocTab()->IsCurrentDocumentModified());
        // The asterisk in the tab's text marks a modified document.
        QVERIFY(window_->DocTab()->GetCurrentTabText().contains('*'));
        const QString saved = dir_.filePath("replaced.pdf");
        QFile::remove(saved);
        QVERIFY(window_->SaveDocument(saved));
        int code = -1;
        const QString check = RunTool("qpdf", {"--check", saved}, &code);
        QVERIFY2(code == 0, qPrintable(check));
        // pdftotext ends each page with a form feed, so the non-empty pieces are the pages; the
        // empty piece after the last form feed is skipped.
        QCOMPARE(RunTool("pdftotext", {"-layout", saved, "-"}).split('\f', Qt::SkipEmptyParts).size(),
                 texts.size());
    }

    // Bad input gets its message and leaves the document untouched; a protected source is asked
    // for its password until it opens or the user cancels.
    void replacePagesBadInput_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QList<int>>("pages");
        QTest::addColumn<QString>("range");
        QTest::addColumn<QStringList>("passwords");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("pageCount");
        QTest::newRow("missing file") << "missing.pdf" << QList<int>{1} << "1" << QStringList()
                                      << "There was an error opening the document!" << 5;
        QTest::newRow("not a PDF") << "junk.pdf" << QList<int>{1} << "1" << QStringList()
                                   << "There was an error opening the document!" << 5;
        QTest::newRow("source range beyond its pages")
            << "source.pdf" << QList<int>{1} << "2-9" << QStringList()
            << "The new pages are not in the document:" << 5;
        // Index 4 is the last page and 5 lies beyond it. The whole request is refused instead of
        // replacing only the page that exists.
        QTest::newRow("pages to replace beyond the document")
            << "source.pdf" << QList<int>{4, 5} << "1" << QStringList()
            << "The pages to replace are not in the document." << 5;
        // After both wrong answers the prompt runs out of passwords and cancels, which brings no
        // message.
        QTest::newRow("wrong password, then cancel")
            << "locked.pdf" << QList<int>{1} << "1" << QStringList{"wrong", "also wrong"} << "" << 5;
        // One page makes way for three: 5 - 1 + 3 = 7.
        QTest::newRow("wrong password, then the right one")
            << "locked.pdf" << QList<int>{1} << "1-3" << QStringList{"wrong", "secret"} << "" << 7;
    }
    void replacePagesBadInput() {
        QFETCH(QString, source);
        QFETCH(QList<int>, pages);
        QFETCH(QString, range);
        QFETCH(QStringList, passwords);
        QFETCH(QString, message);
        QFETCH(int, pageCount);
        // Written for all rows, because the protected file is made from it even when the row names
        // another source.
        const QString plain =
            Fixture("source.pdf", [](const QString& p) { return WritePages(p, "Source", 3); });
        QFile junk(dir_.filePath("junk.pdf"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        // It starts like a PDF but holds no objects, so looking at the first bytes alone would not
        // reject it.
        junk.write("%PDF-1.7\nnothing here\n");
        junk.close();
        const QString locked = dir_.filePath("locked.pdf");
        QFile::remove(locked);
        int code = -1;
        RunTool("qpdf", {"--encrypt", "secret", "owner", "256", "--", plain, locked}, &code);
        QCOMPARE(code, 0);
        // Nothing creates "missing.pdf", so for that row the path leads nowhere.
        const QString path = dir_.filePath(source);
        QTabPage::SetReplacePagesPrompt(
            [&](QWidget*, QPDFDocument*, const QStringList&, int, ReplacePagesRequest& request) {
                request = {path, range, pages};
                return true;
            });
        QStringList asked;
        int answer = 0;
        MainWindow::SetPasswordPrompt([&](QWidget*, const QString& file, QString& password) {
            asked << file;
            // Returning false stands for the user cancelling the question once the listed
            // passwords are used up.
            if (answer >= passwords.size())
                return false;
            password = passwords.at(answer++);
            return true;
        });
        const QString target =
            Fixture("target.pdf", [](const QString& p) { return WritePages(p, "Page", 5); });
        Open(target);
        BoxAnswerer boxes;
        Ui()->actionReplace_Pages->trigger();
        QCOMPARE(window_->CurrentDocument()->PageCount(), pageCount);
        // A page count of 5 is the mark of an unchanged document in this table, so only the row
        // that ends with 7 pages may be modified.
        QCOMPARE(window_->DocTab()->IsCurrentDocumentModified(), pageCount != 5);
        if (message.isEmpty()) {
            // Gives a late box the time to appear before its absence is checked.
            QTest::qWait(100);
            QVERIFY(boxes.seen.isEmpty());
            // Each listed password answers one question, and a cancelled row has one more that was
            // declined: 2 + 1 = 3, against 2 when the second password opens the file.
            QCOMPARE(asked.size(), passwords.size() + (pageCount == 5 ? 1 : 0));
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(boxes.seen.size(), 1, 60000);
            QVERIFY2(boxes.seen.first().startsWith(message), qPrintable(boxes.seen.first()));
            // The complaint about the pages to replace concerns the open document; the other
            // messages have to name the source file.
            if (!message.startsWith("The pages to replace"))
                QVERIFY(boxes.seen.first().contains(path));
        }
        if (pageCount == 5)
            QCOMPARE(PageTexts(), (QStringList{"Page 1", "Page 2", "Page 3", "Page 4", "Page 5"}));
        else
            QCOMPARE(PageTexts().mid(1, 3), (QStringList{"Source 1", "Source 2", "Source 3"}));
        // The lambda refers to local variables of this test, so it is taken out before they go.
        MainWindow::SetPasswordPrompt(nullptr);
    }

    // Renaming a document's file: the new name replaces an existing file in one step only once
    // the user agreed; when the rename fails both files stay and the document keeps its path.
    void renameFile_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("targetExists");
        QTest::addColumn<bool>("overwrite");
        QTest::addColumn<bool>("sourceVanishes");
        QTest::addColumn<bool>("renamed");
        QTest::addColumn<QString>("message");
        // The answer has no ending, but the file is expected as "renamed.pdf", so the ending is
        // added.
        QTest::newRow("new name") << "renamed" << false << false << false << true << "";
        QTest::newRow("overwrite agreed") << "renamed.pdf" << true << true << false << true << "";
        QTest::newRow("overwrite refused") << "renamed.pdf" << true << false << false << false << "";
        QTest::newRow("folder in the answer")
            << "../renamed.pdf" << false << false << false << false << "A file name cannot contain \"/\".";
        // The source disappears after it was opened, so the rename fails although the overwrite
        // was agreed. The existing target must survive that, which it would not if it were deleted
        // first.
        QTest::newRow("rename fails after agreeing")
            << "renamed.pdf" << true << true << true << false << "Failed to rename file";
    }
    void renameFile() {
        QFETCH(QString, answer);
        QFETCH(bool, targetExists);
        QFETCH(bool, overwrite);
        QFETCH(bool, sourceVanishes);
        QFETCH(bool, renamed);
        QFETCH(QString, message);
        const QString original =
            Fixture("original.pdf", [](const QString& p) { return WritePages(p, "Page", 2); });
        const QByteArray originalBytes = Contents(original);
        const QString target = dir_.filePath("renamed.pdf");
        QFile::remove(target);
        // The answer with a folder would put the file outside the temporary folder, so a leftover
        // there is removed separately and cannot upset the check below.
        QFile::remove(QDir(dir_.path()).absoluteFilePath("../renamed.pdf"));
        if (targetExists)
            QVERIFY(WritePages(target, "Other", 1));
        const QByteArray targetBytes = Contents(target);
        Open(original);
        if (sourceVanishes)
            QVERIFY(QFile::remove(original));
        // It has to exist before the rename starts, because RenameTab() asks its questions in
        // modal boxes that hold up this function.
        RenameAnswerer answerer(answer, overwrite);
        window_->DocTab()->RenameTab();
        // The pattern keeps texts that do not begin with the overwrite question, so just the error
        // messages are compared.
        const QStringList boxes = answerer.seen.filter(QRegularExpression("^(?!Would you like)"));
        QCOMPARE(boxes, message.isEmpty() ? QStringList() : QStringList{message});
        QVERIFY(!QFile::exists(QDir(dir_.path()).absoluteFilePath("../renamed.pdf")));
        if (renamed) {
            QVERIFY(!QFile::exists(original));
            QCOMPARE(Contents(target), originalBytes);
            QCOMPARE(window_->DocTab()->GetTabFilePath(0), target);
            QCOMPARE(window_->DocTab()->tabText(0), QString("renamed.pdf"));
            // The document still reads its pages and saves under the new name.
            QVERIFY(window_->SaveDocument(target));
            int code = -1;
            RunTool("qpdf", {"--check", target}, &code);
            QCOMPARE(code, 0);
        } else {
            // Without an existing target both sides are empty, so this also covers the rows in
            // which no such file is to appear.
            QCOMPARE(Contents(target), targetBytes);
            QCOMPARE(QFile::exists(original), !sourceVanishes);
            if (!sourceVanishes)
                QCOMPARE(Contents(original), originalBytes);
            QCOMPARE(window_->DocTab()->GetTabFilePath(0), original);
        }
        // Holds for all rows, even when the file was deleted under the open document: the pages
        // can still be read.
        QCOMPARE(PageTexts(), (QStringList{"Page 1", "Page 2"}));
    }
};

// The moc file included after this line holds the meta-object code of the test class, which is
// declared in a source file and not in a header.
QTEST_MAIN(TestMainWindowPageOps)
#include "tst_mainwindow_pageops.moc"
