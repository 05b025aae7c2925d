/*
 * Shows the options of an optimised save, starting from the stored settings, and hands the user's
 * choice back to the caller. The constructor builds and connects the widgets and ends with
 * ApplySettings, which copies SaveOptimizedOptions::Stored() into them. Chosen() is the way back:
 * it reads the widgets into one SaveOptimizedOptions, which pb_ok stores and GetOptions turns into
 * image options. Ask builds the dialog, sets the layer state, runs it and copies the result out
 * only after OK.
 */
#include "pages/saveoptimizeddialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// The range has to be set before the callers' setValue: QSpinBox clamps to its range, 0 to 99 by
// default, so a DPI of 150 would end up as 99.
QSpinBox* SpinBox(const char* name, int low, int high, QWidget* parent) {
    auto* box = new QSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setRange(low, high);
    return box;
}

}  // namespace

SaveOptimizedDialog::SaveOptimizedDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("SaveOptimizedDialog"));
    setWindowTitle(tr("Save Optimized As..."));
    resize(618, 562);
    auto* outer = new QVBoxLayout(this);
    groupBox_ = new QGroupBox(this);
    groupBox_->setObjectName(QStringLiteral("groupBox"));
    auto* column = new QVBoxLayout(groupBox_);
    auto check = [this](const char* name, const QString& text) {
        auto* box = new QCheckBox(text, groupBox_);
        box->setObjectName(QLatin1String(name));
        return box;
    };
    ch_IsDelUnused_ = check("ch_IsDelUnused", tr("Remove unused elements"));
    ch_IsDelUnused_->setChecked(true);
    ch_IsFlatten_ = check("ch_IsFlatten", tr("Flatten form fields"));
    ch_IsDelLayers_ = check("ch_IsDelLayers", tr("Merge all layers"));
    ch_IsPDFA_ = check("ch_IsPDFA", tr("PDF/A Compatible"));
    for (QCheckBox* box : {ch_IsDelUnused_, ch_IsFlatten_, ch_IsDelLayers_, ch_IsPDFA_})
        column->addWidget(box);

    groupBox_toGrayscale_ = new QGroupBox(tr("Convert document to grayscale"), groupBox_);
    groupBox_toGrayscale_->setObjectName(QStringLiteral("groupBox_toGrayscale"));
    // setCheckable(true) leaves a QGroupBox checked, so this group is switched off explicitly; the
    // two image groups below stay on until ApplySettings sets them.
    groupBox_toGrayscale_->setCheckable(true);
    groupBox_toGrayscale_->setChecked(false);
    auto* grayLayout = new QVBoxLayout(groupBox_toGrayscale_);
    radioButton_grayscale_ = new QRadioButton(tr("Shades of gray with alpha channel"), groupBox_toGrayscale_);
    radioButton_grayscale_->setObjectName(QStringLiteral("radioButton_grayscale"));
    radioButton_blackandwhite_ = new QRadioButton(tr("Black and white"), groupBox_toGrayscale_);
    radioButton_blackandwhite_->setObjectName(QStringLiteral("radioButton_blackandwhite"));
    grayLayout->addWidget(radioButton_grayscale_);
    grayLayout->addWidget(radioButton_blackandwhite_);
    column->addWidget(groupBox_toGrayscale_);

    groupBox_color_ = new QGroupBox(tr("Color and Grayscale Images"), groupBox_);
    groupBox_color_->setObjectName(QStringLiteral("groupBox_color"));
    groupBox_color_->setCheckable(true);
    auto* colorGrid = new QGridLayout(groupBox_color_);
    spinBox_dpi_ = SpinBox("spinBox_dpi", 9, 2400, groupBox_color_);
    spinBox_dpi_->setValue(150);
    colorGrid->addWidget(new QLabel(tr("DPI"), groupBox_color_), 0, 0);
    colorGrid->addWidget(spinBox_dpi_, 0, 1);
    cb_colorImages_ = new QComboBox(groupBox_color_);
    cb_colorImages_->setObjectName(QStringLiteral("cb_colorImages"));
    // The item order is the stored format number: ZIP is 0 and JPEG 1, as
    // cb_colorImages_currentIndexChanged tests them. Moving an item would change the meaning of
    // stored settings; the same goes for the black and white formats below.
    cb_colorImages_->addItems({tr("ZIP"), tr("JPEG")});
    cb_Lossless_ = new QCheckBox(tr("Lossless"), groupBox_color_);
    cb_Lossless_->setObjectName(QStringLiteral("cb_Lossless"));
    colorGrid->addWidget(new QLabel(tr("Compression"), groupBox_color_), 1, 0);
    colorGrid->addWidget(cb_colorImages_, 1, 1);
    colorGrid->addWidget(cb_Lossless_, 1, 2);
    label_10_ = new QLabel(tr("JPEG Quality"), groupBox_color_);
    sp_do_jpeg_level_ = SpinBox("sp_do_jpeg_level", 1, 100, groupBox_color_);
    sp_do_jpeg_level_->setValue(80);
    colorGrid->addWidget(label_10_, 2, 0);
    colorGrid->addWidget(sp_do_jpeg_level_, 2, 1);
    column->addWidget(groupBox_color_);

    groupBox_m_ = new QGroupBox(tr("Black and White Images"), groupBox_);
    groupBox_m_->setObjectName(QStringLiteral("groupBox_m"));
    groupBox_m_->setCheckable(true);
    auto* monoGrid = new QGridLayout(groupBox_m_);
    spinBox_dpi_m_ = SpinBox("spinBox_dpi_m", 9, 2400, groupBox_m_);
    spinBox_dpi_m_->setValue(300);
    monoGrid->addWidget(new QLabel(tr("DPI"), groupBox_m_), 0, 0);
    monoGrid->addWidget(spinBox_dpi_m_, 0, 1);
    cb_monochromeImages_ = new QComboBox(groupBox_m_);
    cb_monochromeImages_->setObjectName(QStringLiteral("cb_monochromeImages"));
    cb_monochromeImages_->addItems({tr("ZIP"), tr("CCITT Group 4"), tr("JBIG2")});
    monoGrid->addWidget(new QLabel(tr("Compression"), groupBox_m_), 1, 0);
    monoGrid->addWidget(cb_monochromeImages_, 1, 1);
    column->addWidget(groupBox_m_);
    outer->addWidget(groupBox_);

    buttonBox_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttonBox_->setObjectName(QStringLiteral("buttonBox"));
    outer->addWidget(buttonBox_);

    connect(cb_colorImages_, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &SaveOptimizedDialog::cb_colorImages_currentIndexChanged);
    // OK goes through pb_ok rather than straight to accept(), so that the settings are stored;
    // Cancel leaves them as they were.
    connect(buttonBox_, &QDialogButtonBox::accepted, this, &SaveOptimizedDialog::pb_ok);
    connect(buttonBox_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(groupBox_toGrayscale_, &QGroupBox::toggled, this,
            &SaveOptimizedDialog::on_groupBox_toGrayscale_toggled);
    ApplySettings();
}

SaveOptimizedDialog::~SaveOptimizedDialog() = default;

void SaveOptimizedDialog::ApplySettings() {
    const SaveOptimizedOptions stored = SaveOptimizedOptions::Stored();
    // The spin boxes clamp stored numbers that are out of range: a JPEG quality of 0 shows as 1, a
    // DPI of 5000 as 2400.
    sp_do_jpeg_level_->setValue(stored.jpegQuality);
    spinBox_dpi_->setValue(stored.colourDpi);
    spinBox_dpi_m_->setValue(stored.monoDpi);
    ch_IsFlatten_->setChecked(stored.flattenFields);
    ch_IsPDFA_->setChecked(stored.pdfA);
    ch_IsDelUnused_->setChecked(stored.removeUnused);
    // The signal is held back because the slot is called directly further down. That call is
    // needed anyway: a stored 0 equals the index the combo box already has, so no signal would
    // come and the JPEG quality row would stay visible.
    cb_colorImages_->blockSignals(true);
    cb_colorImages_->setCurrentIndex(stored.colourFormat);
    cb_colorImages_->blockSignals(false);
    cb_monochromeImages_->setCurrentIndex(stored.monoFormat);
    cb_Lossless_->setChecked(stored.lossless);
    groupBox_color_->setChecked(stored.colourImages);
    groupBox_m_->setChecked(stored.monoImages);
    // Passes the stored number, not the combo box's index: a value without an item, such as 2,
    // leaves the index at -1, and both lead to the Lossless box.
    cb_colorImages_currentIndexChanged(stored.colourFormat);
    // Above 110 dpi the minimum size grows in proportion: at 144 dpi, 618 x 562 becomes about 809
    // x 736.
    if (logicalDpiX() > 110)
        setMinimumSize(size() * logicalDpiX() / 110);
    groupBox_toGrayscale_->setChecked(stored.grayscale);
    // toggled is emitted only on a change, and the group starts unchecked, so a stored false would
    // not reach the slot by itself.
    on_groupBox_toGrayscale_toggled(stored.grayscale);
    if (stored.blackAndWhite)
        radioButton_blackandwhite_->setChecked(true);
    else
        radioButton_grayscale_->setChecked(true);
}

void SaveOptimizedDialog::cb_colorImages_currentIndexChanged(int i) {
    // ZIP needs no quality; JPEG has one; a stored format of neither kind offers Lossless.
    label_10_->setVisible(i == 1);
    // Hiding does not reset a value: Chosen() still reads the quality and Lossless boxes while
    // they are out of sight.
    sp_do_jpeg_level_->setVisible(i == 1);
    cb_Lossless_->setVisible(i != 0 && i != 1);
}

void SaveOptimizedDialog::on_groupBox_toGrayscale_toggled(bool checked) {
    radioButton_grayscale_->setEnabled(checked);
    radioButton_blackandwhite_->setEnabled(checked);
}

void SaveOptimizedDialog::pb_ok() {
    Chosen().Store();
    accept();
}

void SaveOptimizedDialog::SetLayersAvailable(bool hasLayers) {
    // The tick is removed as well as the box disabled, because IsMergeLayers and Chosen look only
    // at the tick. With layers the tick is left as it is.
    if (!hasLayers)
        ch_IsDelLayers_->setChecked(false);
    ch_IsDelLayers_->setEnabled(hasLayers);
}

// A plain snapshot that does not weigh options against each other: blackAndWhite can be true while
// grayscale is false, since the radio button keeps its state in a group that is off.
SaveOptimizedOptions SaveOptimizedDialog::Chosen() const {
    SaveOptimizedOptions o;
    o.jpegQuality = sp_do_jpeg_level_->value();
    o.colourDpi = spinBox_dpi_->value();
    o.monoDpi = spinBox_dpi_m_->value();
    o.flattenFields = ch_IsFlatten_->isChecked();
    o.pdfA = ch_IsPDFA_->isChecked();
    o.removeUnused = ch_IsDelUnused_->isChecked();
    o.mergeLayers = ch_IsDelLayers_->isChecked();
    o.colourFormat = cb_colorImages_->currentIndex();
    o.monoFormat = cb_monochromeImages_->currentIndex();
    o.lossless = cb_Lossless_->isChecked();
    o.colourImages = groupBox_color_->isChecked();
    o.monoImages = groupBox_m_->isChecked();
    o.grayscale = groupBox_toGrayscale_->isChecked();
    o.blackAndWhite = radioButton_blackandwhite_->isChecked();
    return o;
}

// Overwrites the whole of options; nothing the caller had put there survives.
void SaveOptimizedDialog::GetOptions(OptimizeOptions& options) const {
    options = Chosen().Images();
}

bool SaveOptimizedDialog::IsFlattenFields() const {
    return ch_IsFlatten_->isChecked();
}

bool SaveOptimizedDialog::IsPdfA() const {
    return ch_IsPDFA_->isChecked();
}

bool SaveOptimizedDialog::IsMergeLayers() const {
    return ch_IsDelLayers_->isChecked();
}

bool SaveOptimizedDialog::IsRemoveUnused() const {
    return ch_IsDelUnused_->isChecked();
}

// choice is written only after OK, so on Cancel the caller's values stay untouched. The widgets
// can still be read after exec(), because the dialog lives on the stack until this function
// returns.
bool SaveOptimizedDialog::Ask(QWidget* parent, bool hasLayers, MainWindow::SaveOptimizedChoice& choice) {
    SaveOptimizedDialog dialog(parent);
    dialog.SetLayersAvailable(hasLayers);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    choice.flattenFields = dialog.IsFlattenFields();
    choice.mergeLayers = dialog.IsMergeLayers();
    choice.removeUnused = dialog.IsRemoveUnused();
    choice.pdfA = dialog.IsPdfA();
    dialog.GetOptions(choice.images);
    return true;
}
