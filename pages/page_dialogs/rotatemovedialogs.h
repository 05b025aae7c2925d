// Rotate Pages and Move Pages: which pages, and which way or where to. Both refuse to close on
// an invalid or empty page range.
#pragma once

#include <QDialog>
#include <QList>

class PageRangeWidget;
class QComboBox;
class QRadioButton;
class QSpinBox;

class RotatePagesDlg : public QDialog {
    Q_OBJECT
public:
    RotatePagesDlg(int currentPage, int pageCount, QWidget* parent);
    void SetPages(const QList<int>& pages);
    // 0 clockwise 90 degrees, 1 180 degrees, 2 counterclockwise 90 degrees.
    int GetDirection() const;
    // The chosen 0-based pages.
    QList<int> GetPages() const;
    PageRangeWidget* PageRange() const { return range_; }

public slots:
    void buttonBox_accepted();

protected:
    void changeEvent(QEvent* event) override;

private:
    void Retranslate();
    PageRangeWidget* range_ = nullptr;
    QComboBox* comboBox = nullptr;
    class QGroupBox* groupBox = nullptr;
};

class MovePagesDialog : public QDialog {
    Q_OBJECT
public:
    MovePagesDialog(int currentPage, int pageCount, QWidget* parent);
    void SetPages(const QList<int>& pages);
    // The 1-based target page and whether the pages go behind it; the chosen 0-based pages.
    void GetTarget(QList<int>& pages, int& page, bool& after) const;
    PageRangeWidget* PageRange() const { return range_; }

public slots:
    void buttonBox_accepted();
    void rb_page(bool);
    void rb_first(bool);
    void rb_last(bool);

private:
    int pageCount_ = 0;
    PageRangeWidget* range_ = nullptr;
    QRadioButton* rb_page_ = nullptr;
    QRadioButton* rb_beforeFirst = nullptr;
    QRadioButton* rb_afterLast = nullptr;
    QSpinBox* sp_destinationPage = nullptr;
};

// The OK rule of the page dialogs: a range the widget accepts and, for typed pages, at least one.
bool AcceptPageRange(QWidget* dialog, PageRangeWidget* range);
// The quarter turns a page has after adding turns to its rotation.
int AddQuarterTurns(int rotation, int turns);
