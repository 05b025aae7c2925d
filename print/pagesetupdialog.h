// "Printer Settings": paper size, margins and resolution of the print settings, shown in points,
// inches or millimetres, and the printer's paper source.
#pragma once

#include <QDialog>
#include <QMarginsF>
#include <QSizeF>

class QComboBox;
class QDoubleSpinBox;
class QPageSizeComboBox;
class QPrinter;

class PageSetupDialog : public QDialog {
    Q_OBJECT
public:
    PageSetupDialog(int units, QWidget* parent, QPrinter* printer);
    ~PageSetupDialog() override;

    // Margins in inches, the paper in millimetres.
    void SetValues(const QMarginsF& margins, const QSizeF& pageSizeMM, bool portrait, int resolution,
                   bool highResolutionAllowed);
    void GetValues(QMarginsF& margins, QSizeF& pageSizeMM, int& resolution) const;
    int GetUnits() const { return units_; }

private slots:
    void pageSizeChanged();
    void on_comboBox_units_currentIndexChanged(int index);
    void comboBox_paper_source(int index);

private:
    QList<QDoubleSpinBox*> Boxes() const;
    void SetSuffix(int unit);

    QPrinter* printer_ = nullptr;
    int units_ = 0;
    bool updating_ = false;
    bool portrait_ = true;
    QPageSizeComboBox* pageSizeBox_ = nullptr;
    QDoubleSpinBox* width_ = nullptr;
    QDoubleSpinBox* height_ = nullptr;
    QDoubleSpinBox* left_ = nullptr;
    QDoubleSpinBox* top_ = nullptr;
    QDoubleSpinBox* right_ = nullptr;
    QDoubleSpinBox* bottom_ = nullptr;
    QComboBox* resolution_ = nullptr;
    QComboBox* units = nullptr;
    QComboBox* paperSource_ = nullptr;
};
