// The small pieces of the decoration dialogs: the box text edit that reports focus and key
// releases, the page number and date format dialog, the page range options dialog and the Bates
// numbering options dialog.
#pragma once

#include <QDialog>
#include <QList>
#include <QTextEdit>

class PageRangeWidget;
class QComboBox;
class QLineEdit;
class QSpinBox;

class QCustomPlainTextEdit : public QTextEdit {
    Q_OBJECT
public:
    explicit QCustomPlainTextEdit(QWidget* parent);
    void SetFocusSignalEnabled(bool enabled) { focusSignal_ = enabled; }
signals:
    void SetFocus();
    void KeyIsReleased();

protected:
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    bool focusSignal_ = false;
};

// The five page-number forms and the 28 date forms the dialog offers.
QStringList PageNumberFormats();
QStringList DateFormats();

class DlgPageNumberDateFormat : public QDialog {
    Q_OBJECT
public:
    explicit DlgPageNumberDateFormat(QWidget* parent);
    void SetFormats(const QString& pageFormat, const QString& dateFormat, int startPageNumber);
    void GetFormats(QString& pageFormat, QString& dateFormat, int& startPageNumber) const;

private:
    QComboBox* date_;
    QComboBox* page_;
    QSpinBox* start_;
};

class DlgPageRange : public QDialog {
    Q_OBJECT
public:
    DlgPageRange(int pageCount, int currentPage, QWidget* parent);
    ~DlgPageRange() override;
    void SetRangeState(int subset, const QString& rangeText, int option);
    QString GetPages(QList<int>& pages);
    void GetRangeState(int& subset, QString& rangeText, int& option);
    PageRangeWidget* Widget() const { return range_; }

private:
    PageRangeWidget* range_;
};

class BatesNumberingOptionsDialog : public QDialog {
    Q_OBJECT
public:
    BatesNumberingOptionsDialog(int pageCount, QWidget* parent);
    int GetNumberOfDigits() const { return digits_; }
    int GetStartNumber() const { return start_; }
    QString GetPrefix() const { return prefix_; }
    QString GetSuffix() const { return suffix_; }

private:
    int digits_ = 6;
    int start_ = 1;
    QString prefix_, suffix_;
    int pageCount_;
};
