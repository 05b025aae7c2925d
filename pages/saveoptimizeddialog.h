#pragma once

#include <QDialog>

#include "mainwindow/mainwindow.h"
#include "model/saveoptimized.h"

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QGroupBox;
class QLabel;
class QRadioButton;
class QSpinBox;

// The options of an optimised save: image recompression, grayscale conversion and the
// clean-ups. Every choice is remembered in the settings when the user presses OK.
class SaveOptimizedDialog : public QDialog {
    Q_OBJECT
public:
    explicit SaveOptimizedDialog(QWidget* parent);
    ~SaveOptimizedDialog() override;

    // Without layers "Merge all layers" is off and cannot be chosen.
    void SetLayersAvailable(bool hasLayers);
    // The image options; the grayscale mode is written only while the grayscale group is on,
    // the colour compression only for ZIP (0) and JPEG (1).
    void GetOptions(OptimizeOptions& options) const;
    // Everything the dialog shows as it stands.
    SaveOptimizedOptions Chosen() const;
    bool IsFlattenFields() const;
    bool IsPdfA() const;
    bool IsMergeLayers() const;
    bool IsRemoveUnused() const;

    // Runs the dialog; true with the choice when it was accepted.
    static bool Ask(QWidget* parent, bool hasLayers, MainWindow::SaveOptimizedChoice& choice);

public slots:
    void cb_colorImages_currentIndexChanged(int i);
    void pb_ok();
    void on_groupBox_toGrayscale_toggled(bool checked);

private:
    void ApplySettings();

    QGroupBox* groupBox_ = nullptr;
    QCheckBox* ch_IsDelUnused_ = nullptr;
    QCheckBox* ch_IsFlatten_ = nullptr;
    QCheckBox* ch_IsDelLayers_ = nullptr;
    QCheckBox* ch_IsPDFA_ = nullptr;
    QGroupBox* groupBox_toGrayscale_ = nullptr;
    QRadioButton* radioButton_grayscale_ = nullptr;
    QRadioButton* radioButton_blackandwhite_ = nullptr;
    QGroupBox* groupBox_color_ = nullptr;
    QSpinBox* spinBox_dpi_ = nullptr;
    QComboBox* cb_colorImages_ = nullptr;
    QCheckBox* cb_Lossless_ = nullptr;
    QLabel* label_10_ = nullptr;
    QSpinBox* sp_do_jpeg_level_ = nullptr;
    QGroupBox* groupBox_m_ = nullptr;
    QSpinBox* spinBox_dpi_m_ = nullptr;
    QComboBox* cb_monochromeImages_ = nullptr;
    QDialogButtonBox* buttonBox_ = nullptr;
};
