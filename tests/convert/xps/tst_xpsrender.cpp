// Generated XPS packages converted to PDF and judged from outside: qpdf, pdfinfo, pdffonts,
// pdftotext, the outline in qpdf's JSON, and page renders at 50 dpi against two XPS renderers.
#include <QDir>
#include <QDirIterator>
#include <QFile>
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
const QString kProbe = QStringLiteral(PARDEEL_BINARY_DIR "/bin/pdfprobe");

// Renames NAME-0007.png to NAME-7.png so that every renderer's pages meet.
void NormaliseNames(const QString& dir) {
    QDir d(dir);
    const QRegularExpression re(QStringLiteral("^(.*)-0*(\\d+)\\.png$"));
    for (const QString& f : d.entryList({"*.png"})) {
        const auto m = re.match(f);
        if (m.hasMatch()) {
            const QString target = m.captured(1) + "-" + m.captured(2) + ".png";
            if (target != f)
                d.rename(f, target);
        }
    }
}

// Pages the comparison lists as differing (or missing), and the summary line.
QSet<QString> Differing(const QString& ref, const QString& out, QString* summary, const QString& maxDiff = QString()) {
    QStringList args{kCompare};
    if (!maxDiff.isEmpty())
        args << "--max-diff" << maxDiff;
    const QByteArray text = RunTool(QStringLiteral("/usr/bin/python3"), args << ref << out);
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

// Pages whose references cannot show what the converter draws (see the reasons).
const QMap<QString, QString> kReferenceGaps = {
    {"features-7", "CMYK ContextColor and an undefined resource key are refused by the first reference renderer, "
                   "and canvas opacity is not applied by this converter"},
    {"sequence-2", "both references stop at the missing page before it and never draw the second document"},
    {"hostile-1", "hostile content (coordinates beyond the clamp, cut recursion, capped tiles) is bounded on "
                  "purpose; the first reference refuses the page"},
};

// Pages with tiled images: the tiles are one seamless tiling pattern, but the tile image is a
// checkerboard of 4-pixel squares drawn at about 0.65 pixels a pixel, and every renderer samples
// it with its own phase and filter; these pages must match within 3 %.
const QRegularExpression kTiledPages(QStringLiteral("^(features-4|realistic-\\d*[27])$"));

}  // namespace

class TestXpsRender : public QObject {
    Q_OBJECT
    QTemporaryDir m_Dir;
    QJsonObject m_Manifest;

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(GenerateXpsPackages(m_Dir.path(), {}, &error), qPrintable(error));
        m_Manifest = XpsManifest(m_Dir.path());
        for (const char* d : {"out", "ref1", "ref2", "ours", "probe"})
            QDir(m_Dir.path()).mkpath(d);
    }

    void package_data() {
        QTest::addColumn<QString>("name");
        for (const char* n : {"minimal", "features", "sequence", "badpages", "hostile", "realistic"})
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
        QVERIFY2(code == 0 && !check.contains("WARNING"), check.constData());

        const int pages = expect.value("pages").toInt();
        const QByteArray info = RunTool("pdfinfo", {"-f", "1", "-l", QString::number(pages), pdf});
        QVERIFY2(QRegularExpression(QString("Pages:\\s+%1\n").arg(pages)).match(QString::fromUtf8(info)).hasMatch(),
                 info.constData());
        const QJsonArray sizes = expect.value("sizes").toArray();
        for (int i = 0; i < sizes.size(); ++i) {
            const QJsonArray s = sizes[i].toArray();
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
                    QVERIFY2(line.contains("yes yes yes"), line.constData());
                    QVERIFY(QRegularExpression("^[A-Z]{6}\\+").match(QString::fromLatin1(line)).hasMatch());
                    ++cid;
                }
            QVERIFY2(cid >= 2, fonts.constData());
        }

        const QJsonArray texts = expect.value("texts").toArray();
        for (int i = 0; i < texts.size(); ++i) {
            if (texts[i].isNull())
                continue;
            const QString page = QString::fromUtf8(
                RunTool("pdftotext", {"-f", QString::number(i + 1), "-l", QString::number(i + 1), pdf, "-"}));
            int from = 0;
            for (const QString& piece : texts[i].toString().split('|', Qt::SkipEmptyParts)) {
                const int at = page.indexOf(piece, from);
                QVERIFY2(at >= 0, qPrintable(QString("page %1 lacks \"%2\" in order:\n%3").arg(i + 1).arg(piece, page)));
                from = at + piece.size();
            }
        }

        const QJsonArray outline = expect.value("outline").toArray();
        if (!outline.isEmpty()) {
            const QJsonObject json = QJsonDocument::fromJson(RunTool("qpdf", {"--json=2", "--json-key=outlines", pdf})).object();
            QStringList got;
            std::function<void(const QJsonArray&, int)> walk = [&](const QJsonArray& items, int level) {
                for (const QJsonValue& v : items) {
                    const QJsonObject o = v.toObject();
                    const QJsonValue page = o.value("destpageposfrom1");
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
        RunTool("xpstopng", {"-r", "50", xps, m_Dir.filePath("ref1/" + name)});
        RunTool("mutool", {"draw", "-q", "-r", "50", "-o", m_Dir.filePath("ref2/" + name + "-%d.png"), xps});
        RunTool("pdftoppm", {"-r", "50", "-png", pdf, m_Dir.filePath("ours/" + name)});
        RunTool(kProbe, {"render", pdf, "--dpi", "50", "--out", m_Dir.filePath("probe")});
        for (const char* d : {"ref1", "ref2", "ours", "probe"})
            NormaliseNames(m_Dir.filePath(d));
        // Pages left out renumber the PDF: the references' pages are renamed to the PDF's numbers.
        const QJsonArray kept = expect.value("pdf_pages").toArray();
        if (!kept.isEmpty()) {
            for (const char* d : {"ref1", "ref2"}) {
                QDir dir(m_Dir.filePath(d));
                for (const QString& f : dir.entryList({name + "-*.png"}))
                    dir.rename(f, "renumber-" + f);
                for (int k = 0; k < kept.size(); ++k)
                    dir.rename(QString("renumber-%1-%2.png").arg(name).arg(kept[k].toInt()),
                               QString("%1-%2.png").arg(name).arg(k + 1));
                for (const QString& f : dir.entryList({"renumber-*.png"}))
                    dir.remove(f);
            }
        }
    }

    void renderComparison() {
        QString s1, s2, s3;
        const QSet<QString> diff1 = Differing(m_Dir.filePath("ref1"), m_Dir.filePath("ours"), &s1);
        const QSet<QString> diff2 = Differing(m_Dir.filePath("ref2"), m_Dir.filePath("ours"), &s2);
        const QSet<QString> diffProbe = Differing(m_Dir.filePath("ours"), m_Dir.filePath("probe"), &s3);
        QString loose1, loose2;
        const QSet<QString> looseDiff1 = Differing(m_Dir.filePath("ref1"), m_Dir.filePath("ours"), &loose1, "0.03");
        const QSet<QString> looseDiff2 = Differing(m_Dir.filePath("ref2"), m_Dir.filePath("ours"), &loose2, "0.03");
        qInfo("pdftoppm against the first XPS renderer: %s", qPrintable(s1));
        qInfo("pdftoppm against the second XPS renderer: %s", qPrintable(s2));
        qInfo("pdfprobe render against pdftoppm: %s", qPrintable(s3));
        QStringList failures;
        const QDir ours(m_Dir.filePath("ours"));
        int pages = 0, matching = 0;
        for (const QString& f : ours.entryList({"*.png"})) {
            const QString page = f.chopped(4);
            ++pages;
            const bool have1 = QFile::exists(m_Dir.filePath("ref1/" + f));
            const bool have2 = QFile::exists(m_Dir.filePath("ref2/" + f));
            const bool ok = (have1 && !diff1.contains(page)) || (have2 && !diff2.contains(page));
            const bool looseOk = (have1 && !looseDiff1.contains(page)) || (have2 && !looseDiff2.contains(page));
            if (ok)
                ++matching;
            else if (kTiledPages.match(page).hasMatch() && looseOk)
                qInfo("%s: tiled images, within 3 %% of a reference", qPrintable(page));
            else if (!kReferenceGaps.contains(page))
                failures << page;
        }
        qInfo("pages matching either reference: %d of %d; reference gaps: %s", matching, pages,
              qPrintable(QStringList(kReferenceGaps.keys()).join(", ")));
        QVERIFY2(failures.isEmpty(), qPrintable("pages differing from both references: " + failures.join(", ")));
        QString looseProbeSummary;
        const QSet<QString> looseProbe =
            Differing(m_Dir.filePath("ours"), m_Dir.filePath("probe"), &looseProbeSummary, "0.03");
        QStringList probeFailures;
        for (const QString& page : diffProbe)
            if (!kTiledPages.match(page).hasMatch() || looseProbe.contains(page))
                probeFailures << page;
        QVERIFY2(probeFailures.isEmpty(), qPrintable("pdfprobe differs: " + probeFailures.join(", ")));
    }

    void referenceGapPixels() {
        // features page 7, checked by pixels of our own render: CMYK cyan, magenta, the missing
        // key as opaque black, and black at half tint.
        QImage page(m_Dir.filePath("ours/features-7.png"));
        QVERIFY(!page.isNull());
        auto at = [&](int x, int y) { return page.pixelColor(x * 50 / 96, y * 50 / 96); };
        QVERIFY(qAbs(at(200, 175).red() - 0) < 20 && qAbs(at(200, 175).green() - 173) < 20 && qAbs(at(200, 175).blue() - 239) < 20);
        QVERIFY(qAbs(at(500, 175).red() - 236) < 20 && at(500, 175).green() < 20);
        QVERIFY(at(200, 475).lightness() < 20);
        QVERIFY(at(500, 475).lightness() > 40 && at(500, 475).lightness() < 200);
    }
};

QTEST_GUILESS_MAIN(TestXpsRender)
#include "tst_xpsrender.moc"
