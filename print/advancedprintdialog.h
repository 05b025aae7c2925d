// "Advanced Print Setup": printing pages as bitmaps, queueing long jobs in subsets, and output for
// laser engravers.
#pragma once

#include <QDialog>

#include "print/printerpreset.h"

class QCheckBox;
class QGroupBox;
class QSpinBox;

class AdvancedPrintDialog : public QDialog {
    Q_OBJECT
public:
    AdvancedPrintDialog(const PrinterPreset& preset, QWidget* parent);
    const PrinterPreset& Preset() const { return preset_; }

private slots:
    void SaveSettings();
    void checkBox_As_Image(bool on);

private:
    PrinterPreset preset_;
    QCheckBox* asImage_ = nullptr;
    QGroupBox* subsets_ = nullptr;
    QSpinBox* subsetSize_ = nullptr;
    QCheckBox* laser_ = nullptr;
};
