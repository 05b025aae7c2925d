/*
 * Builds the form that collects the effects for making pages look scanned, and carries its values
 * between the stored settings and a MakeScannedOptions. The constructor lays out the controls,
 * fills them from GlobalSettings and only then connects the signals of the boxes and fields; from
 * there on the slots keep each effect's field enabled just while its box is checked. A caller has
 * to take the result with GetOptions while the dialog still exists, because the controls are the
 * only place the values live until the destructor stores them.
 */
#include "ocr/makescanneddialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/settings/globalsettings.h"

namespace {

QLabel* RightLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

// One decimal is both shown and kept: the box rounds what setValue gets and clamps it to the
// range. In the 0 to 5 box a stored 1.26 comes up as 1.3 and a stored 7 as 5, and value() returns
// the adjusted number.
QDoubleSpinBox* DoubleBox(double low, double high, double step, QWidget* parent) {
    auto* box = new QDoubleSpinBox(parent);
    box->setRange(low, high);
    box->setSingleStep(step);
    box->setDecimals(1);
    return box;
}

}  // namespace

// Every control has the dialog or its group widget as parent, so Qt deletes them and the member
// pointers need no cleanup of their own.
MakeScannedDialog::MakeScannedDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("Convert to Scanned Pages"));
    resize(450, 275);
    setMinimumSize(0, 0);
    setMaximumSize(5000, 5000);
    auto* outer = new QVBoxLayout(this);
    auto* group = new QWidget(this);
    auto* grid = new QGridLayout(group);
    outer->addWidget(group);

    checkBox_skew = new QCheckBox(tr("Skew"), group);
    checkBox_skew->setObjectName(QStringLiteral("checkBox_skew"));
    doubleSpinBox_angle = DoubleBox(-30, 30, 0.1, group);
    doubleSpinBox_angle->setObjectName(QStringLiteral("doubleSpinBox_angle"));
    checkBox_whiteGaussianNoise = new QCheckBox(tr("Add White Gaussian Noise"), group);
    checkBox_whiteGaussianNoise->setObjectName(QStringLiteral("checkBox_whiteGaussianNoise"));
    spinBox_noiseStrength = new QSpinBox(group);
    spinBox_noiseStrength->setObjectName(QStringLiteral("spinBox_noiseStrength"));
    spinBox_noiseStrength->setRange(0, 256);
    checkBox_contrast = new QCheckBox(tr("Add contrast"), group);
    checkBox_contrast->setObjectName(QStringLiteral("checkBox_contrast"));
    doubleSpinBox_contrast = DoubleBox(0, 5, 0.1, group);
    doubleSpinBox_contrast->setObjectName(QStringLiteral("doubleSpinBox_contrast"));
    checkBox_brightness = new QCheckBox(tr("Add brightness"), group);
    checkBox_brightness->setObjectName(QStringLiteral("checkBox_brightness"));
    doubleSpinBox_brightness = DoubleBox(-1, 1, 0.1, group);
    doubleSpinBox_brightness->setObjectName(QStringLiteral("doubleSpinBox_brightness"));
    spinBox_dpi = new QSpinBox(group);
    spinBox_dpi->setObjectName(QStringLiteral("spinBox_dpi"));
    // A stored resolution outside 72 to 600 is clamped on loading, and the clamped number is what
    // the destructor writes back.
    spinBox_dpi->setRange(72, 600);

    // Each row: its check box (none for the resolution), a right-aligned label and the field.
    const struct {
        QCheckBox* box;
        QString label;
        QWidget* field;
    } rows[] = {{checkBox_skew, tr("Angle"), doubleSpinBox_angle},
                {checkBox_whiteGaussianNoise, tr("Strength"), spinBox_noiseStrength},
                {checkBox_contrast, tr("Contrast"), doubleSpinBox_contrast},
                {checkBox_brightness, tr("Brightness"), doubleSpinBox_brightness},
                {nullptr, tr("DPI"), spinBox_dpi}};
    int row = 0;
    for (const auto& entry : rows) {
        // The DPI row has no box: its first column stays empty and its field is never disabled,
        // since a resolution is needed whichever effects are chosen.
        if (entry.box)
            grid->addWidget(entry.box, row, 0);
        grid->addWidget(RightLabel(entry.label, group), row, 1);
        grid->addWidget(entry.field, row, 2);
        ++row;
    }
    label_storage = new QLabel(this);
    label_storage->setObjectName(QStringLiteral("label_storage"));
    outer->addWidget(label_storage);
    outer->addStretch(1);

    buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::RestoreDefaults,
                                     this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    outer->addWidget(buttonBox);
    connect(buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);

    GlobalSettings* s = GlobalSettings::Instance();
    // Loading comes after the ranges are set, so that setValue clamps against the final limits,
    // and before the state and value signals are connected, so that no slot runs on half-loaded
    // controls.
    checkBox_skew->setChecked(GlobalSettings::GetMakeScannedSkew(s));
    doubleSpinBox_angle->setValue(GlobalSettings::GetMakeScannedSkewAngle(s));
    checkBox_whiteGaussianNoise->setChecked(GlobalSettings::GetMakeScannedAddNoise(s));
    spinBox_noiseStrength->setValue(GlobalSettings::GetMakeScannedNoiseStrength(s));
    checkBox_contrast->setChecked(GlobalSettings::GetMakeScannedChangeContrast(s));
    doubleSpinBox_contrast->setValue(GlobalSettings::GetMakeScannedContrastFactor(s));
    checkBox_brightness->setChecked(GlobalSettings::GetMakeScannedChangeBrightness(s));
    doubleSpinBox_brightness->setValue(GlobalSettings::GetMakeScannedBrightnessFactor(s));
    spinBox_dpi->setValue(GlobalSettings::GetMakeScannedDPI(s));
    // The slots that normally do this are not connected yet, and a box whose stored state is
    // unchecked would emit no change anyway, so the first enabled state is set by hand.
    doubleSpinBox_angle->setEnabled(checkBox_skew->isChecked());
    spinBox_noiseStrength->setEnabled(checkBox_whiteGaussianNoise->isChecked());
    doubleSpinBox_contrast->setEnabled(checkBox_contrast->isChecked());
    doubleSpinBox_brightness->setEnabled(checkBox_brightness->isChecked());

    // Each arg call fills the lowest-numbered marker left, so the quality goes to %1 and the
    // resolution to %2 although %2 comes first in the text. A translation may reorder the markers
    // but must keep their numbers.
    auto describe = [this](int dpi) {
        label_storage->setText(tr("Pages are stored at %2 dpi as JPEG images (quality %1),\n"
                                  "in greyscale where a page has no colour.")
                                   .arg(kMakeScannedJpegQuality)
                                   .arg(dpi));
    };
    // Wide enough for every resolution the field takes.
    describe(spinBox_dpi->maximum());
    // The size hint follows the current text, so the width has to be taken between the two
    // describe calls: the first puts in 600, the second puts back the chosen value.
    label_storage->setMinimumWidth(label_storage->sizeHint().width());
    describe(spinBox_dpi->value());
    connect(spinBox_dpi, qOverload<int>(&QSpinBox::valueChanged), this, describe);
    connect(checkBox_skew, &QCheckBox::stateChanged, this, &MakeScannedDialog::on_checkBox_skew_stateChanged);
    connect(checkBox_whiteGaussianNoise, &QCheckBox::stateChanged, this,
            &MakeScannedDialog::on_checkBox_whiteGaussianNoise_stateChanged);
    connect(checkBox_contrast, &QCheckBox::stateChanged, this, &MakeScannedDialog::on_checkBox_contrast_stateChanged);
    connect(checkBox_brightness, &QCheckBox::stateChanged, this,
            &MakeScannedDialog::on_checkBox_brightness_stateChanged);
    // The clicked signal comes for OK and Cancel too, which is why the slot checks the button's
    // role. Restore Defaults emits neither accepted nor rejected, so the dialog stays open after
    // it.
    connect(buttonBox, &QDialogButtonBox::clicked, this, &MakeScannedDialog::ResetToDefaults);
}

// The controls can still be read here because the child widgets are deleted later, by the base
// class destructor. Values of disabled fields are stored as well, so an angle survives while skew
// is off.
MakeScannedDialog::~MakeScannedDialog() {
    GlobalSettings* s = GlobalSettings::Instance();
    GlobalSettings::SetMakeScannedSkew(s, checkBox_skew->isChecked());
    GlobalSettings::SetMakeScannedSkewAngle(s, doubleSpinBox_angle->value());
    GlobalSettings::SetMakeScannedAddNoise(s, checkBox_whiteGaussianNoise->isChecked());
    GlobalSettings::SetMakeScannedNoiseStrength(s, spinBox_noiseStrength->value());
    GlobalSettings::SetMakeScannedChangeContrast(s, checkBox_contrast->isChecked());
    GlobalSettings::SetMakeScannedContrastFactor(s, doubleSpinBox_contrast->value());
    GlobalSettings::SetMakeScannedChangeBrightness(s, checkBox_brightness->isChecked());
    GlobalSettings::SetMakeScannedBrightnessFactor(s, doubleSpinBox_brightness->value());
    GlobalSettings::SetMakeScannedDPI(s, spinBox_dpi->value());
}

// Amounts are copied even when their effect is off; the noise, contrast, brightness and skew flags
// tell whether an amount counts.
void MakeScannedDialog::GetOptions(MakeScannedOptions& options) const {
    options.noise = checkBox_whiteGaussianNoise->isChecked();
    options.noiseMean = 0;
    options.noiseStrength = spinBox_noiseStrength->value();
    options.contrast = checkBox_contrast->isChecked();
    options.contrastFactor = doubleSpinBox_contrast->value();
    options.brightness = checkBox_brightness->isChecked();
    // The field runs from -1 to 1 and the option takes hundredths: 0.2 becomes about 20, and the
    // ends become -100 and 100.
    options.brightnessAmount = doubleSpinBox_brightness->value() * 100.0;
    options.skew = checkBox_skew->isChecked();
    options.skewAngle = doubleSpinBox_angle->value();
    options.resolution = spinBox_dpi->value();
}

// The state is a Qt::CheckState, where only Unchecked is 0. The three slots below work the same
// way for their own fields.
void MakeScannedDialog::on_checkBox_skew_stateChanged(int state) {
    doubleSpinBox_angle->setEnabled(state != 0);
}

void MakeScannedDialog::on_checkBox_whiteGaussianNoise_stateChanged(int state) {
    spinBox_noiseStrength->setEnabled(state != 0);
}

void MakeScannedDialog::on_checkBox_contrast_stateChanged(int state) {
    doubleSpinBox_contrast->setEnabled(state != 0);
}

void MakeScannedDialog::on_checkBox_brightness_stateChanged(int state) {
    doubleSpinBox_brightness->setEnabled(state != 0);
}

// Works through the connected signals: setting the resolution to 300 rewrites the storage text,
// and unchecking a box disables its field. The settings are not touched here, but the destructor
// stores these values even if Cancel follows.
void MakeScannedDialog::ResetToDefaults(QAbstractButton* button) {
    if (buttonBox->buttonRole(button) != QDialogButtonBox::ResetRole)
        return;
    doubleSpinBox_angle->setValue(0.5);
    doubleSpinBox_brightness->setValue(0.2);
    doubleSpinBox_contrast->setValue(1.2);
    spinBox_noiseStrength->setValue(40);
    spinBox_dpi->setValue(300);
    checkBox_skew->setChecked(false);
    checkBox_whiteGaussianNoise->setChecked(false);
    checkBox_contrast->setChecked(false);
    checkBox_brightness->setChecked(false);
}
