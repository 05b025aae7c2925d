/*
 * Checks functions that take their behaviour from the program's settings: the toolbar icon size,
 * the network proxy and the address of the online help. Each test writes its row into the one
 * GlobalSettings instance, calls the function and compares the outcome. The instance lives for the
 * whole run and keeps its values, so every test first sets the settings it depends on. The help
 * test goes further and watches what an opener process receives. The order of construction in main
 * matters, so the usual QtTest main macro is not used.
 */
#include <QProcess>
#include <QtTest>

#include "app/settings/globalsettings.h"
#include "app/util/networkproxy.h"
#include "app/util/onlinehelp.h"
#include "app/util/toolbariconsize.h"
#include "tests/support/openerstub.h"

class TestSettingsDriven : public QObject {
    Q_OBJECT
private slots:
    void toolbarIconSize_data();
    void toolbarIconSize();
    void proxy_data();
    void proxy();
    void onlineHelp_data();
    void onlineHelp();
};

void TestSettingsDriven::toolbarIconSize_data() {
    QTest::addColumn<int>("iconSize");
    QTest::addColumn<int>("iconPack");
    QTest::addColumn<int>("dpi");
    QTest::addColumn<int>("pixels");

    QTest::newRow("auto, low dpi") << 0 << 0 << 96 << 24;
    // 134 dpi is the last value that still gives the smallest step. The next row shows that 135
    // moves to the middle one.
    QTest::newRow("auto, low dpi, office pro") << 0 << 1 << 134 << 28;
    QTest::newRow("auto from 135 dpi") << 0 << 0 << 135 << 36;
    QTest::newRow("auto 144 dpi, office pro") << 0 << 1 << 144 << 42;
    QTest::newRow("auto 160 dpi") << 0 << 0 << 160 << 48;
    QTest::newRow("auto 192 dpi, office pro") << 0 << 1 << 192 << 56;
    QTest::newRow("small 144 dpi, office pro") << 1 << 1 << 144 << 28;
    QTest::newRow("small 200 dpi") << 1 << 0 << 200 << 24;
    QTest::newRow("large 96 dpi") << 2 << 0 << 96 << 36;
    QTest::newRow("large 96 dpi, office pro") << 2 << 1 << 96 << 42;
    // Large is not a fixed size: at 96 dpi it gives 42 with this pack, and at 160 dpi it goes up
    // to 56.
    QTest::newRow("large 160 dpi, office pro") << 2 << 1 << 160 << 56;
    QTest::newRow("unknown icon pack counts as standard") << 2 << 7 << 96 << 36;
    // An unknown size setting behaves like small and ignores the dpi: 200 dpi would give 48 in
    // automatic mode.
    QTest::newRow("unknown size is small") << 5 << 0 << 200 << 24;
}

void TestSettingsDriven::toolbarIconSize() {
    QFETCH(int, iconSize);
    QFETCH(int, iconPack);
    QFETCH(int, dpi);
    QFETCH(int, pixels);

    GlobalSettings* settings = GlobalSettings::Instance();
    GlobalSettings::SetIconSize(settings, iconSize);
    GlobalSettings::SetIconPack(settings, iconPack);
    QCOMPARE(ToolbarIconSizeForDpi(dpi), pixels);
}

void TestSettingsDriven::proxy_data() {
    QTest::addColumn<bool>("manual");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("socks5");
    QTest::addColumn<bool>("authentication");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("expectedUser");
    QTest::addColumn<QString>("expectedPassword");

    const int defaultProxy = QNetworkProxy::DefaultProxy;
    // Without manual configuration all the stored details are ignored, the credentials included.
    QTest::newRow("not manual") << false << "proxy.lan" << 3128 << false << true << "ann"
                                << "pw" << defaultProxy << ""
                                << "";
    // Manual configuration with neither host nor port counts as not configured and gives the
    // default proxy.
    QTest::newRow("manual without host and port") << true << "" << 0 << true << false << ""
                                                  << "" << defaultProxy << ""
                                                  << "";
    // Authentication is off, so the stored user and password must not reach the proxy.
    QTest::newRow("socks5") << true << "proxy.lan" << 1080 << true << false << "ann"
                            << "pw" << int(QNetworkProxy::Socks5Proxy) << ""
                            << "";
    QTest::newRow("http with credentials") << true << "proxy.lan" << 3128 << false << true << "ann"
                                           << "s3cret" << int(QNetworkProxy::HttpProxy) << "ann"
                                           << "s3cret";
    // A port is enough to make the configuration count, even with an empty host. A password is
    // passed on although the user is empty.
    QTest::newRow("port only") << true << "" << 8080 << false << true << ""
                               << "s3cret" << int(QNetworkProxy::HttpProxy) << ""
                               << "s3cret";
}

void TestSettingsDriven::proxy() {
    QFETCH(bool, manual);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(bool, socks5);
    QFETCH(bool, authentication);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(int, type);
    QFETCH(QString, expectedUser);
    QFETCH(QString, expectedPassword);

    GlobalSettings* settings = GlobalSettings::Instance();
    // All seven values are written for every row, since anything left out would still hold what
    // the row before had set.
    GlobalSettings::SetManualProxyConfiguration(settings, manual);
    GlobalSettings::SetProxyHost(settings, host);
    GlobalSettings::SetProxyPort(settings, port);
    GlobalSettings::SetProxySocks5(settings, socks5);
    GlobalSettings::SetProxyAuthentication(settings, authentication);
    GlobalSettings::SetProxyUser(settings, user);
    GlobalSettings::SetProxyPw(settings, password);

    const QNetworkProxy proxy = ProxyFromSettings();
    QCOMPARE(int(proxy.type()), type);
    // The default proxy carries no host or port from the settings: the first row stores a host
    // that must not be expected here.
    if (type != QNetworkProxy::DefaultProxy) {
        QCOMPARE(proxy.hostName(), host);
        QCOMPARE(int(proxy.port()), port);
    }
    QCOMPARE(proxy.user(), expectedUser);
    QCOMPARE(proxy.password(), expectedPassword);
}

// Only the Russian setting leads to the Russian site, whatever its case. Any other value listed
// here, the empty one included, leads to the international one.
void TestSettingsDriven::onlineHelp_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("site");

    QTest::newRow("russian") << "ru_ru"
                             << "https://help.tolvane.ru/";
    QTest::newRow("russian, any case") << "RU_RU"
                                       << "https://help.tolvane.ru/";
    QTest::newRow("english") << "en_en"
                             << "https://help.tolvane.com/";
    QTest::newRow("no translation") << "default"
                                    << "https://help.tolvane.com/";
    QTest::newRow("unset") << ""
                           << "https://help.tolvane.com/";
}

void TestSettingsDriven::onlineHelp() {
    QFETCH(QString, lang);
    QFETCH(QString, site);

    GlobalSettings::SetLang(GlobalSettings::Instance(), lang);
    // The page goes to the desktop's opener as its one argument.
    const QList<QPair<QString, QString>> topics = {{QStringLiteral("headers-footers-pdf/"), QString()},
                                                   {QStringLiteral("preferences/"), QStringLiteral("#General")}};
    for (const auto& topic : topics) {
        // Each topic gets its own stub, so the record read below belongs to this call and not to
        // the topic before.
        OpenerStub stub("exit 0\n");
        QVERIFY(stub.IsValid());
        OpenOnlineHelp(topic.first, topic.second);
        // The opener runs as a process of its own, so its record appears some time after the call
        // returns. The macro keeps the event loop running while it waits.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(stub.AskedPath()), 60000);
        // The record may exist before it is complete. Waiting until the application has no
        // QProcess child left ensures that the opener has ended before the record is read and the
        // stub goes out of scope.
        QTRY_VERIFY_WITH_TIMEOUT(qApp->findChildren<QProcess*>().isEmpty(), 60000);
        // The address is the site, a fixed folder, the topic and the anchor joined in that order.
        // The first topic has no anchor and so ends with its slash.
        QCOMPARE(stub.Asked(),
                 (QStringList{QStringLiteral("1"), site + QStringLiteral("pardeel-help/") + topic.first + topic.second}));
    }
}

// The store is created before the application object, in the order the program starts up.
int main(int argc, char** argv) {
    // A default QSettings finds its storage by these two names, so they have to be set before the
    // first one is created.
    QCoreApplication::setOrganizationName(QStringLiteral("Tolvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Pardeel 5"));
    // Qt's own settings caches must outlive the store, whose destruction at exit writes the
    // settings file; they are torn down in the reverse order of their first use.
    { QSettings warmUp; }
    GlobalSettings::Instance();
    QApplication app(argc, argv);
    TestSettingsDriven test;
    // The application object already exists at this point, so the test is run directly. Its result
    // becomes the exit code of the program.
    return QTest::qExec(&test, argc, argv);
}
#include "tst_settingsdriven.moc"
