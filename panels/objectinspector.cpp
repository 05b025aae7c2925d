/*
 * Shows object and form field properties in collapsible sections, starting from a light empty page
 * and making the rest on demand. MakeSectionPage makes the title and the tree, MakeSections the
 * controls and their connections, and PlaceSections hangs them in the tree once page 1 shows.
 * Fonts, layers and looks that arrive earlier wait in m_given until TakeGiven. Section colours go
 * on first as palettes and later as one style sheet. Field scripts are parsed into the format
 * boxes, and the user's choices go back through WriteFormatScripts, with m_guard telling the
 * panel's own changes from the user's.
 */
#include "panels/objectinspector.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <utility>

#include "app/fonts/fontpickers.h"
#include "app/settings/globalsettings.h"
#include "app/theme/iconmakers.h"
#include "app/theme/thememanager.h"
#include "app/util/uitext.h"
#include "app/widgets/qtcolorcombobox.h"
#include "app/widgets/valuespinbox.h"
#include "engine_ext/actions/pdfactionlist.h"
#include "pageview/annottextinspectorbase.h"
#include "panels/afscripts.h"
#include "panels/fieldscripts.h"
#include "panels/inspectordialogs.h"
#include "panels/objectinspectorform.h"

namespace {

// The two keys name stored settings, so changing their text would make the panel ignore what users
// have already saved and fall back to the defaults.
const char kShowInspectorKey[] = "show ObjectInspector";
const char kUnitsKey[] = "object_inspector_units";
// Marks the widgets that take the theme's section background.
const char kSectionBackgroundProperty[] = "sectionBackground";

// The tips go through ObjectInspector::tr because a free function has no tr of its own; this keeps
// the texts in the class's translation context.
QString FontColorTip()
{
    return ObjectInspector::tr(
        "<html><head/><body><p><span style=\" font-weight:600;\">Font color</span></p><p>Change the fill "
        "color</p></body></html>");
}

QString StrokeColorTip()
{
    return ObjectInspector::tr(
        "<html><head/><body><p><span style=\" font-weight:600;\">Font Stroke color</span></p><p>Change the stroke "
        "color</p></body></html>");
}

QString FontFamilyTip()
{
    return ObjectInspector::tr(
        "<html><head/><body><p><span style=\" font-weight:600;\">Font family</span></p><p>Change the font "
        "family</p></body></html>");
}

// The box becomes a child of the widget that owns the grid, so the grid must already be installed
// on a widget. That widget then deletes the box. The object name matches the member's name so that
// the box can be found by name.
template <typename Box>
Box* ValueBox(QGridLayout* grid, const char* name, int row, int col, double min, double max)
{
    auto* box = new Box(grid->parentWidget());
    box->setObjectName(QLatin1String(name));
    box->setRange(min, max);
    grid->addWidget(box, row, col);
    return box;
}

// Makes a colour box in the same way as ValueBox. The transparent flag decides what
// AddStandardColors offers, and cols lets the box span several grid columns.
QtColorComboBox* ColorBox(QGridLayout* grid, const char* name, int row, int col, bool transparent,
                          const QString& tip = QString(), int cols = 1)
{
    auto* box = new QtColorComboBox(grid->parentWidget(), true);
    box->setObjectName(QLatin1String(name));
    box->AddStandardColors(transparent);
    box->SetColorDialogEnabled(true);
    box->setToolTip(tip);
    grid->addWidget(box, row, col, 1, cols);
    return box;
}

} // namespace

// Only what the empty page needs is done here. Anything that touches a section control has to wait
// for MakeSections, because those controls do not exist yet.
ObjectInspector::ObjectInspector(QWidget* parent) : QWidget(parent), ui(new Ui_ObjectInspector()) {
    // The empty page and its Settings now; the sections when they are first needed (MakeSections).
    ui->setupUi(this);
    // While m_guard is true, handlers take a change for the panel's own and neither store a
    // setting nor write a script. Code that sets boxes whose signals are connected must turn it on
    // first.
    m_guard = false;
    LoadSettings();
    BuildSectionTrees();

    m_textMode = false;
    ui->toolButton_Settings->setAutoRaise(true);
    ComputeScreenScale();
    m_rememberedPage = 0;
    AddShapeWatcher(this);

    ui->treeWidget->setFrameStyle(QFrame::NoFrame);
    // The colour is only noted here; event puts it on when the panel is polished, unless
    // ApplyThemeColors has set a newer one by then.
    m_given.sectionBackground = SectionColor();
    ui->label->setAutoFillBackground(true);
    // The page change signal is already connected, but page 0 places no sections, so making the
    // panel stays cheap.
    ui->stackedWidget->setCurrentIndex(0);
}

// Undoes AddShapeWatcher from the constructor first, so that no notice reaches a panel being torn
// down. The link picker is deleted by hand, and a null picker is fine because deleting null does
// nothing.
ObjectInspector::~ObjectInspector()
{
    RemoveShapeWatcher(this);
    delete m_linkPicker;
}

// Adds the controls that the form leaves out to the form's own grids. Must run after
// setupSections, which makes the grids, and before LoadUnits and ConnectEdits, which work on the
// boxes.
void ObjectInspector::MakeControls()
{
    using Pol = QSizePolicy;
    QGridLayout* g2 = ui->gridLayout_2;
    m_left = ValueBox<DoubleSpinBox>(g2, "m_left", 0, 1, -10000, 10000);
    m_width = ValueBox<DoubleSpinBox>(g2, "m_width", 0, 3, -10000, 10000);
    m_top = ValueBox<DoubleSpinBox>(g2, "m_top", 1, 1, -10000, 10000);
    m_height = ValueBox<DoubleSpinBox>(g2, "m_height", 1, 3, -10000, 10000);
    // The four geometry boxes may grow sideways with the panel but keep their height.
    for (DoubleSpinBox* b : {m_left, m_width, m_top, m_height})
        b->setSizePolicy(Pol::MinimumExpanding, Pol::Fixed);
    m_rotation = ValueBox<DoubleSpinBox>(ui->gridLayout_51, "m_rotation", 0, 2, -360, 360);
    m_rotation->setMinimumWidth(80);
    m_rotation->setSizePolicy(Pol::MinimumExpanding, Pol::Fixed);

    // Font.
    m_fontComboBox = new QtFontComboBox(ui->gridLayout_16->parentWidget());
    m_fontComboBox->setObjectName(QStringLiteral("fontComboBox"));
    ui->gridLayout_16->addWidget(m_fontComboBox, 0, 1, 1, 2);
    m_sbFontSize = new FontSizeSpinBox(ui->gridLayout_16->parentWidget());
    m_sbFontSize->setObjectName(QStringLiteral("sb_fontSize"));
    m_sbFontSize->setSizePolicy(Pol::Preferred, Pol::Fixed);
    ui->gridLayout_16->addWidget(m_sbFontSize, 1, 1, 1, 2);
    QGridLayout* fo = ui->gridLayout_font_option;
    m_textFillColor = ColorBox(fo, "m_textFillColor", 1, 1, false, FontColorTip());
    m_textStrokeColor = ColorBox(fo, "m_textStrokeColor", 2, 1, false, StrokeColorTip());
    m_textLineWidth = ValueBox<DoubleSpinBox>(fo, "m_textLineWidth", 3, 1, 1, 100);
    m_textOpacity = ValueBox<SpinBox>(fo, "m_textOpacity", 4, 1, 0, 100);
    m_spacing1 = ValueBox<DoubleSpinBox>(ui->gridLayout_6, "m_spacing1", 0, 1, -100000, 100000);
    m_spacing2 = ValueBox<DoubleSpinBox>(ui->gridLayout_6, "m_spacing2", 1, 1, -100000, 100000);
    m_spacing1->setSingleStep(0.1);
    m_spacing2->setSingleStep(0.1);

    // Style.
    m_pathFillColor = ColorBox(ui->gridLayout_7, "m_pathFillColor", 0, 1, false);
    m_pathFillOpacity = ValueBox<SpinBox>(ui->gridLayout_7, "m_pathFillOpacity", 1, 1, 0, 100);
    m_pathStrokeColor = ColorBox(ui->gridLayout_9, "m_pathStrokeColor", 0, 1, false);
    m_pathStrokeOpacity = ValueBox<SpinBox>(ui->gridLayout_9, "m_pathStrokeOpacity", 1, 1, 0, 100);
    m_pathLineWidth = ValueBox<DoubleSpinBox>(ui->gridLayout_9, "m_pathLineWidth", 2, 1, 1, 1000);

    // Matrix: A B / C D / E F in columns 1 and 4.
    const char* names[] = {"m_mA", "m_mB", "m_mC", "m_mD", "m_mE", "m_mF"};
    DoubleSpinBox** cells[] = {&m_mA, &m_mB, &m_mC, &m_mD, &m_mE, &m_mF};
    // Row is i / 2, and odd entries go to column 4. For i = 3 that gives row 1, column 4, which is
    // D beside C in column 1.
    for (int i = 0; i < 6; ++i) {
        *cells[i] = ValueBox<DoubleSpinBox>(ui->gridLayout_8, names[i], i / 2, i % 2 ? 4 : 1, -100000, 100000);
        (*cells[i])->setSingleStep(0.5);
    }
    m_mE->setSizePolicy(Pol::MinimumExpanding, Pol::Fixed);
    m_mF->setSizePolicy(Pol::MinimumExpanding, Pol::Fixed);

    // Appearance.
    m_formFillColor = ColorBox(ui->gridLayout_19, "m_formFillColor", 2, 1, true, FontColorTip());
    m_formBorderColor = ColorBox(ui->gridLayout_19, "m_formBorderColor", 3, 1, true, FontColorTip());
    m_formFontSize = new FontSizeSpinBox(ui->gridLayout_20->parentWidget());
    m_formFontSize->setObjectName(QStringLiteral("fontSizeSpinBox"));
    m_formFontSize->setSizePolicy(Pol::Expanding, Pol::Fixed);
    ui->gridLayout_20->addWidget(m_formFontSize, 0, 1);
    m_formFontColor = ColorBox(ui->gridLayout_20, "m_formFontColor", 0, 3, true, FontColorTip());
    m_formFontFamily = new QtFontComboBox(ui->gridLayout_20->parentWidget());
    m_formFontFamily->setObjectName(QStringLiteral("m_formFontFamily"));
    m_formFontFamily->setMaxVisibleItems(20);
    m_formFontFamily->setToolTip(FontFamilyTip());
    ui->gridLayout_20->addWidget(m_formFontFamily, 1, 1, 1, 3);

    // Link page.
    m_linkColor = ColorBox(ui->gridLayout_23, "m_linkColor", 1, 1, true, FontColorTip());

    // Comment.
    m_commentColor = ColorBox(ui->gridLayout_49, "m_commentColor", 0, 1, false);
    // The lowest comment opacity is 1, where the other opacity boxes start at 0, so a comment
    // cannot be made fully invisible from here.
    m_commentOpacity = ValueBox<SpinBox>(ui->gridLayout_49, "m_commentOpacity", 1, 1, 1, 100);
    m_commentWidth = ValueBox<DoubleSpinBox>(ui->gridLayout_49, "m_commentWidth", 2, 1, 1, 12);

    for (SpinBox* b : {m_textOpacity, m_pathFillOpacity, m_pathStrokeOpacity, m_commentOpacity})
        b->setSuffix(QStringLiteral("%"));
}

// Custom has to stay the last entry of the date and time lists: PatternChosen and
// ParseFormatScripts recognise it by its index being count() - 1. Entries added after it would be
// taken for Custom.
void ObjectInspector::FillLists()
{
    ui->comboBox_date->addItems(afscripts::DatePatterns());
    ui->comboBox_date->addItem(tr("Custom"));
    ui->comboBox_time->addItems(afscripts::TimePatterns());
    ui->comboBox_time->addItem(tr("Custom"));
    ui->comboBox_special->addItems(
        {tr("Zip Code"), tr("Zip Code+4"), tr("Phone Number"), tr("Social Security Number")});
    ui->comboBox_comment_type->addItems({tr("Check Mark"), tr("Circle"), tr("Comment"), tr("Cross"), tr("Help"),
                                         UiText::InsertText(), tr("Key"), tr("New Paragraph"), tr("Text Note"),
                                         tr("Paragraph"), tr("Right Arrow"), tr("Right Pointer"), tr("Star"),
                                         tr("Up Arrow"), tr("Up Left Arrow"), tr("Graph"), tr("Paper Clip"),
                                         tr("Attachment"), tr("Tag")});
    ui->comboBox_comment_status->addItems(
        {tr("None"), UiText::Accepted(), UiText::Cancelled(), UiText::Completed(), UiText::Rejected()});
}

// Reads the stored choice, with true as the default when nothing is stored. The slot is connected
// after the box is set, so loading does not write the setting back.
void ObjectInspector::LoadSettings()
{
    GlobalSettings* settings = GlobalSettings::Instance();
    m_guard = true;
    ui->checkBox_ObjectInspector->setChecked(settings->Value(QLatin1String(kShowInspectorKey), true).toBool());
    m_guard = false;
    connect(ui->checkBox_ObjectInspector, &QCheckBox::stateChanged, this, &ObjectInspector::checkBox_ObjectInspector);
    // The boxes are loaded in points; the first display converts to the chosen unit.
    m_currentUnit = 0;
}

// Needs the geometry boxes from MakeControls. An unknown stored unit falls back to points. The
// combo is set before its slot is connected, so no conversion runs here: with "Inches" stored the
// combo shows index 1 while m_currentUnit stays 0, which is how the later conversion knows that
// the boxes still hold points.
void ObjectInspector::LoadUnits() {
    GlobalSettings* settings = GlobalSettings::Instance();
    const QString units = settings->Value(QLatin1String(kUnitsKey), QStringLiteral("Points")).toString();
    int unit = 0;
    QString suffix = tr(" pt");
    if (units == QLatin1String("Inches")) {
        unit = 1;
        suffix = tr(" in");
    } else if (units == QLatin1String("Millimeters")) {
        unit = 2;
        suffix = tr(" mm");
    }
    ui->comboBox_grid_units->setCurrentIndex(unit);
    for (DoubleSpinBox* b : {m_left, m_top, m_width, m_height})
        b->setSuffix(suffix);
    connect(ui->comboBox_grid_units, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ObjectInspector::comboBox_grid_units);
}

// Sets up the settings tree of the empty page and arranges for the section tree to be filled
// later. Each section is a top item with its header button in column 1 and one child carrying the
// body.
void ObjectInspector::BuildSectionTrees() {
    // The sections go into their tree as the section page is first to show.
    connect(ui->stackedWidget, &QStackedWidget::currentChanged, this, [this](int index) {
        if (index == 1)
            PlaceSections();
    });

    QTreeWidgetItem* settings = ui->treeWidget->topLevelItem(0);
    ui->treeWidget->setItemWidget(settings, 1, ui->toolButton_Settings);
    ui->treeWidget->setItemWidget(settings->child(0), 1, ui->widget_Settings);
    settings->setExpanded(false);
    // Column 0 holds nothing to show, so it is given no width and the widgets in column 1 take the
    // whole row.
    ui->treeWidget->setColumnWidth(0, 0);
    connect(ui->toolButton_Settings, &QToolButton::clicked, this, &ObjectInspector::clickedSettingsTree);
}

// The slots are listed in the order of HeaderButtons, which is also the order of the section
// indexes. A new section needs its entry at the same place in both lists and in the bodies of
// PlaceSections.
void ObjectInspector::ConnectSectionHeaders() {
    const QList<QToolButton*> headers = HeaderButtons();
    using Slot = void (ObjectInspector::*)();
    const Slot headerSlots[] = {
        &ObjectInspector::clickedGeometryTree,   &ObjectInspector::clickedFontTree,
        &ObjectInspector::clickedStyleTree,      &ObjectInspector::clickedMatrixTree,
        &ObjectInspector::clickedClipingTree,    &ObjectInspector::clickedGeneralTree,
        &ObjectInspector::clickedAppearanceTree, &ObjectInspector::clickedOptionsTree,
        &ObjectInspector::clickedActionsTree,    &ObjectInspector::clickedFormatTree,
        &ObjectInspector::clickedCommentTree,    &ObjectInspector::clickedSelectionChangeTree,
        &ObjectInspector::rtfChangeTree,         &ObjectInspector::clickedLayerTree};
    // Stops before the settings button, the last in HeaderButtons, because BuildSectionTrees has
    // already connected it; connecting it again would open and close the settings on one click.
    for (int i = 0; i < SectionCount; ++i) {
        connect(headers.at(i), &QToolButton::clicked, this, headerSlots[i]);
        headers.at(i)->setAutoRaise(true);
    }
    // Each body paints its own background, so that the section colour fills it whether it comes
    // from a palette or from the sheet.
    for (QWidget* body :
         {ui->widget_matrix, ui->widget_font, ui->widget_geometry, ui->widget_type, ui->widget_cliping,
          ui->widget_General, ui->widget_Appearance, ui->widget_options, ui->widget_actions,
          ui->widget_format, ui->widget_comment, ui->widget_selection_change})
        body->setAutoFillBackground(true);
}

// Gives access to the form with every section made, so that a caller does not meet controls that
// do not exist yet. The sections are not placed in the tree by this; PlaceSections does that.
Ui_ObjectInspector* ObjectInspector::Form() {
    MakeSections();
    return ui.get();
}

QWidget* ObjectInspector::TextAnnotationInspector() {
    MakeSections();
    return m_textInspector;
}

// Makes the title and the section tree without the controls in them. A non-null mainTree means the
// page exists, so later calls return at once.
void ObjectInspector::MakeSectionPage() {
    if (ui->mainTree)
        return;
    ui->setupSectionPage();
    ui->info_label->setAutoFillBackground(true);
    // Only enlarged screens need a taller title: at a scale of 1.5 its minimum height becomes 30
    // pixels.
    if (m_scale > 1.0)
        ui->info_label->setMinimumHeight(qRound(20 * m_scale));
    for (int i = 0; i < SectionCount; ++i) {
        // Font and Style start open, all other sections closed.
        ui->mainTree->topLevelItem(i)->setExpanded(i == Font || i == Style);
        // m_hiddenSections has one bit per section index, collected while there was no tree to
        // hide items in. Bit 3, for example, hides the item at index 3.
        if (m_hiddenSections & (1u << i))
            ui->mainTree->topLevelItem(i)->setHidden(true);
    }
    // The section tree takes the looks the other section widgets took so far.
    if (m_given.sectionLook == Given::Palettes)
        SetSectionPalettes(m_given.sectionBackground);
    else if (m_given.sectionLook == Given::Sheet)
        ui->mainTree->setProperty(kSectionBackgroundProperty, true);
    // Children made on a page already on screen show only when told to.
    if (ui->page->isVisible()) {
        ui->info_label->show();
        ui->mainTree->show();
    }
}

// The light counterpart of Form, for code that needs the tree but not the controls inside the
// sections.
Ui_ObjectInspector* ObjectInspector::SectionPage() {
    MakeSectionPage();
    return ui.get();
}

// Makes all section controls once; sectionsMade turns later calls into a plain return, so any
// method that uses a section control can call this first. The steps depend on each other: the
// form's grids come before the controls, the controls before their lists, units and connections.
// InspectorDialogs::Current() is used without a test, so it has to be set by the time of the first
// call.
void ObjectInspector::MakeSections() {
    if (ui->sectionsMade)
        return;
    MakeSectionPage();
    ui->setupSections();
    // The rich-text section's body, which the pages' text editors also format their text through.
    m_textInspector = InspectorDialogs::Current()->CreateTextInspector(ui->FormPage);
    m_textInspector->setObjectName(QStringLiteral("AnnotTextInspectorDlg"));
    m_textInspector->setAutoFillBackground(true);
    MakeControls();
    FillLists();
    LoadUnits();
    ConnectSectionHeaders();
    ui->ch_aspect_ratio->setChecked(false);
    // Starts at the tallest format height, 450, plus the screen allowance. comboBoxFormatCategory
    // sets the height that fits once a category is known.
    ui->widget_format->setFixedHeight(450 + m_extraHeight);
    SetArrangeIcons();
    ConnectFormatSection();
    ConnectEdits();
    // Comes last because it fills controls made and connected above, and because SetLayers would
    // put its list back into m_given if the sections did not count as made.
    TakeGiven();
}

// Applies what reached the panel before its sections existed. Each part is optional, and an unset
// one leaves the fresh controls as they are.
void ObjectInspector::TakeGiven() {
    // The looks the panel took so far.
    if (!m_given.headerHover.isEmpty())
        for (QToolButton* b : HeaderButtons())
            b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Header sheets go on here only if FinishStyling has already run; otherwise they stay pending
    // and FinishStyling puts them on.
    if (m_given.headerSheetsPending && m_given.stylingFinished)
        ApplyHeaderSheets();
    if (m_given.sectionLook == Given::Palettes)
        SetSectionPalettes(m_given.sectionBackground);
    else if (m_given.sectionLook == Given::Sheet)
        SetSectionBackground(m_given.sectionBackground);
    // What the document gave the panel meanwhile.
    if (m_given.fontLists)
        SetFontLists(*m_given.fontLists);
    // The exchange empties the stored list before it is passed on, so m_given does not keep a
    // second copy or hand out an old one later.
    SetDocumentFonts(std::exchange(m_given.documentFonts, {}));
    if (m_given.layers)
        SetLayers(*std::exchange(m_given.layers, std::nullopt));
}

// Hangs the header and the body of every section in the tree. This happens once, guarded by
// m_sectionsPlaced, because the tree takes ownership of an item's widget and must not be given the
// same one again.
void ObjectInspector::PlaceSections() {
    if (m_sectionsPlaced)
        return;
    MakeSections();
    m_sectionsPlaced = true;
    const QList<QToolButton*> headers = HeaderButtons();
    // Same order as HeaderButtons. The body of Style is widget_type, and that of the rich-text
    // section is the text inspector, which comes from InspectorDialogs and not from the form.
    QWidget* bodies[] = {ui->widget_geometry,   ui->widget_font,         ui->widget_type,
                         ui->widget_matrix,     ui->widget_cliping,      ui->widget_General,
                         ui->widget_Appearance, ui->widget_options,      ui->widget_actions,
                         ui->widget_format,     ui->widget_comment,      ui->widget_selection_change,
                         m_textInspector,       ui->widget_layerSettings};
    for (int i = 0; i < SectionCount; ++i) {
        QTreeWidgetItem* top = ui->mainTree->topLevelItem(i);
        ui->mainTree->setItemWidget(top, 1, headers.at(i));
        ui->mainTree->setItemWidget(top->child(0), 1, bodies[i]);
    }
    ui->mainTree->setColumnWidth(0, 0);
}

// The position in this list is the section index, with the settings button added after the last
// section. Until MakeSections has run, the section entries can be null, so earlier callers must
// test them.
QList<QToolButton*> ObjectInspector::HeaderButtons() const
{
    return {ui->toolButton_geometry, ui->toolButton_font,    ui->toolButton_style,   ui->toolButton_matrix,
            ui->toolButton_cliping,  ui->toolButton_general, ui->toolButton_appearance, ui->toolButton_options,
            ui->toolButton_actions,  ui->toolButton_format,  ui->toolButton_comment, ui->toolButton_selection_change,
            ui->toolButton_rtf,      ui->toolButton_Layer,   ui->toolButton_Settings};
}

// Takes 96 dpi as a scale of 1 and never goes below it. At 144 dpi the scale is 1.5 and the Format
// section gets 150 extra pixels; at 96 dpi or less it gets none.
void ObjectInspector::ComputeScreenScale()
{
    m_scale = qMax(1.0, logicalDpiX() / 96.0);
    m_extraHeight = 0;
    if (m_scale > 1.0)
        m_extraHeight = qRound(100 * m_scale);
}

// Puts icons and tips on the align and order buttons. Without a theme manager the buttons still
// get their tips.
void ObjectInspector::SetArrangeIcons()
{
    struct Arrange {
        QToolButton* button;
        const char* icon;
        QString tip;
    };
    const Arrange arrange[] = {
        {ui->toolbutton_alignLeft, "align-horizontal-left", UiText::AlignLeft()},
        {ui->toolbutton_alignRight, "align-horizontal-right", UiText::AlignRight()},
        {ui->toolbutton_alignTop, "align-vertical-top", UiText::AlignTop()},
        {ui->toolbutton_alignBottom, "align-vertical-bottom", UiText::AlignBottom()},
        {ui->toolbutton_alignCenterHorizontal, "align-horizontal-center", UiText::AlignCenterHorizontal()},
        {ui->toolbutton_alignCenterVertical, "align-vertical-center", UiText::AlignCenterVertical()},
        {ui->toolbutton_sendToBack, "object-order-back", UiText::SendToBack()},
        {ui->toolbutton_sendBackward, "object-order-lower", UiText::SendBackward()},
        {ui->toolbutton_bringForward, "object-order-raise", UiText::BringForward()},
        {ui->toolbutton_bringToFront, "object-order-front", UiText::BringToFront()},
    };
    const auto theme = ThemeManager::Instance();
    for (const Arrange& a : arrange) {
        if (theme)
            theme->SetIcon(a.button, ThemeManagerUtils::MakeActionIcon(QLatin1String(a.icon)));
        a.button->setToolTip(a.tip);
    }
}

// Opens or closes one section and turns its arrow to match, up when open. The header button is
// used without a null test, which holds because the header slots are connected by MakeSections,
// when all the buttons exist.
void ObjectInspector::ToggleSection(int index)
{
    QTreeWidgetItem* item = SectionPage()->mainTree->topLevelItem(index);
    item->setExpanded(!item->isExpanded());
    HeaderButtons().at(index)->setArrowType(item->isExpanded() ? Qt::UpArrow : Qt::DownArrow);
}

void ObjectInspector::clickedGeometryTree() { ToggleSection(Geometry); }
void ObjectInspector::clickedFontTree() { ToggleSection(Font); }
void ObjectInspector::clickedStyleTree() { ToggleSection(Style); }
void ObjectInspector::clickedMatrixTree() { ToggleSection(Matrix); }
void ObjectInspector::clickedClipingTree() { ToggleSection(ClippingPath); }
void ObjectInspector::clickedGeneralTree() { ToggleSection(General); }
void ObjectInspector::clickedAppearanceTree() { ToggleSection(Appearance); }
void ObjectInspector::clickedOptionsTree() { ToggleSection(Options); }
void ObjectInspector::clickedActionsTree() { ToggleSection(Actions); }
void ObjectInspector::clickedFormatTree() { ToggleSection(Format); }
void ObjectInspector::clickedCommentTree() { ToggleSection(Comment); }
void ObjectInspector::clickedSelectionChangeTree() { ToggleSection(SelectionChange); }
void ObjectInspector::rtfChangeTree() { ToggleSection(RichText); }
void ObjectInspector::clickedLayerTree() { ToggleSection(Layer); }

void ObjectInspector::clickedSettingsTree()
{
    // The settings below the header are the first section the empty panel shows.
    FinishStyling();
    QTreeWidgetItem* item = ui->treeWidget->topLevelItem(0);
    item->setExpanded(!item->isExpanded());
    ui->toolButton_Settings->setArrowType(item->isExpanded() ? Qt::UpArrow : Qt::DownArrow);
    if (item->isExpanded()) {
        // The setting is read again on each opening, so a value stored elsewhere meanwhile shows.
        // The guard keeps checkBox_ObjectInspector from storing the value just read.
        m_guard = true;
        ui->checkBox_ObjectInspector->setChecked(
            GlobalSettings::Instance()->Value(QLatin1String(kShowInspectorKey), true).toBool());
        m_guard = false;
    }
}

void ObjectInspector::checkBox_ObjectInspector(int state)
{
    if (m_guard)
        return;
    GlobalSettings::Instance()->SetValue(QLatin1String(kShowInspectorKey), state == Qt::Checked);
}

// Converts the four geometry boxes from m_currentUnit, the unit their values are in now, to the
// unit at index: 0 points, 1 inches, 2 millimetres. Equal units return at once, so nothing is
// converted twice.
void ObjectInspector::comboBox_grid_units(int index)
{
    if (index == m_currentUnit)
        return;
    // The old guard is kept and put back at the end, because a caller may already have it on and
    // still need it.
    const bool guard = m_guard;
    m_guard = true;
    static const char* const names[] = {"Points", "Inches", "Millimeters"};
    const int current = ui->comboBox_grid_units->currentIndex();
    if (current >= 0 && current <= 2)
        GlobalSettings::Instance()->SetValue(QLatin1String(kUnitsKey), QLatin1String(names[current]));

    const QList<DoubleSpinBox*> boxes = {m_left, m_top, m_width, m_height};
    const double mmPoints = 2.83464567;
    QString suffix = QStringLiteral(" pt");
    auto setDecimals = [&](int decimals) {
        for (DoubleSpinBox* b : boxes)
            b->setDecimals(decimals);
    };
    if (index == 0) {
        // Multiplies to get points: 1.5 in becomes 1.5 * 72 = 108 pt. The conversion runs before
        // the decimals drop to 2, so it starts from the full three-decimal value.
        const double factor = m_currentUnit == 1 ? 72.0 : m_currentUnit == 2 ? mmPoints : 1.0;
        for (DoubleSpinBox* b : boxes)
            b->SetValue(b->value() * factor);
        setDecimals(2);
        // Fewer decimals may round the value; what shows is what counts as loaded.
        for (DoubleSpinBox* b : boxes)
            b->SetValue(b->value());
        suffix = tr(" pt");
    } else if (index == 1) {
        // Three decimals have to be set before the division, because a spin box rounds to its
        // decimals as it takes a value. 100 pt gives 1.389 in, where two decimals would leave
        // 1.39.
        setDecimals(3);
        const double factor = m_currentUnit == 0 ? 72.0 : m_currentUnit == 2 ? 25.4 : 1.0;
        for (DoubleSpinBox* b : boxes)
            b->SetValue(b->value() / factor);
        suffix = tr(" in");
    } else if (index == 2) {
        // Both factors divide: 72 pt / 2.83464567 gives 25.4 mm, and 2 in / 0.0393700787 gives
        // 50.8 mm.
        const double factor = m_currentUnit == 0 ? mmPoints : m_currentUnit == 1 ? 0.0393700787 : 1.0;
        setDecimals(3);
        for (DoubleSpinBox* b : boxes)
            b->SetValue(b->value() / factor);
        suffix = tr(" mm");
    } else if (index > 2) {
        for (DoubleSpinBox* b : boxes)
            b->SetValue(b->value());
    }
    for (DoubleSpinBox* b : boxes)
        b->setSuffix(suffix);
    // Set after the conversion, since the factors above depend on the old unit.
    m_currentUnit = index;
    m_guard = guard;
}

// Dark themes take the application's window colour, others the light role of the tree's palette.
// Without a theme manager the panel counts as light.
QColor ObjectInspector::SectionColor() const
{
    const auto theme = ThemeManager::Instance();
    const bool dark = theme && theme->IsDarkTheme();
    // Page 0's tree has the section tree's palette: they are of one class and take the same looks.
    return dark ? QGuiApplication::palette().color(QPalette::Window)
                : ui->treeWidget->palette().color(QPalette::Light);
}

// Goes straight to the sheet even if the panel has not been polished yet. The look is then no
// longer NotYet, so event leaves the palettes out.
void ObjectInspector::ApplyThemeColors()
{
    SetSectionBackground(SectionColor());
}

// Lists just the widgets that exist so far, so colouring never forces the sections to be made.
// When more appear, MakeSectionPage and TakeGiven run the colouring again for them.
QList<QWidget*> ObjectInspector::SectionWidgets() const
{
    QList<QWidget*> widgets = {ui->label, ui->treeWidget, ui->widget_Settings};
    if (ui->mainTree)
        widgets.insert(1, ui->mainTree);
    if (ui->sectionsMade)
        widgets += {m_textInspector,
                    ui->widget_matrix,
                    ui->widget_font,
                    ui->widget_geometry,
                    ui->widget_type,
                    ui->widget_cliping,
                    ui->widget_General,
                    ui->widget_Appearance,
                    ui->widget_options,
                    ui->widget_actions,
                    ui->widget_format,
                    ui->widget_comment,
                    ui->widget_selection_change};
    return widgets;
}

void ObjectInspector::SetSectionPalettes(const QColor& color)
{
    // The roles a sheet's background colour fills, so that the panel looks the same before its
    // sheet is on and after.
    for (QWidget* w : SectionWidgets()) {
        // A widget's own look is saved the first time only; a second pass would otherwise save the
        // section colour as the original. If the palette has no roles of its own, an empty palette
        // is saved, and restoring that lets the widget inherit again.
        if (!m_savedSectionLooks.contains(w))
            m_savedSectionLooks.insert(w, {w->palette().resolve() ? w->palette() : QPalette(), w->autoFillBackground()});
        QPalette palette = w->palette();
        for (QPalette::ColorRole role : {QPalette::Base, QPalette::Button, QPalette::Window, w->backgroundRole()})
            palette.setColor(role, color);
        w->setPalette(palette);
        w->setAutoFillBackground(true);
    }
}

// Switches from palettes to the sheet, or renews the sheet with another colour. It can be called
// again whenever the theme changes or more widgets exist.
void ObjectInspector::SetSectionBackground(const QColor& color)
{
    m_given.sectionBackground = color;
    m_given.sectionLook = Given::Sheet;
    // The sheet takes over from the palettes the sections were given meanwhile: with those left
    // in place it would lay the sections out otherwise.
    for (auto it = m_savedSectionLooks.constBegin(); it != m_savedSectionLooks.constEnd(); ++it) {
        it.key()->setPalette(it.value().first);
        it.key()->setAutoFillBackground(it.value().second);
    }
    // Emptied after restoring, so a second call does not put back looks that may be out of date by
    // then.
    m_savedSectionLooks.clear();
    // One sheet on the panel, matching the marked sections: styling each section with a sheet of
    // its own re-polishes the panel's controls once per section.
    for (QWidget* w : SectionWidgets())
        w->setProperty(kSectionBackgroundProperty, true);
    // Set after the widgets are marked, because the selector matches the property as the sheet is
    // applied. It replaces any sheet the panel itself had. The colour's name has no alpha part, so
    // a translucent colour becomes solid.
    setStyleSheet(QStringLiteral("*[%1=\"true\"]{background-color: %2;}")
                      .arg(QLatin1String(kSectionBackgroundProperty), color.name()));
}

// Hooks the two moments at which looks go on and passes every event on to QWidget. Polish acts
// only while no look has been chosen, so ApplyThemeColors is not overruled.
bool ObjectInspector::event(QEvent* event)
{
    // The section colour, taken as the panel was made, goes on as the panel is first polished,
    // through the sections' palettes; the sheet waits for FinishStyling.
    if (event->type() == QEvent::Polish && m_given.sectionLook == Given::NotYet) {
        m_given.sectionLook = Given::Palettes;
        SetSectionPalettes(m_given.sectionBackground);
    }
    // The pointer coming over the panel may open its settings next: their header is to be
    // measured and drawn with the sheet on before it is pressed.
    if (event->type() == QEvent::Enter)
        FinishStyling();
    return QWidget::event(event);
}

// Puts on the costly style sheets shortly before they are needed: as the pointer enters, the
// settings open, or a section or measure page is to show. Repeated calls cost little, since the
// pending flag is cleared and the look is no longer Palettes. Before the first polish the section
// look stays as it is; the palettes come then, and the next call replaces them.
void ObjectInspector::FinishStyling()
{
    m_given.stylingFinished = true;
    // Sections not made yet take the header sheets as they are made.
    if (m_given.headerSheetsPending && ui->sectionsMade)
        ApplyHeaderSheets();
    if (m_given.sectionLook == Given::Palettes)
        SetSectionBackground(m_given.sectionBackground);
}

// Builds the hover sheet from the current application palette. A non-empty headerHover also tells
// TakeGiven that this ran, so headers made later get the same text-only style.
void ObjectInspector::ApplyTabStyle()
{
    const QPalette palette = QGuiApplication::palette();
    m_given.headerHover =
        QStringLiteral(" QToolButton::hover {font: bold; border-radius: none; background-color: %1; }")
            .arg(palette.color(QPalette::Active, QPalette::Midlight).name());
    // Section headers can still be null here; TakeGiven styles those once they are made.
    for (QToolButton* b : HeaderButtons())
        if (b)
            b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The settings header is on the empty panel; the Format tabs and the other headers, all in
    // sections, take their sheets with the sections'.
    ui->toolButton_Settings->setStyleSheet(m_given.headerHover);
    m_given.headerSheetsPending = true;
}

// Uses the Format tabs and all section headers directly, so the sections must be made.
// FinishStyling tests for that, and TakeGiven runs after they are made.
void ObjectInspector::ApplyHeaderSheets()
{
    m_given.headerSheetsPending = false;
    ui->tabWidget_format->setDocumentMode(true);
    ui->tabWidget_format->setStyleSheet(
        QStringLiteral("QTabBar::tab {min-height: 1px; min-width: 50px;max-width: 100px;max-height: 50px; }"));
    ui->tabWidget_format->setPalette(QGuiApplication::palette());
    // The settings header is left out because ApplyTabStyle has already given it its sheet.
    for (QToolButton* b : HeaderButtons())
        if (b != ui->toolButton_Settings)
            b->setStyleSheet(m_given.headerHover);
}

// Shows the panel for a text editor with the rich-text section open. Sections are placed before
// the styling is finished, so the sheets reach them in one go. If the inspector is not an
// AnnotTextInspectorBase, the title stays as it was.
void ObjectInspector::ShowRtfGroup() {
    PlaceSections();
    FinishStyling();
    // The title names what the attached editor edits, not the object the panel showed before.
    if (auto* panel = dynamic_cast<AnnotTextInspectorBase*>(m_textInspector))
        ui->info_label->setText(panel->IsPageTextMode() ? UiText::FormattedText()
                                : panel->IsCallout()    ? UiText::Callout()
                                                        : UiText::Typewriter());
    ui->stackedWidget->setCurrentIndex(1);
    // Hides the sections before RichText in the tree. The Layer section comes after it and keeps
    // its state.
    for (int i = 0; i < RichText; ++i)
        ui->mainTree->topLevelItem(i)->setHidden(true);
    QTreeWidgetItem* rtf = ui->mainTree->topLevelItem(RichText);
    rtf->setHidden(false);
    rtf->setExpanded(true);
}

// Combo boxes are connected through activated, which fires for the user's choice and not for
// setCurrentIndex. The check boxes' stateChanged fires for both, which is why code that sets them
// must have m_guard on.
void ObjectInspector::ConnectFormatSection()
{
    using Combo = QComboBox;
    connect(ui->comboBox_format_category, QOverload<int>::of(&Combo::activated), this,
            &ObjectInspector::comboBox_format_category);
    connect(ui->comboBox_currency, QOverload<int>::of(&Combo::activated), this, &ObjectInspector::comboBox_currency);
    connect(ui->comboBox_date, QOverload<int>::of(&Combo::activated), this, &ObjectInspector::comboBox_date);
    connect(ui->comboBox_time, QOverload<int>::of(&Combo::activated), this, &ObjectInspector::comboBox_time);
    for (QComboBox* c : {ui->comboBox_decimal, ui->comboBox_separation, ui->comboBox_special})
        connect(c, QOverload<int>::of(&Combo::activated), this, &ObjectInspector::formatOptionChanged);
    for (QCheckBox* c : {ui->checkBox_parentheses, ui->checkBox_red_text})
        connect(c, &QCheckBox::stateChanged, this, &ObjectInspector::formatOptionChanged);
    // The edits report when editing ends, by Enter or loss of focus, so a half-typed pattern is
    // not written to the field.
    for (QLineEdit* e : {ui->lineEdit_currency, ui->lineEdit_date, ui->lineEdit_time})
        connect(e, &QLineEdit::editingFinished, this, &ObjectInspector::formatOptionChanged);
    connect(ui->treeWidget_action, &QTreeWidget::itemClicked, this, &ObjectInspector::itemClicked);
    connect(ui->pushButton_action_delete, &QPushButton::clicked, this, &ObjectInspector::pushButton_action_delete);
    connect(ui->pushButton_edit_format, &QPushButton::pressed, this, &ObjectInspector::pushButton_edit_format);
    connect(ui->pushButton_edit_keystrike, &QPushButton::pressed, this, &ObjectInspector::pushButton_edit_keystrike);
    connect(ui->pushButton_edit_validation, &QPushButton::pressed, this, &ObjectInspector::pushButton_edit_validation);
    connect(ui->pushButton_edit_calculation, &QPushButton::pressed, this,
            &ObjectInspector::pushButton_edit_calculation);
    connect(ui->pushButton_selection_script, &QPushButton::pressed, this,
            &ObjectInspector::pushButton_selection_script);
    connect(ui->rb_do_nothing, &QRadioButton::toggled, this, &ObjectInspector::rb_do_nothing);
    connect(ui->radioButton_script, &QRadioButton::toggled, this, &ObjectInspector::radioButton_script);
}

// Makes field the one being edited and shows its scripts. Null empties the edits and leaves the
// panel without a field, after which the format handlers write nothing. The pointer is kept in
// m_field and used by later edits, so it must be replaced before the field goes away.
void ObjectInspector::ShowFieldScripts(FieldScripts* field)
{
    MakeSections();
    FinishStyling();
    m_field = field;
    QTextEdit* edits[] = {ui->textEdit_KeyStroke, ui->textEdit_Format, ui->textEdit_Validate, ui->textEdit_Calculate};
    // The edits stand in the order of the script numbers that start at Keystroke: keystroke,
    // format, validate, calculate. Changing one order without the other would show scripts in the
    // wrong edits.
    for (int i = 0; i < 4; ++i)
        edits[i]->setPlainText(field ? field->Script(FieldScripts::Keystroke + i) : QString());
    // Runs last because it reads the format and keystroke texts that were just filled in.
    ParseFormatScripts();
}

// Collects the format boxes into one choice, has the scripts built from it and stores both in the
// field. It does not test m_guard itself; callers do, and some call it with the guard on to get
// one write after several changes.
void ObjectInspector::WriteFormatScripts()
{
    MakeSections();
    if (!m_field)
        return;
    afscripts::FormatChoice c;
    c.category = ui->comboBox_format_category->currentIndex();
    c.decimals = ui->comboBox_decimal->currentIndex();
    c.separation = ui->comboBox_separation->currentIndex();
    c.parentheses = ui->checkBox_parentheses->isChecked();
    c.redText = ui->checkBox_red_text->isChecked();
    c.currencyIndex = ui->comboBox_currency->currentIndex();
    c.currency = ui->lineEdit_currency->text();
    c.datePattern = ui->lineEdit_date->text();
    c.timeIndex = ui->comboBox_time->currentIndex();
    c.timePattern = ui->lineEdit_time->text();
    c.specialIndex = ui->comboBox_special->currentIndex();
    const afscripts::FormatScripts s = afscripts::BuildFormatScripts(c);
    // When the builder reports nothing to write, the field keeps the scripts it has.
    if (!s.write)
        return;
    if (c.category == afscripts::None) {
        m_field->SetScript(FieldScripts::Keystroke, s.keystroke);
        m_field->SetScript(FieldScripts::Format, s.format);
        return;
    }
    m_field->SetScript(FieldScripts::Format, s.format);
    m_field->SetScript(FieldScripts::Keystroke, s.keystroke);
    // A Number choice also refreshes the two script edits, so they show what the field now holds.
    if (c.category == afscripts::Number) {
        ui->textEdit_Format->setPlainText(s.format);
        ui->textEdit_KeyStroke->setPlainText(s.keystroke);
    }
}

// The reverse of WriteFormatScripts: works out from the script texts which choice made them and
// sets the boxes to it. The guard stays on throughout, or the first check box to change would
// write half-loaded settings back to the field.
void ObjectInspector::ParseFormatScripts()
{
    MakeSections();
    const bool guard = m_guard;
    m_guard = true;
    const afscripts::FormatChoice c =
        afscripts::ParseFormatScripts(ui->textEdit_Format->toPlainText(), ui->textEdit_KeyStroke->toPlainText());
    ui->comboBox_format_category->setCurrentIndex(c.category);
    // Called directly because setCurrentIndex does not send activated, so the category's page and
    // height would not change by themselves.
    comboBoxFormatCategory(c.category);
    // An index outside the list, such as -1 for a value that was not recognised, leaves the box at
    // its present entry.
    auto select = [](QComboBox* combo, int index) {
        if (index >= 0 && index < combo->count())
            combo->setCurrentIndex(index);
    };
    switch (c.category) {
    case afscripts::Number: {
        ui->checkBox_parentheses->setChecked(c.parentheses);
        ui->checkBox_red_text->setChecked(c.redText);
        select(ui->comboBox_decimal, c.decimals);
        select(ui->comboBox_separation, c.separation);
        // A currency that matches no entry comes as a negative index and shows the first entry;
        // its text still goes into the edit below.
        ui->comboBox_currency->setCurrentIndex(qMax(0, c.currencyIndex));
        ui->lineEdit_currency->setText(c.currency);
        ui->lineEdit_currency->setEnabled(c.currencyIndex == afscripts::kCustomCurrency);
        break;
    }
    case afscripts::Percentage:
        select(ui->comboBox_decimal, c.decimals);
        select(ui->comboBox_separation, c.separation);
        break;
    case afscripts::Date:
        ui->comboBox_date->setCurrentIndex(c.dateIndex);
        ui->lineEdit_date->setText(c.datePattern);
        // The pattern edit shows only for Custom, the last entry. A listed pattern is also kept in
        // the hidden edit, since WriteFormatScripts takes the pattern from there.
        ui->lineEdit_date->setVisible(c.dateIndex == ui->comboBox_date->count() - 1);
        break;
    case afscripts::Time:
        // With a negative index the time boxes keep their present entries.
        if (c.timeIndex >= 0) {
            ui->comboBox_time->setCurrentIndex(c.timeIndex);
            ui->lineEdit_time->setText(c.timePattern);
            ui->lineEdit_time->setVisible(c.timeIndex == ui->comboBox_time->count() - 1);
        }
        break;
    case afscripts::Special:
        select(ui->comboBox_special, c.specialIndex);
        break;
    default:
        break;
    }
    m_guard = guard;
}

// Shows the parts of the Format section that belong to a category, without choosing values or
// writing scripts; that is left to comboBox_format_category. An index outside the categories hides
// the custom part and changes nothing else.
void ObjectInspector::comboBoxFormatCategory(int index)
{
    MakeSections();
    if (index < 0 || index > afscripts::Custom) {
        ui->widget_format_custom->setVisible(false);
        return;
    }
    // Both tables are indexed by category, so a new category needs an entry in each. A page of -1
    // means no options page; listed keeps it from reaching the stacked widget. Number and
    // Percentage share page 0.
    static const int heights[] = {250, 300, 270, 270, 250, 250, 450};
    static const int pages[] = {-1, 0, 0, 1, 2, 3, -1};
    const bool listed = index != afscripts::None && index != afscripts::Custom;
    ui->stackedWidget_format->setVisible(listed);
    if (listed)
        ui->stackedWidget_format->setCurrentIndex(pages[index]);
    ui->widget_format_custom->setVisible(index == afscripts::Custom);
    if (listed || index == afscripts::Custom) {
        // The script edits can be changed only for Custom. For None this block is skipped, and
        // they stay as the last category left them.
        const bool custom = index == afscripts::Custom;
        ui->textEdit_Format->setEnabled(custom);
        ui->textEdit_KeyStroke->setEnabled(custom);
        ui->pushButton_edit_format->setVisible(custom);
        ui->pushButton_edit_keystrike->setVisible(custom);
    }
    if (index == afscripts::Number || index == afscripts::Percentage) {
        const bool number = index == afscripts::Number;
        // Percentage uses the same page as Number but has no currency, parentheses or red text, so
        // those controls are hidden for it.
        for (QWidget* w : std::initializer_list<QWidget*>{ui->label_Currency, ui->comboBox_currency,
                                                          ui->lineEdit_currency, ui->checkBox_parentheses,
                                                          ui->checkBox_red_text})
            w->setVisible(number);
    }
    // The tallest case, Custom, gets 450 pixels, or 450 + 150 = 600 at a screen scale of 1.5.
    ui->widget_format->setFixedHeight(m_extraHeight + heights[index]);
    // The tree does not measure its rows again when an embedded widget changes height, so it is
    // told to; otherwise the section could be cut off or leave a gap.
    SectionPage()->mainTree->doItemsLayout();
}

// A category picked by the user starts from default options, not from those of the category before
// it. The guard holds back the writes that the check boxes would cause, so the field gets one
// complete set of scripts at the end.
void ObjectInspector::comboBox_format_category(int index)
{
    if (m_guard || !m_field)
        return;
    m_guard = true;
    comboBoxFormatCategory(index);
    if (index == afscripts::Number || index == afscripts::Percentage) {
        ui->comboBox_decimal->setCurrentIndex(2);
        ui->comboBox_separation->setCurrentIndex(0);
        ui->checkBox_parentheses->setChecked(false);
        ui->checkBox_red_text->setChecked(false);
        ui->comboBox_currency->setCurrentIndex(0);
        ui->lineEdit_currency->clear();
        ui->lineEdit_currency->setEnabled(false);
    } else if (index == afscripts::Date) {
        ChoosePattern(ui->comboBox_date, ui->lineEdit_date, 0);
    } else if (index == afscripts::Time) {
        ChoosePattern(ui->comboBox_time, ui->lineEdit_time, 0);
    } else if (index == afscripts::Special) {
        ui->comboBox_special->setCurrentIndex(0);
    }
    WriteFormatScripts();
    m_guard = false;
}

// Takes a listed pattern: its text goes into the edit, from which WriteFormatScripts reads it, and
// the edit is hidden because there is nothing to type. Callers have the guard on.
void ObjectInspector::ChoosePattern(QComboBox* combo, QLineEdit* edit, int index)
{
    combo->setCurrentIndex(index);
    edit->setText(combo->itemText(index));
    edit->setVisible(false);
}

void ObjectInspector::comboBox_currency(int index)
{
    if (m_guard || !m_field)
        return;
    m_guard = true;
    // The last currency entry is the custom one. It opens the edit and keeps the text already
    // there; any other entry locks the edit and fills in its listed text.
    const bool custom = index == ui->comboBox_currency->count() - 1;
    ui->lineEdit_currency->setEnabled(custom);
    if (!custom)
        ui->lineEdit_currency->setText(afscripts::CurrencyTexts().value(index));
    m_guard = false;
    WriteFormatScripts();
}

void ObjectInspector::comboBox_date(int index)
{
    PatternChosen(ui->comboBox_date, ui->lineEdit_date, index);
}

void ObjectInspector::comboBox_time(int index)
{
    PatternChosen(ui->comboBox_time, ui->lineEdit_time, index);
}

// A list pattern is written at once; Custom shows the edit and waits for its end of editing.
void ObjectInspector::PatternChosen(QComboBox* combo, QLineEdit* edit, int index)
{
    if (m_guard || !m_field)
        return;
    m_guard = true;
    // For Custom the edit still holds the last listed pattern, which gives the user something to
    // start from.
    if (index == combo->count() - 1) {
        edit->setVisible(true);
    } else {
        ChoosePattern(combo, edit, index);
        WriteFormatScripts();
    }
    m_guard = false;
}

// Shared by all the plain format options. A missing field needs no test here, since
// WriteFormatScripts returns without one.
void ObjectInspector::formatOptionChanged()
{
    if (!m_guard)
        WriteFormatScripts();
}

// Toggled fires for the button being released as well as for the one pressed, so only the checked
// one acts. The script is stored under Keystroke, the same trigger the Format section writes, so
// the two replace each other.
void ObjectInspector::radioButton_script(bool checked)
{
    if (m_guard || !checked || !m_field)
        return;
    ui->textEdit_selection_script->setEnabled(true);
    ui->pushButton_selection_script->setEnabled(true);
    m_field->SetScript(FieldScripts::Keystroke, ui->textEdit_selection_script->toPlainText());
}

void ObjectInspector::rb_do_nothing(bool checked)
{
    // Only the button being checked acts; "Do nothing" removes the keystroke action alone.
    if (m_guard || !checked || !m_field)
        return;
    // The text itself stays in the disabled edit, so going back to the script button writes the
    // same script again.
    ui->textEdit_selection_script->setEnabled(false);
    ui->pushButton_selection_script->setEnabled(false);
    m_field->RemoveScript(FieldScripts::Keystroke);
}

namespace {

// The [trigger, position, action type] list of an action item; empty for a trigger item.
QVariantList ActionData(const QTreeWidgetItem* item)
{
    // A null item counts as having no action, so callers can pass the tree's current item as it
    // is.
    if (!item)
        return {};
    const QVariant data = item->data(0, Qt::UserRole);
    const QVariantList list = data.toList();
    // The length is checked here, so a non-empty result has exactly three entries and callers may
    // read positions 0 to 2 without a test.
    return data.type() == QVariant::List && list.size() == 3 ? list : QVariantList();
}

// The trigger of an action item: Next actions carry -1, so theirs is that of the trigger's
// first action, the first child of their parent.
int ActionTrigger(const QTreeWidgetItem* item, const QVariantList& data)
{
    // For data {-1, 2, 6} whose first sibling holds {3, 0, 1}, the position 2 is not negative, so
    // the trigger is read from the sibling and 3 is returned. A first action finds itself as child
    // 0 and returns its own trigger.
    if (data.at(1).toInt() < 0 || !item->parent() || item->parent()->childCount() == 0)
        return data.at(0).toInt();
    return ActionData(item->parent()->child(0)).value(0, -1).toInt();
}

} // namespace

// Trigger items have no action data and disable both buttons. Any action can be deleted, but Edit
// is enabled just for the types listed here.
void ObjectInspector::itemClicked(QTreeWidgetItem* p_item, int)
{
    const QVariantList data = ActionData(p_item);
    if (data.isEmpty()) {
        ui->pushButton_action_edit->setEnabled(false);
        ui->pushButton_action_delete->setEnabled(false);
        return;
    }
    static const QList<int> editable = {1, 4, 6, 9, 10, 11, 12, 14};
    ui->pushButton_action_edit->setEnabled(editable.contains(data.at(2).toInt()));
    ui->pushButton_action_delete->setEnabled(true);
}

// Only asks for the removal through the signal, with the trigger and the position of the action.
// The tree is not changed here.
void ObjectInspector::pushButton_action_delete(bool)
{
    QTreeWidgetItem* item = ui->treeWidget_action->currentItem();
    const QVariantList data = ActionData(item);
    if (data.isEmpty())
        return;
    emit removeAction(ActionTrigger(item, data), data.at(1).toInt());
}

// Runs the script dialog on a copy of the edit's text. If the dialog returns false, neither the
// field nor the edit changes. Otherwise the field is updated first, if there is one, and then the
// edit. As a template it takes any edit with toPlainText and setPlainText.
template <typename Edit>
void ObjectInspector::EditFieldScript(Edit* edit, int trigger)
{
    QString script = edit->toPlainText();
    if (!InspectorDialogs::Current()->EditScript(script))
        return;
    if (m_field)
        m_field->SetScript(trigger, script);
    edit->setPlainText(script);
}

void ObjectInspector::pushButton_edit_format() { EditFieldScript(ui->textEdit_Format, FieldScripts::Format); }
void ObjectInspector::pushButton_edit_keystrike() { EditFieldScript(ui->textEdit_KeyStroke, FieldScripts::Keystroke); }
void ObjectInspector::pushButton_edit_validation() { EditFieldScript(ui->textEdit_Validate, FieldScripts::Validate); }
void ObjectInspector::pushButton_edit_calculation()
{
    EditFieldScript(ui->textEdit_Calculate, FieldScripts::Calculate);
}
// Writes to the field's Keystroke script, as radioButton_script does with the same edit.
void ObjectInspector::pushButton_selection_script()
{
    EditFieldScript(ui->textEdit_selection_script, FieldScripts::Keystroke);
}

// Before the sections exist the list is kept in m_given, where a later call replaces it, and
// TakeGiven passes it on.
void ObjectInspector::SetLayers(const QList<LayerEntry>& groups)
{
    if (!ui->sectionsMade) {
        m_given.layers = groups;
        return;
    }
    QComboBox* combo = ui->comboBox_layers;
    {
        // Clearing and refilling changes the current entry, and without the blocker that would
        // look like the user choosing another layer. The block ends before SelectShapeLayer, which
        // is not covered by it.
        const QSignalBlocker blocker(combo);
        combo->clear();
        // The first entry stands for no layer and carries no data, while the others carry their
        // object number. Telling them apart by data and not by name keeps a layer called None
        // distinct.
        combo->addItem(QLatin1Char('<') + tr("None") + QLatin1Char('>'));
        for (const LayerEntry& g : groups)
            combo->addItem(g.name, QVariant::fromValue(g.objNum));
    }
    SelectShapeLayer();
}

// Switches to the empty page for 300 ms and then back to the page that was showing. The timer is
// tied to the panel, so nothing is called if the panel is destroyed in the meantime.
void ObjectInspector::ShowFirstPageBriefly()
{
    m_rememberedPage = ui->stackedWidget->currentIndex();
    ui->stackedWidget->setCurrentIndex(0);
    QTimer::singleShot(300, this, &ObjectInspector::SetCurrentIndex);
}

void ObjectInspector::SetCurrentIndex()
{
    ui->stackedWidget->setCurrentIndex(m_rememberedPage);
}

// Makes the measure panel at the first request and returns the same one afterwards. It is a child
// of page_4, so callers must not delete it.
QWidget* ObjectInspector::MeasurePanel() {
    if (!m_measurePanel) {
        m_measurePanel = InspectorDialogs::Current()->CreateMeasurePanel(ui->page_4);
        ui->gridLayout_57->addWidget(m_measurePanel, 0, 0);
    }
    return m_measurePanel;
}

// The measurement type is set before the page changes, so the panel does not appear with the
// previous type. The sections are not needed for this page and are not made.
QWidget* ObjectInspector::ShowMeasurePage(int kind)
{
    FinishStyling();
    QWidget* panel = MeasurePanel();
    InspectorDialogs::Current()->SetMeasurementType(panel, kind);
    ui->stackedWidget->setCurrentIndex(5);
    return panel;
}
