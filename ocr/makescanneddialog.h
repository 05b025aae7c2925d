// The dialog of Document > Convert to Scanned Pages: skew, noise, contrast, brightness and the
// resolution of the page images. The settings are read when the dialog is built and written
// when it is destroyed, whether it was accepted or not.
#pragma once

#include <QDialog>

#include "ocr/scannedpages.h"

class QAbstractButton;
class QCheckBox;
class QDialogButtonBox;
class QDoubleSpinBox;
class QLabel;
class QSpinBox;

class MakeScannedDialog : public QDialog {
    Q_OBJECT
public:
    explicit MakeScannedDialog(QWidget* parent = nullptr);
    ~MakeScannedDialog() override;

    // The options of the controls (noise mean 0, brightness x 100).
    void GetOptions(MakeScannedOptions& options) const;

    QCheckBox* checkBox_skew = nullptr;
    QCheckBox* checkBox_whiteGaussianNoise = nullptr;
    QCheckBox* checkBox_contrast = nullptr;
    QCheckBox* checkBox_brightness = nullptr;
    QDoubleSpinBox* doubleSpinBox_angle = nullptr;
    QSpinBox* spinBox_noiseStrength = nullptr;
    QDoubleSpinBox* doubleSpinBox_contrast = nullptr;
    QDoubleSpinBox* doubleSpinBox_brightness = nullptr;
    QSpinBox* spinBox_dpi = nullptr;
    QDialogButtonBox* buttonBox = nullptr;
    // How the pages will be stored, for the resolution chosen.
    QLabel* label_storage = nullptr;

public slots:
    void on_checkBox_skew_stateChanged(int state);
    void on_checkBox_whiteGaussianNoise_stateChanged(int state);
    void on_checkBox_contrast_stateChanged(int state);
    void on_checkBox_brightness_stateChanged(int state);
    // Acts only for Restore Defaults: the default values and the four boxes unchecked.
    void ResetToDefaults(QAbstractButton* button);
};
