// Paste to multiple pages (typed pages, or all pages with or without the current one) and
// Delete across pages (the pages on which objects matching the current selection go).
#pragma once

#include <QDialog>
#include <QList>

class PageRangeWidget;
class QCheckBox;
class QLineEdit;
class QRadioButton;

class PasteDialog : public QDialog {
    Q_OBJECT
public:
    explicit PasteDialog(QWidget* parent);
    void Init(int currentPage, int pageCount);
    void GetPages(QList<int>& pages) const;

public slots:
    void rb_stateChanged(bool);
    void line_textEdited(const QString& text);

private:
    QList<int> pageList_;
    int pageCount_ = 0;
    int currentPage_ = 0;
    QString lastAccepted_;
    QRadioButton* rb_select = nullptr;
    QRadioButton* rb_all = nullptr;
    QLineEdit* lineEdit = nullptr;
    QCheckBox* checkBox_current = nullptr;
};

class DeleteAcrossPagesDialog : public QDialog {
    Q_OBJECT
public:
    DeleteAcrossPagesDialog(int currentPage, int pageCount, QWidget* parent);
    ~DeleteAcrossPagesDialog() override;
    QList<int> GetPages() const;
    PageRangeWidget* PageRange() const { return range_; }
    void done(int result) override;

private:
    PageRangeWidget* range_ = nullptr;
};
