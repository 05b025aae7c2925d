// The dialog of Document > Optimize Scanned Pages: the pages, adaptive recompression of their
// images and the two filters.
#pragma once

#include <QDialog>
#include <QList>
#include <QString>

#include "engine_ext/writer/optimizeoptions.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QGroupBox;
class QLineEdit;
class QRadioButton;
class QSlider;

class OptimizeScannedPagesDlg : public QDialog {
    Q_OBJECT
public:
    explicit OptimizeScannedPagesDlg(QWidget* parent = nullptr);

    // currentPage is 1-based; preselectedPages (0-based) come from a caller with a page
    // selection, null for none.
    void Init(int pageCount, int currentPage, const QList<int>* preselectedPages = nullptr);
    // Appends the chosen 0-based pages, ascending.
    void GetPages(QList<int>& pages) const;
    void GetOptions(bool& deskew, bool& removeBackground, ScanCleanupOptions& options) const;

    // The JPEG quality and the colour and black-and-white resolutions of a slider step (1 to 6).
    static int JpegQualityForStep(int step);
    static int ColourDpiForStep(int step) { return step * 50; }
    static int MonoDpiForStep(int step) { return step * 70; }

    QLineEdit* PagesEdit() const { return lineEdit_; }
    QSlider* Slider() const { return slider_; }
    QGroupBox* ImagesGroup() const { return images_; }
    QComboBox* ColourBox() const { return colour_; }
    QComboBox* MonoBox() const { return mono_; }
    QCheckBox* DeskewBox() const { return deskew_; }
    QCheckBox* BackgroundBox() const { return background_; }
    QRadioButton* AllButton() const { return all_; }
    QRadioButton* CurrentButton() const { return current_; }
    QRadioButton* SelectButton() const { return select_; }
    QDialogButtonBox* Buttons() const { return buttons_; }

public slots:
    void rb_all();
    void rb_current();
    void rb_select();
    void line_textEdited();
    void clicked_buttons(QAbstractButton* button);

private:
    QRadioButton* current_ = nullptr;
    QRadioButton* all_ = nullptr;
    QRadioButton* select_ = nullptr;
    QLineEdit* lineEdit_ = nullptr;
    QGroupBox* images_ = nullptr;
    QComboBox* colour_ = nullptr;
    QComboBox* mono_ = nullptr;
    QSlider* slider_ = nullptr;
    QCheckBox* deskew_ = nullptr;
    QCheckBox* background_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
    int pageCount_ = 0;
    QString currentText_;
    QString pageCountText_;
    QString lastAccepted_;
    QList<int> lastParsed_;
};
