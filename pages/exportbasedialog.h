// The common dialog of the exports that write pages of the open document to a file: the output
// file, the pages, whether to open the created file, and the folder last used per format. It
// refuses to close on an unusable file or page range.
#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class PageRangeWidget;
class QCheckBox;
class QDialogButtonBox;
class QGridLayout;
class QGroupBox;
class QLineEdit;
class QPushButton;

class ExportBaseDialog : public QDialog {
    Q_OBJECT
public:
    ExportBaseDialog(int currentPage, int pageCount, const QString& baseName, const QString& extension,
                     const QString& settingsKey, QWidget* parent);
    ~ExportBaseDialog() override;

    // The file field's path and the chosen 0-based pages; returns the range text of the pages.
    QString GetFileAndPages(QString& path, QList<int>& pages);
    bool IsOpenCreatedFile() const;

    void done(int result) override;

    // The warning boxes of the dialog, replaceable so that tests see them.
    using MessageShower = std::function<void(const QString& text)>;
    static void SetMessageShower(MessageShower shower);
    // "Can't save to the file:" with the path and the usual reasons.
    static QString CantSaveText(const QString& path);
    // Whether the file can be written: tried without truncating, and a file the try created is
    // removed again.
    static bool CanWrite(const QString& path);
    // Shows why, and gives true, when one of the targets is the file of a document open in a tab:
    // that file changes only through its tab's own save.
    static bool RefuseOpenTabFiles(const QStringList& targets);

    QLineEdit* FileEdit() const { return lineEdit_fileName; }
    PageRangeWidget* PageRange() const { return pageRange; }
    QString Folder() const { return folder; }

public slots:
    void pb_browse();
    virtual void pb_ok();

protected:
    static void ShowMessage(const QString& text);
    // The first checks of Export: a valid page range and a file name that is not empty and does
    // not end with a separator (else the message); the name in `path`.
    bool CheckRangeAndName(QString& path);
    // The path with the extension appended unless it already ends with it (any case).
    QString WithExtension(const QString& path) const;

    QGridLayout* gridLayout_3 = nullptr;
    QGroupBox* groupBox_filename = nullptr;
    QLineEdit* lineEdit_fileName = nullptr;
    QPushButton* pb_Browse = nullptr;
    QGridLayout* gridLayout_pageRange = nullptr;
    QGridLayout* gridLayout_settings = nullptr;
    QCheckBox* checkBox_openCreatedFile = nullptr;
    QDialogButtonBox* buttonBox = nullptr;
    PageRangeWidget* pageRange = nullptr;
    QString currentPageText;
    QString pageCountText;
    QString folder;
    QString settingsKey;
    QString extension;
};
