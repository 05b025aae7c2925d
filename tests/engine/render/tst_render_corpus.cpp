// Corpus comparison: our pages against two reference renderers, and the Qt render device
// against the bitmap device.
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

class TestRenderCorpus : public QObject {
    Q_OBJECT

private:
    QString Run(const QStringList& extra) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        QStringList args = {QStringLiteral(PARDEEL_SOURCE_DIR "/tests/engine/render/corpus_render.py"),
                            QStringLiteral(PARDEEL_BINARY_DIR "/bin/pdfprobe"), QStringLiteral(PARDEEL_CORPUS_DIR),
                            QStringLiteral(PARDEEL_SOURCE_DIR "/../shared/tools"),
                            QStringLiteral(PARDEEL_BINARY_DIR "/render-corpus")};
        p.start(QStringLiteral("/usr/bin/python3"), args + extra);
        if (!p.waitForFinished(3500 * 1000))
            return QString();
        return QString::fromUtf8(p.readAll());
    }
    static double Field(const QString& out, const QString& name) {
        QRegularExpression re("RESULT .*" + name + "=([0-9.]+)");
        auto m = re.match(out);
        return m.hasMatch() ? m.captured(1).toDouble() : -1;
    }

private slots:
    void referenceRenderers() {
        if (!QFile::exists(QStringLiteral(PARDEEL_BINARY_DIR "/bin/pdfprobe")))
            QSKIP("pdfprobe is not built");
        QString out = Run({});
        qInfo().noquote() << out.right(400);
        QVERIFY2(out.contains("RESULT"), qPrintable(out.right(2000)));
        QCOMPARE(Field(out, "crashes"), 0.0);
        const double either = Field(out, "either"), mutool = Field(out, "mutool"), baseline = Field(out, "baseline");
        QVERIFY2(either >= 90.0, qPrintable(QString("pages matching a reference: %1%").arg(either)));
        QVERIFY2(mutool >= baseline,
                 qPrintable(QString("pages matching mutool: %1%, pdftoppm against mutool: %2%").arg(mutool).arg(baseline)));
    }

    void qtDeviceMatchesBitmapDevice() {
        if (!QFile::exists(QStringLiteral(PARDEEL_BINARY_DIR "/bin/pdfprobe")))
            QSKIP("pdfprobe is not built");
        QString out = Run({"--qt-device", "--compare-with", PARDEEL_BINARY_DIR "/render-corpus/dpi50/ours"});
        qInfo().noquote() << out.right(300);
        QVERIFY2(out.contains("RESULT"), qPrintable(out.right(2000)));
        QCOMPARE(Field(out, "crashes"), 0.0);
        QVERIFY2(Field(out, "either") >= 99.0, qPrintable(out.right(2000)));
    }
};

QTEST_GUILESS_MAIN(TestRenderCorpus)
#include "tst_render_corpus.moc"
