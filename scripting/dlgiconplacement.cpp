/*
 * Lets the user choose when and how a button's icon is scaled and where it sits, with a live
 * preview of the position. SetIconFit loads an existing dictionary into the controls, and
 * GetIconFit builds a fresh one from them, so the controls themselves hold the state in between.
 * Slider moves pass through ChangedSlider, which updates the preview and the text label together.
 * Changes in the two combos pass through UpdateEnabledStates, which greys out settings that have
 * no effect for the chosen combination.
 */
#include "scripting/dlgiconplacement.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSlider>

#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"

namespace {

// Item order of the scale combo and the names written for them.
enum ScaleItem { ScaleAlways = 0, ScaleNever, ScaleTooBig, ScaleTooSmall };
// Indexed by ScaleItem, so this array, the enum and the items added to the scale combo must keep
// the same order.
const char* const kScaleNames[] = {"A", "N", "B", "S"};

// The values are combo indexes and must match the order in which the constructor adds the two
// items.
enum ProportionItem { Proportionally = 0, NonProportionally };

}  // namespace

IconPreview::IconPreview(QWidget* parent) : QWidget(parent) {}

// Exact comparison of doubles is enough here, because ChangedSlider passes whole slider values. An
// unchanged position returns before update(), so it causes no repaint.
bool IconPreview::SetPosition(double horizontal, double vertical) {
    if (horizontal == horizontal_ && vertical == vertical_)
        return false;
    horizontal_ = horizontal;
    vertical_ = vertical;
    update();
    return true;
}

// The box is half the widget in each direction, which leaves the other half as free travel. A
// percentage therefore scales half the width: in a widget 200 wide, 50 gives a left edge of 200 *
// 0.5 * 50 / 100 = 50, and 100 gives 100, where the box touches the right edge.
QRect IconPreview::IconBox() const {
    const int left = int(width() * 0.5 * horizontal_ / 100);
    const int top = int(height() * 0.5 * vertical_ / 100);
    return QRect(left, top, width() / 2, height() / 2);
}

void IconPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), Qt::white);
    const QRect box = IconBox();
    painter.fillRect(box, Qt::gray);
    painter.setPen(Qt::black);
    painter.drawText(box, Qt::AlignCenter, tr("Icon"));
}

DlgIconPlacement::DlgIconPlacement(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("DlgIconPlacement"));
    setWindowTitle(tr("Icon Placement"));
    resize(495, 440);
    auto* grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));

    auto* label = new QLabel(tr("When to scale:"), this);
    label->setObjectName(QStringLiteral("label"));
    scale_ = new QComboBox(this);
    scale_->setObjectName(QStringLiteral("comboBox_scale"));
    // With the first item of both combos current and the check box clear, the dialog starts at
    // always, proportionally, not fitted. SetIconFit leaves these in place where an entry is
    // absent.
    scale_->addItems({tr("Always"), tr("Never"), tr("Icon is too big"), tr("Icon is too small")});
    grid->addWidget(label, 0, 0);
    grid->addWidget(scale_, 0, 1);

    auto* label2 = new QLabel(tr("Scale:"), this);
    label2->setObjectName(QStringLiteral("label_2"));
    proportionally_ = new QComboBox(this);
    proportionally_->setObjectName(QStringLiteral("comboBox_proportionally"));
    proportionally_->addItems({tr("Proportionally"), tr("Non-Proportionally")});
    grid->addWidget(label2, 1, 0);
    grid->addWidget(proportionally_, 1, 1);

    fit_ = new QCheckBox(tr("Fit to bounds"), this);
    fit_->setObjectName(QStringLiteral("checkBox_fit"));
    grid->addWidget(fit_, 2, 0, 1, 2);

    positionPanel_ = new QWidget(this);
    positionPanel_->setObjectName(QStringLiteral("widget"));
    auto* position = new QGridLayout(positionPanel_);
    auto* buttonLabel = new QLabel(tr("Button"), positionPanel_);
    buttonLabel->setObjectName(QStringLiteral("label_3"));
    auto* frame = new QFrame(positionPanel_);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setFixedSize(195, 195);
    frame->setFrameShape(QFrame::StyledPanel);
    vertical_ = new QSlider(Qt::Vertical, positionPanel_);
    vertical_->setObjectName(QStringLiteral("verticalSlider"));
    // Percent steps; the dictionary stores the same positions as fractions from 0 to 1.
    vertical_->setRange(0, 100);
    vertical_->setValue(50);
    vertical_->setTickPosition(QSlider::TicksLeft);
    horizontal_ = new QSlider(Qt::Horizontal, positionPanel_);
    horizontal_->setObjectName(QStringLiteral("horizontalSlider"));
    horizontal_->setRange(0, 100);
    horizontal_->setValue(50);
    horizontal_->setTickPosition(QSlider::TicksAbove);
    value_ = new QLabel(QStringLiteral("100/100"), positionPanel_);
    value_->setObjectName(QStringLiteral("label_v"));
    position->addWidget(buttonLabel, 0, 0, Qt::AlignRight);
    position->addWidget(frame, 0, 1);
    position->addWidget(vertical_, 0, 2);
    // The sliders span the frame they place the icon in.
    horizontal_->setFixedWidth(frame->width());
    vertical_->setFixedHeight(frame->height());
    position->addWidget(horizontal_, 1, 1);
    position->addWidget(value_, 2, 2);
    grid->addWidget(positionPanel_, 3, 0, 1, 2);

    auto* note =
        new QLabel(tr("Use this dialog to change the way the icon is scaled to fit inside the button"), this);
    note->setObjectName(QStringLiteral("label_4"));
    note->setWordWrap(true);
    grid->addWidget(note, 4, 0, 1, 2);

    buttons_ =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Reset, this);
    buttons_->setObjectName(QStringLiteral("buttonBox"));
    grid->addWidget(buttons_, 5, 0, 1, 2);

    preview_ = new IconPreview(frame);
    preview_->setObjectName(QStringLiteral("IconPreview"));
    auto* frameLayout = new QGridLayout(frame);
    frameLayout->setSpacing(1);
    frameLayout->setContentsMargins(1, 1, 1, 1);
    frameLayout->addWidget(preview_);

    // Connected only after every control exists. ChangedSlider uses preview_, which is created
    // just above, so connecting before the earlier setValue(50) calls would let the slot run with
    // an unset pointer.
    connect(horizontal_, &QSlider::valueChanged, this, &DlgIconPlacement::ChangedSlider);
    connect(vertical_, &QSlider::valueChanged, this, &DlgIconPlacement::ChangedSlider);
    connect(proportionally_, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &DlgIconPlacement::comboBox_proportionally);
    connect(scale_, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &DlgIconPlacement::comboBox_scale);
    connect(fit_, &QCheckBox::toggled, this, &DlgIconPlacement::checkBox_fit);
    // clicked is emitted for OK and Cancel too, so the slot has to pick out Reset itself. Reset
    // emits neither accepted nor rejected, and the dialog stays open.
    connect(buttons_, &QDialogButtonBox::clicked, this, &DlgIconPlacement::buttonBox_reset);
    connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

DlgIconPlacement::~DlgIconPlacement() = default;

// Changing a control here emits its signal, so the preview, label and enabled states follow
// without an explicit refresh. Load into a new dialog: absent entries leave most controls as they
// are, not set back to a default.
void DlgIconPlacement::SetIconFit(const CPDF_Dictionary* iconFit) {
    if (!iconFit)
        return;
    if (iconFit->GetBooleanBy("FB", false))
        fit_->setChecked(true);
    // Any name other than "A", including a missing one, selects proportional scaling.
    proportionally_->setCurrentIndex(iconFit->GetNameBy("S") == "A" ? NonProportionally : Proportionally);
    // "A" or an unknown name matches no branch and leaves the combo at its current item.
    const CFX_ByteString when = iconFit->GetNameBy("SW");
    if (when == "N")
        scale_->setCurrentIndex(ScaleNever);
    else if (when == "B")
        scale_->setCurrentIndex(ScaleTooBig);
    else if (when == "S")
        scale_->setCurrentIndex(ScaleTooSmall);
    // Horizontal comes first, then vertical. An array with fewer than two elements is ignored as a
    // whole. Rounding matters because 0.29 stored as a float times 100 falls just under 29, and
    // plain truncation would give 28.
    if (const CPDF_Array* at = iconFit->GetArrayBy("A"); at && at->GetCount() >= 2) {
        // The sliders clamp to their range, so out-of-range positions end at the edges.
        horizontal_->setValue(qRound(double(at->GetNumberAt(0)) * 100));
        vertical_->setValue(qRound(double(at->GetNumberAt(1)) * 100));
    }
}

// Writes all four entries even when they equal the defaults. Greyed-out controls are read as well,
// so a setting the user can't currently reach still lands in the result.
std::unique_ptr<CPDF_Dictionary> DlgIconPlacement::GetIconFit() const {
    auto dict = std::make_unique<CPDF_Dictionary>();
    dict->SetAtBoolean("FB", fit_->isChecked());
    // "A" here means non-proportional, while "A" under SW means always, and the key "A" below
    // holds the position.
    dict->SetAtName("S", proportionally_->currentIndex() == Proportionally ? "P" : "A");
    auto at = std::make_unique<CPDF_Array>();
    at->AddNumber(horizontal_->value() / 100.0f);
    at->AddNumber(vertical_->value() / 100.0f);
    dict->SetAt("A", std::move(at));
    // A combo without a current item reports -1; the bound turns that into 0, so the array is
    // never indexed out of range and "A" is written.
    const int scale = qBound(0, scale_->currentIndex(), int(ScaleTooSmall));
    dict->SetAtName("SW", kScaleNames[scale]);
    return dict;
}

// Both sliders share this slot and the argument is ignored, since each update needs both values. A
// vertical value of 25 becomes 75 from the top in the preview, while the label shows the slider's
// own 25.
void DlgIconPlacement::ChangedSlider(int) {
    // The vertical slider counts from the bottom, the preview from the top.
    preview_->SetPosition(horizontal_->value(), 100 - vertical_->value());
    value_->setText(QString::number(horizontal_->value()) + QLatin1Char('/') +
                    QString::number(vertical_->value()));
}

void DlgIconPlacement::comboBox_scale(int) {
    UpdateEnabledStates();
}

void DlgIconPlacement::comboBox_proportionally(int) {
    UpdateEnabledStates();
}

void DlgIconPlacement::checkBox_fit(bool) {}

// Only the position returns to the centre; the combos and the check box keep their choices. The
// preview follows through the sliders' valueChanged signals.
void DlgIconPlacement::buttonBox_reset(QAbstractButton* button) {
    if (button != buttons_->button(QDialogButtonBox::Reset))
        return;
    horizontal_->setValue(50);
    vertical_->setValue(50);
}

// Non-proportional scaling turns the position off only together with "always": under the other
// three choices the icon may keep its own size and still needs placing. With "never", the
// proportion combo is disabled but its index is kept for when scaling is chosen again.
void DlgIconPlacement::UpdateEnabledStates() {
    // Stretched to the whole button, the icon has no position and no bounds to fit.
    const bool fills =
        proportionally_->currentIndex() == NonProportionally && scale_->currentIndex() == ScaleAlways;
    fit_->setEnabled(!fills);
    positionPanel_->setEnabled(!fills);
    proportionally_->setEnabled(scale_->currentIndex() != ScaleNever);
}
