// The small modal dialog in which the user types the page to show; it only reports the page.
#pragma once

#include <QDialog>

class QDialogButtonBox;
class QLabel;
class QSpinBox;

class DlgGoToPage : public QDialog {
    Q_OBJECT
public:
    DlgGoToPage(int pageCount, QWidget* parent);
    ~DlgGoToPage() override;

    QSpinBox* SpinBox() const { return pagesSpinBox_; }
    QLabel* MaxPagesLabel() const { return maxPagesLabel_; }
    QDialogButtonBox* ButtonBox() const { return buttonBox_; }

signals:
    // 0-based.
    void goToPage(int page);

private slots:
    void on_buttonBox_accepted();

private:
    QDialogButtonBox* buttonBox_ = nullptr;
    QLabel* label_ = nullptr;
    QLabel* maxPagesLabel_ = nullptr;
    QSpinBox* pagesSpinBox_ = nullptr;
};
