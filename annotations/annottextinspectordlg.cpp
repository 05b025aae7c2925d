/*
 * Builds the "Format" panel and passes edits in both directions between its widgets and the code
 * that connects to it. A user's edit fires a widget signal, a private slot filters it, and the
 * slot emits the panel's own change signal. Most setters go the other way under a Guard that
 * raises the shared updating flag, so the matching slots stay silent and no edit is echoed back.
 * The callout flag decides which settings group LoadDefaults and SaveDefaults use, so set it
 * before calling them.
 */
#include "annotations/annottextinspectordlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScopeGuard>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/settings/globalsettings.h"
#include "app/theme/iconmakers.h"
#include "app/theme/thememanager.h"
#include "app/widgets/qtcolorcombobox.h"

namespace {

// Raises a guard for the length of a scope.
struct Guard {
    // Held by reference, so the guarded flag must outlive the guard.
    bool& flag;
    // The earlier value is put back instead of plain false, so guards can nest: LoadDefaults holds
    // one while CheckAlignment raises another, and the flag is still true when the inner one ends.
    bool old;
    explicit Guard(bool& f) : flag(f), old(f) { flag = true; }
    ~Guard() { flag = old; }
};

// Text and arrow-free colours share this maker; pass withTransparent for a colour that may be
// absent, as the text background, fill and border can. The text colour is the one box built
// without it.
QtColorComboBox* MakeColorBox(QWidget* parent, bool withTransparent) {
    auto* box = new QtColorComboBox(parent, true);
    box->AddStandardColors(withTransparent);
    box->SetColorDialogEnabled(true);
    return box;
}

}  // namespace

// ---- AnnotTextInspectorDlg ------------------------------------------------------------------------------------

AnnotTextInspectorDlg::AnnotTextInspectorDlg(QWidget* parent) : AnnotTextInspectorBase(parent) {
    // Stays raised until the connections are made, so slots that test the flag emit nothing while
    // the widgets get their first values.
    updating = true;
    setWindowTitle(tr("Format"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    // Text
    groupBoxTextFormat = new QGroupBox(tr("Text"), this);
    // Object names are fixed strings, unlike the translated titles, so lookups by name work in any
    // interface language.
    groupBoxTextFormat->setObjectName(QStringLiteral("groupBox_text_format"));
    auto* textGrid = new QGridLayout(groupBoxTextFormat);
    fontComboBox = new QFontComboBox(groupBoxTextFormat);
    fontComboBox->setObjectName(QStringLiteral("fontComboBox"));
    // Monospaced and proportional fonts are both let in, so spacing rules nothing out and only the
    // scalable flag narrows the list.
    fontComboBox->setFontFilters(QFontComboBox::ScalableFonts | QFontComboBox::MonospacedFonts |
                                 QFontComboBox::ProportionalFonts);
    fontSizeBox = new FontSizeSpinBox(groupBoxTextFormat);
    fontSizeBox->setObjectName(QStringLiteral("doubleSpinBox_fontSize"));
    textGrid->addWidget(fontComboBox, 0, 0, 1, 5);
    textGrid->addWidget(fontSizeBox, 0, 5, 1, 2);
    // MakeFormatButton parents the buttons to groupBoxTextFormat, so the group box has to exist by
    // now.
    boldButton = MakeFormatButton(QStringLiteral("toolButton_bold"), QStringLiteral("format-text-bold"));
    italicButton = MakeFormatButton(QStringLiteral("toolButton_italic"), QStringLiteral("format-text-italic"));
    underlineButton =
        MakeFormatButton(QStringLiteral("toolButton_underline"), QStringLiteral("format-text-underline"));
    strikethroughButton =
        MakeFormatButton(QStringLiteral("toolButton_strikethrough"), QStringLiteral("format-text-strikethrough"));
    alignLeftButton =
        MakeFormatButton(QStringLiteral("toolButton_align_left"), QStringLiteral("format-justify-left"));
    alignCenterButton =
        MakeFormatButton(QStringLiteral("toolButton_align_center"), QStringLiteral("format-justify-center"));
    alignRightButton =
        MakeFormatButton(QStringLiteral("toolButton_align_right"), QStringLiteral("format-justify-right"));
    auto* row = new QHBoxLayout;
    for (QToolButton* b : {boldButton, italicButton, underlineButton, strikethroughButton, alignLeftButton,
                           alignCenterButton, alignRightButton})
        row->addWidget(b);
    textColorBox = MakeColorBox(groupBoxTextFormat, false);
    textColorBox->setObjectName(QStringLiteral("textColorBox"));
    textBackColorBox = MakeColorBox(groupBoxTextFormat, true);
    textBackColorBox->setObjectName(QStringLiteral("textBackColorBox"));
    row->addWidget(textColorBox);
    row->addWidget(textBackColorBox);
    row->addStretch(1);
    textGrid->addLayout(row, 1, 0, 1, 7);
    layout->addWidget(groupBoxTextFormat);

    // Borders and colours
    groupBoxBorders = new QGroupBox(tr("Borders and Colors"), this);
    groupBoxBorders->setObjectName(QStringLiteral("groupBox_Borders"));
    auto* borderGrid = new QGridLayout(groupBoxBorders);
    spinBoxBorderWidth = new QSpinBox(groupBoxBorders);
    spinBoxBorderWidth->setObjectName(QStringLiteral("spinBoxBorderWidth"));
    // The box clamps to this range: SetBorderWidth(0) shows 1 and SetBorderWidth(25) shows 10, and
    // GetBorderWidth then returns the clamped number.
    spinBoxBorderWidth->setRange(1, 10);
    comboBoxBorderStyle = new QComboBox(groupBoxBorders);
    comboBoxBorderStyle->setObjectName(QStringLiteral("comboBoxBorderStyle"));
    // The position is the value that is stored and emitted, 0 for solid and 1 for dashed, so
    // reordering the entries would change the meaning of saved settings.
    comboBoxBorderStyle->addItems({tr("Solid"), tr("Dashed")});
    fillColorBox = MakeColorBox(groupBoxBorders, true);
    fillColorBox->setObjectName(QStringLiteral("fillColorBox"));
    lineColorBox = MakeColorBox(groupBoxBorders, true);
    lineColorBox->setObjectName(QStringLiteral("lineColorBox"));
    borderGrid->addWidget(new QLabel(tr("Line Width"), groupBoxBorders), 0, 0);
    borderGrid->addWidget(spinBoxBorderWidth, 0, 1);
    borderGrid->addWidget(new QLabel(tr("Line Style"), groupBoxBorders), 1, 0);
    borderGrid->addWidget(comboBoxBorderStyle, 1, 1);
    borderGrid->addWidget(new QLabel(tr("Fill Color"), groupBoxBorders), 2, 0);
    borderGrid->addWidget(fillColorBox, 2, 1);
    borderGrid->addWidget(new QLabel(tr("Border Color"), groupBoxBorders), 3, 0);
    borderGrid->addWidget(lineColorBox, 3, 1);
    layout->addWidget(groupBoxBorders);

    // Callout arrow
    calloutBox = new QWidget(this);
    calloutBox->setObjectName(QStringLiteral("CalloutBox"));
    auto* calloutLayout = new QVBoxLayout(calloutBox);
    calloutLayout->setContentsMargins(0, 0, 0, 0);
    auto* arrowGroup = new QGroupBox(tr("Callout arrow"), calloutBox);
    arrowGroup->setObjectName(QStringLiteral("groupBox"));
    auto* arrowGrid = new QGridLayout(arrowGroup);
    comboBoxArrowStyle = new QComboBox(arrowGroup);
    comboBoxArrowStyle->setObjectName(QStringLiteral("comboBoxArrowStyle"));
    // The index goes unchanged to CreateCalloutArrow and into the settings, so this order has to
    // agree with that function. "Square", for example, is handed on as 1.
    comboBoxArrowStyle->addItems({tr("None"), tr("Square"), tr("Circle"), tr("Diamond"), tr("Open arrow"),
                                  tr("Closed arrow"), tr("Reverse open arrow"), tr("Reverse closed arrow"),
                                  tr("Slash"), tr("Perpendicular")});
    spinBoxArrowSize = new QSpinBox(arrowGroup);
    spinBoxArrowSize->setObjectName(QStringLiteral("spinBoxArrowSize"));
    spinBoxArrowSize->setRange(0, 100);
    arrowGrid->addWidget(new QLabel(tr("Arrow size"), arrowGroup), 0, 0);
    arrowGrid->addWidget(spinBoxArrowSize, 0, 1);
    arrowGrid->addWidget(new QLabel(tr("Arrow style"), arrowGroup), 1, 0);
    arrowGrid->addWidget(comboBoxArrowStyle, 1, 1);
    calloutLayout->addWidget(arrowGroup);
    layout->addWidget(calloutBox);
    // Hidden until SetCallout(true), since the arrow settings apply to callouts only.
    calloutBox->hide();

    checkBoxShowMoveGrip = new QCheckBox(tr("Show move grip"), this);
    checkBoxShowMoveGrip->setObjectName(QStringLiteral("checkBox_showMoveGrip"));
    layout->addWidget(checkBoxShowMoveGrip);
    layout->addStretch(1);

    // activated fires only when the user picks an entry, not when setCurrentFont changes the box
    // from code.
    connect(fontComboBox, QOverload<int>::of(&QComboBox::activated), this, &AnnotTextInspectorDlg::textFamily);
    connect(fontSizeBox, &FontSizeSpinBox::Changed, this, &AnnotTextInspectorDlg::textSize);
    // toggled, unlike clicked, also fires when code calls setChecked, which is why the setters for
    // these buttons raise the updating flag.
    connect(boldButton, &QToolButton::toggled, this, &AnnotTextInspectorDlg::textBold);
    connect(italicButton, &QToolButton::toggled, this, &AnnotTextInspectorDlg::textItalic);
    connect(underlineButton, &QToolButton::toggled, this, &AnnotTextInspectorDlg::textUnderline);
    connect(strikethroughButton, &QToolButton::toggled, this, &AnnotTextInspectorDlg::textStrikethrough);
    connect(alignLeftButton, &QToolButton::toggled, this, &AnnotTextInspectorDlg::toolButton_align_left);
    connect(alignCenterButton, &QToolButton::toggled, this, &AnnotTextInspectorDlg::toolButton_align_center);
    connect(alignRightButton, &QToolButton::toggled, this, &AnnotTextInspectorDlg::toolButton_align_right);
    connect(textColorBox, QOverload<QColor>::of(&QtColorComboBox::activated), this, &AnnotTextInspectorDlg::textColor);
    connect(textBackColorBox, QOverload<QColor>::of(&QtColorComboBox::activated), this,
            &AnnotTextInspectorDlg::textColorBack);
    connect(fillColorBox, QOverload<QColor>::of(&QtColorComboBox::activated), this, &AnnotTextInspectorDlg::fillColor);
    connect(lineColorBox, QOverload<QColor>::of(&QtColorComboBox::activated), this, &AnnotTextInspectorDlg::lineColor);
    connect(checkBoxShowMoveGrip, &QCheckBox::stateChanged, this, &AnnotTextInspectorDlg::MoveGripChange);
    // valueChanged also fires on setValue from code, so SetBorderWidth relies on its guard to keep
    // lineSize quiet.
    connect(spinBoxBorderWidth, QOverload<int>::of(&QSpinBox::valueChanged), this, &AnnotTextInspectorDlg::lineSize);
    connect(comboBoxBorderStyle, QOverload<int>::of(&QComboBox::activated), this, &AnnotTextInspectorDlg::lineStyle);
    // currentIndexChanged reports changes made by code as well as by the user, and the arrow slots
    // do not test updating.
    connect(comboBoxArrowStyle, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &AnnotTextInspectorDlg::on_comboBoxArrowStyle_currentIndexChanged);
    connect(spinBoxArrowSize, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &AnnotTextInspectorDlg::on_spinBoxArrowSize_valueChanged);
    updating = false;
    // Nothing outside can be connected to this object during its construction, so the
    // moveGripChange this may emit reaches nobody.
    checkBoxShowMoveGrip->setChecked(GlobalSettings::GetTypewriterShowDragGrip(GlobalSettings::Instance()));
    // Starts in comment mode: borders and the move grip are shown, while underline, strike-out and
    // text background are hidden.
    SetPageTextMode(false);
}

AnnotTextInspectorDlg::~AnnotTextInspectorDlg() = default;

// Makes a checkable tool button that belongs to the text group. The caller adds it to a layout and
// connects its toggled signal.
QToolButton* AnnotTextInspectorDlg::MakeFormatButton(const QString& objectName, const QString& icon) {
    auto* button = new QToolButton(groupBoxTextFormat);
    button->setObjectName(objectName);
    button->setCheckable(true);
    button->setAutoRaise(true);
    // With a theme manager the icon is set through it; without one the button takes the desktop
    // icon theme's icon of the same name.
    if (QSharedPointer<ThemeManager> theme = ThemeManager::Instance())
        theme->SetIcon(button, ThemeManagerUtils::MakeFormatTextIcon(icon));
    else
        button->setIcon(QIcon::fromTheme(icon));
    return button;
}

// ---- modes -------------------------------------------------------------------------------------------------

void AnnotTextInspectorDlg::SetCallout(bool on) {
    // The grip box is reloaded only when the mode really changes, so repeating the same call keeps
    // the user's current tick.
    if (on != callout) {
        GlobalSettings* s = GlobalSettings::Instance();
        if (on)
            GlobalSettings::BeginCalloutGroup(s);
        // Callouts keep their own grip setting. With the callout group open this reads that one,
        // otherwise the plain one. The other fields are not reloaded here; LoadDefaults does that.
        const bool grip = GlobalSettings::GetTypewriterShowDragGrip(s);
        if (on)
            s->EndGroup();
        // The group is already closed at this point, so whatever moveGripChange sets off reads the
        // settings from their normal place.
        checkBoxShowMoveGrip->setChecked(grip);
    }
    callout = on;
    // Runs even when the mode is unchanged, because SetPageTextMode(true) may have hidden the box
    // while callout stayed true.
    calloutBox->setVisible(on);
}

// Swaps the controls for page text with those for comments. It leaves the callout flag alone, and
// switching back does not show the arrow box again; a call to SetCallout does.
void AnnotTextInspectorDlg::SetPageTextMode(bool on) {
    pageTextMode = on;
    textBackColorBox->setVisible(on);
    strikethroughButton->setVisible(on);
    underlineButton->setVisible(on);
    groupBoxBorders->setVisible(!on);
    checkBoxShowMoveGrip->setVisible(!on);
    if (on)
        calloutBox->hide();
}

// Fills the widgets from the stored defaults, taken from the callout group while callout is set.
// Underline, strike-out and text background have no stored default and keep their state.
void AnnotTextInspectorDlg::LoadDefaults() {
    GlobalSettings* s = GlobalSettings::Instance();
    if (callout)
        GlobalSettings::BeginCalloutGroup(s);
    // Closes the group on every way out. The flag is tested again at that moment, so callout must
    // not change in between, or BeginCalloutGroup and EndGroup would no longer pair up.
    auto closer = qScopeGuard([s, this] {
        if (callout)
            s->EndGroup();
    });
    // When no name is stored, the font box keeps the font it already shows.
    const QString name = GlobalSettings::GetTypewriterFontName(s);
    {
        // Covers the whole block, including the guard that CheckAlignment nests inside it.
        Guard guard(updating);
        if (!name.isEmpty())
            fontComboBox->setCurrentFont(QFont(name));
        fontSizeBox->SetValue(GlobalSettings::GetTypewriterFontSize(s));
        textColorBox->SetCurrentColor(GlobalSettings::GetTypewriterFontColor(s));
        const int align = GlobalSettings::GetTypewriterAlign(s);
        if (align == 1 || align == 2)
            CheckAlignment(align);
    }
    // Stands outside the guards, which would make no difference: MoveGripChange does not test
    // updating, so a changed tick is announced.
    checkBoxShowMoveGrip->setChecked(GlobalSettings::GetTypewriterShowDragGrip(s));
    {
        Guard guard(updating);
        boldButton->setChecked(GlobalSettings::GetTypewriterFontBold(s));
        italicButton->setChecked(GlobalSettings::GetTypewriterFontItalic(s));
        spinBoxBorderWidth->setValue(GlobalSettings::GetTypewriterLineWidth(s));
        // A stored index outside the list is skipped and the current style stays. With two
        // entries, 0 and 1 are accepted.
        const int style = GlobalSettings::GetTypewriterLineStyle(s);
        if (style >= 0 && style < comboBoxBorderStyle->count())
            comboBoxBorderStyle->setCurrentIndex(style);
        lineColorBox->SetCurrentColor(GlobalSettings::GetTypewriterLineColor(s));
        fillColorBox->SetCurrentColor(GlobalSettings::GetTypewriterBackgroundColor(s));
    }
    // The arrow slots do not look at updating, so a size or style that differs from the one shown
    // is emitted to listeners.
    spinBoxArrowSize->setValue(GlobalSettings::GetArrowSize(s));
    comboBoxArrowStyle->setCurrentIndex(GlobalSettings::GetArrowStyle(s));
}

// Writes the shown values as defaults for later comments, in the same group LoadDefaults reads.
// Nothing in this class calls it, so the owner decides when the defaults are kept.
void AnnotTextInspectorDlg::SaveDefaults() {
    GlobalSettings* s = GlobalSettings::Instance();
    if (callout)
        GlobalSettings::BeginCalloutGroup(s);
    auto closer = qScopeGuard([s, this] {
        if (callout)
            s->EndGroup();
    });
    GlobalSettings::SetTypewriterFontName(s, fontComboBox->currentText());
    // The minimum means "Auto" and is no real size, so the size stored earlier is kept in that
    // case.
    if (fontSizeBox->value() > fontSizeBox->minimum())
        GlobalSettings::SetTypewriterFontSize(s, fontSizeBox->value());
    GlobalSettings::SetArrowSize(s, spinBoxArrowSize->value());
    GlobalSettings::SetArrowStyle(s, comboBoxArrowStyle->currentIndex());
    GlobalSettings::SetTypewriterShowDragGrip(s, checkBoxShowMoveGrip->isChecked());
    GlobalSettings::SetTypewriterFontColor(s, textColorBox->CurrentColor());
    GlobalSettings::SetTypewriterFontBold(s, boldButton->isChecked());
    GlobalSettings::SetTypewriterFontItalic(s, italicButton->isChecked());
    // Stores 0, 1 or 2, or -1 when no button is checked; LoadDefaults passes over -1.
    GlobalSettings::SetTypewriterAlign(s, GetTextAlignment());
    GlobalSettings::SetTypewriterLineWidth(s, spinBoxBorderWidth->value());
    GlobalSettings::SetTypewriterLineStyle(s, comboBoxBorderStyle->currentIndex());
    GlobalSettings::SetTypewriterLineColor(s, lineColorBox->CurrentColor());
    GlobalSettings::SetTypewriterBackgroundColor(s, fillColorBox->CurrentColor());
}

// ---- setters ------------------------------------------------------------------------------------------------

void AnnotTextInspectorDlg::CheckAlignment(int which) {
    // Without the guard each setChecked would run an alignment slot, which calls this method again
    // and emits textAlignChange for buttons the user never touched.
    Guard guard(updating);
    alignLeftButton->setChecked(which == 0);
    alignCenterButton->setChecked(which == 1);
    alignRightButton->setChecked(which == 2);
}

// Takes three separate flags, so a caller can leave all the buttons unchecked or check several, as
// for a selection with mixed alignment.
void AnnotTextInspectorDlg::SetAlignment(bool left, bool centre, bool right) {
    Guard guard(updating);
    alignLeftButton->setChecked(left);
    alignCenterButton->setChecked(centre);
    alignRightButton->setChecked(right);
}

// This and the setters below follow one pattern: raise updating, change the widget, and let the
// guard drop the flag on return. They are meant for showing an annotation's values, not for
// announcing an edit.
void AnnotTextInspectorDlg::SetTextColor(const QColor& colour) {
    Guard guard(updating);
    textColorBox->SetCurrentColor(colour);
}

void AnnotTextInspectorDlg::SetTextBackColor(const QColor& colour) {
    Guard guard(updating);
    textBackColorBox->SetCurrentColor(colour);
}

void AnnotTextInspectorDlg::SetFillColor(const QColor& colour) {
    Guard guard(updating);
    fillColorBox->SetCurrentColor(colour);
}

void AnnotTextInspectorDlg::SetLineColor(const QColor& colour) {
    Guard guard(updating);
    lineColorBox->SetCurrentColor(colour);
}

void AnnotTextInspectorDlg::SetFont(const QFont& font) {
    Guard guard(updating);
    fontComboBox->setCurrentFont(font);
}

// The box limits the size to its range, so GetFontSize may return something other than the points
// passed in.
void AnnotTextInspectorDlg::SetFontSize(double points) {
    Guard guard(updating);
    fontSizeBox->SetValue(points);
}

void AnnotTextInspectorDlg::SetBold(bool on) {
    Guard guard(updating);
    boldButton->setChecked(on);
}

void AnnotTextInspectorDlg::SetItalic(bool on) {
    Guard guard(updating);
    italicButton->setChecked(on);
}

void AnnotTextInspectorDlg::SetUnderline(bool on) {
    Guard guard(updating);
    underlineButton->setChecked(on);
}

void AnnotTextInspectorDlg::SetStrikethrough(bool on) {
    Guard guard(updating);
    strikethroughButton->setChecked(on);
}

void AnnotTextInspectorDlg::SetBorderStyle(int index) {
    // An index that is not in the list leaves the shown style as it is. Without this check
    // setCurrentIndex would clear the selection.
    if (index < 0 || index >= comboBoxBorderStyle->count())
        return;
    Guard guard(updating);
    comboBoxBorderStyle->setCurrentIndex(index);
}

void AnnotTextInspectorDlg::SetBorderWidth(int width) {
    Guard guard(updating);
    spinBoxBorderWidth->setValue(width);
}

// Works without a guard: a size that differs from the shown one is emitted as arrowSizeChange.
// Sizes are clamped to 0 to 100, so 150 becomes 100.
void AnnotTextInspectorDlg::SetArrowSize(int size) {
    spinBoxArrowSize->setValue(size);
}

// As with the size, a new index emits arrowStyleChange with the arrow built for it.
void AnnotTextInspectorDlg::SetArrowStyle(int index) {
    comboBoxArrowStyle->setCurrentIndex(index);
}

// ---- getters ------------------------------------------------------------------------------------------------

int AnnotTextInspectorDlg::GetTextAlignment() const {
    // The first checked button wins, in the order left, centre, right. After SetAlignment(false,
    // true, true) the result is 1.
    if (alignLeftButton->isChecked())
        return 0;
    if (alignCenterButton->isChecked())
        return 1;
    if (alignRightButton->isChecked())
        return 2;
    // No button is checked, as in a new panel before any alignment has been set.
    return -1;
}

int AnnotTextInspectorDlg::GetArrowSize() const {
    return spinBoxArrowSize->value();
}

// The panel keeps only the index and asks for the arrow object when it is needed, just as the
// change slot does.
std::shared_ptr<CalloutArrow> AnnotTextInspectorDlg::GetArrowStyle() const {
    return CreateCalloutArrow(comboBoxArrowStyle->currentIndex());
}

bool AnnotTextInspectorDlg::IsBold() const {
    return boldButton->isChecked();
}

bool AnnotTextInspectorDlg::IsItalic() const {
    return italicButton->isChecked();
}

QColor AnnotTextInspectorDlg::GetTextColor() const {
    return textColorBox->CurrentColor();
}

QColor AnnotTextInspectorDlg::GetFillColor() const {
    return fillColorBox->CurrentColor();
}

QColor AnnotTextInspectorDlg::GetLineColor() const {
    return lineColorBox->CurrentColor();
}

// Reads the family from the selected font, whereas textFamily and SaveDefaults use the text shown
// in the box.
QString AnnotTextInspectorDlg::GetFontFamily() const {
    return fontComboBox->currentFont().family();
}

// Can return the box's minimum, which stands for "Auto"; callers have to handle that themselves,
// since only textSize and SaveDefaults filter it out.
double AnnotTextInspectorDlg::GetFontSize() const {
    return fontSizeBox->value();
}

int AnnotTextInspectorDlg::GetBorderStyle() const {
    return comboBoxBorderStyle->currentIndex();
}

int AnnotTextInspectorDlg::GetBorderWidth() const {
    return spinBoxBorderWidth->value();
}

bool AnnotTextInspectorDlg::IsShowMoveGrip() const {
    return checkBoxShowMoveGrip->isChecked();
}

// ---- slots --------------------------------------------------------------------------------------------------

void AnnotTextInspectorDlg::textFamily(int index) {
    (void)index;
    // The index is of no use to listeners, because it depends on the fonts installed, so the
    // family name is sent.
    if (!updating)
        emit textFamilyChange(fontComboBox->currentText());
}

void AnnotTextInspectorDlg::textSize(double value) {
    // The minimum stands for "Auto", which is never handed on.
    if (!updating && value > 0.001 && value > fontSizeBox->minimum())
        emit textSizeChange(value);
}

void AnnotTextInspectorDlg::lineSize(int value) {
    (void)value;
    // The width is read from the box, whose range starts at 1, so the lower limit tested here is
    // always met.
    if (!updating && spinBoxBorderWidth->value() >= 0.001)
        emit lineSizeChange(spinBoxBorderWidth->value());
}

void AnnotTextInspectorDlg::lineStyle(int index) {
    (void)index;
    if (!updating)
        emit lineStyleChange(comboBoxBorderStyle->currentIndex());
}

void AnnotTextInspectorDlg::textBold(bool on) {
    if (!updating)
        emit textBoldChange(on);
}

void AnnotTextInspectorDlg::textItalic(bool on) {
    if (!updating)
        emit textItalicChange(on);
}

void AnnotTextInspectorDlg::textUnderline(bool on) {
    if (!updating)
        emit textUnderlineChange(on);
}

void AnnotTextInspectorDlg::textStrikethrough(bool on) {
    if (!updating)
        emit textStrikethroughChange(on);
}

// An invalid QColor means that no colour was chosen, so nothing is emitted. The other colour slots
// apply the same test.
void AnnotTextInspectorDlg::textColor(QColor col) {
    if (!updating && col.isValid())
        emit textColorChange(col);
}

void AnnotTextInspectorDlg::textColorBack(QColor col) {
    if (!updating && col.isValid())
        emit textColorBackChange(col);
}

void AnnotTextInspectorDlg::fillColor(QColor col) {
    if (col.isValid())
        emit fillColorChange(col);
}

void AnnotTextInspectorDlg::lineColor(QColor col) {
    if (col.isValid())
        emit lineColorChange(col);
}

// Passes on the Qt::CheckState number: 0 for unchecked and 2 for checked, so test for non-zero and
// not for 1.
void AnnotTextInspectorDlg::MoveGripChange(int val) {
    emit moveGripChange(val);
}

void AnnotTextInspectorDlg::toolButton_align_left(bool on) {
    (void)on;
    // Reached when CheckAlignment or SetAlignment changes the button; only a click goes further.
    if (updating)
        return;
    // Clicking the button that is already checked switches it off first, and this call checks it
    // again, so a click cannot leave the row empty. The guard is gone before the emit, so
    // listeners run with updating back to false.
    CheckAlignment(0);
    emit textAlignChange(0);
}

void AnnotTextInspectorDlg::toolButton_align_center(bool on) {
    (void)on;
    if (updating)
        return;
    CheckAlignment(1);
    emit textAlignChange(1);
}

void AnnotTextInspectorDlg::toolButton_align_right(bool on) {
    (void)on;
    if (updating)
        return;
    CheckAlignment(2);
    emit textAlignChange(2);
}

// Creates the arrow here, so listeners receive a ready object and need not know the order of the
// list.
void AnnotTextInspectorDlg::on_comboBoxArrowStyle_currentIndexChanged(int index) {
    emit arrowStyleChange(CreateCalloutArrow(index));
}

void AnnotTextInspectorDlg::on_spinBoxArrowSize_valueChanged(int size) {
    emit arrowSizeChange(size);
}
