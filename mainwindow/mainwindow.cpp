#include "mainwindow/mainwindow.h"

#include <QFile>
#include <QShowEvent>
#include <QTimer>

#include "app/constants.h"
#include "app/log/logger.h"
#include "platform/system/tempfolder.h"

namespace {

const char kCategory[] = "MainWindow";
const char kExplorerListFileName[] = "jxv_selected_files.bin";
const char kFromPrinterPrefix[] = "--from-printer ";
// The list names files the user selected; anything larger than this is not such a list.
constexpr qint64 kMaxExplorerListBytes = 16 * 1024 * 1024;

void Log(const QString& text) {
    Logger::Instance()->Log(QLatin1String(kCategory), text);
}

}  // namespace

MainWindow::MainWindow(QWidget* parent,
                       const QString& programFolder,
                       const QString& filePath,
                       int page,
                       bool fromPrinter,
                       bool anotherInstanceRunning,
                       bool open,
                       bool combine)
    : QMainWindow(parent),
      programFolder_(programFolder),
      filePath_(filePath),
      page_(page),
      fromPrinter_(fromPrinter),
      anotherInstanceRunning_(anotherInstanceRunning),
      open_(open),
      combine_(combine) {
    setWindowTitle(QLatin1String(Pardeel::kProductName));
    resize(1024, 768);
}

MainWindow::~MainWindow() = default;

QString MainWindow::ExplorerListFilePath() {
    return PrivateTempFilePath(QLatin1String(kExplorerListFileName));
}

QStringList MainWindow::ReadExplorerListFile() {
    QStringList paths;
    const QString listPath = ExplorerListFilePath();
    if (listPath.isEmpty())
        return paths;
    QFile file(listPath);
    if (!file.open(QIODevice::ReadOnly))
        return paths;
    const QByteArray data = file.read(kMaxExplorerListBytes);
    const bool complete = file.atEnd();
    file.close();
    QFile::remove(listPath);
    if (!complete) {
        Log(QStringLiteral("Explorer list file too large, ignored: ") + listPath);
        return paths;
    }
    const QStringList lines = QString::fromUtf8(data).split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (!line.trimmed().isEmpty())
            paths << line;
    }
    return paths;
}

void MainWindow::ReceiveMessage(const QString& message) {
    Log(QStringLiteral("Message received: ") + message);
    if (message.startsWith(QLatin1String("--open")))
        OpenExplorerListFile(false);
    else if (message.startsWith(QLatin1String("--combine")))
        OpenExplorerListFile(true);
    else
        OpenFile(message);
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (shown_)
        return;
    shown_ = true;
    // Opening waits until the window is on screen and the event loop runs.
    QTimer::singleShot(0, this, [this] {
        if (open_ || combine_)
            OpenExplorerListFile(combine_);
        else if (!filePath_.isEmpty())
            OpenFile(filePath_, page_, fromPrinter_);
        Log(QStringLiteral("Initialization finished"));
    });
}

void MainWindow::OpenExplorerListFile(bool combine) {
    const QStringList paths = ReadExplorerListFile();
    if (combine)
        CombineFiles(paths);
    else
        for (const QString& path : paths)
            OpenFile(path);
}

void MainWindow::OpenFile(const QString& path, int page, bool fromPrinter) {
    QString filePath = path;
    if (filePath.startsWith(QLatin1String(kFromPrinterPrefix))) {
        filePath = filePath.mid(int(sizeof(kFromPrinterPrefix)) - 1);
        fromPrinter = true;
    }
    if (filePath.isEmpty())
        return;
    Q_UNUSED(page);
    Q_UNUSED(fromPrinter);
    Log(QStringLiteral("Try open file: ") + filePath);
}

void MainWindow::CombineFiles(const QStringList& paths) {
    for (const QString& path : paths)
        Log(QStringLiteral("Try open file: ") + path);
}
