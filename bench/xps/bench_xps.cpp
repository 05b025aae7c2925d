// Times converting one realistic XPS package (60 pages of text in embedded and obfuscated fonts,
// images, gradients, tiles and vector art, made at run time by the test generator) to PDF with
// ConvertXpsToPdf against `xpstopdf IN OUT` in the same run; reports the time and size ratios.
// Usage: bench_xps [--runs N] [--input FILE.xps]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <limits>

#include "convert/xps/xpsconvert.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    int runs = 5;
    QString input;
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == "--runs")
            runs = std::max(1, args[i + 1].toInt());
        else if (args[i] == "--input")
            input = args[i + 1];
    }
    QTemporaryDir dir;
    if (input.isEmpty()) {
        QProcess gen;
        gen.start("/usr/bin/python3", {PARDEEL_SOURCE_DIR "/tests/convert/xps/make_xps.py", dir.path()});
        if (!gen.waitForFinished(600000) || gen.exitCode() != 0) {
            fprintf(stderr, "bench_xps: the package generator failed: %s\n", gen.readAllStandardError().constData());
            return 1;
        }
        input = dir.filePath("realistic.xps");
    }
    const QString ours = dir.filePath("ours.pdf"), peer = dir.filePath("peer.pdf");
    double bestOurs = std::numeric_limits<double>::max(), bestPeer = bestOurs;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        const int code = ConvertXpsToPdf(input, ours);
        const double ms = t.nsecsElapsed() / 1e6;
        if (code != 0) {
            fprintf(stderr, "bench_xps: conversion failed with %d\n", code);
            return 1;
        }
        bestOurs = std::min(bestOurs, ms);
        QProcess p;
        t.restart();
        p.start("xpstopdf", {input, peer});
        if (!p.waitForFinished(600000) || p.exitCode() != 0) {
            fprintf(stderr, "bench_xps: xpstopdf failed\n");
            return 1;
        }
        bestPeer = std::min(bestPeer, t.nsecsElapsed() / 1e6);
    }
    const double sizeOurs = QFileInfo(ours).size(), sizePeer = QFileInfo(peer).size();
    printf("input %s, best of %d runs\n", qPrintable(QFileInfo(input).fileName()), runs);
    printf("ConvertXpsToPdf %.1f ms, %.0f bytes\n", bestOurs, sizeOurs);
    printf("xpstopdf        %.1f ms, %.0f bytes\n", bestPeer, sizePeer);
    printf("time ratio %.2f (aim: at most 1.0), size ratio %.2f\n", bestOurs / bestPeer, sizeOurs / sizePeer);
    return 0;
}
