// Removing decorations of one kind from chosen pages, and the list of applied headers, footers
// and Bates numberings with Add, Edit, Remove and Remove All.
#pragma once

#include <QDialog>
#include <QList>
#include <QPair>
#include <QStringList>
#include <QTableWidget>

#include <memory>

#include "model/pagedecorations.h"

class PageRangeWidget;
class QPushButton;

class DeleteHeaderAndFooterDialog : public QDialog {
    Q_OBJECT
public:
    DeleteHeaderAndFooterDialog(int kind, int currentPage, int pageCount, QWidget* parent);
    // The chosen pages ascending, appended to out; returns their range text.
    QString GetPages(QList<int>& out);
    void done(int result) override;
    QString Question() const;
    PageRangeWidget* Range() const { return range_; }

private:
    PageRangeWidget* range_;
    int pageCount_;
    QList<int> pages_;
    QString question_;
};

class ManageHeaderAndFooterDialog : public QDialog {
    Q_OBJECT
public:
    ManageHeaderAndFooterDialog(QWidget* parent, int pageCount);
    void SetEntries(std::shared_ptr<HeaderFooterEntries> entries, bool reuseTexts);
    std::shared_ptr<HeaderFooterEntries> GetEntries() const { return entries_; }
    void ClearTable();
    // 0 all, 1 headers and footers (kind 1), 2 Bates numberings (kind 6).
    void SetFilter(int filter);
    // The entry shown in the row under the filter; a default pair when there is none.
    QPair<QString, ManageHeaderData> GetEntryAt(int row) const;
    int SelectedRow() const;
    QTableWidget* Table() const { return table_; }
    int CellSize() const { return cellSize_; }
    int PreviewFontSize() const { return fontSize_; }
    void ZoomIn();
    void ZoomOut();
    void ZoomOriginal();
    bool IsZoomOutBlocked() const;

    // "1-3, 5", with " (All Pages)" when every page of the document is listed.
    static QString FormatPageRange(const QList<int>& pages, int pageCount);
    QString DescribeEntry(const QString& key, const ManageHeaderData& entry) const;
    // The preview labels' common pixel size: the largest from `size` down at which every text fits
    // in the width and height, never below 5.
    static int FitPreviewFontSize(const QStringList& texts, const QString& family, bool underline, int size,
                                  int width, int height);
    // Asks before removing; tests answer through this hook.
    static void SetConfirm(std::function<bool(QWidget*, const QString&, const QString&)> confirm);

signals:
    void performOperationSignal(int operation, QPair<QString, ManageHeaderData> entry);

private:
    QWidget* CreatePreviewCell(const ManageHeaderData& entry);
    void Refresh();
    void Edit();
    void Remove();
    void RemoveAll();
    void MatchLastRowHeight();

    QTableWidget* table_;
    QPushButton* add_;
    QPushButton* edit_;
    QPushButton* remove_;
    QPushButton* removeAll_;
    QPushButton* zoomIn_;
    QPushButton* zoomOut_;
    int pageCount_;
    std::shared_ptr<HeaderFooterEntries> entries_;
    QStringList descriptions_;
    int filter_ = 0;
    int cellSize_ = 200;
    int fontSize_ = 12;
    static constexpr int kBaseCell = 200;
    static constexpr int kBaseFont = 12;
    static constexpr double kStep = 0.2;
};
