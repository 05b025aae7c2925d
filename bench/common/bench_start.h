// The start the benchmarks share: the offscreen platform unless one is set, and "--runs N".
#pragma once

#include <QByteArray>
#include <QStringList>

#include <algorithm>

// Widgets draw offscreen unless the caller chose a platform.
inline void UseOffscreenUnlessSet() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// The number given with "--runs N" (at least 1), or the default.
inline int RunsOption(const QStringList& args, int fallback) {
    const int k = args.indexOf("--runs");
    return k >= 0 && k + 1 < args.size() ? std::max(1, args[k + 1].toInt()) : fallback;
}
