// Shared by the opening benchmarks: a child program timed to its end with its peak resident size,
// and files of 10, 100, 1,000 and 10,000 copies of one text page assembled with qpdf.
#pragma once

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace bench_pages {

struct Run {
    double seconds = 0;
    long peakKb = 0;
    bool ok = false;
};

// Runs a program to its end; wall time and the child's peak resident size.
inline Run Measure(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    Run run;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0)
        return run;
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    run.seconds = timer.nsecsElapsed() / 1e9;
    run.peakKb = usage.ru_maxrss;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

inline Run Best(const std::vector<std::string>& argv, int repeats = 3) {
    Run best;
    for (int i = 0; i < repeats; ++i) {
        Run r = Measure(argv);
        if (!best.ok || (r.ok && r.seconds < best.seconds))
            best = r;
    }
    return best;
}

// Writes work/p1.pdf, then p10, p100, p1000 and p10000.pdf (each ten copies of the one before),
// keeping files that already exist. Returns false after saying why.
inline bool AssemblePageFiles(const QString& work) {
    const QString one = work + "/p1.pdf";
    {
        QFile f(one);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        const QByteArray content = "BT /F1 24 Tf 72 700 Td (Opening benchmark page) Tj ET";
        const QByteArray objects[] = {
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> "
            "/Contents 5 0 R >>",
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
            "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream"};
        // A complete file with its cross-reference table, so that qpdf copies it without repairs.
        QByteArray pdf = "%PDF-1.7\n";
        QByteArray xref = "xref\n0 6\n0000000000 65535 f \n";
        int number = 1;
        for (const QByteArray& body : objects) {
            xref += QByteArray::number(pdf.size()).rightJustified(10, '0') + " 00000 n \n";
            pdf += QByteArray::number(number++) + " 0 obj\n" + body + "\nendobj\n";
        }
        const int xrefOffset = pdf.size();
        pdf += xref + "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xrefOffset) +
               "\n%%EOF\n";
        f.write(pdf);
    }
    QString previous = one;
    for (int n : {10, 100, 1000, 10000}) {
        const QString out = work + QString("/p%1.pdf").arg(n);
        QStringList args{"--empty", "--pages"};
        for (int i = 0; i < 10; ++i)
            args << previous;
        args << "--" << out;
        if (!QFile::exists(out) && QProcess::execute("qpdf", args) != 0) {
            fprintf(stderr, "qpdf could not assemble %s\n", qPrintable(out));
            return false;
        }
        previous = out;
    }
    return true;
}

}  // namespace bench_pages
