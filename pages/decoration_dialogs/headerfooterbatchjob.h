// Header and Footer ▸ Add To Multiple Files: one header and footer definition on several
// documents, Bates numbers running on from one document to the next in list order, then saved
// and closed or left open and marked changed.
#pragma once

#include <QDialog>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QStringList>

#include <functional>

class QCheckBox;
class QDocTab;
class QTableWidget;
class QTabPage;

// One listed document: its path and the 1-based page range text to decorate.
struct BatchFile {
    QString path;
    QString range;
};

// The list of documents of the batch, with their page ranges, and whether the documents are
// saved and closed at the end.
class BatchFileListDialog : public QDialog {
    Q_OBJECT
public:
    // openFiles: the documents open in tabs (path, page count), offered by "Add Open Files".
    BatchFileListDialog(QWidget* parent, const QList<QPair<QString, int>>& openFiles);
    void AddFile(const QString& path, int pageCount);
    QList<BatchFile> Files() const;
    bool IsCloseFilesAfterNumeration() const;
    void SetCloseFilesAfterNumeration(bool close);

private:
    void AddFiles();
    void Move(int by);
    QTableWidget* table_;
    QCheckBox* close_;
    QList<QPair<QString, int>> openFiles_;
};

class HeaderFooterBatchJob {
public:
    // How the job asks the user; the program's defaults show the dialogs.
    struct Prompts {
        // The list of documents; false when cancelled.
        std::function<bool(QWidget* parent, const QList<QPair<QString, int>>& openFiles, const QString& current,
                           int currentPages, QList<BatchFile>& files, bool& closeAfter)>
            chooseFiles;
        // Names documents left out; true to go on (only asked before saving).
        std::function<bool(QWidget* parent, const QString& text, bool askToContinue)> leftOut;
        // A save that failed.
        std::function<void(QWidget* parent, const QString& text)> saveFailed;
    };
    static Prompts DefaultPrompts();

    // Runs the whole job on the GUI thread.
    HeaderFooterBatchJob(QDocTab* tabs, const Prompts& prompts = DefaultPrompts());
    // What the last run showed in its progress dialog (its maximum).
    int ProgressMaximum() const { return progressMaximum_; }

private:
    struct Document {
        QString path;
        QList<int> pages;
        QPointer<QTabPage> tab;
    };
    QTabPage* FindTab(const QString& path) const;
    void Run(const Prompts& prompts);

    QDocTab* tabs_;
    int progressMaximum_ = 0;
};
