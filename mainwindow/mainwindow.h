#pragma once

#include <QMainWindow>
#include <QString>
#include <QStringList>

class QShowEvent;

// The program's main window. For now it holds the start-up hand-over: the file named on the
// command line, the Explorer list file and the messages of later instances all reach its open
// routine.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // programFolder ends with "/"; filePath is empty and page 0 when none was given.
    MainWindow(QWidget* parent,
               const QString& programFolder,
               const QString& filePath,
               int page,
               bool fromPrinter,
               bool anotherInstanceRunning,
               bool open,
               bool combine);
    ~MainWindow() override;

    // Where the Explorer list file is looked for: "jxv_selected_files.bin" in the user's
    // private temporary folder.
    static QString ExplorerListFilePath();
    // Reads the Explorer list file (UTF-8 paths, one a line) and deletes it. Empty when there
    // is none.
    static QStringList ReadExplorerListFile();

public slots:
    // A message from another instance: "--open" or "--combine" take the Explorer list file;
    // anything else is a path for the open routine ("--from-printer " and a path included).
    void ReceiveMessage(const QString& message);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OpenFile(const QString& path, int page = 0, bool fromPrinter = false);
    void CombineFiles(const QStringList& paths);
    void OpenExplorerListFile(bool combine);

    QString programFolder_;
    QString filePath_;
    int page_ = 0;
    bool fromPrinter_ = false;
    bool anotherInstanceRunning_ = false;
    bool open_ = false;
    bool combine_ = false;
    bool shown_ = false;
};
