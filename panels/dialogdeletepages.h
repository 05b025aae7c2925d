// Asks which pages of the document to delete; the caller deletes them after acceptance.
#pragma once

#include <QDialog>
#include <QList>

class PageRangeWidget;
class QDialogButtonBox;
class QGroupBox;
class QLabel;

class DialogDeletePages : public QDialog {
    Q_OBJECT
public:
    DialogDeletePages(int currentPage, int pageCount, QWidget* parent);
    ~DialogDeletePages() override;

    // Preselects 0-based pages; an empty list keeps the default range.
    void SetPages(const QList<int>& pages);
    // The chosen 0-based pages, in the order of the range text.
    void GetPages(QList<int>& pages);
    PageRangeWidget* RangeWidget() const { return range_; }
    QDialogButtonBox* ButtonBox() const { return buttonBox_; }

    // The geometry the dialog takes at a logical horizontal resolution: grown by dpi / 110
    // above 110 dpi, kept centred on its horizontal middle, top edge unchanged.
    static QRect ScaledGeometry(const QRect& geometry, int dpi);

public slots:
    void buttonBox_accepted();
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void RetranslateUi();

    PageRangeWidget* range_ = nullptr;
    QList<int> pages_;
    QGroupBox* groupBox_ = nullptr;
    QLabel* label_ = nullptr;
    QDialogButtonBox* buttonBox_ = nullptr;
};
