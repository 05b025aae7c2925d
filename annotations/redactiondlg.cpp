/*
 * Builds the panel for the look of applied redactions and moves its values between the widgets and
 * the global settings. The constructor only creates and wires the widgets; SetFontList fills the
 * fonts and loads the stored values, and SaveSettings writes them back. Some widgets steer others
 * through their toggled signals: automatic size drives the size box, and the three alignment
 * buttons switch each other off under the updating_ flag. RunDialog runs the whole sequence inside
 * a modal dialog.
 */
#include "annotations/redactiondlg.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/fonts/fontpickers.h"
#include "app/settings/globalsettings.h"
#include "app/theme/iconmakers.h"
#include "app/theme/thememanager.h"
#include "app/widgets/qtcolorcombobox.h"
#include "app/widgets/valuespinbox.h"

namespace {

QtColorComboBox* ColorBox(QWidget* parent, const char* name) {
    auto* box = new QtColorComboBox(parent);
    box->setObjectName(QLatin1String(name));
    box->AddStandardColors(false);
    box->SetColorDialogEnabled(true);
    return box;
}

}  // namespace

// Saving a panel that was never loaded would overwrite the stored settings with the starting
// values given here, so SetFontList or LoadSettings has to come before SaveSettings.
RedactionDlg::RedactionDlg(QWidget* parent) : QWidget(parent) {
    resize(591, 558);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* group = new QGroupBox(this);
    group->setObjectName(QStringLiteral("groupBox_redaction"));
    auto* groupLayout = new QGridLayout(group);
    auto* fillLabel = new QLabel(tr("Redacted Area Fill Color"), group);
    fillLabel->setObjectName(QStringLiteral("label_40"));
    fillColor_ = ColorBox(group, "comboBox_fill_color");
    groupLayout->addWidget(fillLabel, 0, 0);
    groupLayout->addWidget(fillColor_, 0, 1);

    // Being checkable, this group disables its children while it is unchecked. The fill colour
    // sits outside it and stays editable when no overlay text is wanted.
    overlay_ = new QGroupBox(tr("Use Overlay Text"), group);
    overlay_->setObjectName(QStringLiteral("groupBox_text"));
    overlay_->setFlat(true);
    overlay_->setCheckable(true);
    auto* grid = new QGridLayout(overlay_);
    auto* fontLabel = new QLabel(tr("Font"), overlay_);
    fontLabel->setObjectName(QStringLiteral("label_41"));
    font_ = new QtFontComboBox(overlay_);
    font_->setObjectName(QStringLiteral("comboBox_font"));
    grid->addWidget(fontLabel, 0, 0);
    grid->addWidget(font_, 0, 1, 1, 4);
    auto* sizeLabel = new QLabel(tr("Size"), overlay_);
    sizeLabel->setObjectName(QStringLiteral("label_42"));
    size_ = new FontSizeSpinBox(overlay_);
    size_->setObjectName(QStringLiteral("doubleSpinBox_font_size"));
    size_->setValue(12);
    autoSize_ = new QCheckBox(tr("Auto-size text"), overlay_);
    autoSize_->setObjectName(QStringLiteral("checkBox_autosize_font"));
    grid->addWidget(sizeLabel, 1, 0);
    grid->addWidget(size_, 1, 1);
    grid->addWidget(autoSize_, 1, 2);
    auto* colorLabel = new QLabel(tr("Color"), overlay_);
    colorLabel->setObjectName(QStringLiteral("label_43"));
    textColor_ = ColorBox(overlay_, "comboBox_text_color");
    grid->addWidget(colorLabel, 2, 0);
    grid->addWidget(textColor_, 2, 1);
    auto* alignRow = new QHBoxLayout;
    left_ = AlignButton("toolButton_align_left", QStringLiteral("format-justify-left"));
    center_ = AlignButton("toolButton_align_center", QStringLiteral("format-justify-center"));
    right_ = AlignButton("toolButton_align_right", QStringLiteral("format-justify-right"));
    alignRow->addWidget(left_);
    alignRow->addWidget(center_);
    alignRow->addWidget(right_);
    alignRow->addStretch(1);
    grid->addLayout(alignRow, 3, 0, 1, 5);
    repeat_ = new QCheckBox(tr("Repeat Overlay Text"), overlay_);
    repeat_->setObjectName(QStringLiteral("checkBox_repeat_text"));
    grid->addWidget(repeat_, 4, 0, 1, 5);
    auto* textGroup = new QGroupBox(tr("Text"), overlay_);
    textGroup->setObjectName(QStringLiteral("groupBox_3"));
    auto* textLayout = new QVBoxLayout(textGroup);
    text_ = new QLineEdit(textGroup);
    text_->setObjectName(QStringLiteral("lineEdit_text"));
    textLayout->addWidget(text_);
    grid->addWidget(textGroup, 5, 0, 1, 5);
    // Redaction codes are not offered; the group stays hidden.
    codes_ = new QGroupBox(tr("Redaction Code"), overlay_);
    codes_->setObjectName(QStringLiteral("groupBox_codes"));
    codes_->hide();
    grid->addWidget(codes_, 6, 0, 1, 5);
    groupLayout->addWidget(overlay_, 1, 0, 1, 2);
    outer->addWidget(group);
    outer->addStretch(1);

    connect(autoSize_, &QCheckBox::toggled, this, &RedactionDlg::checkBox_autosize_font);
    connect(left_, &QToolButton::toggled, this, &RedactionDlg::toolButton_align_left);
    connect(center_, &QToolButton::toggled, this, &RedactionDlg::toolButton_align_center);
    connect(right_, &QToolButton::toggled, this, &RedactionDlg::toolButton_align_right);
}

RedactionDlg::~RedactionDlg() = default;

QToolButton* RedactionDlg::AlignButton(const char* name, const QString& icon) {
    auto* button = new QToolButton(this);
    button->setObjectName(QLatin1String(name));
    button->setCheckable(true);
    if (QSharedPointer<ThemeManager> theme = ThemeManager::Instance())
        theme->SetIcon(button, ThemeManagerUtils::MakeFormatTextIcon(icon));
    else
        button->setIcon(QIcon::fromTheme(icon));
    return button;
}

// The fonts go in before the settings are loaded, because the stored font name can only be
// selected once its entry is in the box.
void RedactionDlg::SetFontList(const QList<sys_font_list_t>* fonts) {
    FillFontComboBox(font_, fonts, false);
    LoadSettings();
}

void RedactionDlg::LoadSettings() {
    GlobalSettings* s = GlobalSettings::Instance();
    fillColor_->SetCurrentColor(GlobalSettings::GetRedactedAreaFillColor(s));
    textColor_->SetCurrentColor(GlobalSettings::GetRedactedFontColor(s));
    overlay_->setChecked(GlobalSettings::GetRedactedOverlayText(s));
    SelectComboItemByText(font_, GlobalSettings::GetRedactedFontName(s));
    size_->setValue(GlobalSettings::GetRedactedFontSize(s));
    text_->setText(GlobalSettings::GetRedactedText(s));
    // Must follow the stored size: ticking the box fires checkBox_autosize_font, which replaces
    // the size and locks its box. On a new panel the box starts unticked, so a stored false
    // changes nothing, fires nothing and leaves a stored size of 18 in place.
    autoSize_->setChecked(GlobalSettings::GetRedactedAutoSizeFont(s));
    repeat_->setChecked(GlobalSettings::GetRedactedRepeatText(s));
    // A button that turns on switches off the others through KeepOnly, so if the settings hold
    // several as true the last one wins: left and right both true end with right alone.
    left_->setChecked(GlobalSettings::GetRedactedAlignLeft(s));
    center_->setChecked(GlobalSettings::GetRedactedAlignCenter(s));
    right_->setChecked(GlobalSettings::GetRedactedAlignRight(s));
}

// Every value is written, even with the overlay off, so its words and font are there when the user
// turns it on again. With automatic size on, the size stored is the one the slot put in the box,
// not the size chosen before.
void RedactionDlg::SaveSettings() {
    GlobalSettings* s = GlobalSettings::Instance();
    GlobalSettings::SetRedactedAreaFillColor(s, fillColor_->CurrentColor());
    GlobalSettings::SetRedactedFontColor(s, textColor_->CurrentColor());
    GlobalSettings::SetRedactedFontName(s, font_->currentText());
    GlobalSettings::SetRedactedFontSize(s, size_->value());
    GlobalSettings::SetRedactedText(s, text_->text());
    GlobalSettings::SetRedactedOverlayText(s, overlay_->isChecked());
    GlobalSettings::SetRedactedAutoSizeFont(s, autoSize_->isChecked());
    GlobalSettings::SetRedactedRepeatText(s, repeat_->isChecked());
    GlobalSettings::SetRedactedAlignLeft(s, left_->isChecked());
    GlobalSettings::SetRedactedAlignCenter(s, center_->isChecked());
    GlobalSettings::SetRedactedAlignRight(s, right_->isChecked());
}

// Ticking loses the size chosen before: 18 becomes 0 when ticked and 12, not 18, when unticked
// again.
void RedactionDlg::checkBox_autosize_font(bool on) {
    // The box's lowest value shows "Auto".
    size_->setValue(on ? 0 : 12);
    size_->setEnabled(!on);
}

// setChecked(false) fires the other button's toggled signal at once, which leads back here. With
// center on and left clicked, KeepOnly(left_) unchecks center, whose slot calls KeepOnly(center_);
// updating_ makes that inner call return, as it would otherwise uncheck left.
void RedactionDlg::KeepOnly(QToolButton* kept) {
    if (updating_)
        return;
    updating_ = true;
    for (QToolButton* button : {left_, center_, right_})
        if (button != kept)
            button->setChecked(false);
    updating_ = false;
}

// The state is ignored, so clicking the checked button turns it off and leaves none on: at most
// one alignment is checked, but not always one.
void RedactionDlg::toolButton_align_left(bool) {
    KeepOnly(left_);
}

void RedactionDlg::toolButton_align_center(bool) {
    KeepOnly(center_);
}

void RedactionDlg::toolButton_align_right(bool) {
    KeepOnly(right_);
}

void RedactionDlg::showEvent(QShowEvent* event) {
    // Room after the titles of the checkable groups, which some styles draw tight; once, so
    // the titles do not grow with every showing.
    for (QGroupBox* box : {overlay_, codes_})
        if (!box->title().endsWith(QLatin1String("  ")))
            box->setTitle(box->title() + QStringLiteral("  "));
    QWidget::showEvent(event);
}

// Returns true only when the settings were written; Cancel, Escape and closing the window return
// false and discard the edits with the panel.
bool RedactionDlg::RunDialog(QWidget* parent, const QList<sys_font_list_t>* fonts) {
    QDialog dialog(parent);
    dialog.setWindowTitle(tr("Redaction Properties"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* panel = new RedactionDlg(&dialog);
    panel->SetFontList(fonts);
    layout->addWidget(panel);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The panel still exists here although the dialog has closed; it is destroyed with the dialog
    // on return, so this is the last chance to read it.
    panel->SaveSettings();
    return true;
}
