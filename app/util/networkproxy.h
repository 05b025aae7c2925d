#pragma once

#include <QNetworkProxy>

// The proxy for the program's own network requests, read from the proxy settings each time:
// the network layer's default unless a manual proxy with a host or a port is configured.
QNetworkProxy ProxyFromSettings();
