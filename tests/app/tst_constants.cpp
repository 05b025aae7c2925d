/*
 * Checks that the application name and the build number text agree with the constants they repeat.
 */
#include <QtTest>

#include "app/constants.h"

class TestConstants : public QObject {
    Q_OBJECT
private slots:
    void names() {
        QCOMPARE(QString(Pardeel::kApplicationName), QString(Pardeel::kProductName) + " 5");
        QCOMPARE(QString(Pardeel::kBuildNumberText).toInt(), Pardeel::kBuildNumber);
    }
};

QTEST_MAIN(TestConstants)
#include "tst_constants.moc"
