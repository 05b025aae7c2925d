#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QtTest>

#include "app/startup/fontwarmup.h"

class TestFontWarmUp : public QObject {
    Q_OBJECT
private slots:
    // A start that ends before the application object exists (a bad option, the usage text) still
    // ends cleanly: there is nothing to fill, and going out of scope waits for the configuration.
    void endsWithoutApplication() {
        FontWarmUp fonts;
        QVERIFY(!fonts.FillToolkitDatabase().valid());
    }

    // The window measures text at once while the database fills on the pool: both meet under the
    // database's lock, and the answers are those of a database filled on the main thread.
    void fillsBesideTheMainThread() {
        int argc = 1;
        char name[] = "tst_fontwarmup";
        char* argv[] = {name, nullptr};
        FontWarmUp fonts;
        QGuiApplication app(argc, argv);
        std::future<void> filling = fonts.FillToolkitDatabase();
        QVERIFY(filling.valid());
        fonts.WaitForConfiguration();
        QFont font;
        font.setPointSize(11);
        const int height = QFontMetrics(font).height();
        QVERIFY(height > 0);
        filling.wait();
        const QStringList families = QFontDatabase().families();
        QVERIFY(!families.isEmpty());
        QVERIFY(families.contains(QFontInfo(font).family()));
        QCOMPARE(QFontMetrics(font).height(), height);
    }
};

QTEST_APPLESS_MAIN(TestFontWarmUp)
#include "tst_fontwarmup.moc"
