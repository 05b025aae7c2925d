// Extract Pages (pages of the open document to one PDF file or one per page, with their
// bookmarks) and Export to text (the pages' plain text to one file or one per page).
#pragma once

#include "pages/exportbasedialog.h"

class QCheckBox;

class ExportPageDialog : public ExportBaseDialog {
    Q_OBJECT
public:
    ExportPageDialog(int currentPage, const QString& baseName, int pageCount, QWidget* parent);
    bool IsFilePerPage() const;
    bool IsExportBookmarks() const;
    bool IsDeleteAfterExtracting() const;
    bool IsCreateBookmarkWithName() const;

    // The name made from page numbers when the typed name has no base part (1-based numbers;
    // rangeMode 0 current page, 1 all pages, 2 typed pages).
    static QString AutomaticName(const QString& path, bool singleFile, int rangeMode, int currentPage,
                                 int pageCount, const QList<int>& pages);
    // The files one file per page writes: name_N.pdf, name.pdf for a single page.
    static QStringList PerPageFiles(const QString& path, const QList<int>& pages, int pageCount);

public slots:
    void pb_ok() override;

protected:
    void changeEvent(QEvent* event) override;

private:
    int currentPage_ = 0;
    int pageCount_ = 0;
    QCheckBox* singleFile_ = nullptr;
    QCheckBox* bookmarks_ = nullptr;
    QCheckBox* deletePages_ = nullptr;
    QCheckBox* namedBookmark_ = nullptr;
};

class ExportTextDialog : public ExportBaseDialog {
    Q_OBJECT
public:
    ExportTextDialog(int currentPage, int pageCount, const QString& baseName, QWidget* parent);
    bool IsSingleFile() const;
    // The files one file per page writes: name_N.txt with N the page index counted from 0.
    static QStringList PerPageFiles(const QString& path, const QList<int>& pages);

private:
    QCheckBox* singleFile_ = nullptr;
};
