// The loading of feature modules: found beside the code that asks (a test runs from tests/bin of
// the build, the modules land in bin/), and every failure says why.
#include <QTest>

#include "app/util/moduleloader.h"

class TestModuleLoader : public QObject {
    Q_OBJECT
private slots:
    void loads_data();
    void loads();
};

namespace {

void Anchor() {}

}  // namespace

void TestModuleLoader::loads_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("reason");  // empty: the entry is found
    QTest::newRow("table module") << "pardeel-tables.so"
                                  << "PardeelTableKit" << QString();
    QTest::newRow("tiff module") << "pardeel-tiff.so"
                                 << "PardeelTiffKit" << QString();
    QTest::newRow("no such module") << "pardeel-no-such-module.so"
                                    << "Entry"
                                    << "not found beside the program";
    QTest::newRow("no such entry") << "pardeel-tables.so"
                                   << "NoSuchEntry"
                                   << "has no entry NoSuchEntry";
}

void TestModuleLoader::loads() {
    QFETCH(QString, file);
    QFETCH(QString, entry);
    QFETCH(QString, reason);
    QString why;
    void* found = LoadModuleEntry(file.toLatin1().constData(), entry.toLatin1().constData(),
                                  reinterpret_cast<const void*>(&Anchor), &why);
    if (reason.isEmpty()) {
        QVERIFY2(found, qPrintable(why));
    } else {
        QVERIFY(!found);
        QVERIFY2(why.contains(reason), qPrintable(why));
    }
}

QTEST_GUILESS_MAIN(TestModuleLoader)
#include "tst_moduleloader.moc"
