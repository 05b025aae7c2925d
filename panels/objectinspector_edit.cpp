// The Object Inspector's edit slots: each turns a change of a control into a signal that the tab
// page forwards to the document (or, for the arrange buttons, a direct call of the document).
// Slots that send test the re-entrancy guard, so loading the controls sends nothing.
#include "panels/objectinspector.h"

#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QListWidget>

#include "app/util/files.h"
#include "app/fonts/fontpickers.h"
#include "app/settings/globalsettings.h"
#include "app/util/uitext.h"
#include "app/widgets/qtcolorcombobox.h"
#include "app/widgets/valuespinbox.h"
#include "document/qpdfdocument.h"
#include "engine/parser/cpdf_dictionary.h"
#include "panels/inspectordialogs.h"
#include "panels/objectinspectorform.h"
#include "shapes/annotshape.h"

namespace {

// Field flag values.
constexpr int kReadOnly = 0x1, kRequired = 0x2, kMultiline = 0x1000, kPassword = 0x2000, kNoToggleToOff = 0x4000,
              kRadio = 0x8000, kPushbutton = 0x10000, kCombo = 0x20000, kEdit = 0x40000, kSort = 0x80000,
              kMultiSelect = 0x200000, kDoNotSpellCheck = 0x400000, kDoNotScroll = 0x800000, kComb = 0x1000000,
              kRichText = 0x2000000, kCommitOnSelChange = 0x4000000;
// Annotation flag values.
constexpr int kHidden = 2, kPrint = 4, kNoView = 32, kLocked = 128;

// Points in one millimetre, 72 / 25.4, so 10 mm is about 28.35 points.
const double kMillimetrePoints = 2.83464567;

} // namespace

// Holds m_guard while the signal is handled, so controls that are reloaded in response do not send
// their own edits. A call made while the guard is already up is dropped, not queued. The guard is
// lowered by a plain assignment, so emitIt must not leave by an exception, or the panel would stay
// silent.
template <typename F>
void ObjectInspector::GuardedEmit(F emitIt)
{
    if (m_guard)
        return;
    m_guard = true;
    emitIt();
    m_guard = false;
}

// Must run once per panel: a second run would connect each pair again and send every edit twice.
// The choice of signal matters. QComboBox::activated fires only when the user picks an item, while
// currentIndexChanged, stateChanged and valueChanged also fire when code sets the control, so the
// slots behind those depend on m_guard during loading.
void ObjectInspector::ConnectEdits()
{
    using Self = ObjectInspector;
    auto colourSignal = QOverload<QColor>::of(&QtColorComboBox::activated);
    // Geometry.
    connect(m_left, &DoubleSpinBox::Changed, this, &Self::valueChangedLeft);
    connect(m_top, &DoubleSpinBox::Changed, this, &Self::valueChangedTop);
    connect(m_width, &DoubleSpinBox::Changed, this, &Self::valueChangedWidth);
    connect(m_height, &DoubleSpinBox::Changed, this, &Self::valueChangedHeight);
    // Rotation is applied on Enter only. Leaving the box runs focusOut, which puts it back to 0.
    connect(m_rotation, &DoubleSpinBox::EnterPressed, this, &Self::rotationChanged);
    connect(m_rotation, &DoubleSpinBox::FocusOut, this, &Self::focusOut);
    connect(ui->ch_aspect_ratio, &QCheckBox::stateChanged, this, &Self::ch_aspect_ratio);
    // A button and its slot are paired here, so a new arrange button needs one row in this table
    // and one ARRANGE_COMMAND line further down.
    const std::pair<QToolButton*, void (Self::*)()> arrange[] = {
        {ui->toolbutton_alignLeft, &Self::toolbutton_alignLeftPressed},
        {ui->toolbutton_alignRight, &Self::toolbutton_alignRightPressed},
        {ui->toolbutton_alignTop, &Self::toolbutton_alignTopPressed},
        {ui->toolbutton_alignBottom, &Self::toolbutton_alignBottomPressed},
        {ui->toolbutton_alignCenterHorizontal, &Self::toolbutton_alignCenterHorizontalPressed},
        {ui->toolbutton_alignCenterVertical, &Self::toolbutton_alignCenterVerticalPressed},
        {ui->toolbutton_sendToBack, &Self::toolbutton_sendToBackPressed},
        {ui->toolbutton_sendBackward, &Self::toolbutton_sendBackwardPressed},
        {ui->toolbutton_bringForward, &Self::toolbutton_bringForwardPressed},
        {ui->toolbutton_bringToFront, &Self::toolbutton_bringToFrontPressed},
    };
    for (const auto& a : arrange)
        connect(a.first, &QToolButton::pressed, this, a.second);
    // Font.
    connect(m_fontComboBox, &QtFontComboBox::activatedFont, this, &Self::textFamilyChange);
    connect(m_sbFontSize, &DoubleSpinBox::Changed, this, &Self::actionFontSize);
    connect(ui->comboTextMode, QOverload<int>::of(&QComboBox::activated), this, &Self::textTypeChange);
    connect(m_textFillColor, colourSignal, this, &Self::colorChange);
    connect(m_textStrokeColor, colourSignal, this, &Self::colorChange);
    // The text line width reports each change of value, while the path line width below reports
    // when editing is finished. Both reach the same slot, and LineWidth() later picks the box that
    // belongs to the current mode.
    connect(m_textLineWidth, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &Self::editingFinishedWidth);
    connect(m_textOpacity, &SpinBox::Finished, this, &Self::alphaChanged);
    connect(m_spacing1, &DoubleSpinBox::Finished, this, &Self::spacingChanged);
    connect(m_spacing2, &DoubleSpinBox::Finished, this, &Self::spacingChanged);
    connect(ui->toolButton_fontSize_down, &QToolButton::pressed, this, &Self::toolButton_fontSize_down);
    connect(ui->toolButton_fontSize_up, &QToolButton::pressed, this, &Self::toolButton_fontSize_up);
    // Style.
    connect(ui->comboPathMode, QOverload<int>::of(&QComboBox::activated), this, &Self::pathTypeChange);
    connect(m_pathFillColor, colourSignal, this, &Self::colorChange);
    connect(m_pathStrokeColor, colourSignal, this, &Self::colorChange);
    connect(m_pathFillOpacity, &SpinBox::Finished, this, &Self::alphaChanged);
    connect(m_pathStrokeOpacity, &SpinBox::Finished, this, &Self::alphaChanged);
    connect(m_pathLineWidth, &DoubleSpinBox::Finished, this, &Self::editingFinishedWidth);
    // Matrix and clipping path.
    for (DoubleSpinBox* box : {m_mA, m_mB, m_mC, m_mD, m_mE, m_mF})
        connect(box, &DoubleSpinBox::Changed, this, &Self::matrixChanged);
    connect(ui->clippingButton, &QPushButton::clicked, this, &Self::clippingButton_clicked);
    // General.
    connect(ui->lineEdit_name, &QLineEdit::editingFinished, this, &Self::editingFinished_lineEdit_name);
    connect(ui->lineEdit_tooltip, &QLineEdit::editingFinished, this, &Self::editingFinished_lineEdit_tooltip);
    connect(ui->comboBox_orientation, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &Self::comboBox_orientation);
    connect(ui->comboBox_visible, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &Self::comboBox_visible);
    connect(ui->ch_readonly, &QCheckBox::stateChanged, this, &Self::ch_readonly);
    connect(ui->ch_required, &QCheckBox::stateChanged, this, &Self::ch_required);
    connect(ui->checkBox_Locked, &QCheckBox::stateChanged, this, &Self::checkBox_locked);
    // Appearance.
    connect(ui->comboBoxBorderStyle, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &Self::comboBoxBorderStyle);
    connect(ui->comboBoxBorderWidth, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &Self::comboBoxBorderWidth);
    connect(m_formFillColor, colourSignal, this, &Self::activated_comboFormColorFull);
    connect(m_formBorderColor, colourSignal, this, &Self::activated_comboFormColorBorder);
    connect(m_formFontColor, colourSignal, this, &Self::activated_FormFontColor);
    connect(m_formFontFamily, &QtFontComboBox::activatedFont, this, &Self::formFamilyChange);
    connect(m_formFontSize, &DoubleSpinBox::Changed, this, &Self::spinBox_fontsize);
    // Options: push button.
    connect(ui->comboBox_button_layout, QOverload<int>::of(&QComboBox::activated), this,
            &Self::comboBox_button_layout);
    connect(ui->comboBox_button_behavior, QOverload<int>::of(&QComboBox::activated), this,
            &Self::comboBox_button_behavior);
    connect(ui->listWidget_button_state, &QListWidget::itemSelectionChanged, this, &Self::listWidget_button_state);
    connect(ui->lineEdit_label, &QLineEdit::editingFinished, this, &Self::lineEdit_label);
    connect(ui->pushButton_select_icon, &QPushButton::clicked, this, &Self::pushButton_select_icon);
    connect(ui->pushButton_clear_icon, &QPushButton::clicked, this, &Self::pushButton_clear_icon);
    connect(ui->pushButton_icon_advanced, &QPushButton::clicked, this, &Self::pushButton_icon_advanced);
    // Options: list and combo box.
    connect(ui->pushButton_ListBox_AddItem, &QPushButton::clicked, this, &Self::pushButton_ListBox_AddItem);
    connect(ui->pushButton_ListBox_DeleteItem, &QPushButton::clicked, this, &Self::pushButton_ListBox_DeleteItem);
    connect(ui->pushButton_ListBox_UpItem, &QPushButton::clicked, this, &Self::pushButton_ListBox_UpItem);
    connect(ui->pushButton_ListBox_DownItem, &QPushButton::clicked, this, &Self::pushButton_ListBox_DownItem);
    // Press and click both lead to the same slot, so a plain click on a row runs it twice. The
    // slot has to stay repeatable for the same row.
    connect(ui->listWidget_listbox, &QListWidget::itemClicked, this, &Self::listItemActivated);
    connect(ui->listWidget_listbox, &QListWidget::itemPressed, this, &Self::listItemActivated);
    // QLineEdit::textEdited fires for typing but not for setText. That lets listItemActivated fill
    // this field without the slot overwriting the export value of the chosen item.
    connect(ui->lineEdit_listbox, &QLineEdit::textEdited, this, &Self::textEdited_lineEdit_listbox);
    for (QCheckBox* box : {ui->checkBox_listbox_commit, ui->checkBox_ComBox_textEdit, ui->checkBox_listbox_sort,
                           ui->checkBox_listbox_mselect})
        connect(box, &QCheckBox::stateChanged, this, &Self::CalculateListBoxFlags);
    // Options: text field.
    for (QCheckBox* box : {ui->checkBox_comb_char, ui->checkBox_maxchar, ui->checkBox_Password,
                           ui->checkBox_MultipleLineText, ui->checkBox_ScrollLongText, ui->checkBox_spelling,
                           ui->checkBox_AllowRichText})
        connect(box, &QCheckBox::stateChanged, this, &Self::CalculateTextFieldFlags);
    // The two limit boxes share a slot. The number they pass is not used as the limit:
    // CalculateTextFieldFlags reads the box that fits the comb setting.
    connect(ui->spinBox_maxchar_comb, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &Self::spinBoxMaxChar_valueChanged);
    connect(ui->spinBox_maxchar, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &Self::spinBoxMaxChar_valueChanged);
    connect(ui->plainTextEdit_textfield, &QPlainTextEdit::textChanged, this, &Self::textChanged_textfield);
    connect(ui->plainTextEdit_textfield_def, &QPlainTextEdit::textChanged, this, &Self::textChanged_textfield_def);
    connect(ui->comboBox_textfiled_aligment, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &Self::ChangeControlAlignment);
    // Options: check box and radio button.
    connect(ui->lineEdit_checkbox_export, &QLineEdit::editingFinished, this, &Self::editingFinished_checkbox_export);
    connect(ui->comboBox_Check_style, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &Self::comboBox_Check_style);
    connect(ui->checkBox_Check_Def, &QCheckBox::stateChanged, this, &Self::checkBox_Check_Def);
    connect(ui->checkBox_Check_Un, &QCheckBox::stateChanged, this, &Self::checkBox_Check_Un);
    // Options: link.
    connect(ui->spinBox_link, QOverload<int>::of(&QSpinBox::valueChanged), this, &Self::spinBox_link);
    connect(ui->comboBox_link_linestyle, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &Self::comboBox_link_linestyle);
    connect(ui->comboBox_link_highlight, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &Self::comboBox_link_highlight);
    connect(m_linkColor, colourSignal, this, &Self::activated_comboLinkColor);
    // Comment.
    connect(m_commentColor, colourSignal, this, &Self::colorChangeComment);
    connect(m_commentOpacity, &SpinBox::Finished, this, &Self::alphaChangedComment);
    connect(m_commentWidth, &DoubleSpinBox::Finished, this, &Self::widthChangedComment);
    // The text box reports every change to its contents, while the subject and author fields
    // report when editing ends. All three send the complete set of comment texts.
    connect(ui->textEdit_text, &QTextEdit::textChanged, this, &Self::textChangedComment);
    connect(ui->lineEdit_Subject, &QLineEdit::editingFinished, this, &Self::textChangedComment);
    connect(ui->lineEdit_Author, &QLineEdit::editingFinished, this, &Self::textChangedComment);
    connect(ui->comboBox_comment_type, QOverload<int>::of(&QComboBox::activated), this, &Self::typeChangedComment);
    connect(ui->comboBox_comment_status, QOverload<int>::of(&QComboBox::activated), this,
            &Self::comboBox_comment_status);
    connect(ui->checkBox_Locked_comment, &QCheckBox::stateChanged, this, &Self::checkBox_Locked_comment);
    ConnectActionEdits();
    // Layer.
    connect(ui->comboBox_layers, QOverload<int>::of(&QComboBox::activated), this, &Self::SetLayerToObject);
}

// ---- getters the tab reads back ----

void ObjectInspector::GetGeometry(double& left, double& top, double& width, double& height) const
{
    // The results are in points whatever unit is shown: index 1 multiplies by 72, index 2 by the
    // millimetre factor, and other indexes leave the numbers alone. A width of 2 at index 1 is
    // returned as 144.
    const int unit = ui->comboBox_grid_units->currentIndex();
    const double factor = unit == 1 ? 72.0 : unit == 2 ? kMillimetrePoints : 1.0;
    left = m_left->value() * factor;
    top = m_top->value() * factor;
    width = m_width->value() * factor;
    height = m_height->value() * factor;
}

bool ObjectInspector::IsAbsoluteCoordinates() const
{
    return ui->comboBox_coordinates->currentIndex() == 0;
}

void ObjectInspector::GetMatrix(double& a, double& b, double& c, double& d, double& e, double& f) const
{
    a = m_mA->value();
    b = m_mB->value();
    c = m_mC->value();
    d = m_mD->value();
    e = m_mE->value();
    f = m_mF->value();
}

// Writes the value it has read back into the box, which is why this getter is not const.
void ObjectInspector::GetRotation(double& angle)
{
    angle = m_rotation->value();
    m_rotation->SetValue(angle);
}

int ObjectInspector::TextRenderModeIndex() const { return ui->comboTextMode->currentIndex(); }
int ObjectInspector::PathPaintModeIndex() const { return ui->comboPathMode->currentIndex(); }
QColor ObjectInspector::TextFillColor() const { return m_textFillColor->CurrentColor(); }
QColor ObjectInspector::TextStrokeColor() const { return m_textStrokeColor->CurrentColor(); }
QColor ObjectInspector::PathFillColor() const { return m_pathFillColor->CurrentColor(); }
QColor ObjectInspector::PathStrokeColor() const { return m_pathStrokeColor->CurrentColor(); }
double ObjectInspector::CharacterSpacing() const { return m_spacing1->value(); }
double ObjectInspector::WordSpacing() const { return m_spacing2->value(); }
double ObjectInspector::FontSize() const { return m_sbFontSize->value(); }

// The boxes hold percentages and callers get a fraction, so 75 becomes 0.75. In path mode this is
// the fill opacity; the stroke has its own getter, which reads the path box in either mode.
double ObjectInspector::Opacity() const
{
    return (m_textMode ? m_textOpacity->value() : m_pathFillOpacity->value()) / 100.0;
}

double ObjectInspector::StrokeOpacity() const { return m_pathStrokeOpacity->value() / 100.0; }

double ObjectInspector::LineWidth() const
{
    return m_textMode ? m_textLineWidth->value() : m_pathLineWidth->value();
}

// Shifts the combo box index to count from 1: the first entry gives 1, and a combo box with no
// current entry gives 0.
int ObjectInspector::CommentStatusIndex() const { return ui->comboBox_comment_status->currentIndex() + 1; }

void ObjectInspector::SetAlignButtonsEnabled(bool on)
{
    for (QToolButton* b : {ui->toolbutton_alignLeft, ui->toolbutton_alignRight, ui->toolbutton_alignTop,
                           ui->toolbutton_alignBottom, ui->toolbutton_alignCenterHorizontal,
                           ui->toolbutton_alignCenterVertical})
        b->setEnabled(on);
}

// Both forward buttons follow one flag and both backward buttons the other, so an object that is
// already in front can still be sent back.
void ObjectInspector::SetOrderButtonsEnabled(bool forward, bool backward)
{
    ui->toolbutton_bringForward->setEnabled(forward);
    ui->toolbutton_bringToFront->setEnabled(forward);
    ui->toolbutton_sendToBack->setEnabled(backward);
    ui->toolbutton_sendBackward->setEnabled(backward);
}

// ---- page objects ----

void ObjectInspector::valueChangedLeft(double) { GuardedEmit([this] { emit changeShapeRect(PDFShape::AlignLeft); }); }
// The geometry signals say only which measure was edited. The number itself is read through
// GetGeometry, which also converts the unit.
void ObjectInspector::valueChangedTop(double) { GuardedEmit([this] { emit changeShapeRect(PDFShape::AlignTop); }); }
void ObjectInspector::valueChangedWidth(double) { GuardedEmit([this] { emit changeShapeRect(PDFShape::AlignWidth); }); }
void ObjectInspector::valueChangedHeight(double)
{
    GuardedEmit([this] { emit changeShapeRect(PDFShape::AlignHeight); });
}

void ObjectInspector::ch_aspect_ratio(int state) { emit SetMaintainAspectRatio(state == Qt::Checked); }

// Zero is the resting value of the box and stands for no turn, so pressing Enter on it sends
// nothing.
void ObjectInspector::rotationChanged(double value)
{
    if (!m_guard && value != 0)
        emit optionsShapeChange(PDFShape::OptionsRotation);
}

void ObjectInspector::focusOut() { m_rotation->SetValue(0); }

// Tests the guard but does not raise it, unlike the slots that use GuardedEmit. Code that reloads
// controls while handling this signal has to raise the guard itself, or those controls send edits
// of their own.
void ObjectInspector::matrixChanged(double)
{
    if (!m_guard)
        emit optionsShapeChange(PDFShape::OptionsMatrix);
}

void ObjectInspector::textFamilyChange(const QString&)
{
    GuardedEmit([this] {
        // The font is taken from the data of the current item, not from the name in the signal. An
        // item without a usable sys_font_list_t sends a default-constructed entry.
        const QVariant data = m_fontComboBox->currentData(Qt::UserRole);
        sys_font_list_t entry;
        if (data.userType() == RegisterSysFontMetaType() || data.canConvert<sys_font_list_t>())
            entry = data.value<sys_font_list_t>();
        emit setShapeFontFamily(entry);
    });
}

void ObjectInspector::actionFontSize(double)
{
    if (!m_guard)
        emit optionsShapeChange(PDFShape::OptionsFontSize);
}

void ObjectInspector::textTypeChange(int typeIndex)
{
    // Runs before the guard test, so the controls also match the mode when it is called during
    // loading; only the signal is held back.
    EnableTextModeControls(typeIndex);
    if (!m_guard)
        emit optionsShapeChange(PDFShape::OptionsTextRenderMode);
}

void ObjectInspector::pathTypeChange(int typeIndex)
{
    // As with the text mode, the controls are adapted first and the guard stops only the signal.
    EnablePathModeControls(typeIndex);
    if (!m_guard)
        emit optionsShapeChange(PDFShape::OptionsPathPaintMode);
}

void ObjectInspector::colorChange(const QColor&)
{
    GuardedEmit([this] {
        // Fill and stroke boxes share this slot, so the signal does not tell which one changed.
        // The receiver gets both colours from the colour getters, and m_textMode decides whether
        // the text pair or the path pair is meant.
        emit optionsShapeChange(m_textMode ? PDFShape::OptionsTextColors : PDFShape::OptionsPathColors);
    });
}

void ObjectInspector::editingFinishedWidth()
{
    if (!m_guard)
        emit optionsShapeChange(PDFShape::OptionsLineWidth);
}

void ObjectInspector::alphaChanged() { GuardedEmit([this] { emit optionsShapeChange(PDFShape::OptionsOpacity); }); }

void ObjectInspector::spacingChanged()
{
    if (!m_guard)
        emit optionsShapeChange(PDFShape::OptionsTextSpacing);
}

void ObjectInspector::toolButton_fontSize_down() { emit changeTextLineHeight(-1.0); }
void ObjectInspector::toolButton_fontSize_up() { emit changeTextLineHeight(1.0); }

void ObjectInspector::clippingButton_clicked()
{
    GuardedEmit([this] {
        // Disabled before the signal goes out, so a handler that reloads the panel has the last
        // word on whether the button can be used again.
        ui->clippingButton->setEnabled(false);
        emit optionsShapeChange(PDFShape::OptionsRemoveClipPath);
    });
}

// Generates slots that call the document directly and do nothing when no document is set. They
// need no guard, because they run on a button press and carry no value from a control that loading
// could change.
#define ARRANGE_COMMAND(slot, call) \
    void ObjectInspector::slot() \
    { \
        if (m_document) \
            m_document->call(); \
    }
ARRANGE_COMMAND(toolbutton_alignLeftPressed, SetAlignLeft)
ARRANGE_COMMAND(toolbutton_alignRightPressed, SetAlignRight)
ARRANGE_COMMAND(toolbutton_alignTopPressed, SetAlignTop)
ARRANGE_COMMAND(toolbutton_alignBottomPressed, SetAlignBottom)
ARRANGE_COMMAND(toolbutton_alignCenterHorizontalPressed, SetAlignCenterHorizontal)
ARRANGE_COMMAND(toolbutton_alignCenterVerticalPressed, SetAlignCenterVertical)
ARRANGE_COMMAND(toolbutton_sendToBackPressed, SendToBack)
ARRANGE_COMMAND(toolbutton_sendBackwardPressed, SendBackward)
ARRANGE_COMMAND(toolbutton_bringForwardPressed, BringForward)
ARRANGE_COMMAND(toolbutton_bringToFrontPressed, BringToFront)
#undef ARRANGE_COMMAND

void ObjectInspector::SetLayerToObject(int index)
{
    // The layer travels as the item's user data, not as its index or title. For an index that has
    // no item, itemData returns an invalid QVariant.
    emit optionsShapeChange(PDFShape::OptionsLayer, ui->comboBox_layers->itemData(index, Qt::UserRole));
}

void ObjectInspector::comboBox_comment_status(int)
{
    if (!m_guard)
        emit optionsShapeChange(PDFShape::OptionsReviewState);
}

void ObjectInspector::stateChanged(int)
{
    GuardedEmit([this] { emit optionsShapeChange(PDFShape::OptionsStateChange); });
}

// ---- form fields ----

void ObjectInspector::CalculateTextFieldFlags(int)
{
    if (m_guard)
        return;
    // Called before any check box is read, so a change it makes to the options is already part of
    // the flags computed below.
    UpdateTextFieldOptions();
    // The signal replaces the whole flag word, so it is built again from zero on each change.
    // Example: no comb, spelling ticked, scrolling not ticked, multiple lines and required ticked
    // give 0x800000 + 0x1000 + 0x2 = 0x801002.
    int flags = 0;
    int maxChar = 0;
    // A comb field spreads a fixed number of characters over equal cells, so password, multiple
    // lines and rich text are left out even if their boxes are ticked. The result is 0x1C00000
    // before the required and read-only bits, with the limit from the comb's own box.
    if (ui->checkBox_comb_char->isChecked()) {
        flags = kComb | kDoNotScroll | kDoNotSpellCheck;
        maxChar = ui->spinBox_maxchar_comb->value();
    } else {
        // This box and the scrolling box allow something that the flag forbids, so the bit is set
        // when the box is not ticked.
        if (!ui->checkBox_spelling->isChecked())
            flags |= kDoNotSpellCheck;
        if (!ui->checkBox_ScrollLongText->isChecked())
            flags |= kDoNotScroll;
        if (ui->checkBox_Password->isChecked())
            flags |= kPassword;
        if (ui->checkBox_MultipleLineText->isChecked())
            flags |= kMultiline;
        if (ui->checkBox_AllowRichText->isChecked())
            flags |= kRichText;
        // Without a tick maxChar stays 0, the value sent for a text field with no limit. The other
        // kinds of field send -1 in its place.
        if (ui->checkBox_maxchar->isChecked())
            maxChar = ui->spinBox_maxchar->value();
    }
    if (ui->ch_required->isChecked())
        flags |= kRequired;
    if (ui->ch_readonly->isChecked())
        flags |= kReadOnly;
    emit SetFieldFlags(flags, maxChar);
}

void ObjectInspector::spinBoxMaxChar_valueChanged(int value)
{
    if (!m_guard)
        CalculateTextFieldFlags(value);
}

void ObjectInspector::CalculateListBoxFlags(int)
{
    if (m_guard)
        return;
    int flags = 0;
    // Anything that is not a list box is treated as a combo box, including the case of no current
    // object. Multiple selection is read only for a list box and text editing only for a combo
    // box.
    if (m_current && m_current->GetAnnotType() == AnnotListBox) {
        if (ui->checkBox_listbox_sort->isChecked())
            flags |= kSort;
        if (ui->checkBox_listbox_mselect->isChecked())
            flags |= kMultiSelect;
    } else {
        // The combo bit has to be sent each time, since the word is sent as a whole. A sorted
        // combo box with editable text gives 0x20000 + 0x80000 + 0x40000 = 0xE0000.
        flags = kCombo;
        if (ui->checkBox_listbox_sort->isChecked())
            flags |= kSort;
        if (ui->checkBox_ComBox_textEdit->isChecked())
            flags |= kEdit;
    }
    if (ui->checkBox_listbox_commit->isChecked())
        flags |= kCommitOnSelChange;
    if (ui->ch_required->isChecked())
        flags |= kRequired;
    if (ui->ch_readonly->isChecked())
        flags |= kReadOnly;
    emit SetFieldFlags(flags, -1);
}

// Serves both the required and the read-only box, and reads them directly because state may belong
// to either. The signal carries a complete flag word, so each kind of field must add its own bits
// again; sending only the changed bit would drop them. List, combo and text fields therefore go
// through their own calculation.
void ObjectInspector::ch_required(int state)
{
    if (m_guard)
        return;
    const int kind = m_current ? m_current->GetAnnotType() : 0;
    const int readOnly = ui->ch_readonly->isChecked() ? kReadOnly : 0;
    const int required = ui->ch_required->isChecked() ? kRequired : 0;
    switch (kind) {
    case AnnotComboBox:
    case AnnotListBox: CalculateListBoxFlags(state); break;
    case AnnotTextField: CalculateTextFieldFlags(state); break;
    // A push button holds no value to fill in, so the required box is left out of its flags.
    case AnnotButton: emit SetFieldFlags(kPushbutton | readOnly, -1); break;
    // The receiver keeps NoToggleToOff as the field has it; the panel sends the radio's kind bits.
    case AnnotRadioButton: emit SetFieldFlags(kNoToggleToOff | kRadio | required | readOnly, -1); break;
    // Reached by kinds that need no extra bits here, and with kind 0 when nothing is selected.
    default: emit SetFieldFlags(required | readOnly, -1); break;
    }
}

void ObjectInspector::ch_readonly(int state) { ch_required(state); }

// Generates slots that send one signal unless the guard is up. The signature argument brings its
// own parentheses, and its parameter names can be used in the call. The guard is tested but not
// raised during the signal.
#define FORWARD_EDIT(slot, signature, call) \
    void ObjectInspector::slot signature \
    { \
        if (!m_guard) \
            emit call; \
    }
FORWARD_EDIT(textChanged_textfield, (), changeTextValue(ui->plainTextEdit_textfield->toPlainText(), false))
FORWARD_EDIT(textChanged_textfield_def, (), changeTextValue(ui->plainTextEdit_textfield_def->toPlainText(), true))
FORWARD_EDIT(ChangeControlAlignment, (int val), changeControlAlignment(val))
// Export values travel as UTF-8 so that names outside Latin-1 survive.
FORWARD_EDIT(editingFinished_checkbox_export, (), changeCheckboxExport(ui->lineEdit_checkbox_export->text().toUtf8()))
FORWARD_EDIT(comboBox_Check_style, (int i), changeCheckboxStyle(i))
FORWARD_EDIT(checkBox_Check_Def, (int), changeCheckboxDefaultChecked(ui->checkBox_Check_Def->isChecked()))
FORWARD_EDIT(editingFinished_lineEdit_name, (), changeFieldName(ui->lineEdit_name->text()))
FORWARD_EDIT(editingFinished_lineEdit_tooltip, (), changeFieldAlternateName(ui->lineEdit_tooltip->text()))
FORWARD_EDIT(comboBox_orientation, (int val), changeFieldRotation(val * 90))
FORWARD_EDIT(comboBoxBorderStyle, (int val), changeFieldBorderStyle(val))
FORWARD_EDIT(comboBoxBorderWidth, (int val), changeFieldBorderWidth(val + 1))
FORWARD_EDIT(activated_comboFormColorFull, (const QColor& color), changeFieldColorFull(color))
FORWARD_EDIT(activated_comboFormColorBorder, (const QColor& color), changeFieldColorBorder(color))
FORWARD_EDIT(activated_FormFontColor, (const QColor& color), changeFieldFontColor(color))
FORWARD_EDIT(formFamilyChange, (const QString& fontName), changeFieldFontFamily(fontName))
FORWARD_EDIT(spinBox_fontsize, (double v), changeFieldFontSize(v))
FORWARD_EDIT(spinBox_link, (int), changeFieldBorderWidth(ui->spinBox_link->value()))
FORWARD_EDIT(comboBox_link_linestyle, (int val), changeFieldBorderStyle(val == 2 ? 4 : val))
FORWARD_EDIT(comboBox_link_highlight, (int val), changeFieldhighlight(val))
FORWARD_EDIT(activated_comboLinkColor, (const QColor& color), changeFieldColor(color))
FORWARD_EDIT(colorChangeComment, (const QColor& c), changeFieldCommentColor(c, -1, -1, -1))
FORWARD_EDIT(alphaChangedComment, (), changeFieldCommentColor(QColor(), m_commentOpacity->value() / 100.0, -1, -1))
FORWARD_EDIT(widthChangedComment, (), changeFieldCommentColor(QColor(), -1, m_commentWidth->value(), -1))
FORWARD_EDIT(typeChangedComment, (int),
             changeFieldCommentColor(QColor(), -1, -1, ui->comboBox_comment_type->currentIndex()))
FORWARD_EDIT(textChangedComment, (),
             changeFieldComment(ui->lineEdit_Subject->text(), ui->lineEdit_Author->text(),
                                ui->textEdit_text->toPlainText()))
#undef FORWARD_EDIT

void ObjectInspector::checkBox_Check_Un(int)
{
    AnnotShape* annot = CurrentAnnot();
    if (m_guard || !annot)
        return;
    // Changes the annotation directly instead of sending a signal, so the document has to be
    // marked as modified here as well.
    annot->SetCheckedInUnison(ui->checkBox_Check_Un->isChecked());
    if (m_document)
        m_document->SetModified();
}

void ObjectInspector::EmitFieldFlag()
{
    // Maps the visibility choice to annotation flags. Index 0 is shown and printed, 1 is hidden, 2
    // is shown but not printed, and 3 is printed but not shown, which is 32 + 4 = 36. An index
    // outside the table gives 0.
    static const int byIndex[] = {kPrint, kHidden | kPrint, 0, kNoView | kPrint};
    const int index = ui->comboBox_visible->currentIndex();
    int flags = index >= 0 && index < 4 ? byIndex[index] : 0;
    // Visibility and lock share one flag word, so a change of either sends both. A hidden and
    // locked field gives 2 + 4 + 128 = 134.
    if (ui->checkBox_Locked->isChecked())
        flags |= kLocked;
    emit changeFieldFlag(flags);
}

void ObjectInspector::comboBox_visible(int)
{
    if (!m_guard)
        EmitFieldFlag();
}

void ObjectInspector::checkBox_locked(int)
{
    const bool unlocked = !ui->checkBox_Locked->isChecked();
    // Looked up by object name, so renaming the group box in the form breaks the link without a
    // compile error. A failed lookup gives null, which the loop skips.
    QWidget* general = findChild<QWidget*>(QStringLiteral("groupBox_6"));
    // The braced list needs a single element type, so the line edits are cast to QWidget*. A
    // control of another class added here needs the same cast.
    for (QWidget* w : {static_cast<QWidget*>(ui->lineEdit_name), static_cast<QWidget*>(ui->lineEdit_tooltip), general,
                       ui->widget_geometry, ui->widget_Appearance, ui->widget_options, ui->widget_actions,
                       ui->widget_format}) {
        if (w)
            w->setEnabled(unlocked);
    }
    // Only the signal depends on the guard. The controls above are switched during loading too, so
    // a locked field appears locked as soon as it is shown.
    if (!m_guard)
        EmitFieldFlag();
}

void ObjectInspector::checkBox_Locked_comment(int)
{
    const bool locked = ui->checkBox_Locked_comment->isChecked();
    // Found by object name like the group box above, and null if the name does not match.
    QWidget* colour = findChild<QWidget*>(QStringLiteral("groupBox_color"));
    for (QWidget* w : {static_cast<QWidget*>(ui->lineEdit_Author), static_cast<QWidget*>(ui->lineEdit_Subject),
                       static_cast<QWidget*>(ui->textEdit_text), static_cast<QWidget*>(ui->comboBox_comment_type),
                       colour, static_cast<QWidget*>(ui->comboBox_comment_status)}) {
        if (w)
            w->setEnabled(!locked);
    }
    // A comment has no visibility choice here, so the print flag is always included: 4 when
    // unlocked, 4 + 128 = 132 when locked. As above, the controls are switched even when the guard
    // holds the signal back.
    if (!m_guard)
        emit changeFieldFlag(locked ? kPrint | kLocked : kPrint);
}

// ---- push buttons ----

void ObjectInspector::comboBox_button_behavior(int index)
{
    if (m_guard)
        return;
    emit changeButtonBehavior(index);
    QListWidget* states = ui->listWidget_button_state;
    // Row 0 stays visible for every behaviour; the other states can be edited only with behaviour
    // index 1.
    for (int row = 1; row < states->count(); ++row)
        states->item(row)->setHidden(index != 1);
    // A hidden row must not stay current, because the label and icon slots take their target state
    // from the current row. Without this step an edit could go to a state that the user no longer
    // sees.
    if (index != 1 && states->currentRow() != 0) {
        states->setCurrentRow(0);
        listWidget_button_state();
    }
}

void ObjectInspector::comboBox_button_layout(int index)
{
    // Index 0 shows the label alone and index 1 the icon alone, so each disables the controls of
    // the missing part; other layouts use both. This also runs during loading, when only the
    // signal is held back.
    const bool icons = index != 0;
    ui->pushButton_select_icon->setEnabled(icons);
    ui->pushButton_clear_icon->setEnabled(icons);
    ui->pushButton_icon_advanced->setEnabled(icons);
    ui->lineEdit_label->setEnabled(index != 1);
    if (!m_guard)
        emit chageButtonLayout(index);
}

void ObjectInspector::lineEdit_label()
{
    if (m_guard)
        return;
    const QString text = ui->lineEdit_label->text();
    // One text field serves three button states, and the selected row decides which signal is
    // sent: 0 for the normal label, 1 for the pressed one, 2 for the rollover. With no row
    // selected the text is not sent.
    switch (ui->listWidget_button_state->currentRow()) {
    case 0: emit changeButtonLabel(text); break;
    case 1: emit changeButtonLabelDown(text); break;
    case 2: emit changeButtonLabelRoll(text); break;
    default: break;
    }
}

void ObjectInspector::pushButton_clear_icon(bool)
{
    if (m_guard)
        return;
    // Uses the same row numbers as lineEdit_label, so the two switches and the order of the list
    // have to stay in step.
    switch (ui->listWidget_button_state->currentRow()) {
    case 0: emit clearButtonIcon(); break;
    case 1: emit clearButtonIconDown(); break;
    case 2: emit clearButtonIconRoll(); break;
    default: break;
    }
}

void ObjectInspector::pushButton_icon_advanced(bool)
{
    AnnotShape* annot = CurrentAnnot();
    if (!annot)
        return;
    // The editor runs modally; the page view may drop the shape meanwhile, so the shape is not
    // touched after it returns.
    const std::unique_ptr<CPDF_Dictionary> fit = InspectorDialogs::Current()->EditIconFit(annot->GetIconFit());
    // A null result sends nothing. The dictionary belongs to fit and is freed when this slot ends,
    // so a receiver should use the icon fit during the signal and not keep a pointer into it.
    if (fit)
        emit SetIconFit(CPDF_IconFit(fit.get()));
}

void ObjectInspector::pushButton_select_icon(bool)
{
    if (m_guard)
        return;
    // Read before the file dialog opens, so the icon goes to the state that was selected when the
    // button was clicked.
    const int iconType = ui->listWidget_button_state->currentRow();
    const QString documents = DocumentsFolder() + "/";
    QString folder = GlobalSettings::Instance()->Value(QStringLiteral("openimagepath"), documents).toString();
    // The remembered folder may have been moved or deleted since it was stored; the documents
    // folder then takes its place.
    if (!QDir(folder).exists())
        folder = documents;
    const QString file = QFileDialog::getOpenFileName(
        this, UiText::Open(), folder, tr("All Files (*.pdf *.svg *.svgz *.tif *.tiff *.png *.jpg *.jpeg *.bmp *.ppm)"));
    if (file.isEmpty())
        return;
    // Stored only after a file has been chosen, so cancelling the dialog leaves the remembered
    // folder as it was.
    GlobalSettings::Instance()->SetValue(QStringLiteral("openimagepath"), QFileInfo(file).absolutePath());
    emit addButtonIcon(file, iconType);
}

// ---- list and combo box items ----

void ObjectInspector::EmitListItems(int index)
{
    QStringList items;
    for (int i = 0; i < ui->listWidget_listbox->count(); ++i)
        items << ui->listWidget_listbox->item(i)->text();
    emit changeListBoxItems(index, items, m_exportValues);
}

void ObjectInspector::textEdited_lineEdit_listbox(const QString& text)
{
    if (m_guard)
        return;
    // The export value follows the label while it is typed. An export value entered by hand is
    // replaced by the next edit of the label, so the label has to be typed first.
    m_guard = true;
    ui->lineEdit_listbox_export->setText(text);
    m_guard = false;
}

void ObjectInspector::pushButton_ListBox_AddItem(bool)
{
    if (m_guard)
        return;
    // The guard stays up to the end, so selection changes made while adding do not come back as
    // edits.
    m_guard = true;
    const QString text = ui->lineEdit_listbox->text();
    if (!text.isEmpty()) {
        // An item without an export value of its own uses its label for it, so the list of export
        // values gets an entry for each added item.
        if (ui->lineEdit_listbox_export->text().isEmpty())
            ui->lineEdit_listbox_export->setText(text);
        // The export value and the row are both appended at the end, which keeps their positions
        // equal. Duplicate labels are accepted.
        m_exportValues << ui->lineEdit_listbox_export->text();
        ui->listWidget_listbox->addItem(text);
        ui->listWidget_listbox->setCurrentRow(ui->listWidget_listbox->count() - 1);
        // Selects the text and returns the focus to the field, so the next item can be typed
        // straight over this one.
        ui->lineEdit_listbox->selectAll();
        ui->lineEdit_listbox->setFocus(Qt::OtherFocusReason);
        EmitListItems(ui->listWidget_listbox->count() - 1);
    }
    m_guard = false;
}

void ObjectInspector::pushButton_ListBox_DeleteItem(bool)
{
    if (m_guard)
        return;
    m_guard = true;
    QListWidget* list = ui->listWidget_listbox;
    const int row = list->currentRow();
    if (row >= 0) {
        // takeItem hands the item over to the caller, so it has to be deleted here or it would
        // leak.
        delete list->takeItem(row);
        // The list of export values can be shorter than the list of rows, so the position is
        // checked before removal.
        if (row < m_exportValues.size())
            m_exportValues.removeAt(row);
        // Selects the last remaining row, not the neighbour of the deleted one: deleting row 0 of
        // four selects row 2.
        if (list->count() > 0)
            list->setCurrentRow(list->count() - 1);
    }
    // Sent even when no row was selected and nothing was removed. After the last item has gone the
    // index is -1.
    EmitListItems(list->count() - 1);
    m_guard = false;
}

// Callers must hold the guard and pass two rows that exist, since neither is checked against the
// widget here.
void ObjectInspector::MoveListItem(int from, int to)
{
    QListWidget* list = ui->listWidget_listbox;
    // The item is taken out before it is inserted, so the target counts in the shortened list and
    // is also the final row. Moving A in A, B, C from 0 to 1 leaves B, C and then gives B, A, C.
    list->insertItem(to, list->takeItem(from));
    // QList::move treats its target the same way, so the export values end up in the order of the
    // rows. If either position has no export value, that list is left unchanged.
    if (from < m_exportValues.size() && to < m_exportValues.size())
        m_exportValues.move(from, to);
    list->setCurrentRow(to);
    EmitListItems(to);
}

void ObjectInspector::pushButton_ListBox_UpItem(bool)
{
    if (m_guard)
        return;
    m_guard = true;
    const int row = ui->listWidget_listbox->currentRow();
    // This test turns away the first row and also -1, the value for no selection.
    if (row > 0 && ui->listWidget_listbox->count() >= 2)
        MoveListItem(row, row - 1);
    m_guard = false;
}

void ObjectInspector::pushButton_ListBox_DownItem(bool)
{
    if (m_guard)
        return;
    m_guard = true;
    const int row = ui->listWidget_listbox->currentRow();
    // The last row cannot move down, and with no selection the row is -1 and fails the first test.
    if (row >= 0 && row < ui->listWidget_listbox->count() - 1)
        MoveListItem(row, row + 1);
    m_guard = false;
}

void ObjectInspector::listItemActivated(QListWidgetItem* p_item)
{
    if (m_guard || !p_item)
        return;
    // Setting the text from code does not fire textEdited, so the export field is not overwritten
    // with the label before its own value is filled in below.
    ui->lineEdit_listbox->setText(p_item->text());
    const int row = ui->listWidget_listbox->currentRow();
    // A row without a stored export value shows an empty field, which clears what the previous
    // item left there.
    ui->lineEdit_listbox_export->setText(row >= 0 && row < m_exportValues.size() ? m_exportValues.at(row) : QString());
    emit changeListBoxSelection(row);
}
