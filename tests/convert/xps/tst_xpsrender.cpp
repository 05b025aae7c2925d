// Generated XPS packages converted to PDF and judged from outside: qpdf, pdfinfo, pdffonts,
// pdftotext, the outline in qpdf's JSON, page renders against two XPS renderers, and probe pixels
// on the pages the first renderer draws wrongly.
#include <algorithm>
#include <functional>

#include <QColor>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include "convert/xps/xpsconvert.h"
#include "xpstestsupport.h"

namespace {

const QString kCompare = QStringLiteral(PARDEEL_SHARED_TOOLS "/compare-renders.py");
const QString kProbe = (QString::fromUtf8(PARDEEL_BINARY_DIR) + QStringLiteral("/bin/pdfprobe"));

// Renames NAME-0007.png to NAME-7.png (and the same for .ppm) so that every renderer's pages meet.
void NormaliseNames(const QString& dir) {
    QDir d(dir);
    // The first group is greedy, so the number is what follows the last hyphen, and names with
    // hyphens of their own stay whole. Leading zeros are skipped, but at least one digit must
    // remain: NAME-000.png becomes NAME-0.png.
    const QRegularExpression re(QStringLiteral("^(.*)-0*(\\d+)\\.(png|ppm)$"));
    for (const QString& f : d.entryList({"*.png", "*.ppm"})) {
        const auto m = re.match(f);
        if (m.hasMatch()) {
            const QString target = m.captured(1) + "-" + m.captured(2) + "." + m.captured(3);
            if (target != f)
                d.rename(f, target);
        }
    }
}

// Pages the comparison lists as differing (or missing), and the summary line.
QSet<QString> Differing(const QString& ref, const QString& out, QString* summary) {
    // Reads the script's report line by line. "DIFF features-4: ..." gives features-4, the text
    // between the five characters of the tag and the colon; a MISSING line names the page after
    // its eight-character tag. If there is no line starting with "pages ", summary stays as the
    // caller passed it.
    const QByteArray text = RunTool(QStringLiteral("/usr/bin/python3"), {kCompare, ref, out});
    QSet<QString> diff;
    for (const QByteArray& line : text.split('\n')) {
        if (line.startsWith("DIFF "))
            diff.insert(QString::fromUtf8(line.mid(5, line.indexOf(':') - 5)));
        else if (line.startsWith("MISSING "))
            diff.insert(QString::fromUtf8(line.mid(8)).trimmed());
        else if (line.startsWith("pages "))
            *summary = QString::fromUtf8(line);
    }
    return diff;
}

// Largest difference of one channel between a pixel and an expected [r, g, b].
int ChannelDistance(const QColor& got, const QJsonArray& want) {
    // The worst channel decides, so an error in one colour cannot be averaged away: 250,10,0
    // against 255,0,0 gives 10.
    return std::max({qAbs(got.red() - want[0].toInt()), qAbs(got.green() - want[1].toInt()),
                     qAbs(got.blue() - want[2].toInt())});
}

}  // namespace

// The slots depend on the order in which they are declared, which is the order Qt Test runs them
// in. package() converts each package and fills the picture folders; renderComparison() then
// judges those folders as a whole, and probePixels() reads the PDFs left in out. Run alone, either
// of the last two finds nothing to work on.
class TestXpsRender : public QObject {
    Q_OBJECT
    QTemporaryDir m_Dir;
    // Keyed by package name; each entry holds what the PDF made from that package must show, and a
    // check is left out or has nothing to compare when its key is absent.
    QJsonObject m_Manifest;
    // Pages ("features-4") checked by probe pixels, with the points and the reason the first
    // reference cannot judge them; pages compared at 192 dpi instead of 50.
    QMap<QString, QJsonObject> m_Probed;
    QSet<QString> m_Fine;

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(GenerateXpsPackages(m_Dir.path(), {}, &error), qPrintable(error));
        m_Manifest = XpsManifest(m_Dir.path());
        // Each renderer writes to a folder of its own under the same page names, which is what
        // lets the comparison pair them up. The folders are made beforehand because not every tool
        // creates its output folder.
        for (const char* d : {"out", "ref1", "ref2", "ours", "probe", "fine/ref1", "fine/ours", "fine/probe", "pixels"})
            QDir(m_Dir.path()).mkpath(d);
        for (auto it = m_Manifest.begin(); it != m_Manifest.end(); ++it) {
            const QJsonObject expect = it.value().toObject();
            const QJsonObject probes = expect.value("probes").toObject();
            // Package and page number are joined just as the pictures are named once their zeros
            // are gone, so features with page 4 gives features-4 and a picture's name can be
            // looked up directly in m_Probed and m_Fine.
            for (auto p = probes.begin(); p != probes.end(); ++p)
                m_Probed.insert(it.key() + "-" + p.key(), p.value().toObject());
            for (const QJsonValue& page : expect.value("fine").toArray())
                m_Fine.insert(it.key() + "-" + QString::number(page.toInt()));
        }
    }

    void package_data() {
        QTest::addColumn<QString>("name");
        for (const char* n : {"minimal", "features", "sequence", "repeated", "cff", "badpages", "hostile", "realistic"})
            QTest::newRow(n) << QString(n);
    }
    void package() {
        QFETCH(QString, name);
        const QJsonObject expect = m_Manifest.value(name).toObject();
        const QString xps = m_Dir.filePath(name + ".xps");
        const QString pdf = m_Dir.filePath("out/" + name + ".pdf");
        QCOMPARE(ConvertXpsToPdf(xps, pdf), 0);

        int code = 0;
        const QByteArray check = RunTool("qpdf", {"--check", pdf}, &code, true);
        // Both conditions are needed: the output is searched for warnings as well, so a file that
        // qpdf can read only with complaints fails too.
        QVERIFY2(code == 0 && !check.contains("WARNING"), check.constData());

        const int pages = expect.value("pages").toInt();
        // With a page range pdfinfo prints one size line for each page instead of a single one,
        // which the size check below relies on.
        const QByteArray info = RunTool("pdfinfo", {"-f", "1", "-l", QString::number(pages), pdf});
        // The line break at the end of the pattern keeps an expected 3 from matching a count such
        // as 30.
        QVERIFY2(QRegularExpression(QString("Pages:\\s+%1\n").arg(pages)).match(QString::fromUtf8(info)).hasMatch(),
                 info.constData());
        const QJsonArray sizes = expect.value("sizes").toArray();
        for (int i = 0; i < sizes.size(); ++i) {
            const QJsonArray s = sizes[i].toArray();
            // pdfinfo pads its columns with a varying number of spaces, so all spaces are removed
            // on both sides: 612 by 792 is looked for as size:612x792pts.
            const QByteArray line = QString("size:%1 x %2 pts").arg(s[0].toInt()).arg(s[1].toInt()).toLatin1();
            QVERIFY2(info.simplified().replace(" ", "").contains(line.simplified().replace(" ", "")), info.constData());
        }
        const QJsonObject strings = expect.value("info").toObject();
        for (auto it = strings.begin(); it != strings.end(); ++it)
            QVERIFY2(info.contains(it.key().toLatin1() + ":") &&
                         info.contains(it.value().toString().toUtf8()),
                     qPrintable(it.key()));

        if (expect.value("fonts").toBool()) {
            const QByteArray fonts = RunTool("pdffonts", {pdf});
            int cid = 0;
            for (const QByteArray& line : fonts.split('\n'))
                if (line.contains("CID TrueType")) {
                    // The three columns say that the font is embedded, that it is a subset and
                    // that it has a map back to Unicode, which text extraction needs. The next
                    // check looks for the tag of six capitals and a plus sign that starts a subset
                    // font's name.
                    QVERIFY2(line.contains("yes yes yes"), line.constData());
                    QVERIFY(QRegularExpression("^[A-Z]{6}\\+").match(QString::fromLatin1(line)).hasMatch());
                    ++cid;
                }
            QVERIFY2(cid >= 2, fonts.constData());
        }

        const QJsonArray texts = expect.value("texts").toArray();
        for (int i = 0; i < texts.size(); ++i) {
            // A null entry stands for a page whose text is not checked; it keeps the later entries
            // in step with their page numbers.
            if (texts[i].isNull())
                continue;
            const QString page = QString::fromUtf8(
                RunTool("pdftotext", {"-f", QString::number(i + 1), "-l", QString::number(i + 1), pdf, "-"}));
            int from = 0;
            // The pieces must appear in the given order. Each search starts behind the piece found
            // before, so for "a|b|a" the second a has to come after the b.
            for (const QString& piece : texts[i].toString().split('|', Qt::SkipEmptyParts)) {
                const int at = page.indexOf(piece, from);
                QVERIFY2(at >= 0, qPrintable(QString("page %1 lacks \"%2\" in order:\n%3").arg(i + 1).arg(piece, page)));
                from = at + piece.size();
            }
        }

        const QString absent = expect.value("absent_text").toString();
        if (!absent.isEmpty())
            QVERIFY(!QString::fromUtf8(RunTool("pdftotext", {pdf, "-"})).contains(absent));

        const QJsonArray outline = expect.value("outline").toArray();
        if (!outline.isEmpty()) {
            const QJsonObject json = QJsonDocument::fromJson(RunTool("qpdf", {"--json=2", "--json-key=outlines", pdf})).object();
            QStringList got;
            // The lambda calls itself for the children, so it needs a named std::function that it
            // can capture by reference; a lambda held in auto could not name itself. Parents are
            // added before their children, in the order in which the expected list is written.
            std::function<void(const QJsonArray&, int)> walk = [&](const QJsonArray& items, int level) {
                for (const QJsonValue& v : items) {
                    const QJsonObject o = v.toObject();
                    const QJsonValue page = o.value("destpageposfrom1");
                    // An outline entry without a target page has null here and is written as page
                    // 0, which no real page has, since the numbers start at 1.
                    got << QString("%1/%2/%3").arg(o.value("title").toString()).arg(level).arg(page.isNull() ? 0 : page.toInt());
                    walk(o.value("kids").toArray(), level + 1);
                }
            };
            walk(json.value("outlines").toArray(), 1);
            QStringList expected;
            for (const QJsonValue& v : outline) {
                const QJsonArray a = v.toArray();
                expected << QString("%1/%2/%3").arg(a[0].toString()).arg(a[1].toInt()).arg(a[2].toInt());
            }
            QCOMPARE(got, expected);
        }

        // Renders at 50 dpi: ours against either XPS renderer, our own engine against pdftoppm.
        // pdftoppm writes plain PPM files, which the comparison reads as well as PNG, without the
        // cost of compressing them.
        RunTool("xpstopng", {"-r", "50", xps, m_Dir.filePath("ref1/" + name)});
        RunTool("mutool", {"draw", "-q", "-r", "50", "-o", m_Dir.filePath("ref2/" + name + "-%d.png"), xps});
        RunTool("pdftoppm", {"-r", "50", pdf, m_Dir.filePath("ours/" + name)});
        RunTool(kProbe, {"render", pdf, "--dpi", "50", "--out", m_Dir.filePath("probe")});
        for (const char* d : {"ref1", "ref2", "ours", "probe"})
            NormaliseNames(m_Dir.filePath(d));
        // Pages left out renumber the PDF: the references' pages are renamed to the PDF's numbers.
        const QJsonArray kept = expect.value("pdf_pages").toArray();
        // Has to follow NormaliseNames(), since the names are put together here without leading
        // zeros.
        if (!kept.isEmpty()) {
            for (const char* d : {"ref1", "ref2"}) {
                QDir dir(m_Dir.filePath(d));
                // All pages first move to temporary names, because renaming fails when the target
                // exists. If pages 1 and 6 were kept, page 6 would have to become page 2 while the
                // old page 2 still held that name.
                for (const QString& f : dir.entryList({name + "-*.png"}))
                    dir.rename(f, "renumber-" + f);
                for (int k = 0; k < kept.size(); ++k)
                    dir.rename(QString("renumber-%1-%2.png").arg(name).arg(kept[k].toInt()),
                               QString("%1-%2.png").arg(name).arg(k + 1));
                // What still has a temporary name is a page that the PDF does not contain, so it
                // must not take part in the comparison.
                for (const QString& f : dir.entryList({"renumber-*.png"}))
                    dir.remove(f);
            }
        }
        // Tiled pages again at 192 dpi, where every square of the checkerboard covers whole pixels.
        for (const QJsonValue& v : expect.value("fine").toArray()) {
            const QString n = QString::number(v.toInt());
            // A page checked by probe pixels gets no picture from the first renderer, as it would
            // not be compared. The two renders of our PDF are still needed, to hold our engine
            // against pdftoppm.
            if (!m_Probed.contains(name + "-" + n))
                RunTool("xpstopng", {"-r", "192", "-f", n, "-l", n, xps, m_Dir.filePath("fine/ref1/" + name)});
            RunTool("pdftoppm", {"-r", "192", "-f", n, "-l", n, pdf, m_Dir.filePath("fine/ours/" + name)});
            RunTool(kProbe, {"render", pdf, "--dpi", "192", "--pages", n + "-" + n, "--out", m_Dir.filePath("fine/probe")});
        }
        for (const char* d : {"fine/ref1", "fine/ours", "fine/probe"})
            NormaliseNames(m_Dir.filePath(d));
    }

    // pdftoppm of our PDF against the first XPS renderer on every page it draws right (tiled pages
    // at 192 dpi), the second renderer for information, and our own engine against pdftoppm on all.
    void renderComparison() {
        QString s1, s2, s3, fine1, fine3;
        const QSet<QString> diff1 = Differing(m_Dir.filePath("ref1"), m_Dir.filePath("ours"), &s1);
        const QSet<QString> diff2 = Differing(m_Dir.filePath("ref2"), m_Dir.filePath("ours"), &s2);
        // Here pdftoppm's pictures are the reference and our own engine's are judged against them.
        const QSet<QString> diffProbe = Differing(m_Dir.filePath("ours"), m_Dir.filePath("probe"), &s3);
        const QSet<QString> fineDiff1 = Differing(m_Dir.filePath("fine/ref1"), m_Dir.filePath("fine/ours"), &fine1);
        const QSet<QString> fineProbe = Differing(m_Dir.filePath("fine/ours"), m_Dir.filePath("fine/probe"), &fine3);
        qInfo("pdftoppm against the first XPS renderer at 50 dpi: %s", qPrintable(s1));
        qInfo("pdftoppm against the second XPS renderer at 50 dpi: %s", qPrintable(s2));
        qInfo("pdfprobe render against pdftoppm at 50 dpi: %s", qPrintable(s3));
        qInfo("tiled pages at 192 dpi: pdftoppm against the first renderer: %s; pdfprobe against pdftoppm: %s",
              qPrintable(fine1), qPrintable(fine3));
        // A page of a renderer's folder, in PNG or PPM, that the comparison did not find differing.
        const auto matches = [&](const QString& dir, const QString& page, const QSet<QString>& diff) {
            const QString base = m_Dir.filePath(dir + "/" + page);
            // The file has to exist as well: a page that was never drawn may be absent from the
            // list of differences, and that alone would make it look like a match.
            return (QFile::exists(base + ".png") || QFile::exists(base + ".ppm")) && !diff.contains(page);
        };
        QStringList failures, probeFailures;
        int pages = 0, matching = 0, fineMatching = 0;
        for (const QString& f : QDir(m_Dir.filePath("ours")).entryList({"*.ppm"})) {
            // Cuts off the four characters of .ppm, which leaves the page key, such as features-4.
            const QString page = f.chopped(4);
            const bool fine = m_Fine.contains(page);
            ++pages;
            // Each page goes one of three ways: pages with probes are only logged here, tiled
            // pages are judged at 192 dpi and the others at 50 dpi. The probe test comes first
            // because a page can be both probed and tiled.
            if (m_Probed.contains(page))
                qInfo("%s: probe pixels (second renderer %s): %s", qPrintable(page),
                      matches("ref2", page, diff2) ? "matches" : "differs",
                      qPrintable(m_Probed.value(page).value("reason").toString()));
            else if (fine ? matches("fine/ref1", page, fineDiff1) : matches("ref1", page, diff1))
                ++(fine ? fineMatching : matching);
            else
                failures << page;
            // This check stands outside the choice above, so our engine is held to pdftoppm on
            // pages with probes too.
            if (fine ? !matches("fine/probe", page, fineProbe) : !matches("probe", page, diffProbe))
                probeFailures << page;
        }
        qInfo("pages matching the first renderer: %d at 50 dpi, %d tiled at 192 dpi; %d checked by probe pixels; "
              "%d in all", matching, fineMatching, int(m_Probed.size()), pages);
        // The verdict waits until every page has been sorted and the totals are logged, so that
        // one run names all the failing pages.
        QVERIFY2(failures.isEmpty(), qPrintable("pages differing from the first renderer: " + failures.join(", ")));
        QVERIFY2(probeFailures.isEmpty(), qPrintable("pdfprobe render differs from pdftoppm: " + probeFailures.join(", ")));
    }

    // Pages the first renderer draws wrongly: the colours that must be at points the generator
    // computed from the page's geometry, read from pdftoppm's render at 96 dpi (a pixel a unit).
    void probePixels_data() {
        QTest::addColumn<QString>("package");
        QTest::addColumn<int>("page");
        QTest::addColumn<QJsonArray>("points");
        for (auto it = m_Probed.begin(); it != m_Probed.end(); ++it) {
            // An entry may give a reason but no points; its page is then left out of the
            // comparison with the first renderer and gets no row here.
            const QJsonArray points = it.value().value("points").toArray();
            if (points.isEmpty())
                continue;
            // Undoes the joining done in initTestCase(). The last hyphen is the one before the
            // page number, so features-4 splits into features and 4 even if a package name has a
            // hyphen itself.
            const int dash = it.key().lastIndexOf('-');
            QTest::newRow(qPrintable(it.key())) << it.key().left(dash) << it.key().mid(dash + 1).toInt() << points;
        }
    }
    void probePixels() {
        QFETCH(QString, package);
        QFETCH(int, page);
        QFETCH(QJsonArray, points);
        const QString n = QString::number(page);
        const QString base = m_Dir.filePath(QString("pixels/%1-%2").arg(package).arg(page));
        // With -singlefile, pdftoppm adds only the extension and no page number, so the picture
        // can be opened under a name known in advance.
        RunTool("pdftoppm", {"-r", "96", "-f", n, "-l", n, "-singlefile", m_Dir.filePath("out/" + package + ".pdf"), base});
        const QImage image(base + ".ppm");
        QVERIFY(!image.isNull());
        QStringList wrong;
        for (const QJsonValue& v : points) {
            // A point is a list of x, y, the expected [r, g, b] and the largest difference allowed
            // in any channel.
            const QJsonArray p = v.toArray();
            const QJsonArray want = p[2].toArray();
            // Positions may be fractions; cutting them down gives the pixel that contains the
            // point, so 10.7 falls in pixel 10.
            const QColor got = image.pixelColor(int(p[0].toDouble()), int(p[1].toDouble()));
            if (ChannelDistance(got, want) > p[3].toInt())
                wrong << QString("(%1, %2): %3 instead of (%4, %5, %6)")
                             .arg(p[0].toDouble()).arg(p[1].toDouble()).arg(got.name())
                             .arg(want[0].toInt()).arg(want[1].toInt()).arg(want[2].toInt());
        }
        // All points are read before the check, so the message lists every wrong colour on the
        // page together with its position.
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join("\n")));
    }
};

// QImage and QColor work without a GUI application, so this test too runs on a machine with no
// display.
QTEST_GUILESS_MAIN(TestXpsRender)
#include "tst_xpsrender.moc"
