// Comparing folders of page images with the shared compare-renders.py tool. The tool exits with 0
// whatever it finds, so the verdict comes from its report: "DIFF name: why" and "MISSING name"
// lines, then "pages N, matching M (P%), missing K, differing D".
#pragma once

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

struct RenderComparison {
    int pages = -1;  // -1: the tool did not run or printed no summary
    int matching = 0;
    int missing = 0;
    int differing = 0;
    QString report;  // the tool's whole output

    // At least one page compared and every one of them matches.
    bool AllMatch() const { return pages > 0 && matching == pages && missing == 0 && differing == 0; }
};

inline QString CompareRendersTool() {
    return qEnvironmentVariable("PARDEEL_SHARED_DIR", (QString::fromUtf8(PARDEEL_CORPUS_DIR) + QStringLiteral("/.."))) +
           "/tools/compare-renders.py";
}

// Runs the tool over a reference folder and ours; maxDiff, when given, is the share of pixels
// a page may have off and still match.
inline RenderComparison CompareRenderFolders(const QString& reference,
                                             const QString& ours,
                                             const QString& maxDiff = QString()) {
    QStringList args = {CompareRendersTool()};
    if (!maxDiff.isEmpty())
        args << "--max-diff" << maxDiff;
    args << reference << ours;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start("/usr/bin/python3", args);
    p.waitForFinished(300000);
    RenderComparison c;
    c.report = QString::fromUtf8(p.readAllStandardOutput());
    static const QRegularExpression summary(
        R"(^pages (\d+), matching (\d+) \([\d.]+%\), missing (\d+), differing (\d+)$)",
        QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = summary.match(c.report);
    if (p.exitStatus() != QProcess::NormalExit || !m.hasMatch())
        return c;
    c.pages = m.captured(1).toInt();
    c.matching = m.captured(2).toInt();
    c.missing = m.captured(3).toInt();
    c.differing = m.captured(4).toInt();
    return c;
}

// Empty when every reference image has a matching one of ours, else the reference folder and
// the tool's report.
inline QString RenderMismatch(const QString& reference,
                              const QString& ours,
                              const QString& maxDiff = QString()) {
    const RenderComparison c = CompareRenderFolders(reference, ours, maxDiff);
    return c.AllMatch() ? QString() : reference + ": " + (c.report.isEmpty() ? "no report" : c.report);
}
