/*
 * Builds a proxy from the stored settings: a manual configuration yields a SOCKS5 or HTTP proxy,
 * otherwise Qt's default applies.
 */
#include "app/util/networkproxy.h"

#include "app/settings/globalsettings.h"

QNetworkProxy ProxyFromSettings() {
    GlobalSettings* settings = GlobalSettings::Instance();
    if (!GlobalSettings::GetManualProxyConfiguration(settings))
        return QNetworkProxy(QNetworkProxy::DefaultProxy);

    const QString host = GlobalSettings::GetProxyHost(settings);
    const int port = GlobalSettings::GetProxyPort(settings);
    // Either value alone is enough: a host with port 0 still builds a manual proxy.
    if (host.isEmpty() && port == 0)
        return QNetworkProxy(QNetworkProxy::DefaultProxy);

    QNetworkProxy proxy(
        GlobalSettings::GetProxySocks5(settings) ? QNetworkProxy::Socks5Proxy : QNetworkProxy::HttpProxy,
        host, quint16(port));
    if (GlobalSettings::GetProxyAuthentication(settings)) {
        // User and password are checked separately; an empty one is left unset without affecting
        // the other.
        const QString user = GlobalSettings::GetProxyUser(settings);
        if (!user.isEmpty())
            proxy.setUser(user);
        const QString password = GlobalSettings::GetProxyPw(settings);
        if (!password.isEmpty())
            proxy.setPassword(password);
    }
    return proxy;
}
