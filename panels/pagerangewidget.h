// The page chooser embedded by dialogs that act on a set of pages: All pages, Current page,
// Current page view or a typed range, narrowed to even or odd pages on request.
#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QRadioButton;

class PageRangeWidget : public QWidget {
    Q_OBJECT
public:
    // mode 0: no Current page view; 1: no All pages either; 2: no Current page; 4: every option.
    PageRangeWidget(QWidget* parent, int pageCount, int currentPage, int mode);
    ~PageRangeWidget() override;

    // 0-based pages of the chosen option narrowed by subset (0 all, 1 even, 2 odd, 3 the box's
    // choice), in the order of the text; returns the range text of the result.
    QString GetPages(QList<int>& pages, int subset);
    // 0 current page, 1 all pages, 2 typed range, 4 current page view.
    int GetRangeMode() const;
    void SelectOption(int option);
    void SetSubset(int subset);
    void SetRangeText(const QString& text);
    // Preselects explicit 0-based pages; null only refreshes the even/odd box.
    void SetPages(const QList<int>* pages);
    // Validates the typed text; on failure warns, focuses the field and returns false.
    bool CheckPageRange();
    bool IsRangeValid() { return ValidateRangeText(); }
    bool IsRangeEmpty() const { return pageList_.isEmpty(); }
    void UpdateSubsetEnabled();

    QLineEdit* RangeEdit() const { return lineEdit_; }
    QComboBox* SubsetBox() const { return comboBoxEvenOdd_; }
    QRadioButton* OptionButton(int option) const;

    int currentPage;
    int pageCount;

public slots:
    void rb_current();
    void rb_all();
    void rb_pagesfromandto();
    void rb_currentview();
    void line_textEdited(const QString& str);
    void updateTextAndBoxIndex();

signals:
    void finishedEditing();
    void radioButtonClickedCurrent();
    void radioButtonClickedAll();
    void radioButtonClickedSelectPages();
    void radiobuttonClickedThumbnailSelection();
    void radioButtonClickedCurrentView();
    void comboBoxSelectionClicked();
    void comboBoxSelectionChanged();
    void evenOddChanged(int index);

protected:
    void changeEvent(QEvent* event) override;

private:
    bool ValidateRangeText();
    QString AllPagesText() const;
    void RetranslateUi();

    int subset_ = 0;
    QList<int> pageList_;
    QString rangeText_;
    QString lastAccepted_;
    QGroupBox* groupBox_ = nullptr;
    QRadioButton* rbPages_ = nullptr;
    QRadioButton* rbAll_ = nullptr;
    QRadioButton* rbCurrent_ = nullptr;
    QRadioButton* rbCurrentView_ = nullptr;
    QLineEdit* lineEdit_ = nullptr;
    QComboBox* comboBoxEvenOdd_ = nullptr;
    class QLabel* sampleLabel_ = nullptr;
};
