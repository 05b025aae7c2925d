// Export to Image: the target file, the pages, the image format with its options, the
// resolution and whether comments are drawn. The choices are remembered for the exporter.
#pragma once

#include <QDialog>
#include <QList>

class PageRangeWidget;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;

class SaveImageDialog : public QDialog {
    Q_OBJECT
public:
    SaveImageDialog(int pageCount, QWidget* parent);

    void SetPageWidth(double points);
    void SetPageHeight(double points);
    void LoadSettings(const QString& baseName);
    void GetPages(QList<int>& pages);
    QString GetBaseFileName() const;
    bool IsExportAnnotations() const;
    QString Format() const { return format_; }
    // The files the export writes for these pages (existing ones are asked about once).
    QStringList TargetFiles(const QList<int>& pages) const;
    PageRangeWidget* PageRange() const { return range_; }

    double dpi = 300;

public slots:
    void pb_filename();
    void dpi_valueChanged(double value);
    void tif_currentIndexChanged(int index);
    void rb_bmp();
    void rb_jpg();
    void rb_png();
    void rb_tif();
    void pb_ok();

private:
    void ApplyFormat(bool atLoading);
    void RewriteSuffix();
    void ShowPixelSize();

    PageRangeWidget* range_ = nullptr;
    QString folder_;
    QString format_ = QStringLiteral("tif");
    bool transparent_ = true;
    double pageWidth_ = 0;
    double pageHeight_ = 0;
    QLineEdit* le_filename = nullptr;
    QRadioButton* rb_bmp_ = nullptr;
    QRadioButton* rb_png_ = nullptr;
    QRadioButton* rb_jpg_ = nullptr;
    QRadioButton* rb_tif_ = nullptr;
    QLabel* label_6 = nullptr;
    QSpinBox* sp_q_jpg = nullptr;
    QLabel* label_7 = nullptr;
    QComboBox* cb_tif = nullptr;
    QCheckBox* ch_transparent = nullptr;
    QCheckBox* ch_multipage = nullptr;
    QLineEdit* lineEdit = nullptr;
    QLineEdit* lineEdit_2 = nullptr;
    QDoubleSpinBox* doubleSpinBox_dpi = nullptr;
    QCheckBox* ch_antialiasing = nullptr;
    QComboBox* comboBox_is_annot = nullptr;
};
