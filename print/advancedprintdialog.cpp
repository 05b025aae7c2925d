/*
 * Edits a private copy of a printer preset. The constructor builds the widgets and fills them from
 * the copy, and while the dialog is open the image box controls whether the laser box can be used.
 * OK writes the widgets back into the copy before the dialog closes, and the caller then reads the
 * result through Preset(). Cancel leaves the copy as it was passed in.
 */
#include "print/advancedprintdialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QSpinBox>
#include <QVBoxLayout>

AdvancedPrintDialog::AdvancedPrintDialog(const PrinterPreset& preset, QWidget* parent)
    : QDialog(parent), preset_(preset) {
    setObjectName(QStringLiteral("AdvancedPrintDialog"));
    setWindowTitle(tr("Advanced Print Setup"));
    resize(396, 235);
    auto* grid = new QGridLayout(this);
    asImage_ = new QCheckBox(tr("Print as Image"), this);
    asImage_->setObjectName(QStringLiteral("checkBox_As_Image"));
    subsets_ = new QGroupBox(tr("Queue In Subset Pages"), this);
    subsets_->setObjectName(QStringLiteral("groupBox_subset_pages"));
    subsets_->setCheckable(true);
    subsets_->setChecked(false);
    auto* inner = new QVBoxLayout(subsets_);
    subsetSize_ = new QSpinBox(subsets_);
    subsetSize_->setObjectName(QStringLiteral("spinBox_subset_pages"));
    subsetSize_->setRange(0, 100000);
    subsetSize_->setValue(5);
    inner->addWidget(subsetSize_);
    // The first letter is the Cyrillic capital Es, as the text has always been.
    laser_ = new QCheckBox(tr("\u0421ompatible with Laser Engraving"), this);
    laser_->setObjectName(QStringLiteral("checkBox_laser_engraving"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    grid->addWidget(asImage_, 0, 0);
    grid->addWidget(subsets_, 1, 0);
    grid->addWidget(laser_, 2, 0);
    grid->addWidget(buttons, 3, 0);
    // Image and laser output exclude each other. The toggled signal is not connected yet, so the
    // rule is applied by hand here; a preset with both flags set opens with laser off.
    if (preset_.Print_as_Image) {
        asImage_->setChecked(true);
        laser_->setChecked(false);
        laser_->setEnabled(false);
    } else {
        laser_->setChecked(preset_.Print_Laser_Engraving);
    }
    subsets_->setChecked(preset_.Print_Subset_Pages);
    subsetSize_->setValue(preset_.Print_Subset_Pages_Value);
    // Slots run in the order they were connected, so the copy is up to date before accept() ends
    // the dialog.
    connect(buttons, &QDialogButtonBox::accepted, this, &AdvancedPrintDialog::SaveSettings);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(asImage_, &QCheckBox::toggled, this, &AdvancedPrintDialog::checkBox_As_Image);
}

void AdvancedPrintDialog::checkBox_As_Image(bool on) {
    // Clearing the image box makes the laser box usable again but does not bring back its earlier
    // tick.
    if (on)
        laser_->setChecked(false);
    laser_->setEnabled(!on);
}

void AdvancedPrintDialog::SaveSettings() {
    preset_.Print_as_Image = asImage_->isChecked();
    preset_.Print_Laser_Engraving = laser_->isChecked();
    preset_.Print_Subset_Pages = subsets_->isChecked();
    // The size is stored even when the group is unchecked, so the number is kept for later.
    preset_.Print_Subset_Pages_Value = subsetSize_->value();
}
