/*
 * Checks font scanning, name matching and the font picker through Qt Test, partly against fonts
 * installed on the machine and partly against small lists built by hand. Scanning tests turn font
 * files into sys_font_list_t records, sort them and hand them over between threads. The lookup
 * tests then ask such lists for a path by name, style or class, and the picker tests put records
 * into a combo box and read them back. A slot ending in _data fills the table whose rows Qt feeds
 * one by one to the slot of the same name without the suffix. Several cases need the Liberation
 * and DejaVu fonts to be installed.
 */
#include <QtTest>

#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QTemporaryDir>

#include <thread>
#include <vector>

#include "engine_ext/fontmatching/fontmatching.h"
#include "app/fonts/fontpickers.h"
#include "app/fonts/sysfontlist.h"
#include "engine/font/standardfontaliases.h"

namespace {

// Source of the real fonts that are copied or painted below. The trailing slash matters, because
// file names are appended directly.
const QString kFontDir = QStringLiteral("/usr/share/fonts/truetype/liberation2/");

// Builds a record by hand. Display name and family get the same text, so a lookup gives the same
// answer whichever of the two it reads. The object number is -1, as for a scanned file; a test
// that needs a document font sets its own number afterwards.
sys_font_list_t Rec(const QString& name, const QString& path, bool bold = false, bool italic = false) {
    sys_font_list_t r;
    r.displayName = r.family = name;
    r.filePath = path;
    r.bold = bold;
    r.italic = italic;
    r.objectNumber = -1;
    return r;
}

}  // namespace

class TestAppFonts : public QObject {
    Q_OBJECT

private slots:
    // Registering twice must give the same id, and the type must also be known to Qt under its
    // name.
    void metaType() {
        const int id = RegisterSysFontMetaType();
        QCOMPARE(RegisterSysFontMetaType(), id);
        QCOMPARE(QMetaType::type("sys_font_list_t"), id);
        // An int cannot be converted to a record, so value() falls back to a default-built one.
        // Its object number is 0, not the -1 of a scanned file, so the two can be told apart.
        const sys_font_list_t none = QVariant(42).value<sys_font_list_t>();
        QVERIFY(none.filePath.isEmpty() && none.displayName.isEmpty() && !none.bold);
        QCOMPARE(none.objectNumber, 0);
    }

    // Builds a tree with four files named like fonts and one link; just two of the files may end
    // up in the list.
    void scanFolder() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString d = dir.path();
        QVERIFY(QDir().mkpath(d + "/sub"));
        // A real font with an upper-case suffix has to be found, so the suffix test must ignore
        // case.
        QVERIFY(QFile::copy(kFontDir + "LiberationSans-Bold.ttf", d + "/UPPER.TTF"));
        QVERIFY(QFile::copy(kFontDir + "LiberationSans-Regular.ttf", d + "/sub/regular.ttf"));
        // The content is a valid font but the suffix is not one the scan takes, so its absence
        // from the list shows that the name decides first.
        QVERIFY(QFile::copy(kFontDir + "LiberationSerif-Italic.ttf", d + "/font.pfb"));
        // The opposite case: the suffix is right but the content cannot be opened as a font. The
        // scan has to drop it and carry on with the rest.
        QFile junk(d + "/broken.ttf");
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("not a font");
        junk.close();
        // A link to a folder is not followed (a loop would never end).
        QVERIFY(QFile::link(d, d + "/loop"));

        QList<sys_font_list_t> list;
        FT_Library lib = nullptr;
        QCOMPARE(FT_Init_FreeType(&lib), 0);
        // The caller owns the FreeType library and keeps it open for the whole scan. The records
        // are read after it is closed, so they must not depend on it.
        ScanFontFolder(lib, d, &list);
        FT_Done_FreeType(lib);
        QCOMPARE(list.size(), 2);
        // Folders first, then files by name.
        QCOMPARE(list[0].filePath, d + "/sub/regular.ttf");
        QCOMPARE(list[0].displayName, QString("Liberation Sans"));
        QVERIFY(!list[0].bold && !list[0].italic);
        // -1 marks a font that comes from a file and not from an object in a document.
        QCOMPARE(list[0].objectNumber, -1);
        // The display name carries the style while the family does not. For a regular face, as in
        // the first record, the style is left out and both read the same.
        QCOMPARE(list[1].displayName, QString("Liberation Sans Bold"));
        QCOMPARE(list[1].family, QString("Liberation Sans"));
        QVERIFY(list[1].bold);
    }

    // Names compare by character code, so capitals come first: B (66), a (97), b (98). The two
    // records named B keep their input order, which gives the paths 2, 4, 3, 1.
    void sortIsStable() {
        QList<sys_font_list_t> list{Rec("b", "1"), Rec("B", "2"), Rec("a", "3"), Rec("B", "4")};
        SortFontList(&list);
        QStringList paths;
        for (const auto& r : list)
            paths << r.filePath;
        QCOMPARE(paths, QStringList({"2", "4", "3", "1"}));
    }

    // Runs the scan on its own thread and then looks up fonts in the list it filled.
    void scanThread() {
        QList<sys_font_list_t> catalogue;
        QPDFThread thread;
        // Attached before Start, so that the count checked below covers the whole run.
        QSignalSpy spy(&thread, &QPDFThread::endReadFonts);
        // The program folder does not exist. The scan must put up with that and still deliver the
        // fonts of the system.
        thread.Start(&catalogue, QDir::tempPath() + "/no-such-program-folder");
        QVERIFY(spy.wait(60000));
        // The thread writes into a list on this stack, so it must have ended before the list is
        // read or goes out of scope.
        QVERIFY(thread.wait(10000));
        QCOMPARE(spy.count(), 1);
        bool found = false;
        // The plain family name must give the regular face, although bold and italic faces share
        // that family.
        const sys_font_list_t sans = FindInstalledFont(&catalogue, "Liberation Sans", &found);
        QVERIFY(found);
        QVERIFY(sans.filePath.endsWith("LiberationSans-Regular.ttf"));
        QVERIFY(!FindFontPathByName(&catalogue, "DejaVu Sans Book").isEmpty());
        // One of the two names is enough, so the check does not depend on which serif faces are
        // installed.
        QVERIFY(!FindFontPathByName(&catalogue, "Liberation Serif Bold Italic").isEmpty() ||
                !FindFontPathByName(&catalogue, "Liberation Serif").isEmpty());
        // Compares neighbours: no name may sort before the one ahead of it, while equal names are
        // allowed.
        for (int i = 1; i < catalogue.size(); ++i)
            QVERIFY(!(catalogue[i].displayName < catalogue[i - 1].displayName));
    }

    // A window's catalogue before its scan has started (the first reader starts it) and while the
    // scan runs: every reader, on any thread, gets the whole sorted list, never a part of it, and
    // the end of the scan is announced once.
    void catalogueReadersWaitForTheScan_data() {
        QTest::addColumn<bool>("started");
        QTest::newRow("scan not started") << false;
        QTest::newRow("scan running") << true;
    }
    void catalogueReadersWaitForTheScan() {
        QFETCH(bool, started);
        const QString folder = QDir::tempPath() + "/no-such-program-folder";
        // A plain scan on this thread gives the expected list. The comparison at the end goes
        // index by index, so two scans of the same folders must give the same order.
        QList<sys_font_list_t> direct;
        ScanFontFolders(&direct, folder);
        QVERIFY(!direct.isEmpty());
        InstalledFontCatalogue catalogue(folder);
        QSignalSpy ready(&catalogue, &InstalledFontCatalogue::ready);
        const FontListHandle handle(&catalogue);
        QVERIFY(!handle.IsNull());
        // Tested before StartScan in both rows; once a scan runs, the answer would depend on
        // timing.
        QVERIFY(!handle.IfReady());
        if (started)
            catalogue.StartScan();
        QCOMPARE(catalogue.ScanStarted(), started);
        // Sized in full before the threads start, since each thread writes to its own element and
        // a later resize would move them. The -1 stands for a reader that has not answered.
        std::vector<int> sizes(4, -1);
        std::vector<std::thread> readers;
        for (int i = 0; i < int(sizes.size()); ++i)
            readers.emplace_back([&sizes, &handle, i] { sizes[i] = handle.Get()->size(); });
        // This thread reads as well while the others may still be waiting. It handles no events
        // here, so the end of the scan must reach Get() without help from the event loop.
        const QList<sys_font_list_t>* fonts = handle.Get();
        for (std::thread& reader : readers)
            reader.join();
        // Compares addresses: readers share one list and do not get copies.
        QCOMPARE(handle.IfReady(), fonts);
        QCOMPARE(fonts->size(), direct.size());
        for (int size : sizes)
            QCOMPARE(size, direct.size());
        for (int i = 0; i < direct.size(); ++i)
            QCOMPARE(fonts->at(i).filePath, direct.at(i).filePath);
        // The spy's wait succeeds just for a signal that arrives while it waits, so the
        // announcement must still be due after Get() has returned.
        QVERIFY(ready.wait(10000));
        // Asking again after the scan is done must not announce a second time. Handling events
        // first gives a wrongly repeated signal the chance to arrive before the count.
        catalogue.StartScan();
        QCoreApplication::processEvents();
        QCOMPARE(ready.count(), 1);
    }

    void mapToStandardFontName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        // Takes the alias table itself as test data, so an entry whose answer is overridden by
        // another rule shows up as a failing row under its own name.
        for (const StandardFontAlias& row : StandardFontAliases)
            QTest::newRow(row.alias) << QString(row.alias) << QString(row.standardName);
        QTest::newRow("lower case by parts") << "arial,bold"
                                             << "Helvetica-Bold";
        // A name without any known part gives an empty string, so callers can tell that there is
        // no standard font for it.
        QTest::newRow("no part") << "Garamond"
                                 << "";
        // "Black" counts as bold, because the standard fonts have no heavier weight.
        QTest::newRow("Arial Black") << "Arial Black"
                                     << "Helvetica-Bold";
        QTest::newRow("Times New Roman Italic") << "Times New Roman Italic"
                                                << "Times-Italic";
        // Without a style the result is the bare "Times" and not "Times-Roman".
        QTest::newRow("plain Times") << "Times New Roman"
                                     << "Times";
        QTest::newRow("LucidaConsole-Oblique") << "LucidaConsole-Oblique"
                                               << "Courier-Oblique";
        QTest::newRow("Liberation Mono is Times") << "Liberation Mono"
                                                  << "Times";
        QTest::newRow("Consolas") << "Consolas"
                                  << "";
        QTest::newRow("Arial Italic (space)") << "Arial Italic"
                                              << "Helvetica-Oblique";
    }
    void mapToStandardFontName() {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(MapToStandardFontName(name), expected);
    }

    // Family and style are both taken from one PDF name. The weights are on Qt 5's scale, where 75
    // is bold and 50 is normal.
    void fontFromPdfFontName() {
        QFont f = FontFromPdfFontName("CourierNewPS-BoldItalicMT");
        QCOMPARE(f.family(), QString("Courier"));
        QCOMPARE(f.style(), QFont::StyleItalic);
        QCOMPARE(f.weight(), 75);
        // The joined name has to find the installed family that is written with a space. The
        // unknown name further down comes back unchanged instead.
        f = FontFromPdfFontName("LiberationSerif");
        QCOMPARE(f.family(), QString("Liberation Serif"));
        QCOMPARE(f.weight(), 50);
        QCOMPARE(FontFromPdfFontName("NoSuchFamilyXyz").family(), QString("NoSuchFamilyXyz"));
    }

    void findInstalledFontFile_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("italic");
        QTest::addColumn<QString>("expected");
        // The regular record comes earlier in the list, so asking for bold must carry the search
        // past it.
        QTest::newRow("exact bold wins") << "Times New Roman" << true << false << "tnrb";
        QTest::newRow("exact regular stops") << "Times New Roman" << false << false << "tnr";
        // Spaces and the style after the comma must not prevent the match with "Times New Roman
        // Bold".
        QTest::newRow("reduced key") << "TimesNewRoman,Bold" << true << false << "tnrb";
        // No record is called just "Arial", so the first one containing it wins, even though it is
        // italic and italic was not asked for.
        QTest::newRow("first partial, style ignored") << "Arial" << false << false << "ani";
        QTest::newRow("none") << "Garamond" << false << false << "";
    }
    void findInstalledFontFile() {
        QFETCH(QString, name);
        QFETCH(bool, bold);
        QFETCH(bool, italic);
        QFETCH(QString, expected);
        // The order is part of the test: the regular Times stands before the bold one, and the
        // lone Arial record is an italic.
        const QList<sys_font_list_t> catalogue{Rec("Arial Narrow Italic", "ani", false, true),
                                               Rec("Times New Roman", "tnr"),
                                               Rec("Times New Roman Bold", "tnrb", true, false)};
        QCOMPARE(FindInstalledFontFile(&catalogue, name, bold, italic), expected);
        // Without a catalogue each row must give an empty path and must not crash.
        QCOMPARE(FindInstalledFontFile(nullptr, name, bold, italic), QString());
    }

    // None of the wanted names is in the list, so the answer depends on the kind of face the name
    // suggests. "DejaVu Sans" gives Helvetica even though "Liberation Sans" shares a word with it.
    void matchInstalledFontName() {
        const QList<sys_font_list_t> catalogue{Rec("Helvetica", "helv"), Rec("Times", "times"),
                                               Rec("Courier", "cour"), Rec("Liberation Sans", "lib")};
        QCOMPARE(MatchInstalledFontName(&catalogue, "DejaVu Sans", false, false), QString("helv"));
        QCOMPARE(MatchInstalledFontName(&catalogue, "Noto Serif", false, false), QString("times"));
        QCOMPARE(MatchInstalledFontName(&catalogue, "Fira Mono", false, false), QString("cour"));
        // neither: the default font of the settings, "Liberation Sans"
        QCOMPARE(MatchInstalledFontName(&catalogue, "Garamond", false, false), QString("lib"));
        // If the default font is missing as well, the result is still a font from the list and not
        // an empty path.
        const QList<sys_font_list_t> noDefault{Rec("Helvetica", "helv")};
        QCOMPARE(MatchInstalledFontName(&noDefault, "Garamond", false, false), QString("helv"));
    }

    // The class travels as an int because a test column needs a type known to Qt's meta-type
    // system.
    void fontClassFromName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("fontClass");
        QTest::newRow("PostScript serif") << "TimesNewRomanPS-BoldMT" << int(FontClass::Serif);
        // Holds both words, so "Sans" must be tested before "Serif". In the same way "DejaVu Sans
        // Mono" below needs "Mono" to be tested before "Sans".
        QTest::newRow("sans serif") << "Microsoft Sans Serif" << int(FontClass::Sans);
        QTest::newRow("serif family") << "Noto Serif Bold" << int(FontClass::Serif);
        QTest::newRow("brand serif") << "Georgia-Bold" << int(FontClass::Serif);
        QTest::newRow("brand sans") << "ArialMT" << int(FontClass::Sans);
        QTest::newRow("sans book weight") << "Avenir-Book" << int(FontClass::Sans);
        QTest::newRow("mono before sans") << "DejaVu Sans Mono" << int(FontClass::Mono);
        QTest::newRow("courier") << "CourierNewPSMT" << int(FontClass::Mono);
        QTest::newRow("unknown") << "ABCDEF+Zapfino" << int(FontClass::Unknown);
    }
    void fontClassFromName() {
        QFETCH(QString, name);
        QFETCH(int, fontClass);
        QCOMPARE(int(FontClassFromName(name)), fontClass);
    }

    // Covers the ways a PDF name hides its family: joined words with a style suffix, a six-letter
    // subset prefix, and a style after a comma. A name that is already plain must pass through
    // unchanged.
    void familyFromPdfFontName() {
        QCOMPARE(FamilyFromPdfFontName("TimesNewRomanPS-BoldMT"), QString("Times New Roman"));
        QCOMPARE(FamilyFromPdfFontName("ABCDEF+ArialMT"), QString("Arial"));
        QCOMPARE(FamilyFromPdfFontName("Georgia,Bold"), QString("Georgia"));
        QCOMPARE(FamilyFromPdfFontName("Liberation Serif"), QString("Liberation Serif"));
    }

    // fontconfig's choice among the fonts the build installs: an embeddable TrueType face of the
    // class, in the weight asked, also for names it does not know and for names whose first
    // choice has CFF outlines (Helvetica, Courier).
    void installedFontOfClass_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("fontClass");
        QTest::addColumn<bool>("bold");
        // A piece of the expected file name, kept short where more than one installed family would
        // be a fair answer: "Serif" accepts any serif family, "LiberationSans" just that one.
        QTest::addColumn<QString>("family");
        QTest::newRow("unknown serif") << "Georgia-Bold" << int(FontClass::Serif) << true << "Serif";
        QTest::newRow("metric alias") << "TimesNewRomanPS-BoldMT" << int(FontClass::Serif) << true << "LiberationSerif";
        QTest::newRow("Helvetica") << "Helvetica" << int(FontClass::Sans) << false << "LiberationSans";
        QTest::newRow("Courier") << "Courier" << int(FontClass::Mono) << false << "Mono";
        QTest::newRow("unknown mono") << "LetterGothic" << int(FontClass::Mono) << false << "Mono";
    }
    void installedFontOfClass() {
        QFETCH(QString, name);
        QFETCH(int, fontClass);
        QFETCH(bool, bold);
        QFETCH(QString, family);
        const QString path = FindInstalledFontFileOfClass(name, FontClass(fontClass), bold, false);
        const QString file = QFileInfo(path).fileName();
        QVERIFY2(file.endsWith(".ttf") && file.contains(family), qPrintable(path));
        // Works both ways: a bold file must be returned when bold is asked for, and must not be
        // when it is not.
        QCOMPARE(file.contains("Bold"), bold);
        if (family == "Serif")
            QVERIFY2(!file.contains("Sans"), qPrintable(path));
    }

    void fillPicker() {
        QtFontComboBox combo;
        FillFontComboBox(&combo, nullptr, true);
        // 14 standard fonts take rows 0 to 13 and a separator takes row 14, which makes 15.
        QCOMPARE(combo.count(), 15);
        QCOMPARE(combo.itemText(0), QString("Courier"));
        QCOMPARE(combo.itemText(13), QString("ZapfDingbats"));
        const sys_font_list_t timesBold = FontItemRecord(&combo, 9);
        QCOMPARE(combo.itemText(9), QString("Times-Bold"));
        // The path of a standard font is this marker text and not a file. The spelling is part of
        // the value, so changing it in one place breaks comparisons elsewhere.
        QCOMPARE(timesBold.filePath, QString("Standart Font"));
        QVERIFY(timesBold.bold && !timesBold.italic);
        QCOMPARE(timesBold.objectNumber, -1);
        QVERIFY(FontItemRecord(&combo, 14).filePath.isEmpty());  // separator

        const QList<sys_font_list_t> catalogue{Rec("Alpha", "/a.ttf"), Rec("Beta", "/b.ttf")};
        // Filling again replaces the old entries: 2 rows are left, not 17.
        FillFontComboBox(&combo, &catalogue, false);
        QCOMPARE(combo.count(), 2);
        // A font from the document has no file path and is known by its object number, here 12.
        sys_font_list_t docFont = Rec("DocFont", "");
        docFont.objectNumber = 12;
        QCOMPARE(AddFontItem(&combo, docFont), 2);
        QVERIFY(SelectFontItem(&combo, 12));
        QCOMPARE(combo.currentIndex(), 2);
        // A failed search must leave the selection where it was, on row 2.
        QVERIFY(!SelectFontItem(&combo, 99));
        QCOMPARE(combo.currentIndex(), 2);
        SelectFontByPath(&combo, "/b.ttf");
        QCOMPARE(combo.currentIndex(), 1);
        QVERIFY(SelectComboItem(&combo, "Alpha"));
        QCOMPARE(combo.currentIndex(), 0);
        // Item texts are compared with case, so "alpha" does not find "Alpha".
        QVERIFY(!SelectComboItem(&combo, "alpha"));
        // A text that is not in the list goes into the edit line while the current row stays the
        // same. Text and index may therefore disagree afterwards.
        SelectComboItemByText(&combo, "Not Listed");
        QCOMPARE(combo.currentIndex(), 0);
        QCOMPARE(combo.lineEdit()->text(), QString("Not Listed"));
    }

    void pickerPopupAndIcons() {
        QtFontComboBox combo;
        QSignalSpy spy(&combo, &QtFontComboBox::activatedFont);
        FillFontComboBox(&combo, nullptr, true);
        combo.resize(300, 30);
        combo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&combo));
        // The popup is wider than the box, which was set to 300, so that long font names fit.
        QCOMPARE(combo.view()->window()->width(), 500);
        // Emitting the signal by hand does not move the selection, so the name expected is that of
        // the current row and not of row 2.
        emit combo.activated(2);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), combo.currentText());

        QCOMPARE(FontFamilyDelegate::TrueTypeIconPath(false, false),
                 QString(":/icons/png/font_truetype.png"));
        QCOMPARE(FontFamilyDelegate::PdfIconPath(true, false), QString(":/icons/png/font_pdf_48.png"));
        // The first argument picks the 48 size and the second adds the dark ending.
        QCOMPARE(FontFamilyDelegate::TrueTypeIconPath(true, true),
                 QString(":/icons/png/font_truetype_48-dark.png"));
        // Light text means a dark theme. The palette is set on the parent before the combo is
        // created, since the combo takes its colours from there.
        QPalette dark;
        dark.setColor(QPalette::WindowText, Qt::white);
        QWidget parent;
        parent.setPalette(dark);
        QtFontComboBox darkCombo(&parent);
        QVERIFY(darkCombo.Delegate()->DarkIcons());
        QVERIFY(!combo.Delegate()->DarkIcons());
    }

    void delegatePaintsSeparatorAndEntries() {
        QtFontComboBox combo;
        FillFontComboBox(&combo, nullptr, true);
        AddFontItem(&combo, Rec("Liberation Sans", kFontDir + "LiberationSans-Regular.ttf"));
        QImage image(200, 40, QImage::Format_ARGB32);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 200, 40);
        option.font = combo.font();
        option.palette = combo.palette();
        // Row 9 is a standard font, 14 the separator and 15 the font file added above, so the
        // three kinds of entry are painted in turn.
        for (int row : {9, 14, 15}) {
            image.fill(Qt::white);
            QPainter painter(&image);
            combo.Delegate()->paint(&painter, option, combo.model()->index(row, 0));
            // Painting must be finished before the pixels are read.
            painter.end();
            int dark = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    dark += qGray(image.pixel(x, y)) < 128;
            QVERIFY2(dark > 0, qPrintable(QString::number(row)));
            if (row == 14) {  // the separator: one line across the middle
                // The middle of 40 rows lies between 19 and 20, so the line may fall on either.
                // Row 5 must stay white, which shows that no text was drawn.
                QCOMPARE(qGray(image.pixel(100, 19)) < 128 || qGray(image.pixel(100, 20)) < 128, true);
                QCOMPARE(qGray(image.pixel(100, 5)), 255);
            }
        }
        const QSize hint = combo.Delegate()->sizeHint(option, combo.model()->index(9, 0));
        QVERIFY(hint.width() > 0 && hint.height() > QFontMetrics(option.font).height());
    }
};

// The pickers are widgets, so this main creates a full application object before the tests run.
QTEST_MAIN(TestAppFonts)
#include "tst_appfonts.moc"
